// Sweep: volumes against pi r^2 times the path length, cap and wall names, holes, refusals.
#include "geom/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "tests/geom/ops_fixtures.h"

namespace dulko::geom {
namespace {

using namespace opstest;

// The plane x = 0, facing along +X: the start of a path that leaves the origin along X.
Frame const kYZ{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Coordinates are two-dimensional, in the plane of the Frame that the path is swept with. Only the
// kind and the two ends are set here, so arc() and cubic() can start from this segment and then
// change its kind and add their own points.
PathSegment line(double sx, double sy, double ex, double ey) {
  PathSegment s;
  s.kind = PathSegmentKind::line;
  s.start[0] = sx, s.start[1] = sy, s.end[0] = ex, s.end[1] = ey;
  return s;
}

// Nothing here checks the centre against the ends, so the caller must give one equally far from
// both: arc(10, 0, 15, 5, 10, 5) has its centre 5 from each end. Pass ccw = false for a turn to
// the right, with the centre on that side.
PathSegment arc(double sx, double sy, double ex, double ey, double cx, double cy, bool ccw = true) {
  PathSegment s = line(sx, sy, ex, ey);
  s.kind = PathSegmentKind::arc;
  s.centre[0] = cx, s.centre[1] = cy, s.ccw = ccw;
  return s;
}

// An L: 10 along X, then a quarter turn of radius 5 to the left.
std::vector<PathSegment> const kL{line(0, 0, 10, 0), arc(10, 0, 15, 5, 10, 5)};
// The line gives 10 and the quarter turn 2 * pi * 5 / 4 = 2.5 * pi, about 17.85 in all.
double const kLLength = 10 + 2.5 * kPi;

// The circle is centred on the path, so its area times the path length is exact on the bend too:
// what the outer side gains, the inner side loses. Here that is pi * 17.85, about 56.09.
TEST(Sweep, ACircleAlongALineAndAnArcSweepsPiR2TimesTheLength) {
  auto face = planar(circle(0, 0, 1, 21), {}, {200}, kYZ);
  ASSERT_TRUE(face);
  auto out = sweep(face, Frame{}, kL, 30);
  ASSERT_TRUE(out.ok()) << out.error->message;
  EXPECT_TRUE(valid(*out));
  EXPECT_NEAR(volume(*out), kPi * kLLength, 1e-3);
  auto list = names(*out);
  EXPECT_EQ(countName(list, named(30, FaceRole::startCap, {200})), 1u);
  EXPECT_EQ(countName(list, named(30, FaceRole::endCap, {200})), 1u);
  // At least one, not exactly one: the path has two segments, so the wall from a single profile
  // edge may come out as several faces with the same name.
  EXPECT_GE(countName(list, named(30, FaceRole::wall, {21})), 1u);
  EXPECT_EQ(countRole(list, FaceRole::none), 0u);
  // The end cap faces along +Y, centred at (15, 5, 0).
  auto frame = planarFaceFrame(*out, static_cast<std::uint32_t>(faceNamed(*out, named(30, FaceRole::endCap, {200}))));
  ASSERT_TRUE(frame.ok());
  EXPECT_NEAR(frame->origin[0], 15, 1e-6);
  EXPECT_NEAR(frame->origin[1], 5, 1e-6);
  EXPECT_NEAR(frame->normal[1], 1, 1e-6);
}

// Both calls use the same profile and maker 30, so every face name must agree. The extrusion runs
// from 0 to 10 along the normal of kYZ, which is the same +X run as the path.
TEST(Sweep, AStraightPathSweepsLikeAnExtrusion) {
  auto face = planar(rectangle(0, 0, 2, 3, 11), {}, {100}, kYZ);
  ASSERT_TRUE(face);
  auto swept = sweep(face, Frame{}, {line(0, 0, 10, 0)}, 30);
  auto extruded = extrude(face, kYZ, 0, 10, 30);
  ASSERT_TRUE(swept.ok()) << swept.error->message;
  ASSERT_TRUE(extruded.ok());
  EXPECT_NEAR(volume(*swept), 60, 1e-6);
  auto a = names(*swept);
  auto b = names(*extruded);
  // Face order may differ between the two operations. Sorting drops the order but keeps repeated
  // names, so a missing or doubled face still shows.
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

TEST(Sweep, AHoleIsSweptOnItsOwnAndCutAway) {
  auto face = planar(circle(0, 0, 2, 21), {circle(0, 0, 1, 22)}, {200}, kYZ);
  ASSERT_TRUE(face);
  auto out = sweep(face, Frame{}, kL, 30);
  ASSERT_TRUE(out.ok()) << out.error->message;
  EXPECT_TRUE(valid(*out));
  // Both circles are centred on the path, so the ring's area, pi * (4 - 1), is multiplied by the
  // same length.
  EXPECT_NEAR(volume(*out), kPi * (4 - 1) * kLLength, 1e-3);
  auto list = names(*out);
  EXPECT_GE(countName(list, named(30, FaceRole::wall, {22})), 1u);
  EXPECT_GE(countName(list, named(30, FaceRole::wall, {21})), 1u);
  EXPECT_EQ(countRole(list, FaceRole::startCap), 1u);  // the hole's own caps are not named
  EXPECT_EQ(countRole(list, FaceRole::endCap), 1u);

  // With maker 0 no face may carry a name, including the hole's walls left by the cut.
  auto unnamed = sweep(face, Frame{}, kL, 0);
  ASSERT_TRUE(unnamed.ok());
  for (auto const& id : names(*unnamed)) EXPECT_TRUE(id.unnamed());
}

// The bend has radius 1 about (10, 1) and the profile has radius 3, so its inner side reaches 2
// past the bend's centre. Both joints are tangent, which keeps the corner refusal out of the way
// and leaves the self-intersection as the cause.
TEST(Sweep, AProfileWiderThanTheBendIsRefused) {
  auto face = planar(circle(0, 0, 3, 21), {}, {200}, kYZ);
  auto out = sweep(face, Frame{}, {line(0, 0, 10, 0), arc(10, 0, 11, 1, 10, 1), line(11, 1, 11, 10)}, 30);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(*out.error, makeError(ErrorCode::Kernel,
                                  "the sweep intersects itself — the profile is wider than the path's bend"));
}

// The curve leaves its start towards the first control point and reaches its end coming from the
// second. So cubic(0, 0, 5, 0, 10, 5, 10, 10) sets off along +X and arrives along +Y.
PathSegment cubic(double sx, double sy, double c1x, double c1y, double c2x, double c2y, double ex, double ey) {
  PathSegment s = line(sx, sy, ex, ey);
  s.kind = PathSegmentKind::cubic;
  s.control1[0] = c1x, s.control1[1] = c1y, s.control2[0] = c2x, s.control2[1] = c2y;
  return s;
}

// Where a curve meets its neighbour the path must go on along its tangent: the kernel's corner
// join fails there (some of these threw, some claimed a self-intersection). Between two lines
// every corner is joined, and a turn of a tenth of a degree at a curve is no corner.
TEST(Sweep, CornersAtCurvesAreRefusedWithTheirPlace) {
  auto face = planar(circle(0, 0, 1, 21), {}, {200}, kYZ);
  ASSERT_TRUE(face);
  // The whole error is compared, so the place must be printed as the message prints it, and the
  // arriving segment is named before the leaving one.
  auto corner = [](std::string at, std::string what) {
    return makeError(ErrorCode::SolverDegenerate, "the path turns a corner at " + at + ", where " + what +
                                                      " — a sweep turns corners only between two lines: make the "
                                                      "path tangent there");
  };
  // An empty expected error means the sweep must succeed. The cases bracket the angle allowed at a
  // curve: after the same arc, a line ending at x = 15.3 is off by atan(0.3 / 15), about 1.15
  // degrees, and is refused, while one ending at 14.97 passes.
  struct Case {
    std::vector<PathSegment> path;
    std::optional<Error> expected;
  } const cases[] = {
      {{line(0, 0, 10, 0), arc(10, 0, 15, 5, 10, 5), line(15, 5, 15.3, 20)}, corner("(15, 5)", "an arc meets a line")},
      {{line(0, 0, 10, 0), arc(10, 0, 15, 5, 10, 5), line(15, 5, 25, 5)}, corner("(15, 5)", "an arc meets a line")},
      {{line(0, 0, 10, 0), arc(10, 0, 15, -5, 10, -5, false), line(15, -5, 14.5, -20)},
       corner("(15, -5)", "an arc meets a line")},
      {{line(0, 0, 10, 0.5), arc(10, 0.5, 15, 5.5, 10, 5.5)}, corner("(10, 0.5)", "a line meets an arc")},
      {{arc(0, 0, 5, 5, 0, 5), arc(5, 5, 10, 10, 5, 10)}, corner("(5, 5)", "an arc meets an arc")},
      {{cubic(0, 0, 5, 0, 10, 5, 10, 10), line(10, 10, 20, 10)}, corner("(10, 10)", "a curve meets a line")},
      {{line(0, 0, 10, 0), arc(10, 0, 15, 5, 10, 5), line(15, 5, 15, 20)}, std::nullopt},
      {{line(0, 0, 10, 0), arc(10, 0, 15, 5, 10, 5), line(15, 5, 14.97, 20)}, std::nullopt},  // 0.11 degrees
      {{line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 20, 12)}, std::nullopt},
      {{cubic(0, 0, 5, 0, 10, 5, 10, 10), line(10, 10, 10, 20)}, std::nullopt},
  };
  for (auto const& c : cases) {
    auto out = sweep(face, Frame{}, c.path, 30);
    if (c.expected) {
      // This has to stop the test, since the next line reads the error, which a successful sweep
      // does not have.
      ASSERT_FALSE(out.ok());
      EXPECT_EQ(*out.error, *c.expected);
    } else {
      EXPECT_TRUE(out.ok()) << out.error->message;
    }
  }
}

TEST(Sweep, Refusals) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const inf = std::numeric_limits<double>::infinity();
  auto face = planar(circle(0, 0, 1, 21), {}, {200}, kYZ);
  ASSERT_TRUE(face);
  PathSegment badCentre = arc(10, 0, 15, 5, 10, 5);
  badCentre.centre[1] = nan;
  PathSegment unusedCentre = line(10, 0, 15, 0);
  unusedCentre.centre[0] = nan;  // a line reads no centre
  Frame flat = Frame{};
  flat.normal[2] = 0;
  Frame infinite = Frame{};
  infinite.origin[0] = inf;
  Error const noLength = makeError(ErrorCode::SolverDegenerate, "the path has a segment with no length");
  Error const notFinite = makeError(ErrorCode::SolverDegenerate, "the path has a point that is not a finite number");
  // One message covers two faults of the frame: a normal with its z component cleared, and an
  // infinite origin whose normal is untouched.
  Error const noPlane = makeError(ErrorCode::SolverDegenerate, "the path's plane has no usable normal");
  struct Case {
    ShapePtr face;
    Frame frame;
    std::vector<PathSegment> path;
    Error expected;
  } const cases[] = {
      {nullptr, Frame{}, kL, makeError(ErrorCode::LostReference, "nothing to sweep")},
      {face, Frame{}, {}, makeError(ErrorCode::SolverDegenerate, "a sweep needs a path")},
      {face, Frame{}, {line(0, 0, 10, 0), line(10, 0, 10, 1e-10)}, noLength},
      {face, Frame{}, {arc(0, 0, 0, 0, 0, 5)}, noLength},  // a full circle returns to its start
      {face, Frame{}, {line(0, 0, nan, 0)}, notFinite},
      {face, Frame{}, {line(0, 0, inf, 0)}, notFinite},
      {face, Frame{}, {line(0, 0, 10, 0), badCentre}, notFinite},
      {face, flat, kL, noPlane},
      {face, infinite, kL, noPlane},
  };
  for (auto const& c : cases) {
    auto out = sweep(c.face, c.frame, c.path, 30);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(*out.error, c.expected);
  }
  // The counterpart of the badCentre case: the finiteness check must look only at the points that
  // the segment's kind uses, or this valid straight path would be refused.
  EXPECT_TRUE(sweep(face, Frame{}, {line(0, 0, 10, 0), unusedCentre}, 30).ok());

  // A solid handed over as the profile has no profile boundary.
  auto solid = sweep(box(2, 2, 2), Frame{}, kL, 30);
  // The path and frame are good here, so the refusal can only come from the profile.
  ASSERT_FALSE(solid.ok());
  EXPECT_EQ(*solid.error, makeError(ErrorCode::Kernel, "the profile has no boundary"));
}

}  // namespace
}  // namespace dulko::geom
