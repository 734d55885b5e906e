// Solving sketches in place, dragging and the freedom analysis, over small sketches.
#include "sketch/solve.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "solve_fixture.h"

namespace {

using namespace dulko;
using doc::ConstraintKind;
namespace detail = sketch::detail;

constexpr double kTol = 1e-6;

using Fixture = sketch::testing::SolveFixture;

// A macro rather than a function, so a failure is reported at the line of the test that uses it.
// The do/while makes the two checks one statement, and each argument is evaluated twice.
#define EXPECT_PT(f, id, eu, ev)                        \
  do {                                                  \
    EXPECT_NEAR((f).pt(id).u, eu, kTol) << "point " << id; \
    EXPECT_NEAR((f).pt(id).v, ev, kTol) << "point " << id; \
  } while (0)

// A rectangle 30 x 20 drawn far from the origin, its first corner tied to the origin.
struct Rectangle : Fixture {
  // Corners in drawing order; l[i] runs from p[i] to p[i + 1], and l[3] closes back to p[0]. That
  // makes l[0] and l[2] the horizontal sides, l[1] and l[3] the vertical ones.
  Id p[4], l[4], w, h;
  Rectangle() {
    p[0] = point(100, 100);
    p[1] = point(131, 102);
    p[2] = point(129, 119);
    p[3] = point(98, 121);
    for (int i = 0; i < 4; i++) l[i] = line(p[i], p[(i + 1) % 4]);
    constrain(ConstraintKind::horizontal, l[0]);
    constrain(ConstraintKind::vertical, l[1]);
    constrain(ConstraintKind::horizontal, l[2]);
    constrain(ConstraintKind::vertical, l[3]);
    // The corners have eight coordinates: the four side directions take four, this tie takes two
    // and the distances below take two, which leaves no freedom.
    constrain(ConstraintKind::coincident, p[0], 1);
    w = distance(p[0], p[1], "30");
    h = distance(p[1], p[2], "20");
  }
};

TEST(SketchSolve, DatumOnlySketchHasNothingToSolve) {
  Fixture f;
  // Leftovers of an earlier solve are planted here, so the checks below show that they are cleared
  // and not merely never set.
  f.s.conflicts = {7};
  f.s.solveMessage = "old";
  ASSERT_TRUE(f.solve().ok());
  EXPECT_EQ(f.s.dof, 0);
  EXPECT_TRUE(f.s.conflicts.empty());
  EXPECT_TRUE(f.s.solveMessage.empty());
  EXPECT_EQ(f.s.freedomSignature, 0u);
}

TEST(SketchSolve, RectangleSolvesToItsDimensions) {
  Rectangle f;
  ASSERT_TRUE(f.solve().ok());
  EXPECT_EQ(f.s.dof, 0);
  EXPECT_PT(f, f.p[0], 0, 0);
  EXPECT_PT(f, f.p[1], 30, 0);
  EXPECT_PT(f, f.p[2], 30, 20);
  EXPECT_PT(f, f.p[3], 0, 20);
  EXPECT_PT(f, 2, 1, 0);  // datum stays
  EXPECT_TRUE(f.s.conflicts.empty());
  EXPECT_TRUE(f.s.solveMessage.empty());
  // A changed dimension re-solves from the current positions.
  ASSERT_TRUE(f.symbols.setDefinition(f.w, "45").ok());
  ASSERT_TRUE(f.solve().ok());
  EXPECT_PT(f, f.p[2], 45, 20);
}

TEST(SketchSolve, PinsAreDatumPointsThenFixedTargetsOnce) {
  Fixture f;
  Id a = f.point(0, 0), c = f.point(5, 5);
  Id circle = f.circle(c, 2);
  f.constrain(ConstraintKind::fixed, circle);
  f.constrain(ConstraintKind::fixed, a);
  f.constrain(ConstraintKind::fixed, c);  // already pinned as the circle's centre
  f.constrain(ConstraintKind::fixed, 2);  // a datum point, already pinned
  // Fixing a circle pins its centre point, not the circle's own id. Targets follow the order of
  // the constraints, so c comes before a, and the later fix on c adds nothing.
  EXPECT_EQ(detail::anchorPins(f.s), (std::vector<Id>{1, 2, 3, c, a}));
  solver::SystemSpec spec;
  ASSERT_TRUE(detail::buildSpec(f.s, f.symbols, spec).ok());
  EXPECT_TRUE(spec.pinned.empty());  // pins are the caller's to set
  // A fix never becomes a solver constraint: for a point it is a pin, and for a circle it also
  // sets radiusFixed, checked below.
  EXPECT_TRUE(spec.constraints.empty());
  ASSERT_EQ(spec.circles.size(), 1u);
  EXPECT_TRUE(spec.circles[0].radiusFixed);
}

TEST(SketchSolve, FastPathForUnconstrainedSketches) {
  Fixture f;
  Id a = f.point(1, 2);
  Id b = f.point(3, 4);
  Id c = f.circle(a, 5);
  ASSERT_TRUE(f.solve().ok());
  // Two free points count two each and the undriven radius one, so 5. Fixing b later takes two
  // away and leaves 3.
  EXPECT_EQ(f.s.dof, 5);
  EXPECT_EQ(f.s.freeEntities, (std::vector<Id>{a, b, c}));
  // A signature other than zero says that freeEntities was worked out for this structure; zero
  // goes with a list that is empty or not yet worked out.
  EXPECT_NE(f.s.freedomSignature, 0u);
  EXPECT_PT(f, a, 1, 2);

  // A fixed point leaves the free list; the circle stays on the fast path.
  f.constrain(ConstraintKind::fixed, b);
  ASSERT_TRUE(f.solve().ok());
  EXPECT_EQ(f.s.dof, 3);
  EXPECT_EQ(f.s.freeEntities, (std::vector<Id>{a, c}));

  // A fixed circle holds its radius and goes through the solver; its centre is pinned.
  f.constrain(ConstraintKind::fixed, c);
  ASSERT_TRUE(f.solve().ok());
  EXPECT_EQ(f.s.dof, 0);
  // With both points pinned and the radius held, nothing is left to list.
  EXPECT_TRUE(f.s.freeEntities.empty());
  EXPECT_EQ(f.s.freedomSignature, 0u);
}

TEST(SketchSolve, UnderConstrainedTriangleAndTheFreedomList) {
  Fixture f;
  Id a = f.point(0, 0), b = f.point(9, 1), c = f.point(4, 6);
  Id ab = f.line(a, b);
  f.line(b, c);
  f.line(c, a);
  f.constrain(ConstraintKind::coincident, a, 1);
  f.constrain(ConstraintKind::horizontal, ab);
  f.distance(a, b, "10");
  ASSERT_TRUE(f.solve().ok());
  // Of six coordinates the tie to the origin takes two, the horizontal one and the distance one.
  // The two left are both those of c.
  EXPECT_EQ(f.s.dof, 2);
  EXPECT_PT(f, b, 10, 0);
  EXPECT_TRUE(f.s.freeEntities.empty());  // a new structure: computed on demand
  EXPECT_EQ(f.s.freedomSignature, 0u);

  // The solve above gave only the count; this call finds which entities are free and stores the
  // signature that lets the list outlive later solves.
  ASSERT_TRUE(sketch::solveFreedom(f.s, f.symbols).ok());
  EXPECT_EQ(f.s.freeEntities, (std::vector<Id>{c}));
  const std::uint64_t sig = f.s.freedomSignature;
  EXPECT_NE(sig, 0u);
  EXPECT_EQ(f.s.dof, 2);

  // Unchanged structure: the list survives a solve (with a new value) and a second analysis.
  ASSERT_TRUE(f.symbols.setDefinition(f.s.distances[0].dimension, "12").ok());
  ASSERT_TRUE(f.solve().ok());
  EXPECT_EQ(f.s.freeEntities, (std::vector<Id>{c}));
  EXPECT_EQ(f.s.freedomSignature, sig);
  ASSERT_TRUE(sketch::solveFreedom(f.s, f.symbols).ok());
  EXPECT_EQ(f.s.freedomSignature, sig);

  // A new constraint drops it.
  f.distance(a, c, "6");
  ASSERT_TRUE(f.solve().ok());
  // At 6 from a, c can still run round a circle, so one freedom remains. The analysis therefore
  // lists c again, and the signature is what tells the new structure from the old.
  EXPECT_EQ(f.s.dof, 1);
  EXPECT_TRUE(f.s.freeEntities.empty());
  EXPECT_EQ(f.s.freedomSignature, 0u);
  ASSERT_TRUE(sketch::solveFreedom(f.s, f.symbols).ok());
  EXPECT_EQ(f.s.freeEntities, (std::vector<Id>{c}));
  EXPECT_NE(f.s.freedomSignature, sig);
}

TEST(SketchSolve, ConflictingDistancesFailWithTheirIds) {
  Fixture f;
  Id a = f.point(0, 0), b = f.point(10, 0);
  Id ab = f.line(a, b);
  f.constrain(ConstraintKind::coincident, a, 1);
  f.constrain(ConstraintKind::horizontal, ab);
  Id d1 = f.distance(a, b, "10");
  // Two lengths for the same pair of points cannot both hold. The reported conflict names just
  // these two dimensions and leaves out the tie and the horizontal, which fit either length.
  Id d2 = f.distance(a, b, "12");
  // Planted outputs, so the checks can see a failed solve reset them: dof goes to -1, and the free
  // list and its signature are emptied.
  f.s.dof = 3;
  f.s.freeEntities = {a};
  f.s.freedomSignature = 99;
  auto r = f.solve();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::SolverInconsistent);
  // The message lists the same ids, in the same order, as the sketch's conflicts.
  EXPECT_EQ(r.error->message, "constraints conflict: " + std::to_string(d1) + " " + std::to_string(d2));
  EXPECT_EQ(r.error->position, -1);
  EXPECT_EQ(f.s.conflicts, (std::vector<Id>{d1, d2}));
  EXPECT_EQ(f.s.dof, -1);
  EXPECT_TRUE(f.s.freeEntities.empty());
  EXPECT_EQ(f.s.freedomSignature, 0u);
  EXPECT_PT(f, b, 10, 0);  // geometry untouched

