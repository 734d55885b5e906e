// The pieces of a tool solid: sweep paths chained from sketch curves, the straddle test of
// revolve profiles, and the folds that fuse touching solids and gather apart ones.
#include <gtest/gtest.h>

#include <functional>

#include "geom/measure.h"
#include "rebuild/rebuild_walk.h"
#include "rebuild/tool_solid.h"
#include "tests/rebuild/rebuild_fixtures.h"

namespace dulko::rebuild {
namespace {

using testing::boxShape;
using testing::World;

// A sketch record holding only what a path is chained from.
struct PathSketch {
  doc::Sketch s;
  // Points and curves draw ids from this one counter, so an id names a single record. It counts up
  // from 100, and the few records a test adds stay well below 998, 999 and 12345, which the
  // refusal cases use as ids that nothing has.
  Id next = 100;
  Id point(double u, double v) {
    s.points.push_back({.id = next, .u = u, .v = v});
    return next++;
  }
  // Curves hold point ids, not coordinates. Two curves given the same id meet exactly, and an id
  // that names no point makes a dangling reference.
  Id line(Id a, Id b, bool construction = false, bool datum = false) {
    s.lines.push_back({.id = next, .a = a, .b = b, .construction = construction, .datum = datum});
    return next++;
  }
  Id arc(Id centre, Id start, Id end) {
    s.arcs.push_back({.id = next, .centre = centre, .start = start, .end = end});
    return next++;
  }
  Id cubic(Id p0, Id c0, Id c1, Id p1) {
    s.cubics.push_back({.id = next, .p0 = p0, .c0 = c0, .c1 = c1, .p1 = p1});
    return next++;
  }
};

// A segment in brief: kind, start, end, ccw, entity.
struct Seg {
  geom::PathSegmentKind kind;
  double su, sv, eu, ev;
  // Only an arc walked from its end to its start expects false here; lines expect true, and so
  // does a cubic even when walked backwards.
  bool ccw;
  Id entity;
};

// Coordinates are compared exactly, so a path must carry the sketch's numbers through unchanged.
// Arc centres and cubic controls are not compared here; a test that cares checks them itself. The
// size assertion leaves only this helper, and it keeps the loop from indexing past the end of a
// shorter path.
void expectPath(const std::vector<geom::PathSegment>& got, const std::vector<Seg>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].start[0], want[i].su);
    EXPECT_EQ(got[i].start[1], want[i].sv);
    EXPECT_EQ(got[i].end[0], want[i].eu);
    EXPECT_EQ(got[i].end[1], want[i].ev);
    EXPECT_EQ(got[i].ccw, want[i].ccw);
    EXPECT_EQ(got[i].entity, want[i].entity);
  }
}

using Line = geom::PathSegmentKind;

