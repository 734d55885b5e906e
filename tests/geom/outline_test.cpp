// Face outlines, display polylines of faces and edges, and plane sections.
#include <gtest/gtest.h>

#include <cmath>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include "geom/numbering.h"
#include "geom/occt_shape.h"
#include "kernel_fixtures.h"
#include "geom/outline.h"

namespace dulko::geom {
namespace {

using kernel_testing::kPi;
using kernel_testing::wrap;

// Checks the curves and polylines drawn from solids: exact outlines of flat faces, their sampled
// loops, one polyline for each edge, and plane sections. Bodies come straight from the kernel's
// primitives and are wrapped for the calls under test. Faces are picked by the position of their
// centroid, so the tests do not depend on how the kernel orders them. Sections arrive as loose
// pieces, which a helper chains into loops to compare their area with a known value.
ShapePtr box(double dx, double dy, double dz) { return wrap(BRepPrimAPI_MakeBox(dx, dy, dz).Shape()); }
ShapePtr cylinder(double r, double h) { return wrap(BRepPrimAPI_MakeCylinder(r, h).Shape()); }

// A 20 x 20 x 5 plate with a through hole of radius 3 at (10, 10).
ShapePtr plateWithHole() {
  // The cutting cylinder runs from z = -1 to z = 6, past both sides of the 0 to 5 plate, so the
  // hole goes right through and no cutter face coincides with a plate face.
  BRepAlgoAPI_Cut cut(BRepPrimAPI_MakeBox(20, 20, 5).Shape(),
                      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, -1), gp::DZ()), 3, 7).Shape());
  return wrap(cut.Shape());
}

// The number of the face whose centroid is nearest (x, y, z).
unsigned faceNear(ShapePtr const& s, double x, double y, double z) {
  auto list = *faceList(s);
  unsigned best = 0;
  double bestD = 1e300;
  for (unsigned i = 0; i < list.size(); ++i) {
    double const* c = list[i].centroid;
    double d = std::hypot(std::hypot(c[0] - x, c[1] - y), c[2] - z);
    // The strict comparison keeps the lowest number on a tie. An empty list yields 0.
    if (d < bestD) bestD = d, best = i;
  }
  return best;
}

bool near3(double const* a, double const* b, double tol = 1e-7) {
  // The tolerance applies to each coordinate, not to the distance, and a NaN makes the result
  // false.
  return std::abs(a[0] - b[0]) <= tol && std::abs(a[1] - b[1]) <= tol && std::abs(a[2] - b[2]) <= tol;
}

// Compares exactly, because fields that a curve kind does not use must hold plain zeros and not
// small leftovers.
bool zero3(double const* a) { return a[0] == 0 && a[1] == 0 && a[2] == 0; }

// Curves of a loop meet end to start, the last one meeting the first.
void expectChained(std::vector<OutlineCurve> const& loop) {
  for (std::size_t i = 0; i < loop.size(); ++i) {
    // The modulo pairs the last curve with the first, so the loop must close as well as chain.
    OutlineCurve const& next = loop[(i + 1) % loop.size()];
    EXPECT_TRUE(near3(loop[i].end, next.start)) << "curve " << i;
  }
}

double cross3z(double const* o, double const* a, double const* b, double const* axis) {
  double u[3] = {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
  double v[3] = {b[0] - o[0], b[1] - o[1], b[2] - o[2]};
  double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  // The part of (a - o) x (b - o) along the axis: positive when the turn from a to b about that
  // axis is counter-clockwise and less than half a turn.
  return c[0] * axis[0] + c[1] * axis[1] + c[2] * axis[2];
}

// A quarter disc of radius 10 in the XY plane: two lines and an arc of 90 degrees.
TopoDS_Face quarterDisc() {
  gp_Pnt o(0, 0, 0), a(10, 0, 0), b(0, 10, 0);
  // With the sense flag true, the arc follows the circle's own direction from a to b, the short
  // way through 90 degrees and not the remaining 270.
  Handle(Geom_TrimmedCurve) arc = GC_MakeArcOfCircle(gp_Circ(gp::XOY(), 10), a, b, Standard_True).Value();
  BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(o, a).Edge(), BRepBuilderAPI_MakeEdge(arc).Edge(),
                               BRepBuilderAPI_MakeEdge(b, o).Edge());
  return BRepBuilderAPI_MakeFace(wire.Wire(), Standard_True).Face();
}

