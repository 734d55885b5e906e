/*
 * Checks text layout from the font tables up: finding and reading the built-in fonts, decoding
 * UTF-8, then placing glyphs as closed loops of lines and cubics. Most layout tests build a
 * request with spec(), run it through lay(), and measure the returned glyphs with boxOf(),
 * loopArea() or flatten(). Where a test needs an exact position, it works it out from the font's
 * own metrics or from a second, simpler layout. The cache test depends on the order of its calls,
 * because layoutCached() reports on what earlier layouts in the same thread left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "text/fonts.h"
#include "text/stb_font.h"
#include "text/layout.h"

namespace dulko::text {
namespace {

// TableInFixedOrder compares this list with the font table index by index, so its order matters
// there; the other tests just loop over it.
const char* const kKeys[] = {"inter", "nunito", "jetbrainsmono", "crimsonpro", "blackopsone"};

struct Box {
  // The sides start inverted, so the first point added sets all four. A box that received no point
  // stays inverted, with x0 greater than x1.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void add(double x, double y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
};

// Bounding box of the segment end points of every loop of a glyph (controls left out).
Box boxOf(PlacedGlyph const& g) {
  Box b;
  // Start points are enough because the loops are closed: each segment's end is the next one's
  // start. A curve that bulges beyond its end points is not measured, so the box of a round letter
  // can be smaller than its ink.
  for (auto const& p : g.profiles) {
    for (auto const& s : p.outer.segments) b.add(s.start[0], s.start[1]);
    for (auto const& h : p.holes)
      for (auto const& s : h.segments) b.add(s.start[0], s.start[1]);
  }
  return b;
}

// Signed area of a path loop, cubics sampled finely.
double loopArea(geom::Loop2d const& loop) {
  std::vector<std::pair<double, double>> pts;
  for (auto const& s : loop.segments) {
    if (s.kind == geom::PathSegmentKind::cubic) {
      // Samples run from t = 0 to 63/64. The end point is left out because the next segment adds
      // it as its start.
      for (int k = 0; k < 64; ++k) {
        const double t = k / 64.0, u = 1 - t;
        pts.emplace_back(u * u * u * s.start[0] + 3 * u * u * t * s.control1[0] + 3 * u * t * t * s.control2[0] +
                             t * t * t * s.end[0],
                         u * u * u * s.start[1] + 3 * u * u * t * s.control1[1] + 3 * u * t * t * s.control2[1] +
                             t * t * t * s.end[1]);
      }
    } else {
      pts.emplace_back(s.start[0], s.start[1]);
    }
  }
  // The shoelace sum gives twice the area, positive for a counter-clockwise loop. The unit square
  // (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2, hence an area of 1.
  double a = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    auto const& p = pts[i];
    auto const& q = pts[(i + 1) % pts.size()];
    a += p.first * q.second - q.first * p.second;
  }
  return a / 2;
}

// A refused layout is recorded as a failure but does not stop the caller, which gets an empty
// list. Callers therefore assert the glyph count before they index into the result.
std::vector<PlacedGlyph> lay(TextSpec const& spec) {
  auto r = layout(spec);
  EXPECT_TRUE(r.ok()) << (r.error ? r.error->message : "");
  return r.ok() ? *r : std::vector<PlacedGlyph>{};
}

// Weight, angle, anchor and alignment stay at TextSpec's defaults; a test that needs others sets
// them on the returned value.
TextSpec spec(std::string_view text, std::string_view font = "inter", double height = 10) {
  TextSpec s;
  s.text = text;
  s.font = font;
  s.height = height;
  return s;
}

// ---- Built-in fonts ------------------------------------------------------------------------

TEST(BundledFonts, TableInFixedOrder) {
  auto const& fonts = bundledFonts();
  ASSERT_EQ(fonts.size(), 5u);
  const char* names[] = {"Inter", "Nunito", "JetBrains Mono", "Crimson Pro", "Black Ops One"};
  const bool bold[] = {true, true, true, true, false};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(fonts[i].id, kKeys[i]);
    EXPECT_STREQ(fonts[i].family, names[i]);
    EXPECT_EQ(fonts[i].hasBold, bold[i]);
  }
  // The table is one object handed out by reference, so two calls must give the same address.
  EXPECT_EQ(&bundledFonts(), &fonts);
}

TEST(BundledFonts, OpenByExactKeyAndStyle) {
  for (const char* key : kKeys) {
    auto const* regular = openBundled(key, false);
    ASSERT_NE(regular, nullptr) << key;
    EXPECT_EQ(openBundled(key, false), regular) << "parsed once, same slot";
  }
  // Fonts are told apart by address: two weights are two objects, while a family without a bold
  // answers a bold request with its regular font.
  EXPECT_NE(openBundled("inter", true), openBundled("inter", false));
  EXPECT_EQ(openBundled("blackopsone", true), openBundled("blackopsone", false));
  EXPECT_EQ(openBundled("Inter", false), nullptr);
  EXPECT_EQ(openBundled("", false), nullptr);
  EXPECT_EQ(openBundled("inter ", false), nullptr);
  // The explicit length of 6 keeps the NUL in the key. Built from the literal alone, the view
  // would end after five characters and match "inter".
  EXPECT_EQ(openBundled(std::string_view("inter\0", 6), false), nullptr);
}

TEST(BundledFonts, ConcurrentOpenGivesOneFont) {
  std::vector<std::thread> threads;
  std::vector<stb::Font const*> seen(8, nullptr);
  // Each thread writes its own element, so the vector needs no lock. The index is captured by
  // value because the loop goes on changing it.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = openBundled("nunito", true); });
  // Joining comes before the comparison: only then are all eight results written and visible here.
  for (auto& t : threads) t.join();
  for (auto* f : seen) EXPECT_EQ(f, seen[0]);
  EXPECT_NE(seen[0], nullptr);
}

TEST(FontReading, MetricsGlyphsAndShapes) {
  for (const char* key : kKeys) {
    SCOPED_TRACE(key);
    auto const& font = *openBundled(key, false);
    int ascent = 0, descent = 0, gap = 0;
    stb::verticalMetrics(font, ascent, descent, gap);
    EXPECT_GT(ascent, 0);
    // Descent is measured upwards from the baseline, so it is negative; the line height further
    // down subtracts it for that reason.
    EXPECT_LT(descent, 0);
    EXPECT_GE(gap, 0);

    const int h = stb::glyphIndex(font, 'H');
    EXPECT_NE(h, 0);
    EXPECT_GT(stb::advance(font, h), 0);
    int x0, y0, x1, y1;
    EXPECT_TRUE(stb::glyphBox(font, h, x0, y0, x1, y1));
    EXPECT_GT(y1, 0);
    EXPECT_LT(x0, x1);

    const int space = stb::glyphIndex(font, ' ');
    EXPECT_NE(space, 0);
    // A space is mapped but has no outline: it reports no box and an empty shape, which is not the
    // same as being missing.
    EXPECT_FALSE(stb::glyphBox(font, space, x0, y0, x1, y1));
    EXPECT_TRUE(stb::shape(font, space).empty());
    // Glyph numbers in these fonts fit in 16 bits, so 1 << 20 = 1048576 is out of range for every
    // one of them. Out-of-range and negative numbers must give an empty answer, not a read outside
    // the tables.
    EXPECT_FALSE(stb::glyphBox(font, 1 << 20, x0, y0, x1, y1));
    EXPECT_TRUE(stb::shape(font, -1).empty());

    EXPECT_EQ(stb::glyphIndex(font, 0x10FFFD), 0);  // private use plane: unmapped
    // Glyph 0 is what unmapped characters fall back to, so it needs an outline that can be drawn.
    auto missing = stb::shape(font, 0);
    ASSERT_FALSE(missing.empty());
    EXPECT_EQ(missing[0].kind, 0) << "an outline starts with a move";

    auto steps = stb::shape(font, h);
    ASSERT_FALSE(steps.empty());
    for (auto const& v : steps) {
      EXPECT_LE(v.kind, 3);
      // Kinds below 2 have no control points, and their control fields must read as zero rather
      // than hold leftovers from another step.
      if (v.kind < 2) {
        EXPECT_TRUE(v.cx == 0 && v.cy == 0 && v.cx1 == 0 && v.cy1 == 0);
      }
    }
    EXPECT_EQ(stb::kern(font, space, space), 0);
  }
  // Nunito kerns "AV" tighter.
  auto const& nunito = *openBundled("nunito", false);
  EXPECT_LT(stb::kern(nunito, stb::glyphIndex(nunito, 'A'), stb::glyphIndex(nunito, 'V')), 0);
}

// ---- UTF-8 decoding ---------------------------------------------------------------------------

TEST(DecodeUtf8, Table) {
  struct Case {
    std::string bytes;
    std::vector<std::uint32_t> expected;
  };
  // A sequence cut short by the end of the input becomes a single U+FFFD that takes the remaining
  // bytes with it, so E2 41 gives one mark and no 'A'. With enough bytes but a bad continuation,
  // only the lead byte is replaced and decoding resumes right after it, so E2 41 42 43 keeps A, B
  // and C. Carriage returns vanish after decoding, not before: C0 8D decodes to 0x0D and is
  // dropped too.
  const Case cases[] = {
      {"", {}},
      {"\x61\x0D\x0A\x62", {'a', 0x0A, 'b'}},
      {"\x61\xC3", {'a', 0xFFFD}},
      {"\xE2\x41", {0xFFFD}},
      {"\xE2\x41\x42\x43", {0xFFFD, 'A', 'B', 'C'}},
      {"\x80\x61", {0xFFFD, 'a'}},
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xFF\x61", {0xFFFD, 'a'}},
      {"\xF8\x80", {0xFFFD, 0xFFFD}},
      {"\xC0\x8D", {}},           // overlong carriage return is still a carriage return
      {"\xC0\x81", {0x01}},       // overlong forms are taken as they come
      {"\xED\xA0\x80", {0xD800}}, // so are surrogates
  };
  for (auto const& c : cases) {
    EXPECT_EQ(decodeUtf8(c.bytes), c.expected) << "input of " << c.bytes.size() << " bytes";
  }
}

// ---- Layout ----------------------------------------------------------------------------------

TEST(Layout, Refusals) {
  // Both the font and the height are wrong here; the answer shows that the font is checked first.
  auto r = layout(spec("A", "comic", 0));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::NotFound);
  EXPECT_EQ(r.error->message, "no bundled font called 'comic'");
  EXPECT_EQ(r.error->position, -1);

  // NaN needs its own case because every ordered comparison with it is false: a check for h <= 0
  // alone would let it pass.
  for (double h : {0.0, -1.0, std::nan("")}) {
    auto e = layout(spec("A", "inter", h));
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error->code, ErrorCode::SolverDegenerate);
    EXPECT_EQ(e.error->message, "a text needs a positive height");
    EXPECT_FALSE(layoutCached(spec("A", "inter", h))) << "failures are never cached";
  }
}

TEST(Layout, EmptyTextAndLineBreaks) {
  EXPECT_TRUE(lay(spec("")).empty());

  // A line break takes a glyph entry of its own with no profiles, so indices keep counting
  // characters across lines.
  auto two = lay(spec("\n\n"));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_TRUE(two[0].profiles.empty() && two[1].profiles.empty());
  EXPECT_EQ(lay(spec("A\n")).size(), 2u);

  auto abc = lay(spec("A\nB"));
  ASSERT_EQ(abc.size(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(abc[i].index, i);
  EXPECT_TRUE(abc[1].profiles.empty());
  // B sits one line height below A: compare with B alone on the first line.
  auto const& font = *openBundled("inter", false);
  int ascent, descent, gap, x0, y0, x1, y1;
  stb::verticalMetrics(font, ascent, descent, gap);
  stb::glyphBox(font, stb::glyphIndex(font, 'H'), x0, y0, x1, y1);
  // Font units become text units by the factor 10 / y1, where y1 is the top of the H and 10 the
  // requested height. Descent is negative, so subtracting it adds the part below the baseline.
  const double lineHeight = (ascent - descent + gap) * 10.0 / y1;
  auto b = lay(spec("B"));
  EXPECT_NEAR(boxOf(abc[2]).y1, boxOf(b[0]).y1 - lineHeight, 1e-9);
  EXPECT_NEAR(boxOf(abc[2]).x0, boxOf(b[0]).x0, 1e-9) << "each line starts at the anchor";

  // Carriage returns are dropped before indexing.
  auto crlf = lay(spec("A\r\nB"));
  // A is 0, the line break 1 and B 2; a carriage return that was counted would make four entries
  // and move B to 3.
  ASSERT_EQ(crlf.size(), 3u);
  EXPECT_EQ(crlf[2].index, 2u);
}

TEST(Layout, TabDrawsAsSpace) {
  auto tab = lay(spec("A\tB"));
  auto space = lay(spec("A B"));
  ASSERT_EQ(tab.size(), 3u);
  EXPECT_EQ(tab[1].index, 1u);
  EXPECT_TRUE(tab[1].profiles.empty());
  // B lands where it does after a space, so a tab advances the pen by one space and not to a tab
  // stop.
  EXPECT_DOUBLE_EQ(boxOf(tab[2]).x0, boxOf(space[2]).x0);
  EXPECT_DOUBLE_EQ(boxOf(tab[2]).y1, boxOf(space[2]).y1);
}

TEST(Layout, StructureOfLettersInEveryFamilyAndStyle) {
  for (const char* key : kKeys) {
    for (bool bold : {false, true}) {
      SCOPED_TRACE(std::string(key) + (bold ? " bold" : " regular"));
      // The indices used below are 0 for O, 1 for B, 2 for i, 3 for the space and 4 for H.
      TextSpec s = spec("OBi H", key, 7.5);
      s.bold = bold;
      auto g = lay(s);
      ASSERT_EQ(g.size(), 5u);
      // Every family: the i has stem and dot, the space nothing, the H sets the height.
      EXPECT_EQ(g[2].profiles.size(), 2u);
      EXPECT_TRUE(g[3].profiles.empty());
      EXPECT_NEAR(boxOf(g[4]).y1, 7.5, 1e-9) << "the capital H sets the height";
      // The top is exact because the scale is derived from it. The foot merely has to be near the
      // baseline, within 2% of the height: 0.02 * 7.5 = 0.15.
      EXPECT_NEAR(boxOf(g[4]).y0, 0, 0.15);
      const std::string family = key;
      if (family == "inter" || family == "nunito" || family == "jetbrainsmono") {
        EXPECT_EQ(g[0].profiles.size(), 1u);
        if (!g[0].profiles.empty()) {
          EXPECT_EQ(g[0].profiles[0].holes.size(), 1u);
        }
        EXPECT_EQ(g[1].profiles.size(), 1u);
        if (!g[1].profiles.empty()) {
          EXPECT_EQ(g[1].profiles[0].holes.size(), 2u);
        }
        EXPECT_EQ(g[4].profiles.size(), 1u);
      } else if (family == "blackopsone") {
        // A stencil face: the O is two halves, neither with a hole.
        EXPECT_EQ(g[0].profiles.size(), 2u);
        for (auto const& p : g[0].profiles) EXPECT_TRUE(p.holes.empty());
      } else {
        EXPECT_EQ(g[0].profiles.size(), 1u);
        if (!g[0].profiles.empty()) {
          EXPECT_EQ(g[0].profiles[0].holes.size(), 1u);
        }
      }

      // Glyph loops are closed paths of lines and cubics without entity ids.
      for (auto const& glyph : g) {
        for (auto const& p : glyph.profiles) {
          EXPECT_TRUE(p.entities.empty());
          std::vector<geom::Loop2d const*> loops{&p.outer};
          for (auto const& h : p.holes) loops.push_back(&h);
          for (auto const* loop : loops) {
            ASSERT_EQ(loop->kind, geom::LoopKind::path);
            // Two segments are the least that can close a loop, since two curves can bound an area
            // between them.
            ASSERT_GE(loop->segments.size(), 2u);
            for (std::size_t k = 0; k < loop->segments.size(); ++k) {
              auto const& seg = loop->segments[k];
              auto const& next = loop->segments[(k + 1) % loop->segments.size()];
              EXPECT_NE(seg.kind, geom::PathSegmentKind::arc);
              EXPECT_EQ(seg.entity, 0u);
              // Compared exactly, not within a tolerance: a loop counts as closed only if
              // neighbouring segments share the very same coordinates.
              EXPECT_EQ(seg.end[0], next.start[0]);
              EXPECT_EQ(seg.end[1], next.start[1]);
            }
          }
          // The outer contour encloses more than its holes take away.
          double holes = 0;
          // Absolute values keep this independent of the direction in which outer loops and holes
          // run.
          for (auto const& h : p.holes) holes += std::fabs(loopArea(h));
          EXPECT_GT(std::fabs(loopArea(p.outer)), holes);
        }
      }
    }
  }
}

// Flattened loop for containment tests.
std::vector<double> flatten(geom::Loop2d const& loop) {
  // Holds x and y alternately, so point i is at 2 * i and 2 * i + 1. A cubic gives eight points
  // and a line one, each without its end, which the next segment supplies.
  std::vector<double> out;
  for (auto const& s : loop.segments) {
    const int steps = s.kind == geom::PathSegmentKind::cubic ? 8 : 1;
    for (int k = 0; k < steps; ++k) {
      const double t = static_cast<double>(k) / steps, u = 1 - t;
      out.push_back(u * u * u * s.start[0] + 3 * u * u * t * s.control1[0] + 3 * u * t * t * s.control2[0] +
                    t * t * t * s.end[0]);
      out.push_back(u * u * u * s.start[1] + 3 * u * u * t * s.control1[1] + 3 * u * t * t * s.control2[1] +
                    t * t * t * s.end[1]);
      // A line's control fields have no meaning, so the formula's result is replaced by the plain
      // start point, whatever those fields hold.
      if (s.kind != geom::PathSegmentKind::cubic) {
        out.end()[-2] = s.start[0];
        out.end()[-1] = s.start[1];
      }
    }
  }
  return out;
}

// Counts the edges crossed by a ray going right from the point; an odd count means inside. In the
// square from (0,0) to (4,4), the point (1,2) crosses the edge at x = 4 but not the one at x = 0,
// so it is inside.
bool insidePolygon(std::vector<double> const& p, double x, double y) {
  bool in = false;
  const std::size_t n = p.size() / 2;
  // j trails i by one and starts at the last point, which brings in the closing edge. For an empty
  // polygon n - 1 wraps round, but the loop never runs and the answer is false.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    // One end is compared strictly and the same way as the other, so a ray through a shared corner
    // is not counted twice. A horizontal edge never passes this test, which also keeps the
    // division below from dividing by zero.
    if ((y < p[2 * i + 1]) != (y < p[2 * j + 1]) &&
        x < (p[2 * j] - p[2 * i]) * (y - p[2 * i + 1]) / (p[2 * j + 1] - p[2 * i + 1]) + p[2 * i])
      in = !in;
  }
  return in;
}

// Letters drawn as overlapping strokes (Inter's K and +, Crimson Pro's H and A) must not turn a
// stroke into a hole that leaves its outline: every hole lies inside its own outer loop.
TEST(Layout, HolesStayInsideTheirOutline) {
  std::string printable;
  // Codes 33 to 126 make 94 characters. The space is left out because each glyph is expected to
  // have at least one profile.
  for (char c = 33; c < 127; ++c) printable += c;
  for (const char* key : kKeys) {
    for (bool bold : {false, true}) {
      TextSpec s = spec(printable, key);
      s.bold = bold;
      auto glyphs = lay(s);
      ASSERT_EQ(glyphs.size(), printable.size());
      for (std::size_t g = 0; g < glyphs.size(); ++g) {
        EXPECT_FALSE(glyphs[g].profiles.empty()) << key << " " << printable[g];
        for (auto const& p : glyphs[g].profiles) {
          const auto outer = flatten(p.outer);
          for (auto const& h : p.holes) {
            const auto hole = flatten(h);
            bool inside = true;
            // Tests the corners of the flattened hole only; crossings between loops are looked for
            // in LoopsOfAProfileNeverCross.
            for (std::size_t i = 0; i < hole.size(); i += 2) inside = inside && insidePolygon(outer, hole[i], hole[i + 1]);
            EXPECT_TRUE(inside) << key << (bold ? " bold " : " ") << printable[g];
          }
        }
      }
    }
  }
  // Overlapping strokes merge into one outline.
  auto plus = lay(spec("+"));
  EXPECT_EQ(plus[0].profiles.size(), 1u);
  for (auto const& p : plus[0].profiles) EXPECT_TRUE(p.holes.empty());
  auto h = lay(spec("H", "crimsonpro"));
  for (auto const& p : h[0].profiles) EXPECT_TRUE(p.holes.empty());
}

// Proper crossing of two segments (touching ends do not count).
bool segmentsCross(double const* a, double const* b, double const* c, double const* d) {
  // Twice the signed area of the triangle p, q, r: positive when r lies left of the line from p to
  // q, zero when it lies on it.
  auto side = [](double const* p, double const* q, double const* r) {
    return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
  };
  const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
  // Each segment must have its ends strictly on opposite sides of the other. For (0,0)-(2,2)
  // against (0,2)-(2,0) the four values are 4, -4, -4 and 4, so they cross; a touching end gives a
  // zero and fails.
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Many letters of the variable-master fonts are drawn with contours that loop over themselves
// where strokes join (Inter's V, N and e, Nunito's a, JetBrains Mono's B): no loop of a profile
// may cross itself or another loop of the same profile, or its face cannot be meshed.
TEST(Layout, LoopsOfAProfileNeverCross) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&";
  for (const char* key : kKeys) {
    for (bool bold : {false, true}) {
      TextSpec s = spec(letters, key);
      s.bold = bold;
      auto glyphs = lay(s);
      ASSERT_EQ(glyphs.size(), letters.size());
      for (std::size_t g = 0; g < glyphs.size(); ++g) {
        for (auto const& p : glyphs[g].profiles) {
          std::vector<std::vector<double>> loops{flatten(p.outer)};
          for (auto const& h : p.holes) loops.push_back(flatten(h));
          std::size_t crossings = 0;
          for (std::size_t i = 0; i < loops.size(); ++i) {
            // Starting at j = i compares each loop with itself as well, and each pair of different
            // loops once.
            for (std::size_t j = i; j < loops.size(); ++j) {
              auto const& u = loops[i];
              auto const& v = loops[j];
              const std::size_t nu = u.size() / 2, nv = v.size() / 2;
              for (std::size_t a = 0; a < nu; ++a) {
                // Within one loop, an edge is compared neither with itself nor with the next one,
                // which shares a corner with it. In a loop of five edges, edge 0 is thus tested
                // against 2 and 3, as 4 is its neighbour on the other side.
                for (std::size_t b = i == j ? a + 2 : 0; b < nv; ++b) {
                  if (i == j && a == 0 && b == nu - 1) continue;  // neighbours across the start
                  crossings += segmentsCross(&u[2 * a], &u[2 * ((a + 1) % nu)], &v[2 * b], &v[2 * ((b + 1) % nv)]) ? 1 : 0;
                }
              }
            }
          }
          EXPECT_EQ(crossings, 0u) << key << (bold ? " bold " : " ") << letters[g];
        }
      }
    }
  }
  // What the crossings enclosed is kept: the counter of Inter's P and the eye of its e.
  auto pe = lay(spec("Pe"));
  ASSERT_EQ(pe[0].profiles.size(), 1u);
  EXPECT_EQ(pe[0].profiles[0].holes.size(), 1u);
  ASSERT_EQ(pe[1].profiles.size(), 1u);
  EXPECT_EQ(pe[1].profiles[0].holes.size(), 1u);
}

// Strokes laid over strokes become one region with the counters they close; pieces that only
// touch (a hook drawn against a stem) and pieces apart (a tilde) stay regions of their own.
TEST(Layout, OverlappingStrokesMergeTouchingPiecesStayApart) {
  struct Case {
    const char* text;
    const char* font;
    bool bold;
    std::size_t regions;
    std::size_t holes;
  };
  const Case cases[] = {
      {"A", "inter", false, 1, 1},  {"\u0444", "inter", false, 1, 2},  // the bowls of ф close two counters
      {"\u00D7", "inter", true, 1, 0}, {"}", "inter", false, 1, 0},    {"\u01B0", "inter", false, 1, 0},
      {"Q", "nunito", true, 1, 1},   {"\u01A4", "inter", false, 2, 1}, {"\u00D1", "inter", false, 2, 0},
  };
  for (Case const& c : cases) {
    TextSpec s = spec(c.text, c.font, 21);
    s.bold = c.bold;
    auto g = lay(s);
    ASSERT_EQ(g.size(), 1u);
    // Holes are summed over all regions, so a case fixes how many there are but not which region
    // owns them.
    std::size_t holes = 0;
    for (auto const& p : g[0].profiles) holes += p.holes.size();
    EXPECT_EQ(g[0].profiles.size(), c.regions) << c.font << " " << c.text;
    EXPECT_EQ(holes, c.holes) << c.font << " " << c.text;
  }
}

TEST(Layout, BoldOfFamilyWithoutBoldUsesRegular) {
  TextSpec s = spec("Ops", "blackopsone");
  auto regular = lay(s);
  s.bold = true;
  auto bold = lay(s);
  ASSERT_EQ(regular.size(), bold.size());
  // The right edge of the third letter depends on the advances of the two before it, so this
  // compares spacing as well as shape.
  EXPECT_DOUBLE_EQ(boxOf(regular[2]).x1, boxOf(bold[2]).x1);
  // Inter bold is a different drawing.
  TextSpec i = spec("O");
  auto r = lay(i);
  i.bold = true;
  auto b = lay(i);
  EXPECT_NE(loopArea(r[0].profiles[0].holes[0]), loopArea(b[0].profiles[0].holes[0]));
}

TEST(Layout, UnmappedCharacterDrawsMissingGlyph) {
  // The four bytes carry 4, 0x0F, 0x3F and 0x3D, which combine to 0x10FFFD, the code FontReading
  // shows to be unmapped.
  auto g = lay(spec("\xF4\x8F\xBF\xBD"));  // U+10FFFD
  ASSERT_EQ(g.size(), 1u);
  EXPECT_FALSE(g[0].profiles.empty());
}

TEST(Layout, AngleAnchorAndScale) {
  TextSpec flat = spec("HH", "jetbrainsmono", 4);
  TextSpec up = flat;
  up.angle = 90;
  up.x = 3;
  up.y = -2;
  auto a = lay(flat);
  auto b = lay(up);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t g = 0; g < a.size(); ++g) {
    auto const& sa = a[g].profiles[0].outer.segments;
    auto const& sb = b[g].profiles[0].outer.segments;
    ASSERT_EQ(sa.size(), sb.size());
    // With the anchor at (3, -2), a flat point (1, 4) must land at (3 - 4, -2 + 1) = (-1, -1). The
    // flat layout has its anchor at the origin, so its coordinates serve directly as X and Y.
    for (std::size_t k = 0; k < sa.size(); ++k) {
      // (X, Y) turned a quarter turn about the anchor is (x - Y, y + X).
      EXPECT_NEAR(sb[k].start[0], 3 - sa[k].start[1], 1e-9);
      EXPECT_NEAR(sb[k].start[1], -2 + sa[k].start[0], 1e-9);
    }
  }
  // Scaling: twice the height, twice every coordinate.
  auto big = lay(spec("HH", "jetbrainsmono", 8));
  // The second H is measured because its position also includes the first one's advance, which has
  // to scale along with the outline.
  EXPECT_NEAR(boxOf(big[1]).x1, 2 * boxOf(a[1]).x1, 1e-9);
}

TEST(Layout, AlignmentPerLine) {
  // Indices 0 to 3 are the long line, 4 is the line break and 5 is the H of the short line.
  TextSpec s = spec("HHHH\nH");
  auto left = lay(s);
  s.align = TextAlign::Centre;
  auto centre = lay(s);
  s.align = TextAlign::Right;
  auto right = lay(s);
  s.align = static_cast<TextAlign>(7);
  auto other = lay(s);

  EXPECT_NEAR(boxOf(left[0]).x0, boxOf(left[5]).x0, 1e-9);
  EXPECT_GT(boxOf(centre[5]).x0, boxOf(centre[0]).x0) << "the short line starts further right";
  // Centre: each line is symmetric about the anchor up to side bearings.
  EXPECT_NEAR(boxOf(centre[0]).x0 + boxOf(centre[3]).x1, 0, 0.5);
  // The line's advance width ends at the anchor, so the ink stops short of it by the last letter's
  // side bearing. Both lines end in H, which makes that gap the same for each.
  EXPECT_LT(boxOf(right[3]).x1, 0.0 + 1e-9);
  EXPECT_LT(boxOf(right[5]).x1, 0.0 + 1e-9);
  EXPECT_NEAR(boxOf(right[3]).x1, boxOf(right[5]).x1, 1e-9) << "right-aligned lines end together";
  EXPECT_DOUBLE_EQ(boxOf(other[5]).x0, boxOf(left[5]).x0) << "unknown alignment reads as left";
}

TEST(Layout, PenAdvancesWithKerning) {
  auto av = lay(spec("AV", "nunito"));
  // The metrics come from Nunito, the same font as the text, since the shift below is only right
  // for that font's advance and kerning.
  auto const& inter = *openBundled("nunito", false);
  const int a = stb::glyphIndex(inter, 'A');
  const int v = stb::glyphIndex(inter, 'V');
  int hx0, hy0, hx1, hy1;
  stb::glyphBox(inter, stb::glyphIndex(inter, 'H'), hx0, hy0, hx1, hy1);
  const double scale = 10.0 / hy1;
  const int kern = stb::kern(inter, a, v);
  EXPECT_LT(kern, 0);
  auto alone = lay(spec("V", "nunito"));
  // The pen reaches V after A's advance plus the negative kern. With a cap height of 700, an
  // advance of 700 and a kern of -40, the shift would be 10 / 700 * 660, about 9.43.
  const double shift = scale * (stb::advance(inter, a) + kern);
  auto const& s1 = av[1].profiles[0].outer.segments;
  auto const& s0 = alone[0].profiles[0].outer.segments;
  // Both are the same glyph at the same size, so their segments match one to one and differ only
  // by the shift.
  ASSERT_EQ(s1.size(), s0.size());
  for (std::size_t k = 0; k < s0.size(); ++k) EXPECT_NEAR(s1[k].start[0], s0[k].start[0] + shift, 1e-9);
}

TEST(Layout, CacheKeepsSixteenPerThread) {
  TextSpec first = spec("cache first", "nunito", 3.25);
  auto a = lay(first);
  EXPECT_TRUE(layoutCached(first));
  auto b = lay(first);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(boxOf(a[0]).x1, boxOf(b[0]).x1);

  // Sixteen other layouts push the first out; refreshing it in between keeps it.
  std::vector<std::string> texts;
  for (int i = 0; i < 16; ++i) {
    std::string t = std::to_string(i);
    t += 't';
    texts.push_back(t);
  }
  // Fifteen further layouts and the first one make sixteen, exactly the capacity, so entries left
  // by other tests no longer matter.
  for (int i = 0; i < 15; ++i) lay(spec(texts[i], "nunito", 3.25));
  EXPECT_TRUE(layoutCached(first));
  lay(first);  // a hit moves it to the newest place
  // This is the seventeenth distinct layout. As the first was just renewed, texts[0] is now the
  // oldest and has to go.
  lay(spec(texts[15], "nunito", 3.25));
  EXPECT_TRUE(layoutCached(first));
  EXPECT_FALSE(layoutCached(spec(texts[0], "nunito", 3.25))) << "the oldest entry was dropped";
  // Sixteen new texts fill the cache by themselves, so nothing older can remain.
  for (int i = 0; i < 16; ++i) lay(spec(texts[i] + "x", "nunito", 3.25));
  EXPECT_FALSE(layoutCached(first));
  auto again = lay(first);
  EXPECT_EQ(boxOf(again[0]).x1, boxOf(a[0]).x1);

  // Equal doubles match (-0 and 0); NaN never does; the cache is per thread.
  TextSpec zero = spec("zero");
  zero.x = 0.0;
  lay(zero);
  // Zero and negative zero differ in their bits but compare equal, so the lookup must compare
  // values and not bytes.
  zero.x = -0.0;
  EXPECT_TRUE(layoutCached(zero));
  TextSpec nan = spec("nan");
  nan.x = std::nan("");
  lay(nan);
  // The layout itself succeeds, but NaN is unequal even to itself, so its entry can never be found
  // again.
  EXPECT_FALSE(layoutCached(nan));
  bool otherThread = true;
  // The flag starts as true, so only the new thread's own lookup can clear it. Joining at once
  // makes the captured references valid and the result ready to read.
  std::thread([&] { otherThread = layoutCached(zero); }).join();
  EXPECT_FALSE(otherThread);
}

}  // namespace
}  // namespace dulko::text
