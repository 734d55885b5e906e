// Areas, lengths, distances, angles, point tests, boxes, reaches and lump tests of known solids.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <Geom_Line.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <gp.hxx>
#include <gp_Trsf.hxx>

#include "geom/measure.h"
#include "geom/numbering.h"
#include "geom/occt_shape.h"
#include "kernel_fixtures.h"

namespace dulko::geom {
namespace {

using kernel_testing::kPi;
using kernel_testing::wrap;
using kernel_testing::boxAt;

// The box has one corner at the origin and runs along the positive axes, so the tests can work out
// centroids and midpoints by hand: the top of a 10 x 20 x 30 box is centred at (5, 10, 30).
ShapePtr box(double dx, double dy, double dz) { return boxAt(0, 0, 0, dx, dy, dz); }
// The kernel stands a cylinder on the plane z = 0 with its axis along z, so its radius is measured
// from the origin.
ShapePtr cylinder(double r, double h) { return wrap(BRepPrimAPI_MakeCylinder(r, h).Shape()); }

// The edge runs from a to b. The angle test swaps the two points to turn an edge round, so the
// order matters. The shape holds this one edge, hence number 0 in the calls.
ShapePtr edgeShape(gp_Pnt a, gp_Pnt b) { return wrap(BRepBuilderAPI_MakeEdge(a, b).Edge()); }

// The parts are only listed side by side, not fused: solids that touch or overlap still count as
// separate solids, which the lump tests depend on.
ShapePtr compoundOf(std::vector<ShapePtr> const& parts) {
  TopoDS_Compound c;
  BRep_Builder builder;
  builder.MakeCompound(c);
  for (auto const& p : parts) builder.Add(c, p->shape);
  return wrap(c);
}

// The face whose centroid is (x, y, z).
unsigned faceAtCentroid(ShapePtr const& s, double x, double y, double z) {
  // The position in this list is the number the queries take. Looking faces up by place keeps the
  // tests independent of the order in which the kernel happens to number them.
  auto list = *faceList(s);
  for (unsigned i = 0; i < list.size(); ++i) {
    double const* c = list[i].centroid;
    if (std::abs(c[0] - x) < 1e-6 && std::abs(c[1] - y) < 1e-6 && std::abs(c[2] - z) < 1e-6) return i;
  }
  // This failure does not stop the test. Face 0 is returned so that the caller can go on, which
  // means later expectations may fail only because of this miss; read this message first.
  ADD_FAILURE() << "no face centred at " << x << " " << y << " " << z;
  return 0;
}

// The edge whose midpoint is (x, y, z).
unsigned edgeAtMidpoint(ShapePtr const& s, double x, double y, double z) {
  // The same lookup for edges, within 1e-6 on each axis. The first match wins, so the point must
  // belong to one edge only.
  auto list = *edgeList(s);
  for (unsigned i = 0; i < list.size(); ++i) {
    double const* m = list[i].midpoint;
    if (std::abs(m[0] - x) < 1e-6 && std::abs(m[1] - y) < 1e-6 && std::abs(m[2] - z) < 1e-6) return i;
  }
  ADD_FAILURE() << "no edge centred at " << x << " " << y << " " << z;
  return 0;
}

// A 10 x 20 x 30 box: faces by centroid, a few edges by midpoint.
struct MeasureBox : ::testing::Test {
  // Members are initialised in the order they are declared, so the body has to stay above the
  // numbers looked up in it. The test framework builds a new fixture for each test.
  ShapePtr b = box(10, 20, 30);
  unsigned bottom = faceAtCentroid(b, 5, 10, 0), top = faceAtCentroid(b, 5, 10, 30);
  unsigned left = faceAtCentroid(b, 0, 10, 15), right = faceAtCentroid(b, 10, 10, 15);
  unsigned front = faceAtCentroid(b, 5, 0, 15);
  // The edge from (0, 0, 0) to (10, 0, 0) has its midpoint at (5, 0, 0). The top one below, at y =
  // 20 and z = 30, is parallel to it and diagonally opposite.
  unsigned alongX = edgeAtMidpoint(b, 5, 0, 0), alongY = edgeAtMidpoint(b, 0, 10, 0);
  unsigned alongXTop = edgeAtMidpoint(b, 5, 20, 30), alongZ = edgeAtMidpoint(b, 0, 0, 15);
};

TEST_F(MeasureBox, AreasAndLengths) {
  EXPECT_NEAR(*faceArea(b, top), 200, 1e-9);
  EXPECT_NEAR(*faceArea(b, left), 600, 1e-9);
  EXPECT_NEAR(*faceArea(b, front), 300, 1e-9);
  EXPECT_NEAR(*edgeLength(b, alongX), 10, 1e-9);
  EXPECT_NEAR(*edgeLength(b, alongY), 20, 1e-9);
  EXPECT_NEAR(*edgeLength(b, alongZ), 30, 1e-9);

  ShapePtr c = cylinder(5, 10);
  // The order of the cylinder's faces is not assumed, so the areas are compared as a collection.
  // It must be a multiset because the two caps are equal and a set would merge them. Rounding to
  // thousandths gives whole numbers to compare: 78540 for each cap and 314159 for the side.
  std::multiset<long> areas;
  for (unsigned i = 0; i < 3; ++i) areas.insert(std::lround(*faceArea(c, i) * 1000));
  EXPECT_EQ(areas, (std::multiset<long>{std::lround(kPi * 25 * 1000), std::lround(kPi * 25 * 1000),
                                        std::lround(2 * kPi * 5 * 10 * 1000)}));
}

TEST_F(MeasureBox, FaceAngles) {
  // The angle is 180 degrees less the angle between the outward normals. Top and left have normals
  // 90 apart and give 90, a face with itself gives 180, and top and bottom point opposite ways and
  // give 0.
  EXPECT_NEAR(*faceAngle(b, top, b, left), 90, 1e-9);
  EXPECT_NEAR(*faceAngle(b, top, b, top), 180, 1e-9);
  EXPECT_NEAR(*faceAngle(b, top, b, bottom), 0, 1e-9);
  // Across two bodies: the top of one and the top of another, lower box.
  ShapePtr other = boxAt(50, 0, -5, 4, 4, 4);
  // The other top lies at z = -1, far below z = 30, yet the answer is still 180: only the
  // directions of the faces count, not their positions.
  EXPECT_NEAR(*faceAngle(b, top, other, faceAtCentroid(other, 52, 2, -1)), 180, 1e-9);

  ShapePtr c = cylinder(5, 10);
  // Finds the curved side by asking face after face. The loop has no upper bound of its own and
  // relies on the cylinder having a face that is not planar.
  unsigned side = 0;
  while (faceAt(c, side)->planar) ++side;
  auto curved = faceAngle(b, top, c, side);
  // This has to be an ASSERT: the next line reads the error, which is there only when the call was
  // refused.
  ASSERT_FALSE(curved.ok());
  EXPECT_EQ(*curved.error, (Error{ErrorCode::InvalidArgument, "an angle needs two flat faces", -1}));
}

TEST_F(MeasureBox, EdgeAngles) {
  EXPECT_NEAR(*edgeAngle(b, alongX, b, alongY), 90, 1e-9);
  EXPECT_NEAR(*edgeAngle(b, alongY, b, alongX), 90, 1e-9);
  // Parallel edges without a common corner give 0, and so does an edge compared with itself,
  // although it shares both of its ends.
  EXPECT_NEAR(*edgeAngle(b, alongX, b, alongXTop), 0, 1e-9);
  EXPECT_NEAR(*edgeAngle(b, alongX, b, alongX), 0, 1e-9);

  // Two edges meeting at a corner at 135 degrees, whichever way each runs.
  gp_Pnt o(0, 0, 0), a(10, 0, 0), d(20, 10, 0);
  // The angle is taken between the directions leading away from the shared corner (10, 0, 0): one
  // goes back along -x, the other along (1, 1), which makes 135. The directions the edges run in
  // would give 45, so the second call turns both round to show that they do not matter.
  EXPECT_NEAR(*edgeAngle(edgeShape(o, a), 0, edgeShape(a, d), 0), 135, 1e-9);
  EXPECT_NEAR(*edgeAngle(edgeShape(a, o), 0, edgeShape(d, a), 0), 135, 1e-9);
  // A straight continuation is 180.
  EXPECT_NEAR(*edgeAngle(edgeShape(o, a), 0, edgeShape(a, gp_Pnt(20, 0, 0)), 0), 180, 1e-9);
  // Ends 2e-6 apart do not share a corner: the acute angle between the lines.
  EXPECT_NEAR(*edgeAngle(edgeShape(o, a), 0, edgeShape(gp_Pnt(10, 2e-6, 0), d), 0), 45, 1e-4);

  ShapePtr cyl = cylinder(5, 10);
  // Besides its two circles a cylinder has a straight seam edge, so the loop steps over straight
  // edges until it meets a circle.
  unsigned circle = 0;
  while (edgeAt(cyl, circle)->straight) ++circle;
  auto arc = edgeAngle(b, alongX, cyl, circle);
  ASSERT_FALSE(arc.ok());
  EXPECT_EQ(*arc.error, (Error{ErrorCode::InvalidArgument, "an angle needs two straight edges", -1}));

  // A line edge shorter than the kernel would build on its own.
  BRep_Builder builder;
  TopoDS_Edge stub;
  // The low-level builder does not check lengths as BRepBuilderAPI_MakeEdge does, which refuses
  // ends closer than the kernel's 1e-7 confusion distance. A line's parameter is its length, so
  // the range below makes the edge 5e-8 long.
  builder.MakeEdge(stub, new Geom_Line(gp_Pnt(0, 0, 0), gp::DX()), 1e-9);
  builder.Range(stub, 0, 5e-8);
  auto noLength = edgeAngle(wrap(stub), 0, b, alongX);
  ASSERT_FALSE(noLength.ok());
  EXPECT_EQ(*noLength.error, (Error{ErrorCode::InvalidArgument, "an edge with no length has no direction", -1}));
}

TEST_F(MeasureBox, Distances) {
  // The two faces share the edge at x = 0, z = 30, and any point on it is a closest one. The test
  // therefore compares the two returned points with each other and not with a fixed place.
  auto touching = faceDistance(b, top, b, left);
  ASSERT_TRUE(touching.ok());
  EXPECT_NEAR(touching->distance, 0, 1e-9);
  EXPECT_NEAR(touching->pointA[0], touching->pointB[0], 1e-9);
  EXPECT_NEAR(touching->pointA[2], touching->pointB[2], 1e-9);

  // The gap runs from x = 10 to x = 20. The facing sides are equal in size, so the closest pair
  // may lie anywhere on them, but both points must have the same y. Point A belongs to the first
  // face passed and point B to the second.
  ShapePtr beside = boxAt(20, 0, 0, 10, 20, 30);
  auto gap = faceDistance(b, right, beside, faceAtCentroid(beside, 20, 10, 15));
  ASSERT_TRUE(gap.ok());
  EXPECT_NEAR(gap->distance, 10, 1e-9);
  EXPECT_NEAR(gap->pointA[0], 10, 1e-9);
  EXPECT_NEAR(gap->pointB[0], 20, 1e-9);
  EXPECT_NEAR(gap->pointA[1], gap->pointB[1], 1e-9);

  auto parallel = edgeDistance(b, alongX, b, alongXTop);
  ASSERT_TRUE(parallel.ok());
  // The edges differ by 20 in y and 30 in z, so the distance is the square root of 1300, about
  // 36.06.
  EXPECT_NEAR(parallel->distance, std::hypot(20.0, 30.0), 1e-9);
  // Extended as lines, these two would cross at the origin. As bounded edges they stay 20 apart,
  // from (0, 0, 0) to (20, 0, 0).
  auto skew = edgeDistance(b, alongY, beside, edgeAtMidpoint(beside, 25, 0, 0));
  ASSERT_TRUE(skew.ok());
  EXPECT_NEAR(skew->distance, 20, 1e-9);
}

TEST_F(MeasureBox, PointsOnFacesAndEdges) {
  // The last point lies in the plane of the top face but 1 outside its boundary, so a test against
  // the plane alone would wrongly accept it. A point on the rim counts as on the face.
  double middle[3] = {5, 10, 30}, rim[3] = {10, 10, 30}, beyond[3] = {11, 10, 30};
  EXPECT_TRUE(*faceContainsPoint(b, top, middle));
  EXPECT_TRUE(*faceContainsPoint(b, top, rim));
  EXPECT_FALSE(*faceContainsPoint(b, top, beyond));

  // The second point is 1e-5 off the edge and must be refused, which limits how loose the
  // tolerance may become. The end point belongs to the edge.
  double on[3] = {3, 0, 0}, off[3] = {3, 1e-5, 0}, end[3] = {10, 0, 0};
  EXPECT_TRUE(*edgeContainsPoint(b, alongX, on));
  EXPECT_TRUE(*edgeContainsPoint(b, alongX, end));
  EXPECT_FALSE(*edgeContainsPoint(b, alongX, off));

  // The point is 1 above the top face, so limits of 1.5, 1 and infinity find that face and 0.5
  // finds nothing.
  double above[3] = {5, 10, 31};
  EXPECT_EQ(*faceAtPoint(b, above, 1.5), top);
  EXPECT_EQ(*faceAtPoint(b, above, 1), top);  // exactly at the limit is accepted
  EXPECT_EQ(*faceAtPoint(b, above, INFINITY), top);
  Error none{ErrorCode::NotFound, "no face of that body under the point", -1};
  EXPECT_EQ(*faceAtPoint(b, above, 0.5).error, none);
  // Equally near the left and front faces: the lower number wins.
  double corner[3] = {-1, -1, 15};
  // Both faces are nearest at their common edge, at (0, 0, 15), so each is the square root of 2
  // away, about 1.41, and within the limit of 2.
  EXPECT_EQ(*faceAtPoint(b, corner, 2), std::min(left, front));
  // Making the compound gives a real shape with nothing in it. That is a different case from a
  // null body: the answer is that no face was found, not that there is no shape.
  TopoDS_Compound empty;
  BRep_Builder().MakeCompound(empty);
  EXPECT_EQ(*faceAtPoint(wrap(empty), above, 100).error, none);
}

TEST_F(MeasureBox, BoundsReachAndLumps) {
  ShapePtr cube = box(10, 10, 10);
  auto box6 = bounds(cube);
  ASSERT_TRUE(box6.ok());
  // The first three values are the minima and the last three the maxima. The box may be larger
  // than the body by less than 1e-6 but must not cut into it, hence the one-sided comparisons.
  for (int i = 0; i < 3; ++i) {
    EXPECT_LE((*box6)[i], 0);
    EXPECT_GT((*box6)[i], -1e-6);
    EXPECT_GE((*box6)[i + 3], 10);
    EXPECT_LT((*box6)[i + 3], 10 + 1e-6);
  }
  TopoDS_Compound empty;
  BRep_Builder().MakeCompound(empty);
  EXPECT_EQ(*bounds(wrap(empty)).error, (Error{ErrorCode::SolverDegenerate, "the body has no extent", -1}));

  // The up direction has length 2 on purpose. From z = -5 the cube reaches from 5 to 15; without
  // scaling the direction to unit length the result would be 10 to 30.
  double origin[3] = {0, 0, -5}, up[3] = {0, 0, 2}, diagonal[3] = {1, 1, 0};
  auto reach = reachAlong(cube, origin, up);
  ASSERT_TRUE(reach.ok());
  EXPECT_NEAR((*reach)[0], 5, 1e-9);
  EXPECT_NEAR((*reach)[1], 15, 1e-9);
  auto slant = reachAlong(cube, origin, diagonal);
  EXPECT_NEAR((*slant)[0], 0, 1e-9);
  // The farthest corner in x and y is (10, 10), which projects to 20 / sqrt(2), about 14.14. The
  // origin's z has no effect because the direction is level.
  EXPECT_NEAR((*slant)[1], 20 / std::sqrt(2.0), 1e-9);
  EXPECT_EQ(*reachAlong(wrap(empty), origin, up).error,
            (Error{ErrorCode::SolverDegenerate, "the body has no extent", -1}));

  // Boxes that only touch, here in the plane x = 10, count as meeting; a gap of 1 does not.
  EXPECT_TRUE(*lumpsMeet(cube, boxAt(10, 0, 0, 10, 10, 10)));
  EXPECT_FALSE(*lumpsMeet(cube, boxAt(11, 0, 0, 10, 10, 10)));
  // Per solid: a compound whose whole box would meet, but no solid does.
  ShapePtr pair = compoundOf({boxAt(0, 0, 0, 1, 1, 1), boxAt(20, 20, 20, 1, 1, 1)});
  EXPECT_FALSE(*lumpsMeet(pair, boxAt(8, 8, 8, 2, 2, 2)));
  EXPECT_TRUE(*lumpsMeet(pair, boxAt(20.5, 20.5, 20.5, 2, 2, 2)));
  // No solid: the whole shape's box stands in.
  EXPECT_TRUE(*lumpsMeet(edgeShape(gp_Pnt(5, 5, -5), gp_Pnt(5, 5, 5)), cube));
  // An empty body meets nothing and gets a plain false, whereas its bounds and its reach are
  // refused with an error.
  EXPECT_FALSE(*lumpsMeet(wrap(empty), cube));

  EXPECT_EQ(solidCount(pair), 2u);
  EXPECT_EQ(solidCount(cube), 1u);
  EXPECT_EQ(solidCount(nullptr), 0u);
}

// Reaches along tilted directions are the body's own extent, not that of a box aligned with the
// world's axes, whose corners lie on both sides of any tilted plane through the body's face.
TEST_F(MeasureBox, ReachAlongATiltedDirectionIsTheBodysOwn) {
  gp_Trsf tilt;
  tilt.SetRotation(gp::OX(), 30 * kPi / 180);
  const TopLoc_Location tilted(tilt);
  // Moving sets a location on the shape and leaves its geometry as built, so the query has to take
  // the location into account.
  ShapePtr cube = wrap(box(10, 10, 10)->shape.Moved(tilted));
  ShapePtr rod = wrap(cylinder(3, 10)->shape.Moved(tilted));
  // The point and both directions go through the same tilt as the bodies, so the expected reaches
  // are simply those of the upright cube and rod.
  const gp_Pnt top = gp_Pnt(5, 5, 10).Transformed(tilt);
  const gp_Dir up = gp_Dir(0, 0, 1).Transformed(tilt), side = gp_Dir(0, 1, 0).Transformed(tilt);
  double topPoint[3] = {top.X(), top.Y(), top.Z()}, origin[3] = {0, 0, 0};
  struct Case {
    const char* what;
    ShapePtr shape;
    double const* from;
    gp_Dir along;
    double low, high;
  };
  // For the first case, a box aligned with the world would span y from -5 to 8.66 and z from 0 to
  // 13.66. Its corners would give a reach of about -14.33 to 4.33 from the top face, where the
  // cube itself gives -10 to 0.
  const Case cases[] = {
      {"the cube wholly behind its top face", cube, topPoint, up, -10, 0},
      {"the cube across its own side", cube, origin, side, 0, 10},
      {"the rod along its axis", rod, origin, up, 0, 10},
      {"the rod across its axis", rod, origin, side, -3, 3},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    double d[3] = {c.along.X(), c.along.Y(), c.along.Z()};
    auto reach = reachAlong(c.shape, c.from, d);
    ASSERT_TRUE(reach.ok()) << reach.error->message;
    EXPECT_NEAR((*reach)[0], c.low, 1e-6);
    EXPECT_NEAR((*reach)[1], c.high, 1e-6);
  }
}

TEST_F(MeasureBox, Refusals) {
  Error noShape{ErrorCode::LostReference, "no shape to ask", -1};
  Error noFace{ErrorCode::NotFound, "no such face", -1};
  Error noEdge{ErrorCode::NotFound, "no such edge", -1};
  double p[3] = {0, 0, 0};
  EXPECT_EQ(*faceArea(nullptr, 0).error, noShape);
  // Numbers start at 0, so for a box with 6 faces and 12 edges the numbers 6 and 12 are the first
  // ones out of range.
  EXPECT_EQ(*faceArea(b, 6).error, noFace);
  EXPECT_EQ(*edgeLength(nullptr, 0).error, noShape);
  EXPECT_EQ(*edgeLength(b, 12).error, noEdge);
  EXPECT_EQ(*faceDistance(b, 0, nullptr, 0).error, noShape);
  EXPECT_EQ(*faceDistance(b, 6, b, 0).error, noFace);
  EXPECT_EQ(*faceDistance(b, 0, b, 6).error, noFace);
  EXPECT_EQ(*edgeDistance(nullptr, 0, b, 0).error, noShape);
  EXPECT_EQ(*edgeDistance(b, 0, b, 12).error, noEdge);
  EXPECT_EQ(*faceAngle(nullptr, 0, b, 0).error, noShape);
  EXPECT_EQ(*faceAngle(b, 0, b, 6).error, noFace);
  EXPECT_EQ(*edgeAngle(b, 0, nullptr, 0).error, noShape);
  EXPECT_EQ(*edgeAngle(b, 12, b, 0).error, noEdge);
  // A number out of range is reported before a curved face.
  EXPECT_EQ(*faceAngle(cylinder(1, 1), 0, b, 6).error, noFace);
  EXPECT_EQ(*faceContainsPoint(nullptr, 0, p).error, noShape);
  // A missing point gets the same refusal as a missing body.
  EXPECT_EQ(*faceContainsPoint(b, 0, nullptr).error, noShape);
  EXPECT_EQ(*faceContainsPoint(b, 6, p).error, noFace);
  EXPECT_EQ(*edgeContainsPoint(b, 0, nullptr).error, noShape);
  EXPECT_EQ(*edgeContainsPoint(b, 12, p).error, noEdge);
  EXPECT_EQ(*faceAtPoint(nullptr, p, 1).error, noShape);
  EXPECT_EQ(*faceAtPoint(b, nullptr, 1).error, noShape);
  EXPECT_EQ(*bounds(nullptr).error, (Error{ErrorCode::LostReference, "no shape to box", -1}));
  // The direction passed here is all zeros, which is refused in its own right further down.
  // Getting the other error shows that a missing shape or origin is checked first.
  EXPECT_EQ(*reachAlong(nullptr, p, p).error, noShape);
  EXPECT_EQ(*reachAlong(b, nullptr, p).error, noShape);
  EXPECT_EQ(*lumpsMeet(b, nullptr).error, (Error{ErrorCode::LostReference, "nothing to compare", -1}));
  EXPECT_EQ(*lumpsMeet(nullptr, b).error, (Error{ErrorCode::LostReference, "nothing to compare", -1}));

  Error noDirection{ErrorCode::InvalidArgument, "a reach needs a direction to measure along", -1};
  double zero[3] = {0, 0, 0};
  EXPECT_EQ(*reachAlong(b, p, zero).error, noDirection);
}

TEST_F(MeasureBox, ValuesThatAreNotFiniteNeverReachTheKernel) {
  double nan = std::nan(""), inf = INFINITY;
  double nanPoint[3] = {nan, 0, 0}, infPoint[3] = {0, -inf, 0}, up[3] = {0, 0, 1}, p[3] = {0, 0, 0};
  Error unusable{ErrorCode::InvalidArgument, "a point needs finite coordinates", -1};
  // One bad coordinate is enough for a refusal, whether it is NaN or an infinity of either sign.
  for (double const* bad : {nanPoint, infPoint}) {
    EXPECT_EQ(*faceContainsPoint(b, top, bad).error, unusable);
    EXPECT_EQ(*edgeContainsPoint(b, alongX, bad).error, unusable);
    EXPECT_EQ(*faceAtPoint(b, bad, 1).error, unusable);
    // Used as a direction, the bad values get the same message as a direction of zero length; used
    // as an origin, they get one of their own.
    EXPECT_EQ(*reachAlong(b, p, bad).error,
              (Error{ErrorCode::InvalidArgument, "a reach needs a direction to measure along", -1}));
    EXPECT_EQ(*reachAlong(b, bad, up).error,
              (Error{ErrorCode::InvalidArgument, "a reach needs a finite origin to measure from", -1}));
  }
  // A bad number is still reported before a bad point.
  EXPECT_EQ(*faceContainsPoint(b, 6, nanPoint).error, (Error{ErrorCode::NotFound, "no such face", -1}));
  // NaN is no usable search distance, although infinity is accepted as one and means no limit.
  EXPECT_EQ(*faceAtPoint(b, p, nan).error,
            (Error{ErrorCode::InvalidArgument, "a pick needs a distance to search within", -1}));
  // Huge but finite directions are measured, not overflowed.
  double huge[3] = {0, 0, 1e300};
  auto reach = reachAlong(b, p, huge);
  ASSERT_TRUE(reach.ok());
  EXPECT_NEAR((*reach)[1], 30, 1e-9);
}

}  // namespace
}  // namespace dulko::geom