  // The freedom analysis does nothing after a failed solve.
  ASSERT_TRUE(sketch::solveFreedom(f.s, f.symbols).ok());
  EXPECT_TRUE(f.s.freeEntities.empty());
}

TEST(SketchSolve, CollinearLinesApartAddAPointOnLineAndConflictOnce) {
  Fixture f;
  Id a = f.point(0, 0), b = f.point(10, 0), c = f.point(12, 1), d = f.point(20, 1);
  Id l1 = f.line(a, b), l2 = f.line(c, d);
  // Four distinct end points: l1 lies on v = 0 and l2 on v = 1, so the lines are already parallel
  // and yet not on one line.
  Id col = f.constrain(ConstraintKind::collinear, l1, l2);
  solver::SystemSpec spec;
  ASSERT_TRUE(detail::buildSpec(f.s, f.symbols, spec).ok());
  // One collinear constraint becomes two solver constraints: a direction, then the start of the
  // second line placed on the first. Parallel alone would accept lines side by side.
  ASSERT_EQ(spec.constraints.size(), 2u);
  EXPECT_EQ(spec.constraints[0].kind, solver::ConstraintSpecKind::Parallel);
  EXPECT_EQ(spec.constraints[1].kind, solver::ConstraintSpecKind::PointOnLine);
  EXPECT_EQ(spec.constraints[1].a, c);
  EXPECT_EQ(spec.constraints[1].b, l1);
  EXPECT_EQ(spec.constraints[1].id, col);

  // Sharing an end point: parallel alone.
  Fixture g;
  Id p = g.point(0, 0), q = g.point(10, 0), r = g.point(20, 1);
  // The two line() calls may run in either order, which changes just the ids; q is shared both
  // ways, and a shared point already puts parallel lines on one line.
  g.constrain(ConstraintKind::collinear, g.line(p, q), g.line(q, r));
  solver::SystemSpec spec2;
  ASSERT_TRUE(detail::buildSpec(g.s, g.symbols, spec2).ok());
  EXPECT_EQ(spec2.constraints.size(), 1u);

  // Both lines pinned apart and off one line: the conflict names the collinear id once.
  f.constrain(ConstraintKind::fixed, a);
  // Pinning all four points leaves the solver nothing to move. The parallel part holds, and the
  // point on line is off by 1.
  f.constrain(ConstraintKind::fixed, b);
  f.constrain(ConstraintKind::fixed, c);
  f.constrain(ConstraintKind::fixed, d);
  auto res = f.solve();
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error->code, ErrorCode::SolverInconsistent);
  // The sketch constraint's id is listed once, although two solver constraints were made from it.
  EXPECT_EQ(f.s.conflicts, (std::vector<Id>{col}));
}