TEST(SweepPath, ChainsOpenRunsOfCurvesEndToEnd) {
  {
    SCOPED_TRACE("a single line runs from a to b");
    PathSketch p;
    Id l = p.line(p.point(0, 0), p.point(5, 0));
    expectPath(*pathIn(p.s, l), {{Line::line, 0, 0, 5, 0, true, l}});
  }
  {
    SCOPED_TRACE("an L named by its second line begins at the first line's free end");
    PathSketch p;
    Id a = p.point(0, 0), b = p.point(5, 0), c = p.point(5, 5);
    Id l1 = p.line(a, b), l2 = p.line(b, c);
    // The search starts at l2 but also extends backwards through b, so l1 comes first and the path
    // starts at (0, 0).
    expectPath(*pathIn(p.s, l2), {{Line::line, 0, 0, 5, 0, true, l1}, {Line::line, 5, 0, 5, 5, true, l2}});
  }
  {
    SCOPED_TRACE("an arc met at its end is walked backwards; so is a cubic, controls swapped");
    PathSketch p;
    Id a = p.point(0, 0), b = p.point(10, 0), centre = p.point(15, 0), c = p.point(20, 0), d = p.point(30, 0);
    Id k0 = p.point(22, 3), k1 = p.point(28, 3);
    Id l = p.line(a, b);
    // Stored from c (20, 0) to b (10, 0), while the path arrives at b, so it must come out from 10
    // to 20 with ccw turned to false.
    Id arc = p.arc(centre, c, b);
    Id cubic = p.cubic(d, k0, k1, c);
    auto path = pathIn(p.s, l);
    ASSERT_TRUE(path.ok());
    expectPath(*path, {{Line::line, 0, 0, 10, 0, true, l},
                       {Line::arc, 10, 0, 20, 0, false, arc},
                       {Line::cubic, 20, 0, 30, 0, true, cubic}});
    EXPECT_EQ((*path)[1].centre[0], 15);
    // The cubic is stored from d to c with controls k0 (22) and k1 (28). Walked from c to d, the
    // control next to c in the curve's order is k1, so 28 comes first.
    EXPECT_EQ((*path)[2].control1[0], 28);
    EXPECT_EQ((*path)[2].control2[0], 22);
    SCOPED_TRACE("at a junction of three curves the path stops");
    // The point b now has l, the arc and this line. With no single way on, even the arc that
    // chained before is dropped.
    p.line(b, p.point(10, -5));
    expectPath(*pathIn(p.s, l), {{Line::line, 0, 0, 10, 0, true, l}});
  }
  {
    SCOPED_TRACE("ends 0.00005 apart join, 0.0002 apart do not");
    PathSketch p;
    Id l1 = p.line(p.point(0, 0), p.point(5, 0));
    // This line's own start is (5.00005, 0.00005), yet its segment is expected to start at exactly
    // (5, 0): a joined segment takes over the end of the one before it, which leaves no gap in the
    // path.
    Id l2 = p.line(p.point(5.00005, 0.00005), p.point(5, 5));
    Id l3 = p.line(p.point(5.0002, 5.0002), p.point(0, 5));
    expectPath(*pathIn(p.s, l1), {{Line::line, 0, 0, 5, 0, true, l1}, {Line::line, 5, 0, 5, 5, true, l2}});
    (void)l3;
  }
  {
    SCOPED_TRACE("construction chains with construction only; datum lines never");
    PathSketch p;
    Id a = p.point(0, 0), b = p.point(5, 0), c = p.point(5, 5), d = p.point(-5, 0);
    Id guide = p.line(a, b, true);
    p.line(b, c);
    p.line(d, a, false, true);
    // Shares c with the plain line only, so the guide could reach it only by passing through a
    // curve that is not construction.
    Id more = p.line(c, p.point(9, 9), true);
    (void)more;
    expectPath(*pathIn(p.s, guide), {{Line::line, 0, 0, 5, 0, true, guide}});
  }
}

// Each case names one curve of the same sketch. The groups lie far apart, so none of them chains
// into another.
TEST(SweepPath, Refusals) {
  PathSketch p;
  Id a = p.point(0, 0), b = p.point(5, 0), c = p.point(5, 5), d = p.point(0, 5);
  Id square[] = {p.line(a, b), p.line(b, c), p.line(c, d), p.line(d, a)};
  // The ends are 0.00001 apart, closer than ends that count as joined, so the line is refused
  // although its length is not exactly zero.
  Id flat = p.line(p.point(9, 9), p.point(9.00001, 9));
  Id arc = p.arc(999, p.point(20, 0), p.point(30, 0));
  Id cubic = p.cubic(p.point(40, 0), 998, p.point(45, 5), p.point(50, 0));
  struct Case {
    Id path;
    ErrorCode code;
    const char* message;
  };
  const Case cases[] = {
      {12345, ErrorCode::LostReference, "the path curve is gone"},
      {flat, ErrorCode::SolverDegenerate, "the path curve has no length"},
      {square[2], ErrorCode::SolverDegenerate, "a sweep's path must be open — this one closes on itself"},
      {arc, ErrorCode::LostReference, "an arc on the path has lost its centre"},
      {cubic, ErrorCode::LostReference, "a curve on the path has lost a control point"},
  };
  for (const Case& c : cases) {
    auto path = pathIn(p.s, c.path);
    // The error is dereferenced next, so a path accepted by mistake must end the test here.
    ASSERT_FALSE(path.ok()) << c.message;
    EXPECT_EQ(*path.error, makeError(c.code, c.message));
  }
}

// Points are flat u, v pairs, so four corners take eight numbers; the kind stays at the default of
// Loop2d.
geom::Loop2d polygon(std::vector<double> points) {
  geom::Loop2d l;
  l.points = std::move(points);
  return l;
}
geom::Loop2d circle(double u, double v, double r) {
  geom::Loop2d l;
  l.kind = geom::LoopKind::circle;
  l.centre[0] = u;
  l.centre[1] = v;
  l.radius = r;
  return l;
}
// The second segment runs from the arc's end back to its start and closes the loop. It adds no
// points beyond the arc's own ends, so the side reached by the bulge depends on the arc alone.
geom::Loop2d arcLoop(double su, double sv, double eu, double ev, double cu, double cv, bool ccw) {
  geom::Loop2d l;
  l.kind = geom::LoopKind::path;
  geom::PathSegment arc;
  arc.kind = geom::PathSegmentKind::arc;
  arc.start[0] = su, arc.start[1] = sv, arc.end[0] = eu, arc.end[1] = ev, arc.centre[0] = cu, arc.centre[1] = cv;
  arc.ccw = ccw;
  geom::PathSegment back;
  back.start[0] = eu, back.start[1] = ev, back.end[0] = su, back.end[1] = sv;
  l.segments = {arc, back};
  return l;
}

