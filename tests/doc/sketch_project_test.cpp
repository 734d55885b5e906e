// Projecting faces into a sketch through the face oracle double: the items made and their ids,
// points shared within one command, holes, faces turned away, the refusals, and undo and redo.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "doc/model/document.h"
#include "sketch_tool_fixtures.h"

namespace dulko::doc {
namespace {

using namespace testing;

// Hands hand-made faces to a document through a fake oracle and checks what a project command
// copies into a sketch. The curve builders fill single oracle curves, square chains four of them,
// and Projecting stores them under the body's id before it makes the sketch. A test applies a
// command to its own Projecting, then uses the allocated ids, in the order they were drawn, to
// find the new points, curves and pins. The sketch starts with three points and two lines of its
// own, so counts and list positions allow for them.
OracleFace flat(double nx, double ny, double nz) {
  OracleFace f;
  f.planar = true;
  f.normal[0] = nx;
  f.normal[1] = ny;
  f.normal[2] = nz;
  return f;
}

// The default height of 5 keeps the curve off the XY plane of the sketch, so a projection has to
// drop z to reach the expected (u, v).
OracleCurve lineCurve(double u0, double v0, double u1, double v1, double z = 5) {
  OracleCurve c;
  c.kind = OracleCurveKind::line;
  const double start[3] = {u0, v0, z}, end[3] = {u1, v1, z};
  std::copy(start, start + 3, c.start);
  std::copy(end, end + 3, c.end);
  return c;
}

// The sign of axisZ tells which way the curve turns: by the right-hand rule +1 is counterclockwise
// seen from +z and -1 clockwise. It does not move an arc's ends, and a full circle leaves start
// and end at their defaults.
OracleCurve roundCurve(OracleCurveKind kind, double cu, double cv, double r, double axisZ, double z = 5) {
  OracleCurve c;
  c.kind = kind;
  c.centre[0] = cu;
  c.centre[1] = cv;
  c.centre[2] = z;
  c.axis[2] = axisZ;
  c.radius = r;
  if (kind == OracleCurveKind::arc) {  // the upper half, from (cu + r, cv) to (cu - r, cv)
    c.start[0] = cu + r, c.start[1] = cv, c.start[2] = z;
    c.end[0] = cu - r, c.end[1] = cv, c.end[2] = z;
  }
  return c;
}

// With u0 < u1 and v0 < v1 the sides run counterclockwise seen from +z, each beginning where the
// one before ended. The tests' id order rests on this order.
std::vector<OracleCurve> square(double u0, double v0, double u1, double v1) {
  return {lineCurve(u0, v0, u1, v0), lineCurve(u1, v0, u1, v1), lineCurve(u1, v1, u0, v1), lineCurve(u0, v1, u0, v0)};
}

// An extrude with faces: 0 a rectangle 10 by 5 at z = 5, 1 a disc, 2 a square with a round hole,
// 3 a curved face, 4 and 5 faces tilted just inside and just outside parallel, 6 a half disc
// facing down, 7 the rectangle's neighbour sharing its edge at u = 10, 8 a face without outline;
// then Sketch1 on the XY plane.
struct Projecting {
  Document d;
  // The document is given the address of this member, so a Projecting has to stay where it was
  // built while d uses the oracle.
  FakeFaceOracle oracle;
  Id body = kNoId, sk = kNoId;

  Projecting() {
    DocBuilder b{d};
    body = b.extrude({});
    // Sines that make the tilted normals unit vectors: a cosine of 0.9999995 gives about 0.001, a
    // tilt of 0.06 degrees, and 0.99999 gives about 0.0045, or 0.26 degrees. The limit for
    // parallel lies between the two.
    const double inside = std::sqrt(1 - 0.9999995 * 0.9999995), outside = std::sqrt(1 - 0.99999 * 0.99999);
    FakeFaceOracle::Body& faces = oracle.bodies[body];
    // The position in this list is the index that faceRef takes, so a new face belongs at the end.
    faces.faces = {flat(0, 0, 1),
                   flat(0, 0, 1),
                   flat(0, 0, 1),
                   OracleFace{},
                   flat(0, inside, 0.9999995),
                   flat(0, outside, 0.99999),
                   flat(0, 0, -1),
                   flat(0, 0, 1),
                   flat(0, 0, 1)};
    // Nested as face, loop, curve, in step with the faces above, with the outer loop before any
    // hole. The list stops at face 7, which is what leaves face 8 without an outline.
    faces.outlines = {
        {{square(0, 0, 10, 5)}},
        {{{roundCurve(OracleCurveKind::circle, 20, 0, 3, 1)}}},
        {{square(30, 0, 40, 10), {roundCurve(OracleCurveKind::circle, 35, 5, 2, -1)}}},
        {},
        {{{lineCurve(0, 20, 5, 20, 7)}}},
        {},
        {{{roundCurve(OracleCurveKind::arc, 0, -20, 4, -1), lineCurve(-4, -20, 4, -20)}}},
        {{square(10, 0, 20, 5)}},
    };
    d.faceOracle = &oracle;
    sk = mustApply(d, sketchOn(kOriginPlaneXY)).id;
  }