TEST(SketchSolve, CircleWithADrivenAndAFreeRadius) {
  Fixture f;
  Id c1 = f.point(5, 5);
  // Drawn at 3 but driven by a dimension of 7, so the solve must write the new radius back into
  // the circle record.
  Id driven = f.circle(c1, 3, "7");
  Id c2 = f.point(20, 0);
  Id rim = f.point(26, 0);
  Id freeCircle = f.circle(c2, 2);
  f.constrain(ConstraintKind::fixed, c2);
  f.constrain(ConstraintKind::fixed, rim);
  // A point made coincident with a circle lies on its rim. With the centre held at (20, 0) and the
  // rim point at (26, 0), the free radius has to grow from 2 to 6.
  f.constrain(ConstraintKind::coincident, rim, freeCircle);
  ASSERT_TRUE(f.solve().ok());
  EXPECT_NEAR(f.s.circles[0].radiusMm, 7, kTol);
  EXPECT_NEAR(f.s.circles[1].radiusMm, 6, kTol);
  EXPECT_EQ(f.s.dof, 2);  // the driven circle's centre
  ASSERT_TRUE(sketch::solveFreedom(f.s, f.symbols).ok());
  EXPECT_EQ(f.s.freeEntities, (std::vector<Id>{c1}));
  (void)driven;
}