TEST(Straddle, ARegionStraddlesWhenItsPointsMarkBothSides) {
  const Axis2d yAxis{{0, 0}, {0, 10}};
  struct Case {
    const char* what;
    geom::Profile2d region;
    Axis2d axis;
    bool straddles;
  };
  // The loops of a region are judged together: the hole case has its outer loop at u 1 to 5 and
  // its hole at u -2.5 to -1.5, so neither crosses alone. The arcs have radius 5 about (4, 0):
  // clockwise passes (-1, 0), across the axis, and counter-clockwise passes (9, 0). A tangent
  // circle, its distance equal to its radius, does not straddle.
  std::vector<Case> cases = {
      {"a rectangle beside the axis", {polygon({1, 0, 5, 0, 5, 5, 1, 5}), {}, {}}, yAxis, false},
      {"a rectangle with an edge on the axis", {polygon({0, 0, 5, 0, 5, 5, 1e-8, 5}), {}, {}}, yAxis, false},
      {"a rectangle across the axis", {polygon({-1, 0, 5, 0, 5, 5, -1, 5}), {}, {}}, yAxis, true},
      {"a circle tangent to the axis", {circle(3, 3, 3), {}, {}}, yAxis, false},
      {"a circle centred on the axis", {circle(0, 3, 1), {}, {}}, yAxis, true},
      {"a hole across the axis", {polygon({1, 0, 5, 0, 5, 5, 1, 5}), {circle(-2, 1, 0.5)}, {}}, yAxis, true},
      // Both ends on one side, the bulge across: its far point on the other side counts.
      {"an arc bulging across the axis", {arcLoop(1, -4, 1, 4, 4, 0, false), {}, {}}, yAxis, true},
      {"an arc bulging away from the axis", {arcLoop(1, -4, 1, 4, 4, 0, true), {}, {}}, yAxis, false},
      {"an axis of no length", {polygon({1, 0, 5, 0, 5, 5, 1, 5}), {}, {}}, Axis2d{{0, 0}, {0, 0}}, false},
      {"a circle about an axis of no length", {circle(9, 9, 1), {}, {}}, Axis2d{{0, 0}, {0, 0}}, true},
  };
  geom::Loop2d cubic;
  cubic.kind = geom::LoopKind::path;
  geom::PathSegment bow;
  bow.kind = geom::PathSegmentKind::cubic;
  bow.start[0] = 1, bow.start[1] = 0, bow.end[0] = 1, bow.end[1] = 4;
  // Both ends lie at u = 1, but halfway along the curve u is (1 - 9 - 9 + 1) / 8 = -2, so looking
  // at the ends alone would miss the crossing.
  bow.control1[0] = -3, bow.control1[1] = 1, bow.control2[0] = -3, bow.control2[1] = 3;
  cubic.segments = {bow};
  cases.push_back({"a cubic bowing across the axis", {cubic, {}, {}}, yAxis, true});
  for (const Case& c : cases) EXPECT_EQ(straddles(c.region, c.axis), c.straddles) << c.what;
}

// A box as a solid made by extrusion, placed by its corner.
geom::ShapePtr box(double x, double y, double w = 10) { return boxShape(0, w, 10, 10, x, y); }