// The area enclosed by polylines that chain into closed loops, measured in the plane through
// the origin with the given unit normal (u, v span it).
double enclosedArea(Polylines lines, double const* u, double const* v) {
  double area = 0;
  // The list is a copy and is used up here. Each round starts a loop from one polyline and extends
  // it at its tail until no remaining piece fits.
  while (!lines.empty()) {
    std::vector<double> loop = lines.back();
    lines.pop_back();
    bool grew = true;
    while (grew) {
      grew = false;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<double>& l = lines[i];
        // Points into loop, whose storage may move on insert, so it is taken afresh for each
        // candidate and not used after an insertion.
        double const* tail = &loop[loop.size() - 3];
        if (near3(tail, &l[0], 1e-6)) {
          // Skips the first point, which is already the tail.
          loop.insert(loop.end(), l.begin() + 3, l.end());
        } else if (near3(tail, &l[l.size() - 3], 1e-6)) {
          // This piece touches with its far end, so its points are added backwards. The decrement
          // in the condition skips the shared last point: for a piece of two points k starts at 1
          // and only point 0 is added.
          for (std::size_t k = l.size() / 3 - 1; k-- > 0;) loop.insert(loop.end(), &l[3 * k], &l[3 * k] + 3);
        } else {
          continue;
        }
        lines.erase(lines.begin() + static_cast<long>(i));
        grew = true;
        // Erasing shifts the list and the tail has moved, so the search starts over.
        break;
      }
    }
    double twice = 0;
    std::size_t n = loop.size() / 3;
    // Shoelace sum over neighbouring points only. No closing segment is added, so the chained loop
    // must end on its own first point.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      double const* p = &loop[3 * i];
      double const* q = &loop[3 * i + 3];
      double px = p[0] * u[0] + p[1] * u[1] + p[2] * u[2], py = p[0] * v[0] + p[1] * v[1] + p[2] * v[2];
      double qx = q[0] * u[0] + q[1] * u[1] + q[2] * u[2], qy = q[0] * v[0] + q[1] * v[1] + q[2] * v[2];
      twice += px * qy - qx * py;
    }
    // The absolute value makes the direction of travel irrelevant. Loops are added up, so an inner
    // loop would count as extra area and not as a hole.
    area += std::abs(twice) / 2;
  }
  return area;
}

TEST(Outline, TopOfBoxIsFourChainedLines) {
  ShapePtr b = box(10, 20, 30);
  auto r = faceOutline(b, faceNear(b, 5, 10, 30));
  ASSERT_TRUE(r.ok()) << r.error->message;
  ASSERT_EQ(r->loops.size(), 1u);
  auto const& loop = r->loops[0];
  ASSERT_EQ(loop.size(), 4u);
  for (auto const& c : loop) {
    EXPECT_EQ(c.kind, OutlineCurveKind::line);
    EXPECT_DOUBLE_EQ(c.start[2], 30);
    // A line leaves the circle fields at zero.
    EXPECT_TRUE(zero3(c.centre) && zero3(c.axis) && c.radius == 0);
  }
  expectChained(loop);
}

TEST(Outline, HoleIsAWholeCircleAfterTheOuterLoop) {
  ShapePtr plate = plateWithHole();
  auto r = faceOutline(plate, faceNear(plate, 10, 10, 5));
  ASSERT_TRUE(r.ok()) << r.error->message;
  ASSERT_EQ(r->loops.size(), 2u);
  EXPECT_EQ(r->loops[0].size(), 4u);
  expectChained(r->loops[0]);
  ASSERT_EQ(r->loops[1].size(), 1u);
  OutlineCurve const& hole = r->loops[1][0];
  EXPECT_EQ(hole.kind, OutlineCurveKind::circle);
  // A whole circle has no ends, so both stay zero and centre, axis and radius describe it alone.
  EXPECT_TRUE(zero3(hole.start) && zero3(hole.end));
  EXPECT_NEAR(hole.radius, 3, 1e-9);
  double centre[3] = {10, 10, 5};
  EXPECT_TRUE(near3(hole.centre, centre));
  // Only the line of the axis is checked, since either direction describes the same whole circle.
  EXPECT_NEAR(std::abs(hole.axis[2]), 1, 1e-12);
}

