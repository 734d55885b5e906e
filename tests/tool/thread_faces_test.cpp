// Threads on the pieces of a split face: a pick made on the model as it stands is ok, and accept
// clears a thread warned for a pick that changed.
#include <gtest/gtest.h>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include <string>
#include <variant>

#include "capi/engine.h"
#include "geom/occt_shape.h"
#include "tool_fixtures.h"

namespace dulko::harness::testing {
namespace {

// A stud of radius 6 and a ring groove at z 10..12 turned into it.
const std::string kStud =
    "param L = \"18\"\n"
    "sketch on XY -> $s\ncircle $s at (0, 0) radius \"6\"\nextrude profile ($s, 0) distance \"30\" -> $b\n";
const std::string kGroove =
    "sketch on XZ -> $g\nrect $g at (5, 10) width \"2\" height \"2\"\n"
    "point $g at (0, -5) -> $p\npoint $g at (0, 40) -> $q\nline $g from $p to $q -> $axis\n"
    "revolve profile ($g, 0) axis $axis angle \"360\" cut $b\n!pump\n";
// 18 mm from the free end: z 12..30, the whole of the wall above the groove.
const std::string kThread = "thread face ($b, FACE) pitch \"1.5\" length \"L\" offset \"0.05\" -> $t\n!pump\n";

std::string threadOn(int face) {
  std::string out = kThread;
  out.replace(out.find("FACE"), 4, std::to_string(face));
  return out;
}

double bodyVolume(Replay& replay) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(replay.engine->cache.bodyShape(replay.builder.names.at("b"))->shape, props);
  return props.Mass();
}

TEST(ThreadOnPieces, APickOnTheModelAsItStandsIsOkAndAcceptClearsAWarning) {
  // Threaded whole, then grooved: what threading the pieces the groove left must give.
  auto before = makeReplay();
  ASSERT_TRUE(play(*before, kStud + "!pump\n" + threadOn(0) + kGroove)) << before->error;
  const double threaded = bodyVolume(*before);

  // Face 5 is the wall above the groove, face 0 the wall below it: one name, two pieces.
  auto replay = makeReplay();
  ASSERT_TRUE(play(*replay, kStud + kGroove + "!assert face $b 5 area ~= 678.584 tol 0.001\n" + threadOn(5) +
                                "!assert feature $t == ok\n"))
      << replay->error;
  EXPECT_NEAR(bodyVolume(*replay), threaded, 1e-6 * threaded);
  // Its pick matches exactly, so there is nothing to accept.
  ASSERT_TRUE(play(*replay, "!expect invalid-argument\naccept face $t\n")) << replay->error;

  // The stored name no longer matches exactly: the closest faces are used, warned.
  doc::Feature* thread = replay->engine->document.findFeature(replay->builder.names.at("t"));
  ASSERT_NE(thread, nullptr);
  std::get<doc::ThreadPayload>(thread->payload).faces.at(0).face.entities.push_back(999999);
  // Re-expressing its length rebuilds it.
  ASSERT_TRUE(play(*replay, "param L = \"18 mm\"\n!pump\n!assert feature $t == warned\n")) << replay->error;
  EXPECT_EQ(thread->failure, "the model changed under this thread; the closest matching faces were used");
  ASSERT_TRUE(play(*replay, "accept face $t\n!pump\n!assert feature $t == ok\n")) << replay->error;
  EXPECT_NEAR(bodyVolume(*replay), threaded, 1e-6 * threaded);
}

}  // namespace
}  // namespace dulko::harness::testing
