/*
 * Checks the frame math against values worked out by hand or against properties such as an inverse
 * undoing its placement, then the limits on pattern counts. A default Frame is the world: origin
 * at zero, normal +z, u along +x, v along +y. Frames are composed from an offset and three turns
 * in degrees, then placed, inverted or halved. Comparisons allow a tolerance because the sines and
 * cosines of right angles aren't exact in floating point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "doc/frames/frames.h"
#include "frame_fixtures.h"

namespace dulko::doc {
namespace {

using test::applyPoint;
using test::frameNear;
using test::frameOf;
using test::framesNear;
using test::V;

// The {90, 90, 0} row fixes the order: the turn about x takes v from +y to +z, then the turn about
// y takes it to +x. The other order would leave v at +z. In the first row the offset stays (10, 0,
// 0) despite the quarter turn about z.
TEST(FrameAlgebra, ComposedFrameTurnsAboutXThenYThenZAndDoesNotTurnTheOffset) {
  struct Case {
    V offset, angles, origin, normal, u, v;
  };
  const Case cases[] = {
      {{10, 0, 0}, {0, 0, 90}, {10, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      {{0, 0, 0}, {90, 0, 0}, {0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 0}, {90, 90, 0}, {0, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
      {{0, 0, 0}, {0, 90, 90}, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
      {{1, 2, 3}, {0, 0, 0}, {1, 2, 3}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(frameNear(composedFrame(Frame{}, c.offset.data(), c.angles.data()), c.origin, c.normal, c.u, c.v))
        << "angles " << c.angles[0] << " " << c.angles[1] << " " << c.angles[2];
  }
}

TEST(FrameAlgebra, ComposedFrameWorksInTheBaseAxes) {
  // The XZ plane as base: an offset along its normal goes to -y; a turn about its x axis by -90
  // brings its normal back to +z.
  const Frame xz = frameOf({0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1});
  // Measured along the base's axes: 1 along u (+x), 2 along v (+z) and 3 along the normal (-y),
  // which gives (1, -3, 2).
  const double offset[3] = {1, 2, 3};
  const double angles[3] = {-90, 0, 0};
  EXPECT_TRUE(frameNear(composedFrame(xz, offset, angles), {1, -3, 2}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
}

TEST(FrameAlgebra, PlacedFrameComposesLikeMatrices) {
  const double off1[3] = {5, 0, 0}, rot1[3] = {0, 0, 90};
  const double off2[3] = {0, 0, 7}, rot2[3] = {30, 0, 0};
  const Frame outer = composedFrame(Frame{}, off1, rot1);
  const Frame inner = composedFrame(Frame{}, off2, rot2);
  // Placing inner in outer must equal applying inner first and outer second. The two turn about
  // different axes, so swapping them would move the point elsewhere. The default Frame is neutral
  // on either side.
  const Frame both = placedFrame(outer, inner);
  const V p = {1, 2, 3};
  const V viaInner = applyPoint(inner, p);
  const V expected = applyPoint(outer, viaInner);
  EXPECT_TRUE(test::near3("point", applyPoint(both, p).data(), expected, 1e-9));
  EXPECT_TRUE(framesNear(placedFrame(Frame{}, inner), inner));
  EXPECT_TRUE(framesNear(placedFrame(inner, Frame{}), inner));
}

TEST(FrameAlgebra, InverseUndoesARigidPlacement) {
  // Three different turns, because negating the angles and applying them in the same order would
  // not undo the placement.
  const double off[3] = {3, -4, 12}, rot[3] = {10, 20, 30};
  const Frame f = composedFrame(Frame{}, off, rot);
  EXPECT_TRUE(framesNear(placedFrame(f, inverseFrame(f)), Frame{}));
  EXPECT_TRUE(framesNear(placedFrame(inverseFrame(f), f), Frame{}));
}

TEST(FrameAlgebra, AxisPlacementTurnsAboutALine) {
  const double origin[3] = {1, 0, 0}, zero[3] = {0, 0, 0}, up2[3] = {0, 0, 2};
  // An axis of zero length has no direction, so the result is the identity whatever the angle.
  EXPECT_TRUE(framesNear(axisPlacement(origin, zero, 45), Frame{}));
  // The axis has length 2 and still gives a pure turn. The point (2, 0, 0) is 1 away from the line
  // through x = 1 and swings to (1, 1, 0).
  const Frame r = axisPlacement(origin, up2, 90);
  EXPECT_TRUE(test::near3("fixed point", applyPoint(r, {1, 0, 0}).data(), {1, 0, 0}, 1e-12));
  EXPECT_TRUE(test::near3("turned point", applyPoint(r, {2, 0, 0}).data(), {1, 1, 0}, 1e-12));
  // Right-handed about an oblique axis: a third of a turn about (1, 1, 1) cycles the axes.
  const double diag[3] = {1, 1, 1};
  EXPECT_TRUE(frameNear(axisPlacement(zero, diag, 120), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
}

TEST(FrameAlgebra, Rotate3IsRightHanded) {
  const double z[3] = {0, 0, 1};
  double w[3] = {1, 0, 0};
  // Takes radians, unlike axisPlacement, and turns the vector in place.
  rotate3(z, M_PI / 2, w);
  EXPECT_TRUE(test::near3("w", w, {0, 1, 0}, 1e-12));
}

// Scales in place: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). On refusal the vector must
// keep its old values, which the checks after each failure confirm.
TEST(FrameAlgebra, Normalize3RefusesZeroAndNaN) {
  double w[3] = {0, 3, 4};
  EXPECT_TRUE(normalize3(w));
  EXPECT_TRUE(test::near3("w", w, {0, 0.6, 0.8}, 1e-15));
  double zero[3] = {0, 0, 0};
  EXPECT_FALSE(normalize3(zero));
  EXPECT_EQ(zero[0], 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double bad[3] = {1, nan, 0};
  EXPECT_FALSE(normalize3(bad));
  EXPECT_EQ(bad[0], 1.0);
  EXPECT_TRUE(std::isnan(bad[1]));
}

TEST(FrameAlgebra, BetweenFrame) {
  const Frame xy;
  Frame out;
  // Two coincident planes are refused, whichever way they face.
  EXPECT_FALSE(betweenFrame(xy, xy, out));
  const Frame down = frameOf({3, 4, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0});
  EXPECT_FALSE(betweenFrame(xy, down, out)) << "the same plane facing the other way";

  // Its u is turned a quarter away from that of xy, so the result shows which plane supplies u.
  const Frame up10 = frameOf({0, 0, 10}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
  ASSERT_TRUE(betweenFrame(xy, up10, out));
  EXPECT_TRUE(frameNear(out, {0, 0, 5}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0})) << "u comes from a";
  // Facing the other way, the far plane still gives the halfway plane.
  const Frame down10 = frameOf({7, 0, 10}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0});
  ASSERT_TRUE(betweenFrame(xy, down10, out));
  EXPECT_NEAR(out.origin[2], 5, 1e-12);

  // Perpendicular planes through the x axis: the 45 degree bisector where the normals agree.
  const Frame xz = frameOf({0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1});
  // The normals (0, 0, 1) and (0, -1, 0) add up to (0, -1, 1), which scales to (0, -h, h).
  ASSERT_TRUE(betweenFrame(xy, xz, out));
  const double h = std::sqrt(0.5);
  EXPECT_TRUE(frameNear(out, {0, 0, 0}, {0, -h, h}, {1, 0, 0}, {0, h, h}));

  // Both u axes along the bisecting normal: no in-plane axis.
  const Frame a = frameOf({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const Frame b = frameOf({0, 0, 0}, {0, 1, 0}, {h, h, 0}, {0, 0, 1});
  // Like b's, this u is (h, h, 0), the direction in which the two normals add up, so neither plane
  // offers an axis within the bisector. Neither frame is orthonormal: each u has a dot product of
  // h with its own normal.
  const Frame a2 = frameOf({0, 0, 0}, {1, 0, 0}, {h, h, 0}, {0, 0, 1});
  EXPECT_FALSE(betweenFrame(a2, b, out));
  EXPECT_TRUE(betweenFrame(a, b, out)) << "a's u lies in the bisector";
}

// The lower bound is tested before rounding: 2.0000000001 counts as 2, but 0.9999999999 is too few
// columns. NaN is reported as too few columns as well. The limit applies to the product, so 16 x
// 16 = 256 passes and 17 x 16 = 272 doesn't.
TEST(PatternCounts, LimitsAndRounding) {
  struct Case {
    double columns, rows;
    std::uint32_t c, r;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {1, 1, 0, 0, "a pattern needs at least two instances"},
      {2.5, 1, 0, 0, "a pattern's count must be a whole number"},
      {2.0000000001, 1, 2, 1, nullptr},
      {0.9999999999, 1, 0, 0, "a pattern needs at least one column"},
      {2, 0, 0, 0, "a pattern needs at least one row"},
      {std::numeric_limits<double>::quiet_NaN(), 1, 0, 0, "a pattern needs at least one column"},
      {16, 16, 16, 16, nullptr},
      {17, 16, 0, 0, "a pattern stops at 256 instances"},
      {16, 17, 0, 0, "a pattern stops at 256 instances"},
      {300, 1, 0, 0, "a pattern stops at 256 instances"},
      {256, 1, 256, 1, nullptr},
      {1, 2, 1, 2, nullptr},
  };
  for (const auto& c : cases) {
    auto r = patternCountsFrom(c.columns, c.rows);
    if (c.message) {
      ASSERT_FALSE(r) << c.columns << " x " << c.rows;
      EXPECT_EQ(r.error->code, ErrorCode::InvalidArgument);
      EXPECT_EQ(r.error->message, c.message);
      EXPECT_EQ(r.error->position, -1);
    } else {
      // The streamed text reads r.error, which is evaluated only when the assertion fails.
      ASSERT_TRUE(r) << c.columns << " x " << c.rows << ": " << r.error->message;
      EXPECT_EQ(*r, PatternCounts(c.c, c.r));
    }
  }
}

}  // namespace
}  // namespace dulko::doc