TEST(Outline, ArcsRunCounterClockwiseAboutTheirAxisEitherWay) {
  TopoDS_Face disc = quarterDisc();
  // Runs the same face in both orientations, because reversing it swaps each curve's ends and the
  // arc's axis has to follow.
  for (TopoDS_Shape const& f : {TopoDS_Shape(disc), disc.Reversed()}) {
    auto r = faceOutline(wrap(f), 0);
    ASSERT_TRUE(r.ok()) << r.error->message;
    ASSERT_EQ(r->loops.size(), 1u);
    auto const& loop = r->loops[0];
    ASSERT_EQ(loop.size(), 3u);
    expectChained(loop);
    int arcs = 0;
    for (auto const& c : loop) {
      if (c.kind != OutlineCurveKind::arc) continue;
      ++arcs;
      EXPECT_NEAR(c.radius, 10, 1e-9);
      // Forward, (10, 0, 0) x (0, 10, 0) gives 100 along +Z. Backward the product is -100 along Z,
      // and only an axis of -Z makes it positive again.
      EXPECT_GT(cross3z(c.centre, c.start, c.end, c.axis), 0);  // a quarter turn, counter-clockwise
    }
    EXPECT_EQ(arcs, 1);
  }
  // The reversed face follows its loop the other way: the arc's axis flips.
  auto forward = *faceOutline(wrap(disc), 0);
  auto backward = *faceOutline(wrap(disc.Reversed()), 0);
  auto arcOf = [](FaceOutline const& o) {
    for (auto const& c : o.loops[0]) {
      if (c.kind == OutlineCurveKind::arc) return c;
    }
    return OutlineCurve{};
  };
  EXPECT_NEAR(arcOf(forward).axis[2], -arcOf(backward).axis[2], 1e-12);
  EXPECT_TRUE(near3(arcOf(forward).start, arcOf(backward).end));
}

TEST(Outline, OtherCurvesAreRefused) {
  // An ellipse, and a face with one Bezier edge among lines (the Bezier is even straight).
  TopoDS_Face ellipse =
      BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Elips(gp::XOY(), 6, 3)).Edge()).Wire())
          .Face();
  TColgp_Array1OfPnt poles(1, 2);
  poles(1) = gp_Pnt(10, 0, 0);
  poles(2) = gp_Pnt(10, 10, 0);
  BRepBuilderAPI_MakeWire wire;
  wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge());
  // Two poles make a straight segment, yet the face is refused: what counts is the kind of curve
  // and not the shape it happens to have.
  wire.Add(BRepBuilderAPI_MakeEdge(Handle(Geom_BezierCurve)(new Geom_BezierCurve(poles))).Edge());
  wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(10, 10, 0), gp_Pnt(0, 0, 0)).Edge());
  TopoDS_Face bezier = BRepBuilderAPI_MakeFace(wire.Wire(), Standard_True).Face();
  for (TopoDS_Face const& f : {ellipse, bezier}) {
    auto r = faceOutline(wrap(f), 0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(*r.error, (Error{ErrorCode::InvalidArgument,
                               "that face is bounded by a curve a sketch cannot hold — only straight edges and "
                               "circular arcs project",
                               -1}));
  }
  // The polylines of such a face are fine.
  auto lines = faceOutlinePolylines(wrap(bezier), 0);
  ASSERT_TRUE(lines.ok());
  ASSERT_EQ(lines->size(), 1u);
  // Three corners of three coordinates are the least this triangle can have.
  EXPECT_GE((*lines)[0].size(), 9u);
}