TEST(SketchSolve, ArcSweepDimension) {
  Fixture f;
  Id c = f.point(0, 0), a = f.point(10, 0), b = f.point(6, 8);
  Id arc = f.arc(c, a, b);
  f.constrain(ConstraintKind::coincident, c, 1);
  f.constrain(ConstraintKind::fixed, a);
  // An angle with an arc first and no second entity is the arc's sweep. The drawn end (6, 8) is at
  // about 53 degrees and has to move on to 90.
  f.angle(arc, kNoId, "90 deg");
  ASSERT_TRUE(f.solve().ok());
  EXPECT_NEAR(f.sweep(arc), 90, 1e-6);
  // No constraint states the end's distance from the centre: the arc itself keeps both ends at one
  // radius, here the 10 set by the fixed start.
  EXPECT_PT(f, b, 0, 10);
  EXPECT_TRUE(f.s.solveMessage.empty());
}

TEST(SketchSolve, SweepSeedingStartsAWideArcInsideTheAskedSweep) {
  // A 300-degree arc asked to sweep 90: its free end is put at 92 degrees first, so it settles
  // at 90 rather than at the 270 that the cosine alone would also accept.
  Fixture f;
  Id c = f.point(0, 0), a = f.point(10, 0);
  // The end is drawn at about (5, -8.66). It belongs to nothing but the arc, which is what lets
  // the solve move it before starting. The cosine is 0 at both 90 and 270 degrees, so it cannot
  // tell the two apart.
  Id b = f.point(10 * std::cos(300 * kPi / 180), 10 * std::sin(300 * kPi / 180));
  Id arc = f.arc(c, a, b);
  f.constrain(ConstraintKind::fixed, c);
  f.constrain(ConstraintKind::fixed, a);
  f.angle(arc, kNoId, "90 deg");
  ASSERT_TRUE(f.solve().ok());
  EXPECT_NEAR(f.sweep(arc), 90, 1e-6);
  EXPECT_TRUE(f.s.solveMessage.empty());
}