  // Looks the sketch up again on each call, so a test reads the state after its latest command.
  // The id must still name a sketch, as neither pointer is checked.
  Sketch& s() { return *d.findFeature(sk)->sketch(); }
};

TEST(SketchProject, ARectangleGivesFourPointsFourLinesAndFourPinsTheClosingCornerReused) {
  Projecting t;
  const Applied applied = roundTrip(t.d, project(t.sk, {faceRef(t.body, 0)}));
  const std::vector<Id>& ids = applied.allocated;
  ASSERT_EQ(ids.size(), 12u);
  // A point is made when a line first needs it: the first line draws p1 and p2 before l1, the next
  // two add one point each, and the last finds both its ends already there.
  const auto [p1, p2, l1, p3, l2, p4, l3, l4] =
      std::tuple{ids[0], ids[1], ids[2], ids[3], ids[4], ids[5], ids[6], ids[7]};
  const Sketch& s = t.s();
  EXPECT_EQ(item(s.points, p1), (SketchPoint{p1, 0, 0, false, false}));
  EXPECT_TRUE(at(s, p2, 10, 0));
  EXPECT_TRUE(at(s, p3, 10, 5));
  EXPECT_TRUE(at(s, p4, 0, 5));
  // The last four lines are compared because the sketch's own two stand before them.
  EXPECT_EQ(std::vector<SketchLine>(s.lines.end() - 4, s.lines.end()),
            (std::vector<SketchLine>{{l1, p1, p2, false, false},
                                     {l2, p2, p3, false, false},
                                     {l3, p3, p4, false, false},
                                     {l4, p4, p1, false, false}}));
  EXPECT_EQ(s.constraints, (std::vector<SketchConstraint>{{ids[8], ConstraintKind::fixed, p1, kNoId, kNoId},
                                                          {ids[9], ConstraintKind::fixed, p2, kNoId, kNoId},
                                                          {ids[10], ConstraintKind::fixed, p3, kNoId, kNoId},
                                                          {ids[11], ConstraintKind::fixed, p4, kNoId, kNoId}}));
  const Inverse& inverse = t.d.history.back().unpack().inverse;
  EXPECT_EQ(inverse.kind, InverseKind::RemoveSketchItems);
  EXPECT_EQ(inverse.createdItems, ids);
}

TEST(SketchProject, ADiscGivesItsCentreAndACirclePinnedPointFirst) {
  Projecting t;
  const Applied applied = roundTrip(t.d, project(t.sk, {faceRef(t.body, 1)}));
  const std::vector<Id>& ids = applied.allocated;
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_TRUE(at(t.s(), ids[0], 20, 0));
  EXPECT_EQ(t.s().circles, (std::vector<SketchCircle>{{ids[1], ids[0], kNoId, 3, false}}));
  EXPECT_EQ(t.s().constraints, (std::vector<SketchConstraint>{{ids[2], ConstraintKind::fixed, ids[0], kNoId, kNoId},
                                                              {ids[3], ConstraintKind::fixed, ids[1], kNoId, kNoId}}));
}

// Each rectangle has four corners, and (10, 0) and (10, 5) belong to both, so one command makes 4
// + 4 - 2 = 6 points. The shared edge is still copied twice, giving eight lines. Two commands make
// all eight points.
TEST(SketchProject, FacesSharingAnEdgeShareItsPointsOnlyWithinOneCommand) {
  Projecting together;
  mustApply(together.d, project(together.sk, {faceRef(together.body, 0), faceRef(together.body, 7)}));
  EXPECT_EQ(together.s().points.size(), 3u + 6);
  EXPECT_EQ(together.s().lines.size(), 2u + 8);

  Projecting apart;
  mustApply(apart.d, project(apart.sk, {faceRef(apart.body, 0)}));
  mustApply(apart.d, project(apart.sk, {faceRef(apart.body, 7)}));
  EXPECT_EQ(apart.s().points.size(), 3u + 8);
}

TEST(SketchProject, AHoledFaceGivesBothLoopsOuterFirst) {
  Projecting t;
  const Applied applied = mustApply(t.d, project(t.sk, {faceRef(t.body, 2)}));
  // Four corners and four sides, the hole's centre and circle, five point pins and one circle pin
  // make 16.
  EXPECT_EQ(applied.allocated.size(), 8u + 2 + 5 + 1);
  EXPECT_TRUE(at(t.s(), applied.allocated[0], 30, 0));
  EXPECT_EQ(t.s().circles.size(), 1u);
  EXPECT_TRUE(at(t.s(), t.s().circles[0].centre, 35, 5));
  EXPECT_EQ(t.s().constraints.back().entity, t.s().circles[0].id);  // circles are pinned after points
}

TEST(SketchProject, AFaceTurnedAwayGivesItsArcsWithTheirEndsExchanged) {
  Projecting t;
  const Applied applied = mustApply(t.d, project(t.sk, {faceRef(t.body, 6)}));
  const std::vector<Id>& ids = applied.allocated;
  // The centre, then the end before the start, then the arc.
  EXPECT_TRUE(at(t.s(), ids[0], 0, -20));
  EXPECT_TRUE(at(t.s(), ids[1], -4, -20));
  EXPECT_TRUE(at(t.s(), ids[2], 4, -20));
  // The oracle's arc runs clockwise from (4, -20) to (-4, -20). With the ends exchanged, the same
  // curve is read counterclockwise from (-4, -20) to (4, -20).
  EXPECT_EQ(t.s().arcs, (std::vector<SketchArc>{{ids[3], ids[0], ids[1], ids[2], false}}));
  EXPECT_EQ(t.s().lines.back(), (SketchLine{ids[4], ids[1], ids[2], false, false}));  // both ends reused
}

TEST(SketchProject, AFaceAlmostParallelIsCarriedOntoTheSketchPlane) {
  Projecting t;
  const Applied applied = mustApply(t.d, project(t.sk, {faceRef(t.body, 4)}));
  // The curve lies at z = 7 and only its height is dropped. Carrying it along the tilted normal
  // would shift v by about 7 * 0.001 = 0.007, far beyond the tolerance of at.
  EXPECT_TRUE(at(t.s(), applied.allocated[0], 0, 20));
  EXPECT_TRUE(at(t.s(), applied.allocated[1], 5, 20));
}

TEST(SketchProject, RefusesInOrderBeforeAnythingIsMade) {
  Projecting t;
  const std::string edge = "projecting copies a face's outline — a loose edge is not in v1";
  // Several refusals share a code, so the message is what tells them apart. The profile case
  // repeats index 0 and is still refused for its selector, not as a duplicate.
  struct Case {
    std::vector<Ref> refs;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {{}, ErrorCode::InvalidArgument, "projecting needs at least one face to copy"},
      {{faceRef(t.body, 0), faceRef(t.body, 1, Selector::edgeIndex)}, ErrorCode::InvalidArgument, edge},
      {{faceRef(t.body, 0), faceRef(t.body, 0, Selector::profileIndex)}, ErrorCode::InvalidArgument, edge},
      {{faceRef(t.body, 0), faceRef(t.body, 1), faceRef(t.body, 0)},
       ErrorCode::InvalidArgument,
       "the same face is listed twice"},
      {{faceRef(999999, 0)}, ErrorCode::NotFound, "no such body"},
      {{faceRef(t.sk, 0)}, ErrorCode::WrongFeatureKind, "'Sketch1' is not a body"},
      {{faceRef(t.body, 0), faceRef(t.body, 50)}, ErrorCode::NotFound, "no such face"},
      {{faceRef(t.body, 3)}, ErrorCode::InvalidArgument, "only a flat face can be projected — that one is curved"},
      {{faceRef(t.body, 5)},
       ErrorCode::InvalidArgument,
       "that face is tilted to this sketch — a face projects only onto a plane parallel to it"},
      {{faceRef(t.body, 0), faceRef(t.body, 8)}, ErrorCode::NotFound, "no such face"},
  };
  for (const Case& c : cases) EXPECT_TRUE(refused(t.d, project(t.sk, c.refs), c.code, c.message)) << c.message;
  EXPECT_TRUE(refused(t.d, project(999999, {faceRef(t.body, 0)}), ErrorCode::NotFound, "no such feature"));
  EXPECT_TRUE(refused(t.d, project(t.body, {faceRef(t.body, 0)}), ErrorCode::WrongFeatureKind, "not a sketch"));

  // A body of another part is refused by the active-part check.
  DocBuilder b{t.d};
  // The part is set directly on the feature and stays set for the checks below.
  t.d.findFeature(t.body)->part = b.part("Bracket");
  EXPECT_TRUE(refused(t.d, project(t.sk, {faceRef(t.body, 0)}), ErrorCode::InvalidArgument,
                      "'Extrude1' belongs to part 'Bracket' — activate that part first"));

  // The body still belongs to the other part, so this message shows that the missing oracle is
  // noticed before the active-part check. The empty list below is noticed earlier still.
  t.d.faceOracle = nullptr;
  EXPECT_TRUE(refused(t.d, project(t.sk, {faceRef(t.body, 0)}), ErrorCode::NotFound,
                      "no geometry is available to project a face from"));
  EXPECT_TRUE(
      refused(t.d, project(t.sk, {}), ErrorCode::InvalidArgument, "projecting needs at least one face to copy"));
}

TEST(SketchProject, FacesAreTakenFromTheBodyAsItStoodBeforeTheSketch) {
  Projecting t;
  // Being made at the sketch's own index is already too late: the body has to come earlier in the
  // timeline.
  t.oracle.bodies[t.body].madeAt = t.d.featureIndexOf(t.sk);  // the body comes after the sketch
  auto late = t.d.apply(project(t.sk, {faceRef(t.body, 0)}));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error->message, "no such body at that point of the timeline");
}

}  // namespace
}  // namespace dulko::doc