TEST(Outline, LoopPolylinesAreClosedImplicitly) {
  ShapePtr b = box(10, 20, 30);
  auto square = faceOutlinePolylines(b, faceNear(b, 5, 10, 30));
  ASSERT_TRUE(square.ok());
  ASSERT_EQ(square->size(), 1u);
  EXPECT_EQ((*square)[0].size(), 12u);  // four corners, none repeated

  ShapePtr plate = plateWithHole();
  auto holed = faceOutlinePolylines(plate, faceNear(plate, 10, 10, 5));
  ASSERT_TRUE(holed.ok());
  ASSERT_EQ(holed->size(), 2u);
  EXPECT_EQ((*holed)[0].size(), 12u);
  std::vector<double> const& circle = (*holed)[1];
  ASSERT_GT(circle.size(), 30u);
  // The last sample must stop short of the first, as the closing segment is left to whoever draws
  // the loop.
  EXPECT_FALSE(near3(&circle[0], &circle[circle.size() - 3], 1e-6));
  for (std::size_t i = 0; i < circle.size(); i += 3) {
    // Samples lie on the circle itself; only the chords between them cut inside it.
    EXPECT_NEAR(std::hypot(circle[i] - 10, circle[i + 1] - 10), 3, 1e-9);
    EXPECT_NEAR(circle[i + 2], 5, 1e-9);
  }
}

TEST(Outline, EdgePolylinesOnePerEdge) {
  ShapePtr b = box(10, 20, 30);
  auto boxLines = edgePolylines(b);
  ASSERT_TRUE(boxLines.ok());
  // The list has an entry for every edge, drawn or not, so an index here is also the edge's
  // number. An edge that is not drawn has an empty polyline.
  ASSERT_EQ(boxLines->size(), *edgeCount(b));
  for (auto const& l : *boxLines) EXPECT_EQ(l.size(), 6u);

  ShapePtr c = cylinder(5, 10);
  auto cylLines = edgePolylines(c);
  ASSERT_TRUE(cylLines.ok());
  ASSERT_EQ(cylLines->size(), 3u);
  int empty = 0;
  for (unsigned i = 0; i < 3; ++i) {
    EdgeInfo info = *edgeAt(c, i);
    if ((*cylLines)[i].empty()) {
      ++empty;
      EXPECT_TRUE(info.straight);  // the seam
    } else {
      EXPECT_FALSE(info.straight);
      EXPECT_GT((*cylLines)[i].size(), 30u);
    }
  }
  EXPECT_EQ(empty, 1);

  // A rounded edge joins its neighbours smoothly: those joins are not drawn.
  BRepFilletAPI_MakeFillet fillet(b->shape);
  fillet.Add(2, TopoDS::Edge(TopExp_Explorer(b->shape, TopAbs_EDGE).Current()));
  ShapePtr rounded = wrap(fillet.Shape());
  auto roundLines = edgePolylines(rounded);
  ASSERT_TRUE(roundLines.ok());
  ASSERT_EQ(roundLines->size(), *edgeCount(rounded));
  int smooth = 0;
  for (auto const& l : *roundLines) smooth += l.empty() ? 1 : 0;
  // The rounding meets its two neighbouring flat faces tangentially along one edge each. Its arcs
  // at the two ends meet flat faces at an angle and stay drawn.
  EXPECT_EQ(smooth, 2);
}

