// Sizes and positions outside the working range are refused, in scripts, C calls and saved
// projects alike, with a message that names the value and the range, before the kernel sees them:
// no crash, and no invalid body is left for an export.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capi/engine.h"
#include "core/length_range.h"
#include "core/sha256.h"
#include "geom/exchange.h"
#include "geom/occt_shape.h"
#include "tests/geom/kernel_fixtures.h"
#include "tests/tool/tool_fixtures.h"
#include "tool/cli.h"

namespace dulko::harness {
namespace {

using testing::makeReplay;
using testing::play;

const std::string kBlock =
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"40\" height \"20\"\n"
    "extrude profile ($s, 0) distance \"10\" -> $b\n"
    "!pump\n";

const std::string kStud =
    "sketch on XY -> $s\n"
    "circle $s at (0, 0) radius \"5\"\n"
    "extrude profile ($s, 0) distance \"20\" -> $b\n"
    "!pump\n";

// The id a capture bound last under `name`.
std::uint64_t bound(const Replay& replay, const std::string& name) {
  std::uint64_t id = 0;
  for (const Replay::Minted& record : replay.minted) {
    for (const auto& [n, value] : record.bound) {
      if (n == name || "$" + n == name) id = value;
    }
  }
  return id;
}

std::string failureOf(Replay& replay, std::uint64_t feature) {
  return testing::copiedText([&](char* b, std::size_t c, std::size_t* l) {
    return dk_engine_feature_failure(replay.engine, feature, b, c, l);
  });
}

// Every body the engine lists is a valid solid.
void expectValidBodies(DkEngine* engine) {
  const std::uint32_t count = dk_engine_body_count(engine);
  for (std::uint32_t i = 0; i < count; ++i) {
    geom::ShapePtr const body = engine->cache.bodyShape(dk_engine_body_at(engine, i));
    ASSERT_TRUE(body) << "body " << i;
    EXPECT_TRUE(BRepCheck_Analyzer(body->shape).IsValid()) << "body " << i;
  }
}

// The value as the refusal writes it.
std::string written(double value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7);
  return std::string(text, end);
}

TEST(WorkingRange, EverySizeAndPositionOutsideTheRangeIsRefusedWithTheRange) {
  struct Kind {
    const char* what;
    std::string base;
    std::string line;  // V stands for the value; the item that holds it is captured as $f
    bool position;     // only its distance from the origin is bounded
  };
  const Kind kinds[] = {
      {"circle radius", "", "sketch on XY -> $f\ncircle $f at (0, 0) radius \"V\"\n", false},
      {"rectangle width", "", "sketch on XY -> $f\nrect $f at (0, 0) width \"V\" height \"10\"\n", false},
      {"rectangle corner", "", "sketch on XY -> $f\nrect $f at (V, 0) width \"20\" height \"10\"\n", true},
      {"free circle radius", "", "sketch on XY -> $f\ncircle $f at (0, 0) radius V\n", false},
      {"point", "", "sketch on XY -> $f\npoint $f at (0, V)\n", true},
      {"distance dimension", "",
       "sketch on XY -> $f\npoint $f at (0, 0) -> $p\npoint $f at (5, 0) -> $q\ndim $f from $p to $q = \"V\"\n",
       false},
      {"slot width", "", "sketch on XY -> $f\nslot $f from (0, 0) to (20, 0) distance \"20\" width \"V\"\n", false},
      {"text height", "", "sketch on XY -> $f\npoint $f at (0, 0) -> $p\ntext $f \"H\" at $p height \"V\"\n", false},
      {"extrude distance", "sketch on XY -> $s\nrect $s at (0, 0) width \"40\" height \"20\"\n",
       "extrude profile ($s, 0) distance \"V\" -> $f\n", false},
      {"fillet radius", kBlock, "fillet edge ($b, 0) radius \"V\" -> $f\n", false},
      {"chamfer distance", kBlock, "chamfer edge ($b, 0) distance \"V\" -> $f\n", false},
      {"shell thickness", kBlock, "shell face ($b, facing (0, 0, 1)) thickness \"V\" -> $f\n", false},
      {"thread pitch", kStud, "thread face ($b, 0) pitch \"V\" length \"12\" offset \"0.05\" -> $f\n", false},
      {"thread length", kStud, "thread face ($b, 0) pitch \"1.25\" length \"V\" offset \"0.05\" -> $f\n", false},
      {"thread offset", kStud, "thread face ($b, 0) pitch \"1.25\" length \"12\" offset \"V\" -> $f\n", false},
      {"move offset", kBlock, "move $b offset \"V\" \"0\" \"0\" rotate \"0\" \"0\" \"0\" -> $f\n", true},
      // A copy moved by less than the smallest size is refused too.
      {"pattern step", kBlock, "pattern grid count \"2\" step \"V\" \"0\" \"0\" body $b -> $f\n", false},
      {"plane offset", "", "plane on XY offset \"0\" \"0\" \"V\" rotate \"0\" \"0\" \"0\" -> $f\n", true},
  };
  const double values[] = {1e-300, 1e-12, 1e-8, 1e20, 1e200, 1e300};
  for (const Kind& kind : kinds) {
    for (double value : values) {
      std::string line = kind.line;
      line.replace(line.find('V'), 1, written(value));
      SCOPED_TRACE(std::string(kind.what) + " " + written(value));
      auto replay = makeReplay();
      const bool ran = play(*replay, kind.base + line + "!pump\n");
      const bool outside = kind.position ? !positionInRange(value) : !sizeInRange(value);
      if (!outside) {
        EXPECT_TRUE(ran) << replay->error;
        std::int32_t state = -1;
        EXPECT_EQ(dk_engine_feature_state(replay->engine, bound(*replay, "$f"), &state), DK_STATUS_OK);
        EXPECT_EQ(state, DK_FEATURE_STATE_OK) << failureOf(*replay, bound(*replay, "$f"));
      } else {
        // Refused by the command, or failed by the pump with the feature that holds it.
        const std::string message = ran ? failureOf(*replay, bound(*replay, "$f")) : replay->error;
        EXPECT_NE(message.find(" " + written(value) + " mm "), std::string::npos) << message;
        EXPECT_NE(message.find("outside the working range"), std::string::npos) << message;
        EXPECT_NE(message.find("1000000 mm"), std::string::npos) << message;
      }
      expectValidBodies(replay->engine);
    }
  }
}

// A value just outside the range is written with the digits that tell it from the bound.
TEST(WorkingRange, AValueJustOutsideIsNotWrittenAsTheBound) {
  for (const char* value : {"1000000.4", "0.00099999999"}) {
    auto replay = makeReplay();
    EXPECT_FALSE(play(*replay, std::string("sketch on XY -> $f\ncircle $f at (0, 0) radius \"") + value + "\"\n"));
    EXPECT_NE(replay->error.find(std::string("a circle's radius of ") + value + " mm is outside"), std::string::npos)
        << replay->error;
  }
}

// Angles so small that the turn carries the shape by less than the smallest size: the kernel took
// such a revolve for a whole turn (1e-8 degrees) or turned it inside out (1e-6), and such a ring of
// copies lost the body it joined (1e-5). Each is refused; a larger angle still builds.
TEST(WorkingRange, TurnsThatMoveLessThanTheSmallestSizeAreRefused) {
  const std::string section =
      "sketch on XZ -> $r\n"
      "point $r at (0, 30) -> $a0\n"
      "point $r at (0, 40) -> $a1\n"
      "line $r from $a0 to $a1 -> $axis\n"
      "construction $r $axis on\n"
      "rect $r at (5, 30) width \"5\" height \"10\"\n"
      "sketch on XY -> $s\n"
      "rect $s at (0, 0) width \"20\" height \"10\"\n"
      "extrude profile ($s, 0) distance \"5\" -> $b\n"
      "plane on XY offset \"0\" \"0\" \"5\" rotate \"0\" \"0\" \"0\" -> $lid\n"
      "sketch on $lid -> $k\n"
      "circle $k at (5, 5) radius \"2\"\n"
      "extrude profile ($k, 0) distance \"3\" join $b -> $peg\n"
      "!pump\n";
  struct Case {
    const char* line;
    const char* message;  // empty: builds
  };
  const char* sweep = "a revolve's sweep at its profile's farthest point";
  const Case cases[] = {
      {"revolve profile ($r, 0) axis $axis angle \"1e-8\" -> $f\n", sweep},
      {"revolve profile ($r, 0) axis $axis angle \"-1e-6\" -> $f\n", sweep},
      {"revolve profile ($r, 0) axis $axis angle \"0.01\" -> $f\n", ""},
      {"pattern circular count \"3\" axis $axis every \"0.00001\" $peg -> $f\n", "a pattern's move of its copy"},
      {"pattern circular count \"3\" axis $axis every \"0\" $peg -> $f\n", ""},
      {"pattern circular count \"3\" axis $axis every \"45\" $peg -> $f\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto replay = makeReplay();
    ASSERT_TRUE(play(*replay, section + c.line + "!pump\n")) << replay->error;
    const std::uint64_t f = bound(*replay, "$f");
    std::int32_t state = -1;
    EXPECT_EQ(dk_engine_feature_state(replay->engine, f, &state), DK_STATUS_OK);
    if (*c.message == '\0') {
      EXPECT_EQ(state, DK_FEATURE_STATE_OK) << failureOf(*replay, f);
    } else {
      EXPECT_EQ(state, DK_FEATURE_STATE_FAILED);
      const std::string message = failureOf(*replay, f);
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
      EXPECT_NE(message.find("outside the working range of sizes, " + lengthRangeText()), std::string::npos) << message;
    }
    expectValidBodies(replay->engine);
  }
}

// The edges of the range build valid solids: a kilometre block, a micrometre pin, and a 6 m beam
// with a micrometre fillet.
TEST(WorkingRange, TheEdgesOfTheRangeBuildValidSolids) {
  auto replay = makeReplay();
  ASSERT_TRUE(play(*replay,
                   "sketch on XY -> $s\n"
                   "rect $s at (-500000, -500000) width \"1000000\" height \"1000000\"\n"
                   "extrude profile ($s, 0) distance \"1000000\" -> $km\n"
                   "sketch on XZ -> $t\n"
                   "!expect invalid-argument\n"
                   "circle $t at (0, 2000000) radius \"0.001\"\n"
                   "circle $t at (0, 20) radius \"0.001\"\n"
                   "extrude profile ($t, 0) distance \"0.001\" -> $pin\n"
                   "sketch on YZ -> $u\n"
                   "rect $u at (0, 0) width \"100\" height \"200\"\n"
                   "extrude profile ($u, 0) distance \"6000\" -> $beam\n"
                   "!pump\n"
                   "fillet edge ($beam, 0) radius \"0.001\" -> $round\n"
                   "!pump\n"
                   "!assert feature $km == ok\n"
                   "!assert feature $pin == ok\n"
                   "!assert feature $round == ok\n"
                   "!assert bodies == 3\n"))
      << "line " << replay->errorLine << ": " << replay->error;
  expectValidBodies(replay->engine);
}

// The C interface refuses as the scripts do, sizes given as expressions and as numbers: at the
// submit where the command solves its sketch, else at the pump.
TEST(WorkingRange, CCallsAreRefusedAsScriptsAre) {
  struct Case {
    const char* what;
    DkCommand* (*make)(std::uint64_t sketch, double value, const char* text);
  };
  const Case cases[] = {
      {"circle", [](std::uint64_t s, double, const char* t) { return dk_cmd_sketch_add_circle(s, t, 0, 0); }},
      {"free circle",
       [](std::uint64_t s, double v, const char*) { return dk_cmd_sketch_add_circle_free(s, 0, 0, v); }},
      {"rectangle",
       [](std::uint64_t s, double, const char* t) { return dk_cmd_sketch_add_rectangle(s, t, "5", 0, 0); }},
      {"rectangle corner",
       [](std::uint64_t s, double v, const char*) { return dk_cmd_sketch_add_rectangle(s, "5", "5", v, v); }},
  };
  for (const Case& c : cases) {
    for (double value : {1e-300, 1e-12, 1e-8, 1e20, 1e200, 1e300}) {
      const bool corner = std::string(c.what) == "rectangle corner";
      if (corner && positionInRange(value)) continue;
      SCOPED_TRACE(std::string(c.what) + " " + written(value));
      testing::EnginePtr e = testing::newEngine();
      DkSubmitResult sketch{};
      ASSERT_EQ(dk_engine_submit(e.get(), dk_cmd_create_sketch(1), &sketch), DK_STATUS_OK);
      const std::string text = written(value);
      DkSubmitResult added{};
      std::string message;
      if (dk_engine_submit(e.get(), c.make(sketch.id, value, text.c_str()), &added) == DK_STATUS_OK) {
        // A command that does not solve its sketch is taken; the pump fails the sketch.
        dk_engine_pump(e.get());
        message = testing::copiedText([&](char* b, std::size_t n, std::size_t* l) {
          return dk_engine_feature_failure(e.get(), sketch.id, b, n, l);
        });
      } else {
        message = dk_engine_last_error(e.get());
      }
      EXPECT_NE(message.find(text + " mm "), std::string::npos) << message;
      EXPECT_NE(message.find("outside the working range"), std::string::npos) << message;
      dk_engine_pump(e.get());
      EXPECT_EQ(dk_engine_body_count(e.get()), 0u);
    }
  }
}

// Stored solids are held to the range as drawn ones are: a box a kilometre off the origin or a
// nanometre across fails its import, one inside the range builds.
TEST(WorkingRange, ImportedBodiesOutsideTheRangeFail) {
  struct Case {
    gp_Pnt corner;
    double size;
    const char* message;  // empty: builds
  };
  const Case cases[] = {
      {gp_Pnt(0, 0, 0), 10, ""},
      {gp_Pnt(2e6, 0, 0), 10, "an imported body at 2000000 mm lies outside the working range"},
      // Its box holds the kernel's tolerance too: 1.2e-06 mm across.
      {gp_Pnt(0, 0, 0), 1e-6, "an imported body's size of 1.2e-06 mm is outside the working range of sizes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(c.corner, c.size, c.size, c.size).Shape();
    auto text = geom::writeBrep(geom::kernel_testing::wrap(box));
    ASSERT_TRUE(text.ok());
    const std::string digest = sha256Hex(text->data(), text->size());
    auto replay = makeReplay();
    ASSERT_EQ(dk_engine_put_asset(replay->engine, digest.c_str(), text->data(), text->size()), DK_STATUS_OK);
    ASSERT_TRUE(play(*replay, "import asset \"" + digest + "\" -> $f\n!pump\n")) << replay->error;
    const std::string failure = failureOf(*replay, bound(*replay, "$f"));
    EXPECT_EQ(failure.rfind(c.message, 0), 0u) << failure;
    EXPECT_EQ(dk_engine_body_count(replay->engine), *c.message == '\0' ? 1u : 0u);
  }
}

class WorkingRangeProject : public testing::FolderTest {};

// A saved circle of radius 5 whose dimension was edited to 1e200 in document.json: described,
// loaded and pumped without a crash, the sketch fails with the range and no body is left.
TEST_F(WorkingRangeProject, AnEditedProjectFailsItsSketchWithTheRange) {
  namespace fs = std::filesystem;
  const fs::path script = root / "disc.dcmd";
  std::ofstream(script) << "dcmd 1\nsketch on XY -> $s\ncircle $s at (0, 0) radius \"5\"\n"
                           "extrude profile ($s, 0) distance \"5\"\n!pump\n";
  std::string out, err;
  fs::create_directories(root / "disc.dulko");
  const fs::path document = root / "disc.dulko" / "document.json";
  ASSERT_EQ(cli::main({"run", script.string(), "--save", document.string()}, out, err), 0) << err;
  std::string text;
  ASSERT_TRUE(cli::readFile(document.string(), text));
  // d1, the circle's radius, is the first dimension.
  const std::string radius = "\"name\": \"d1\", \"unit\": \"length\", \"expression\": \"5\"";
  const std::size_t at = text.find(radius);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at + radius.size() - 3, 3, "\"1e200\"");
  std::ofstream(document, std::ios::binary | std::ios::trunc) << text;

  out.clear();
  err.clear();
  EXPECT_EQ(cli::main({"describe", (root / "disc.dulko").string()}, out, err), 0) << out << err;
  EXPECT_NE(out.find("a circle's radius of 1e+200 mm is outside the working range of sizes, " + lengthRangeText()),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nbodies 0:\n"), std::string::npos) << out;

  auto replay = makeReplay();
  ASSERT_TRUE(replay->loadDocument(text)) << replay->error;
  replay->settle();
  EXPECT_EQ(dk_engine_body_count(replay->engine), 0u);
}

}  // namespace
}  // namespace dulko::harness