TEST(SketchSolve, ArcSettledTheOtherWayRoundLeavesANotice) {
  // The end is named by a line as well, so it is not seeded; it settles at 270 degrees.
  Fixture f;
  // The end sits at about -84 degrees, a sweep of roughly 276, so 270 is much nearer than the 90
  // asked for.
  Id c = f.point(0, 0), a = f.point(10, 0), b = f.point(1, -9);
  Id arc = f.arc(c, a, b);
  f.constrain(ConstraintKind::fixed, c);
  f.constrain(ConstraintKind::fixed, a);
  Id sweep = f.angle(arc, kNoId, "90 deg");
  // The line's far end is free, so it constrains nothing; its use of b is what keeps the end from
  // being seeded.
  f.line(b, f.point(5, -20));
  // Copied before the solve, so g starts from the drawn positions and not from the settled ones.
  // The ids of f stay valid in g because next is copied too.
  Fixture g = f;  // a second arc settling the other way round as well: one notice, the first
  auto solved = f.solve();
  ASSERT_TRUE(solved.ok()) << solved.error->message;
  EXPECT_NEAR(f.sweep(arc), 270, 1e-6);
  EXPECT_EQ(f.s.solveMessage, "'" + f.symbols.nameOf(sweep) +
                                  "' asks for 90\u00b0 and the arc settled at 270\u00b0 the other way round "
                                  "\u2014 drag an endpoint back across to flip it");
  // The notice test on g below looks for this name, so the first sweep dimension must be the first
  // symbol added.
  EXPECT_EQ(f.symbols.nameOf(sweep), "d1");

  // The same shape moved 50 along u, so the second arc settles at 270 for the same reason as the
  // first.
  Id c2 = g.point(50, 0), a2 = g.point(60, 0), b2 = g.point(51, -9);
  Id arc2 = g.arc(c2, a2, b2);
  g.constrain(ConstraintKind::fixed, c2);
  g.constrain(ConstraintKind::fixed, a2);
  g.angle(arc2, kNoId, "90 deg");
  g.line(b2, g.point(55, -20));
  ASSERT_TRUE(g.solve().ok());
  EXPECT_NEAR(g.sweep(arc2), 270, 1e-6);
  EXPECT_NE(g.s.solveMessage.find("'d1'"), std::string::npos);
}

TEST(SketchSolve, TangentArcLineAndArcArc) {
  Fixture f;
  Id c = f.point(0, 0), a = f.point(10, 0), b = f.point(0, 10), e = f.point(-7, 13);
  Id arc = f.arc(c, a, b);
  Id ln = f.line(b, e);
  f.constrain(ConstraintKind::fixed, c);
  f.constrain(ConstraintKind::fixed, a);
  f.constrain(ConstraintKind::fixed, b);
  // The radius at b points straight up, so a tangent line through b is horizontal and e must come
  // down from 13 to 10. It may still slide along the line, so its u is not checked.
  f.constrain(ConstraintKind::tangent, ln, arc);
  // A second arc from b, its centre 4 away: tangent to the first, the centre lands on the y axis.
  Id c2 = f.point(1, 6), e2 = f.point(-3, 5);
  Id arc2 = f.arc(c2, e2, b);  // runs counter-clockwise and ends at b
  f.constrain(ConstraintKind::tangent, arc, arc2);
  f.distance(c2, b, "4");
  ASSERT_TRUE(f.solve().ok());
  EXPECT_NEAR(f.pt(e).v, 10, kTol);
  // Tangency puts c2 on the line through c and b. At 4 from b that allows (0, 6) or (0, 14), and
  // the start at (1, 6) leads to the nearer one.
  EXPECT_NEAR(f.pt(c2).u, 0, kTol);
  EXPECT_NEAR(f.pt(c2).v, 6, kTol);
}

TEST(SketchSolve, SymmetricAboutTheAxesAndALine) {
  Fixture f;
  Id a = f.point(3, 4), b = f.point(2, -5), c = f.point(-6, 1), d = f.point(7, 3);
  Id m = f.point(10, 0), n = f.point(10, 10), p = f.point(4, 1), q = f.point(0, 3);
  Id mirror = f.line(m, n);
  // The mirror's ends and one point of each pair are held. The six coordinates of b, d and q are
  // then settled by three symmetries worth two each, so dof ends at 0.
  for (Id id : {a, c, m, n, p}) f.constrain(ConstraintKind::fixed, id);
  // The third entity is the mirror line; the datum axes serve as well as a drawn line.
  f.constrain(ConstraintKind::symmetric, a, b, f.s.xAxis);
  f.constrain(ConstraintKind::symmetric, c, d, f.s.yAxis);
  f.constrain(ConstraintKind::symmetric, p, q, mirror);
  ASSERT_TRUE(f.solve().ok());
  EXPECT_PT(f, b, 3, -4);
  EXPECT_PT(f, d, 6, 1);
  // The mirror stands at u = 10, so p at 4 maps to 16. q starts on p's side and has to cross over.
  EXPECT_PT(f, q, 16, 1);
  EXPECT_EQ(f.s.dof, 0);
}

