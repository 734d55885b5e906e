// Lettering engraved into and embossed onto plates: every letter and digit of every built-in font
// and weight meshes face by face, and the exported STL is closed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/capi/body_fixtures.h"
#include "text/layout.h"

namespace dulko::capi::testing {
namespace {

#ifdef DULKO_LETTERING_SANITIZED
// Under the sanitizers the kernel's Booleans on the whole alphabet take many minutes a row: there
// each plate carries one glyph of each kind that failed (a crossed notch, an eye, a tail corner
// off its bowl, a digit), and the text tests check the whole alphabet's loops.
constexpr const char* kAlphabet = "VeQ8";
#else
constexpr const char* kAlphabet = "ABCDEFGHIJKLM\\nNOPQRSTUVWXYZ\\nabcdefghijklm\\nnopqrstuvwxyz\\n0123456789";
#endif

// Regions the text draws: the layout's profiles, as the sketch counts them.
std::size_t regionsOf(const char* font, bool bold) {
  std::string text;
  for (const char* c = kAlphabet; *c != 0; ++c) {
    if (c[0] == '\\' && c[1] == 'n') {
      text += '\n';
      ++c;
    } else {
      text += *c;
    }
  }
  text::TextSpec spec;
  spec.text = text;
  spec.font = font;
  spec.bold = bold;
  auto glyphs = text::layout(spec);
  std::size_t count = 0;
  for (const auto& glyph : *glyphs) count += glyph.profiles.size();
  return count;
}

// Edges of the triangles, each corner snapped to a 1e-4 mm grid, that are not shared by exactly
// two: a face left out of a mesh leaves its rim unpaired.
std::size_t unpairedEdges(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices) {
  using Vertex = std::array<long long, 3>;
  auto vertex = [&](std::uint32_t i) {
    return Vertex{std::llround(double{positions[3 * i]} * 1e4), std::llround(double{positions[3 * i + 1]} * 1e4),
                  std::llround(double{positions[3 * i + 2]} * 1e4)};
  };
  std::map<std::pair<Vertex, Vertex>, int> uses;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    for (std::size_t c = 0; c < 3; ++c) {
      Vertex a = vertex(indices[t + c]), b = vertex(indices[t + (c + 1) % 3]);
      if (a == b) continue;  // a corner the grid folds onto its neighbour
      if (b < a) std::swap(a, b);
      ++uses[{a, b}];
    }
  }
  std::size_t odd = 0;
  for (const auto& [edge, n] : uses) odd += n != 2 ? 1 : 0;
  return odd;
}

// The same of a binary STL's facets.
std::size_t unpairedEdges(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t facets = 0;
  std::memcpy(&facets, bytes.data() + 80, 4);
  std::vector<float> positions(9 * std::size_t{facets});
  std::vector<std::uint32_t> indices(3 * std::size_t{facets});
  for (std::uint32_t f = 0; f < facets; ++f) {
    std::memcpy(positions.data() + 9 * std::size_t{f}, bytes.data() + 84 + 50 * std::size_t{f} + 12, 36);
    for (std::uint32_t c = 0; c < 3; ++c) indices[3 * f + c] = 3 * f + c;
  }
  return unpairedEdges(positions, indices);
}

class LetteringTest : public BodyTest, public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

// One engine per font and weight: the alphabet engraved 1 mm into the underside of one plate and
// embossed 1 mm below another, built by one pump.
TEST_P(LetteringTest, EveryLetterAndDigitMeshesAndExportsClosed) {
  const auto [font, bold] = GetParam();
  const std::size_t regions = regionsOf(font, bold);
  auto profilesOf = [&](const char* sketch) {
    std::string out;
    for (std::size_t k = 0; k < regions; ++k) out += "profile (" + std::string(sketch) + ", " + std::to_string(k) + ") ";
    return out;
  };
  const std::string text = std::string("\"") + kAlphabet + "\" at $a height \"4\" font " + font + (bold ? " bold" : "");
  const std::string script = "dcmd 1\n"
      "sketch on XY -> $s\n"
      "rect $s at (0, 0) width \"60\" height \"40\"\n"
      "extrude profile ($s, 0) distance \"4\" -> $engraved\n"
      "sketch on XY -> $u\n"
      "rect $u at (70, 0) width \"60\" height \"40\"\n"
      "extrude profile ($u, 0) distance \"4\" -> $embossed\n"
      "sketch on XY -> $t\n"
      "point $t at (3, 33) -> $a\n"
      "text $t " + text + "\n"
      "extrude " + profilesOf("$t") + "distance \"1\" cut $engraved\n"
      "sketch on XY -> $v\n"
      "point $v at (73, 33) -> $a\n"
      "text $v " + text + "\n"
      "extrude " + profilesOf("$v") + "distance \"-1\" join $embossed\n";
  std::int32_t line = 0;
  ASSERT_EQ(dk_engine_run_script(e, script.c_str(), &line), DK_STATUS_OK) << dk_engine_last_error(e) << " at line " << line;
  pump();
  ASSERT_EQ(e->lastPumpBodies.size(), 2u);
  for (std::uint32_t body = 0; body < 2; ++body) {
    SCOPED_TRACE(body == 0 ? "engraved" : "embossed");
    auto mesh = e->cache.meshes.find(e->lastPumpBodies[body]);
    ASSERT_NE(mesh, e->cache.meshes.end());
    ASSERT_TRUE(mesh->second);
    EXPECT_EQ(unpairedEdges(mesh->second->positions, mesh->second->indices), 0u) << "the display mesh has a hole";
    std::size_t size = 0;
    ASSERT_EQ(dk_engine_export_stl_body(e, body, 0.05, nullptr, 0, &size), DK_STATUS_OK) << dk_engine_last_error(e);
    std::vector<std::uint8_t> bytes(size);
    ASSERT_EQ(dk_engine_export_stl_body(e, body, 0.05, bytes.data(), bytes.size(), &size), DK_STATUS_OK);
    EXPECT_EQ(unpairedEdges(bytes), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(FontsAndWeights, LetteringTest,
                         ::testing::Values(std::pair{"inter", false}, std::pair{"inter", true},
                                           std::pair{"nunito", false}, std::pair{"nunito", true},
                                           std::pair{"jetbrainsmono", false}, std::pair{"jetbrainsmono", true},
                                           std::pair{"crimsonpro", false}, std::pair{"crimsonpro", true},
                                           std::pair{"blackopsone", false}));

// Volume enclosed by a binary STL's facets (divergence theorem).
double enclosedVolume(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t facets = 0;
  std::memcpy(&facets, bytes.data() + 80, 4);
  double six = 0;
  for (std::uint32_t f = 0; f < facets; ++f) {
    float v[9];
    std::memcpy(v, bytes.data() + 84 + 50 * std::size_t{f} + 12, 36);
    six += double{v[0]} * (double{v[4]} * v[8] - double{v[5]} * v[7]) - double{v[1]} * (double{v[3]} * v[8] - double{v[5]} * v[6]) +
           double{v[2]} * (double{v[3]} * v[7] - double{v[4]} * v[6]);
  }
  return six / 6;
}

// What the layout fills: outer loops less holes, cubics sampled finely.
double filledArea(const std::vector<text::PlacedGlyph>& glyphs) {
  auto loopArea = [](const geom::Loop2d& loop) {
    double twice = 0;
    for (const auto& s : loop.segments) {
      const bool cubic = s.kind == geom::PathSegmentKind::cubic;
      double px = s.start[0], py = s.start[1];
      for (int k = 1; k <= (cubic ? 64 : 1); ++k) {
        const double t = cubic ? k / 64.0 : 1, u = 1 - t;
        const double x = cubic ? u * u * u * s.start[0] + 3 * u * u * t * s.control1[0] + 3 * u * t * t * s.control2[0] + t * t * t * s.end[0] : s.end[0];
        const double y = cubic ? u * u * u * s.start[1] + 3 * u * u * t * s.control1[1] + 3 * u * t * t * s.control2[1] + t * t * t * s.end[1] : s.end[1];
        twice += px * y - x * py;
        px = x;
        py = y;
      }
    }
    return std::fabs(twice / 2);
  };
  double area = 0;
  for (const auto& glyph : glyphs) {
    for (const auto& p : glyph.profiles) {
      area += loopArea(p.outer);
      for (const auto& h : p.holes) area -= loopArea(h);
    }
  }
  return area;
}

struct Sample {
  const char* font;
  bool bold;
  const char* text;
  double height;
};

class FormerlyWrongGlyphs : public BodyTest, public ::testing::WithParamInterface<Sample> {};

// Glyphs whose contours overlap or cross in ways the letters do not (Cyrillic, Vietnamese,
// phonetic letters, a closing brace, a tail touching a bowl), each glyph extruded from all its
// regions: every solid exports to STEP and to a closed STL holding the volume the layout fills.
TEST_P(FormerlyWrongGlyphs, ExtrudeAndExportWhole) {
  const Sample sample = GetParam();
  text::TextSpec spec;
  spec.text = sample.text;
  spec.font = sample.font;
  spec.bold = sample.bold;
  spec.height = sample.height;
  auto glyphs = text::layout(spec);
  ASSERT_TRUE(glyphs.ok());
  std::size_t regions = 0;
  for (const auto& glyph : *glyphs) regions += glyph.profiles.size();
  std::string profiles;
  for (std::size_t k = 0; k < regions; ++k) profiles += "profile ($t, " + std::to_string(k) + ") ";
  char height[32];
  std::snprintf(height, sizeof height, "%g", sample.height);
  const std::string script = std::string("dcmd 1\n") + "sketch on XY -> $t\n" + "point $t at (0, 0) -> $a\n" +
                             "text $t \"" + sample.text + "\" at $a height \"" + height + "\" font " + sample.font +
                             (sample.bold ? " bold" : "") + "\n" + "extrude " + profiles + "distance \"2\"\n";
  std::int32_t line = 0;
  ASSERT_EQ(dk_engine_run_script(e, script.c_str(), &line), DK_STATUS_OK) << dk_engine_last_error(e) << " at line " << line;
  pump();
  ASSERT_EQ(e->lastPumpBodies.size(), 1u);
  std::size_t size = 0;
  ASSERT_EQ(dk_engine_export_stl_body(e, 0, 0.01, nullptr, 0, &size), DK_STATUS_OK) << dk_engine_last_error(e);
  std::vector<std::uint8_t> bytes(size);
  ASSERT_EQ(dk_engine_export_stl_body(e, 0, 0.01, bytes.data(), bytes.size(), &size), DK_STATUS_OK);
  EXPECT_EQ(unpairedEdges(bytes), 0u);
  const double expected = 2 * filledArea(*glyphs);
  EXPECT_NEAR(enclosedVolume(bytes), expected, 0.01 * expected);
  std::size_t length = 0;
  ASSERT_EQ(dk_engine_export_step(e, nullptr, 0, nullptr, 0, &length), DK_STATUS_OK) << dk_engine_last_error(e);
  EXPECT_GT(length, 0u);
}

constexpr const char* kInterSample = "ŋ ư ứ ừ ử ữ ự љ ђ Ɠ ɰ ɱ ɲ ɳ Ф Φ ɇ ɬ ф ʝ ˠ }";

#ifdef DULKO_LETTERING_SANITIZED
INSTANTIATE_TEST_SUITE_P(Samples, FormerlyWrongGlyphs,
                         ::testing::Values(Sample{"inter", false, "ư Ф ʝ }", 10}, Sample{"nunito", true, "Q", 21}));
#else
INSTANTIATE_TEST_SUITE_P(Samples, FormerlyWrongGlyphs,
                         ::testing::Values(Sample{"inter", false, kInterSample, 5}, Sample{"inter", false, kInterSample, 12},
                                           Sample{"inter", true, kInterSample, 20},
                                           Sample{"jetbrainsmono", false, "þ ◫", 10},
                                           Sample{"nunito", true, "Q", 21}, Sample{"nunito", true, "Q", 40}));
#endif

}  // namespace
}  // namespace dulko::capi::testing