TEST(ToolFolding, TouchingSolidsFuseAndApartOnesAreGathered) {
  {
    SCOPED_TRACE("boxes that only touch are fused");
    ToolFold fold;
    ASSERT_TRUE(fold.add(box(0, 0)).ok());
    ASSERT_TRUE(fold.add(box(10, 0)).ok());
    EXPECT_EQ(fold.lumps().size(), 1u);
    // Entries 0 and 3 of a lump's box are its lowest and highest x, so two boxes 10 wide side by
    // side reach 20.
    EXPECT_NEAR(fold.lumps()[0].box[3], 20, 1e-6);
  }
  {
    SCOPED_TRACE("apart boxes stay lumps, gathered at the end");
    ToolFold fold;
    // An empty fold finishes without an error and gives a null shape, so a caller has to check for
    // null as well as for failure.
    EXPECT_EQ(*fold.finish(), nullptr);
    auto a = box(0, 0);
    ASSERT_TRUE(fold.add(a).ok());
    // A single lump comes back as the same object, not a gathered copy. Finishing does not close
    // the fold either: the next box is still added to it.
    EXPECT_EQ(*fold.finish(), a);
    ASSERT_TRUE(fold.add(box(30, 0)).ok());
    EXPECT_EQ(fold.lumps().size(), 2u);
    EXPECT_EQ(geom::solidCount(*fold.finish()), 2u);
  }
  {
    SCOPED_TRACE("a solid meeting two lumps joins them at the first one's place");
    ToolFold fold;
    ASSERT_TRUE(fold.add(box(0, 0)).ok());    // A
    ASSERT_TRUE(fold.add(box(30, 0)).ok());   // B
    ASSERT_TRUE(fold.add(box(60, 0)).ok());   // D, apart from all
    // C spans x 5 to 35 and bridges A (0 to 10) and B (30 to 40). The joined lump keeps index 0
    // and spans 0 to 40, B's entry goes away, and D moves up to index 1.
    ASSERT_TRUE(fold.add(box(5, 0, 30)).ok());  // C meets A and B
    ASSERT_EQ(fold.lumps().size(), 2u);
    EXPECT_NEAR(fold.lumps()[0].box[0], 0, 1e-6);
    EXPECT_NEAR(fold.lumps()[0].box[3], 40, 1e-6);
    EXPECT_NEAR(fold.lumps()[1].box[0], 60, 1e-6);
    EXPECT_EQ(geom::solidCount(fold.lumps()[0].shape), 1u);
  }
  {
    SCOPED_TRACE("a grown lump may overlap another lump's box without fusing with it");
    ToolFold fold;
    ASSERT_TRUE(fold.add(boxShape(0, 10, 40)).ok());              // A: x 0-10, y 0-40
    ASSERT_TRUE(fold.add(boxShape(0, 10, 10, 10, 20, 20)).ok());  // B: x 20-30, y 20-30
    // Spans x 5 to 40 and y 0 to 10, which grows A's box to 0 to 40 both ways. B now lies inside
    // that box, but lumps are not joined merely because their boxes have come to overlap.
    ASSERT_TRUE(fold.add(boxShape(0, 35, 10, 10, 5, 0)).ok());    // meets A only; A's box now covers B's
    ASSERT_EQ(fold.lumps().size(), 2u);
    // Spans 12 to 18 both ways, so it meets A's box without touching A's solid. It goes into A's
    // lump as a separate solid, which means that a lump can hold more than one.
    ASSERT_TRUE(fold.add(boxShape(0, 6, 6, 10, 12, 12)).ok());  // inside A's box, apart from B's
    ASSERT_EQ(fold.lumps().size(), 2u);
    EXPECT_NEAR(fold.lumps()[1].box[0], 20, 1e-6);
    EXPECT_EQ(geom::solidCount(*fold.finish()), 3u);  // A's lump holds two solids that never touched
  }
}

TEST(ToolFolding, FoldShapeGathersApartShapesAndFusesAMeetingOne) {
  World w;
  // The fold needs a feature to carry its failure, which the last step reads back.
  Id id = w.b.extrude({});
  Walk walk(w.d, w.cache, geom::Deflection{});
  geom::ShapePtr acc;
  auto a = box(0, 0), b = box(30, 0);
  ASSERT_TRUE(walk.foldShape(w.f(id), acc, a));
  // The first shape is taken as it is, so the accumulator holds the very same object.
  EXPECT_EQ(acc, a);
  ASSERT_TRUE(walk.foldShape(w.f(id), acc, b));
  EXPECT_EQ(geom::solidCount(acc), 2u);
  ASSERT_TRUE(walk.foldShape(w.f(id), acc, box(5, 0, 30)));
  EXPECT_EQ(geom::solidCount(acc), 1u);
  auto kept = acc;
  // A failed fold returns false and marks the feature failed, but leaves the accumulator as it
  // was, so what was gathered before is not lost.
  EXPECT_FALSE(walk.foldShape(w.f(id), acc, nullptr));
  EXPECT_EQ(acc, kept);
  EXPECT_EQ(w.f(id).state, doc::FeatureState::failed);
  EXPECT_EQ(w.f(id).failure, "nothing to compare");
}

}  // namespace
}  // namespace dulko::rebuild