TEST(SketchSolve, PointToLineDistanceCarriesTheSideAsItsSign) {
  for (double side : {1.0, -1.0, 0.0}) {
    Fixture f;
    // The line runs along +u, so 3 * side puts the point to its left, to its right, or on it. The
    // drawn distance of 3 matters just for its side; the asked 4 gives the size.
    Id a = f.point(0, 0), b = f.point(10, 0), p = f.point(5, 3 * side);
    f.distance(p, f.line(a, b), "4");
    solver::SystemSpec spec;
    ASSERT_TRUE(detail::buildSpec(f.s, f.symbols, spec).ok());
    ASSERT_EQ(spec.distances.size(), 1u);
    EXPECT_TRUE(spec.distances[0].toLine);
    // A point on the left gets -4 and one on the right 4; a point exactly on the line has no side
    // and takes the positive value.
    EXPECT_EQ(spec.distances[0].value, side > 0 ? -4 : 4) << side;
  }
}

TEST(SketchSolve, PointToLineDistanceSolvesOnItsSide) {
  Fixture f;
  Id a = f.point(0, 0), b = f.point(10, 0), p = f.point(5, 1);
  f.constrain(ConstraintKind::fixed, a);
  f.constrain(ConstraintKind::fixed, b);
  // This keeps p and the line's upper end at one u but lets them slide together, so v alone is
  // checked afterwards.
  f.constrain(ConstraintKind::vertical, f.line(p, f.point(5, 9)));
  f.distance(p, f.line(a, b), "4");
  ASSERT_TRUE(f.solve().ok());
  // Drawn at v = 1, p must settle at 4 and not at -4, which is just as far from the line.
  EXPECT_NEAR(f.pt(p).v, 4, kTol);
}

// NaN never equals itself, so a plain comparison would report an untouched NaN coordinate as
// changed.
bool samePosition(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

struct BadValue {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; each builds its case
  // from the fixture it is handed.
  void (*setup)(Fixture&);
  ErrorCode code;
  const char* message;
};

TEST(SketchSolve, UnusableValuesAreRefusedAndChangeNothing) {
  const BadValue cases[] = {
      {"zero radius", [](Fixture& f) { f.circle(f.point(0, 0), 0); }, ErrorCode::SolverDegenerate,
       "a circle needs a positive radius"},
      {"negative driven radius", [](Fixture& f) { f.circle(f.point(0, 0), 3, "-2"); }, ErrorCode::SolverDegenerate,
       "a circle needs a positive radius"},
      {"infinite radius", [](Fixture& f) { f.circle(f.point(0, 0), INFINITY); }, ErrorCode::SolverDegenerate,
       "a circle needs a finite radius"},
      {"zero distance", [](Fixture& f) { f.distance(f.point(0, 0), f.point(1, 0), "0"); },
       ErrorCode::SolverDegenerate, "a distance dimension must be positive"},
      {"sweep 360", [](Fixture& f) { f.angle(f.arc(f.point(0, 0), f.point(1, 0), f.point(0, 1)), 0, "360 deg"); },
       ErrorCode::SolverDegenerate, "an arc's sweep runs between 0 and 360 degrees"},
      {"angle 180",
       [](Fixture& f) {
         // The lines are drawn at 45 degrees to each other, a usable angle, so the refusal comes
         // from the dimension's value alone.
         f.angle(f.line(f.point(0, 0), f.point(1, 0)), f.line(f.point(0, 1), f.point(1, 2)), "180 deg");
       },
       ErrorCode::SolverDegenerate, "an angle between two lines runs between 0 and 180 degrees"},
      {"angle 0",
       [](Fixture& f) {
         // The other limit: both ends of the range are excluded, since the lines would be parallel
         // at 0 as at 180.
         f.angle(f.line(f.point(0, 0), f.point(1, 0)), f.line(f.point(0, 1), f.point(1, 2)), "0 deg");
       },
       ErrorCode::SolverDegenerate, "an angle between two lines runs between 0 and 180 degrees"},
      {"unknown dimension",
       [](Fixture& f) { f.s.distances.push_back({999, f.point(0, 0), f.point(1, 0)}); }, ErrorCode::ExprUnknownName,
       "no such symbol"},
      {"point not finite", [](Fixture& f) { f.point(NAN, 0); }, ErrorCode::SolverDegenerate,
       "a point needs a finite position"},
      {"adapter refusal",
       [](Fixture& f) {
         f.point(0, 0);
         // No line has the id 777. The refusal keeps its own code, NotFound, and a message that
         // starts with "solver: ".
         f.constrain(ConstraintKind::horizontal, 777);
       },
       ErrorCode::NotFound,
       "solver: constraint references an unknown line"},
  };
  for (const BadValue& c : cases) {
    Fixture f;
    c.setup(f);
    // Any value but -1 serves here, so the check below shows that the refusal itself sets it.
    f.s.dof = 4;
    // Taken after setup, so the bad value is part of the state that must be preserved.
    const doc::Sketch before = f.s;
    auto r = f.solve();
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error->code, c.code) << c.name;
    EXPECT_EQ(r.error->message, c.message) << c.name;
    EXPECT_EQ(r.error->position, -1) << c.name;
    EXPECT_EQ(f.s.dof, -1) << c.name;
    // Must stop the test on a mismatch, because the loop indexes both lists by the size of the
    // first.
    ASSERT_EQ(f.s.points.size(), before.points.size()) << c.name;
    for (std::size_t i = 0; i < f.s.points.size(); i++) {
      EXPECT_TRUE(samePosition(f.s.points[i].u, before.points[i].u)) << c.name;
      EXPECT_TRUE(samePosition(f.s.points[i].v, before.points[i].v)) << c.name;
    }
    // Circles can be compared whole: the cases put an infinity in a radius but no NaN, and
    // infinity equals itself.
    EXPECT_EQ(f.s.circles, before.circles) << c.name;
  }
}