TEST(Outline, SectionOfBoxAndCylinder) {
  ShapePtr b = box(10, 20, 30);
  double mid[3] = {0, 0, 15}, up[3] = {0, 0, 1}, upLong[3] = {0, 0, 5};
  auto cut = section(b, mid, up);
  ASSERT_TRUE(cut.ok()) << cut.error->message;
  ASSERT_EQ(cut->size(), 4u);
  for (auto const& l : *cut) {
    EXPECT_EQ(l.size(), 6u);
    EXPECT_NEAR(l[2], 15, 1e-9);
  }
  double u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
  EXPECT_NEAR(enclosedArea(*cut, u, v), 200, 1e-6);
  // Only the direction of the normal matters, so a length of 5 gives exactly the same lines as a
  // length of 1.
  EXPECT_EQ(*section(b, mid, upLong), *cut);

  // Slanted through the box's centre, across x: a 10 x 20·√2 rectangle.
  double centre[3] = {5, 10, 15}, slant[3] = {0, -1, 1};
  // The plane is z = y + 5, so z goes from 5 to 25 as y goes from 0 to 20. It therefore leaves
  // through the sides and never reaches the top or bottom.
  auto tilted = section(b, centre, slant);
  ASSERT_TRUE(tilted.ok());
  // tv is the unit vector up the slope, at right angles to slant, so lengths in the plane are
  // measured true.
  double tu[3] = {1, 0, 0}, tv[3] = {0, std::sqrt(0.5), std::sqrt(0.5)};
  EXPECT_NEAR(enclosedArea(*tilted, tu, tv), 10 * 20 * std::sqrt(2.0), 1e-6);

  ShapePtr c = cylinder(5, 10);
  double half[3] = {0, 0, 5};
  auto disc = section(c, half, up);
  ASSERT_TRUE(disc.ok());
  // The sampled circle is inscribed: within its deflection of the true disc.
  double area = enclosedArea(*disc, u, v);
  EXPECT_LT(area, kPi * 25);
  // If no chord strays more than 0.02 from the circle, the polygon contains a disc of radius 4.98.
  // Its area is then above 1 - 2 x 0.02 / 5 = 0.992 of the full disc.
  EXPECT_GT(area, kPi * 25 * (1 - 2 * 0.02 / 5));
  double axis[3] = {0, 0, 0}, across[3] = {1, 0, 0}, yz1[3] = {0, 1, 0}, yz2[3] = {0, 0, 1};
  auto lengthwise = section(c, axis, across);
  ASSERT_TRUE(lengthwise.ok());
  // A plane through the axis cuts a rectangle of diameter 10 by height 10.
  EXPECT_NEAR(enclosedArea(*lengthwise, yz1, yz2), 10 * 10, 1e-6);

  double beside[3] = {0, 0, 100};
  auto miss = section(b, beside, up);
  // Missing the body is a successful result with no lines, not an error.
  ASSERT_TRUE(miss.ok());
  EXPECT_TRUE(miss->empty());
}

TEST(Outline, Refusals) {
  ShapePtr b = box(10, 20, 30);
  Error noShape{ErrorCode::LostReference, "no shape to ask", -1};
  Error noFace{ErrorCode::NotFound, "no such face", -1};
  EXPECT_EQ(*faceOutline(nullptr, 0).error, noShape);
  EXPECT_EQ(*faceOutlinePolylines(nullptr, 0).error, noShape);
  EXPECT_EQ(*edgePolylines(nullptr).error, noShape);
  EXPECT_EQ(*faceOutline(b, 6).error, noFace);
  EXPECT_EQ(*faceOutlinePolylines(b, 6).error, noFace);

  TopoDS_Compound nothing;
  // An empty compound is a real shape without faces, so it gets the "no such face" answer and not
  // the one for a null pointer.
  BRep_Builder().MakeCompound(nothing);
  EXPECT_EQ(*faceOutline(wrap(nothing), 0).error, noFace);
  EXPECT_TRUE(edgePolylines(wrap(nothing))->empty());

  // The length 5e-8 is not zero but is still refused as too short to give a direction.
  double p[3] = {0, 0, 1}, n[3] = {0, 0, 1}, zero[3] = {0, 0, 0}, tiny[3] = {0, 0, 5e-8};
  double nan = std::nan(""), inf = INFINITY;
  double badN[3] = {0, nan, 1}, infN[3] = {inf, 0, 0}, badP[3] = {0, inf, 1};
  Error noCut{ErrorCode::LostReference, "no shape to cut", -1};
  Error noDirection{ErrorCode::InvalidArgument, "a section plane needs a direction to face", -1};
  EXPECT_EQ(*section(nullptr, p, n).error, noCut);
  // A null point or normal gets the same error as a null shape.
  EXPECT_EQ(*section(b, nullptr, n).error, noCut);
  EXPECT_EQ(*section(b, p, nullptr).error, noCut);
  EXPECT_EQ(*section(b, p, zero).error, noDirection);
  EXPECT_EQ(*section(b, p, tiny).error, noDirection);
  EXPECT_EQ(*section(b, p, badN).error, noDirection);
  EXPECT_EQ(*section(b, p, infN).error, noDirection);
  // The normal is valid here, so it is the infinite point that is refused, with its own message.
  EXPECT_EQ(*section(b, badP, n).error, (Error{ErrorCode::InvalidArgument, "a section plane needs a finite point", -1}));
}

}  // namespace
}  // namespace dulko::geom
