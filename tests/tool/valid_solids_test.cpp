// Features whose kernel result is not a valid solid fail with a message that says what to change,
// and leave the body as it was: nothing broken is kept, meshed or exported.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>

#include <string>

#include "capi/engine.h"
#include "geom/occt_shape.h"
#include "tests/tool/tool_fixtures.h"

namespace dulko::harness {
namespace {

using testing::makeReplay;
using testing::play;

// A stud with a slot across its top: the slot splits the top rim, and a fillet too large for the
// short pieces of it leaves the kernel only the picked piece, which it rounds into a broken skin.
const std::string kSlottedStud =
    "sketch on XY -> $s\n"
    "circle $s at (0, 0) radius \"11\"\n"
    "extrude profile ($s, 0) distance \"8\" -> $b\n"
    "sketch on XZ -> $g\n"
    "rect $g at (-16, 2.5) width \"32\" height \"10\"\n"
    "extrude profile ($g, 0) symmetric \"3\" cut $b -> $slot\n"
    "!pump\n"
    "!assert edge $b 8 midpoint ~= (0, 11, 8) tol 0.01\n";

// The failure text of the feature the last capture of the script bound.
std::string lastCapturedFailure(Replay& replay) {
  std::uint64_t feature = 0;
  for (const Replay::Minted& record : replay.minted) {
    if (!record.bound.empty()) feature = record.bound.back().second;
  }
  return testing::copiedText([&](char* b, std::size_t c, std::size_t* l) {
    return dk_engine_feature_failure(replay.engine, feature, b, c, l);
  });
}

TEST(ValidSolids, AFeatureWhoseResultIsBrokenFailsAndKeepsTheBody) {
  struct Case {
    const char* what;
    std::string script;  // ends with a feature captured as $f
    const char* message;
    int bodies;  // left by the pump after $f
  };
  const Case cases[] = {
      {"a fillet that falls back to the picked piece of a split edge", kSlottedStud +
           "fillet edge ($b, 8) radius \"6\" -> $f\n",
       "the rounded body is not a valid solid — use a smaller radius or pick fewer edges", 1},
      // Crimson Pro's private-use ornament has outlines that cross themselves.
      {"an extrude of a glyph whose outline crosses itself",
       "sketch on XY -> $s\npoint $s at (0, 0) -> $p\ntext $s \"\xEF\xA3\xBF\" at $p height \"10\" font crimsonpro\n"
       "!pump\nextrude profile ($s, 0) distance \"2\" -> $f\n",
       "the profile's outline crosses itself, so it makes no valid solid — redraw it, or for a text use another "
       "character or font",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto replay = makeReplay();
    ASSERT_TRUE(play(*replay, c.script + "!pump\n!assert feature $f == failed\n"))
        << "line " << replay->errorLine << ": " << replay->error;
    EXPECT_EQ(lastCapturedFailure(*replay), c.message);
    ASSERT_EQ(dk_engine_body_count(replay->engine), static_cast<std::uint32_t>(c.bodies));
    if (c.bodies == 0) continue;
    geom::ShapePtr const body = replay->engine->cache.bodyShape(dk_engine_body_at(replay->engine, 0));
    ASSERT_TRUE(body);
    EXPECT_TRUE(BRepCheck_Analyzer(body->shape).IsValid());
    EXPECT_TRUE(play(*replay, "!assert stl closed\n!assert step solids == 1\n"))
        << "line " << replay->errorLine << ": " << replay->error;
  }
}

}  // namespace
}  // namespace dulko::harness