TEST(SketchSolve, SignatureFollowsStructureNotValues) {
  Rectangle f;
  solver::SystemSpec a, b;
  ASSERT_TRUE(detail::buildSpec(f.s, f.symbols, a).ok());
  // Index 4 is p[1]: three datum points and p[0] come before it.
  f.s.points[4].u += 5;
  ASSERT_TRUE(f.symbols.setDefinition(f.w, "31").ok());
  ASSERT_TRUE(detail::buildSpec(f.s, f.symbols, b).ok());
  EXPECT_EQ(detail::freedomSignature(a), detail::freedomSignature(b));
  // A drag target and the diagnostics switch belong to one run, not to the structure, so they must
  // not alter the signature. If they did, a free list would be dropped for no reason.
  b.dragged = {{f.p[1], 0, 0}};
  b.diagnostics = true;
  EXPECT_EQ(detail::freedomSignature(a), detail::freedomSignature(b));
  b.pinned = {1};
  EXPECT_NE(detail::freedomSignature(a), detail::freedomSignature(b));
  // Pins are put back first, so the next difference comes from the missing constraint alone.
  b.pinned.clear();
  b.constraints.pop_back();
  EXPECT_NE(detail::freedomSignature(a), detail::freedomSignature(b));
  // The empty system description hashes to the FNV offset basis.
  EXPECT_EQ(detail::freedomSignature(solver::SystemSpec{}), 0xcbf29ce484222325ull);
}

TEST(SketchSolve, RideOfEntities) {
  solver::SystemSpec s;
  s.points = {{1, 0, 0}, {2, 1, 0}, {3, 0, 1}, {4, 1, 1}};
  s.lines = {{10, 1, 2}, {11, 3, 4}, {12, 1, 3}};
  s.circles = {{20, 1, 1, false}};
  s.arcs = {{30, 1, 2, 3}, {31, 3, 4, 3}};
  s.cubics = {{40, 1, 2, 3, 4}};
  const std::vector<Id> pins = {1, 2};
  const std::pair<Id, int> cases[] = {{1, 1}, {3, 0}, {10, 1}, {11, 0}, {12, 2}, {20, 1}, {30, 2},
                                      {31, 0}, {40, 2}, {0, 2}, {99, 2}};
  for (auto [id, ride] : cases) EXPECT_EQ(detail::rideOf(s, pins, id), ride) << id;
}

