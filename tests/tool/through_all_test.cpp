// Extrudes through all bodies from faces that are not square to the world's axes: the side and
// the length follow where the material lies along the sketch normal. Each cut is guarded by the
// area of a face on its far side, which an imprinted disc cannot fake.
#include <gtest/gtest.h>

#include <string>

#include "tests/tool/tool_fixtures.h"

namespace dulko::harness {
namespace {

using testing::makeReplay;
using testing::play;

// A 40 x 20 x 10 block turned 30 degrees about x; its top faces (0, -0.5, 0.866).
const std::string kTurnedBlock =
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"40\" height \"20\"\n"
    "extrude profile ($s, 0) distance \"10\" -> $b\n"
    "!pump\n"
    "move $b offset \"0\" \"0\" \"0\" rotate \"30\" \"0\" \"0\"\n"
    "!pump\n";

TEST(ThroughAll, FromSlopedAndMovedFacesTheCutFollowsTheMaterial) {
  struct Case {
    const char* what;
    std::string script;
  };
  const Case cases[] = {
      {"the slope of a wedge: the body lies wholly behind it",
       "sketch on YZ -> $w\n"
       "point $w at (0, 0) -> $a\n"
       "point $w at (30, 0) -> $b\n"
       "point $w at (0, 17.3205) -> $c\n"
       "line $w from $a to $b\n"
       "line $w from $b to $c\n"
       "line $w from $c to $a\n"
       "extrude profile ($w, 0) distance \"20\" -> $wedge\n"
       "!pump\n"
       "sketch on face ($wedge, facing (0, 0.5, 0.866025)) -> $t\n"
       "circle $t at (17.3205, 10) radius \"3\"\n"
       "extrude profile ($t, 0) all cut $wedge -> $hole\n"
       "!pump\n"
       "!assert feature $hole == ok\n"
       // 600 less the hole's ellipse, 9 pi / cos 30.
       "!assert face $wedge facing (0, 0, -1) area ~= 567.352 tol 0.01\n"},
      {"the top of a turned block",
       kTurnedBlock +
           "sketch on face ($b, facing (0, -0.5, 0.866025)) -> $t\n"
           "circle $t at (20, 10) radius \"3\"\n"
           "extrude profile ($t, 0) all cut $b -> $hole\n"
           "!pump\n"
           "!assert feature $hole == ok\n"
           "!assert face $b facing (0, 0.5, -0.866025) area ~= 771.726 tol 0.01\n"},
      // A plate stands on the turned top: bodies on both sides of the plane, so plain `all`
      // keeps the normal's side and goes through the plate only; `reversed` through the block.
      {"bodies on both sides of a tilted plane",
       kTurnedBlock +
           "sketch on face ($b, facing (0, -0.5, 0.866025)) -> $p\n"
           "rect $p at (10, 0) width \"20\" height \"20\"\n"
           "extrude profile ($p, 0) distance \"5\" -> $plate\n"
           "sketch on face ($b, facing (0, -0.5, 0.866025)) -> $t\n"
           "circle $t at (20, 10) radius \"3\"\n"
           "extrude profile ($t, 0) all cut $b $plate -> $up\n"
           "!pump\n"
           "!assert feature $up == ok\n"
           "!assert face $plate facing (0, -0.5, 0.866025) area ~= 371.726 tol 0.01\n"
           "!assert face $b facing (0, 0.5, -0.866025) area ~= 800 tol 0.01\n"
           "!undo\n"
           "extrude profile ($t, 0) all reversed cut $b $plate -> $down\n"
           "!pump\n"
           "!assert feature $down == ok\n"
           "!assert face $plate facing (0, -0.5, 0.866025) area ~= 400 tol 0.01\n"
           "!assert face $b facing (0, 0.5, -0.866025) area ~= 771.726 tol 0.01\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto replay = makeReplay();
    EXPECT_TRUE(play(*replay, c.script)) << "line " << replay->errorLine << ": " << replay->error;
  }
}

}  // namespace
}  // namespace dulko::harness