TEST(SketchDrag, MovesOnePointAndKeepsTheConstraints) {
  Rectangle f;
  ASSERT_TRUE(f.solve().ok());
  // Works because Rectangle adds the height last; removing the width instead would change what the
  // drag is expected to keep.
  f.s.distances.pop_back();  // free the height
  ASSERT_TRUE(f.solve().ok());
  const auto dofBefore = f.s.dof;
  // The target is u = 33, but the width of 30 and the vertical side hold the corner at 30. Only v
  // is free, so it goes all the way to 40.
  ASSERT_TRUE(sketch::dragSolve(f.s, f.symbols, f.p[2], 33, 40).ok());
  EXPECT_PT(f, f.p[2], 30, 40);  // the width holds; the height follows the drag
  EXPECT_PT(f, f.p[3], 0, 40);
  EXPECT_PT(f, f.p[0], 0, 0);
  // A drag moves geometry and leaves the count from the last solve in place.
  EXPECT_EQ(f.s.dof, dofBefore);  // outputs untouched
}

TEST(SketchDrag, UnconstrainedSketchMovesExactlyThatPoint) {
  Fixture f;
  Id a = f.point(1, 1), b = f.point(2, 2);
  // The line joins the points but has no constraint on it, so it stretches and b is not pulled
  // along.
  f.line(a, b);
  ASSERT_TRUE(sketch::dragSolve(f.s, f.symbols, a, 7, -3).ok());
  EXPECT_PT(f, a, 7, -3);
  EXPECT_PT(f, b, 2, 2);
}

TEST(SketchDrag, Refusals) {
  Fixture f;
  Id a = f.point(1, 1);
  Id c = f.point(5, 5);
  Id circle = f.circle(c, 2);
  // No fix names c itself: it is refused below because fixing the circle pins its centre.
  f.constrain(ConstraintKind::fixed, circle);
  f.constrain(ConstraintKind::fixed, a);
  struct Case {
    Id point;
    double u;
    ErrorCode code;
    const char* message;
  } cases[] = {
      {12345, 0, ErrorCode::NotFound, "no such point in this sketch"},
      {1, 0, ErrorCode::SolverUnsupported, "datum geometry does not move"},
      {a, 0, ErrorCode::SolverUnsupported, "fixed geometry does not move \u2014 delete its fix to drag it"},
      {c, 0, ErrorCode::SolverUnsupported, "fixed geometry does not move \u2014 delete its fix to drag it"},
  };
  for (const Case& k : cases) {
    auto r = sketch::dragSolve(f.s, f.symbols, k.point, k.u, 0);
    ASSERT_FALSE(r.ok()) << k.point;
    EXPECT_EQ(r.error->code, k.code);
    EXPECT_EQ(r.error->message, k.message);
  }
  // Neither datum nor fixed, so the non-finite target is the one thing left to refuse.
  Id free = f.point(3, 3);
  auto r = sketch::dragSolve(f.s, f.symbols, free, NAN, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::SolverDegenerate);
  EXPECT_EQ(r.error->message, "a point can only be dragged to a finite position");
  EXPECT_PT(f, free, 3, 3);
}

TEST(SketchDrag, ASketchThatCannotFollowStaysAsItWas) {
  Fixture f;
  Id a = f.point(0, 0), b = f.point(10, 0);
  f.constrain(ConstraintKind::fixed, a);
  f.distance(a, b, "10");
  // Contradicts the 10 above, so no position of b satisfies both and the drag has to fail wherever
  // it is aimed.
  f.distance(a, b, "12");
  f.s.dof = 7;
  const doc::Sketch before = f.s;
  auto r = sketch::dragSolve(f.s, f.symbols, b, 0, 20);
  ASSERT_FALSE(r.ok());
  // A failed drag gives this general code, where solve() reports SolverInconsistent for the same
  // kind of clash and names the ids.
  EXPECT_EQ(r.error->code, ErrorCode::SolverFailed);
  EXPECT_EQ(r.error->message, "the sketch cannot re-solve from here");
  // Unlike a failed solve, which sets dof to -1, a failed drag must leave the 7 planted above as
  // well as the geometry.
  EXPECT_EQ(f.s, before);
}

}  // namespace
