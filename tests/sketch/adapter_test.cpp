// The solver adapter: system descriptions in document ids to reports, and every refusal.
#include "sketch/solver_slvs.h"

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace dulko;
using namespace dulko::solver;
using K = ConstraintSpecKind;

// Absolute bound for solved coordinates and radii. The drawings start off by whole units, so an
// unsolved position does not pass by accident.
constexpr double kTol = 1e-6;

// Returns null for an id the report does not have, which includes any point of an inconsistent
// system, whose list is empty. The pointer leads into the report and is good only as long as that
// lives.
const SolvedPoint* find(const SolveReport& r, Id id) {
  for (const SolvedPoint& p : r.points)
    if (p.id == id) return &p;
  return nullptr;
}

// A missing point ends the calling test through ASSERT_NE, before p_ is used, so the macro fits
// only in functions returning void. The do/while makes it one statement.
#define EXPECT_AT(report, id, eu, ev)            \
  do {                                           \
    const SolvedPoint* p_ = find(report, id);    \
    ASSERT_NE(p_, nullptr) << "point " << id;    \
    EXPECT_NEAR(p_->u, eu, kTol) << "point " << id; \
    EXPECT_NEAR(p_->v, ev, kTol) << "point " << id; \
  } while (0)

// A 30 x 20 rectangle, corner 1 pinned at the origin, drawn a little off.
SystemSpec rectangle() {
  SystemSpec s;
  // A point is its id followed by u and v. The tests number each sort of item in its own range,
  // such as points from 1, lines from 11 and constraints from 21, so a failed id tells what it
  // belongs to.
  s.points = {{1, 0, 0}, {2, 28, 1}, {3, 31, 22}, {4, -1, 19}};
  // Lines name their end points by id. Neighbouring sides share a corner point, so no coincidence
  // constraint is needed to close the outline.
  s.lines = {{11, 1, 2}, {12, 2, 3}, {13, 3, 4}, {14, 4, 1}};
  // After the id and kind come up to three references; places a kind does not use are 0.
  s.constraints = {{21, K::Horizontal, 11, 0, 0}, {22, K::Vertical, 12, 0, 0}, {23, K::Horizontal, 13, 0, 0},
                   {24, K::Vertical, 14, 0, 0}};
  // The flag at the end tells what the second reference is: false for a point, true for a line.
  s.distances = {{31, 1, 2, 30, false}, {32, 2, 3, 20, false}};
  s.pinned = {1};
  return s;
}

TEST(SolverAdapter, RectangleSolvesToItsDimensions) {
  auto r = solve(rectangle());
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_EQ(r->status, SolveStatus::Solved);
  // Four points have eight coordinates. The pin takes two, the four directions four and the two
  // distances two, which leaves none.
  EXPECT_EQ(r->dof, 0);
  ASSERT_EQ(r->points.size(), 4u);
  EXPECT_EQ(r->points[0].id, 1u);  // input order
  EXPECT_EQ(r->points[3].id, 4u);
  EXPECT_AT(*r, 1, 0, 0);
  EXPECT_AT(*r, 2, 30, 0);
  EXPECT_AT(*r, 3, 30, 20);
  EXPECT_AT(*r, 4, 0, 20);
  EXPECT_TRUE(r->failed.empty());
  EXPECT_TRUE(r->freePoints.empty());  // no diagnostics asked
}

TEST(SolverAdapter, UnderConstrainedTriangleReportsItsFreedom) {
  SystemSpec s;
  s.points = {{1, 0, 0}, {2, 10, 0}, {3, 4, 7}};
  s.lines = {{11, 1, 2}, {12, 2, 3}, {13, 3, 1}};
  s.constraints = {{21, K::Horizontal, 11, 0, 0}};
  s.distances = {{31, 1, 2, 12, false}};
  s.pinned = {1};
  // Free points and circles are listed only on request; without this flag freePoints would stay
  // empty even though the apex can move.
  s.diagnostics = true;
  auto r = solve(s);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->status, SolveStatus::Solved);
  // Six coordinates, less two for the pin, one for the horizontal side and one for its length.
  EXPECT_EQ(r->dof, 2);  // only the apex moves freely
  EXPECT_AT(*r, 2, 12, 0);
  EXPECT_EQ(r->freePoints, (std::vector<Id>{3}));
  EXPECT_TRUE(r->freeCircles.empty());
}

TEST(SolverAdapter, ConflictingDistancesReportTheirIds) {
  for (bool diagnostics : {false, true}) {
    SystemSpec s;
    s.points = {{1, 0, 0}, {2, 10, 0}};
    s.lines = {{11, 1, 2}};
    s.constraints = {{21, K::Horizontal, 11, 0, 0}};
    // The same two points cannot be both 10 and 12 apart. Either distance could be dropped to
    // repair the system, so both are reported, while the horizontal constraint is not.
    s.distances = {{31, 1, 2, 10, false}, {32, 1, 2, 12, false}};
    s.pinned = {1};
    s.diagnostics = diagnostics;
    auto r = solve(s);
    // A contradiction is a result, not an error: ok() is true and the status tells the outcome.
    // Callers have to look at the status before using points, which are empty here.
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->status, SolveStatus::Inconsistent);
    EXPECT_EQ(r->failed, (std::vector<Id>{31, 32}));
    EXPECT_TRUE(r->points.empty());
    EXPECT_TRUE(r->circles.empty());
    EXPECT_TRUE(r->freePoints.empty());
    EXPECT_TRUE(r->freeCircles.empty());
  }
}

TEST(SolverAdapter, CircleRadiusHeldOrSolved) {
  // A circle through a pinned point: a held radius cannot follow, a free one is solved.
  for (bool fixed : {true, false}) {
    SystemSpec s;
    s.points = {{1, 0, 0}, {2, 8, 0}};
    // A circle is its id, its centre point, its radius and whether that radius is held. The second
    // point lies 8 from the centre, so a held 5 contradicts it.
    s.circles = {{41, 1, 5, fixed}};
    s.constraints = {{21, K::PointOnCircle, 2, 41, 0}};
    s.pinned = {1, 2};
    s.diagnostics = true;
    auto r = solve(s);
    ASSERT_TRUE(r.ok());
    if (fixed) {
      EXPECT_EQ(r->status, SolveStatus::Inconsistent);
      // Pins and the held radius have no constraint id, so the point-on-circle constraint is what
      // can be named.
      EXPECT_EQ(r->failed, (std::vector<Id>{21}));
    } else {
      ASSERT_EQ(r->status, SolveStatus::Solved);
      ASSERT_EQ(r->circles.size(), 1u);
      EXPECT_EQ(r->circles[0].id, 41u);
      EXPECT_NEAR(r->circles[0].radius, 8, kTol);
      // The radius is the one unknown left, and the point on the circle fixes it.
      EXPECT_EQ(r->dof, 0);
      EXPECT_TRUE(r->freeCircles.empty());
    }
  }
  // Held radius with a free centre: the radius stays, the centre is free; a free radius is free.
  SystemSpec s;
  s.points = {{1, 3, 4}, {2, 0, 0}};
  s.circles = {{41, 1, 5, true}, {42, 2, 2, false}};
  s.diagnostics = true;
  auto r = solve(s);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->status, SolveStatus::Solved);
  // Two coordinates for each centre and one for the free radius of circle 42; the held radius of
  // 41 adds nothing.
  EXPECT_EQ(r->dof, 5);
  // The tolerance is zero: a held radius must come back exactly as given, not merely close.
  EXPECT_NEAR(r->circles[0].radius, 5, 0);
  EXPECT_EQ(r->freePoints, (std::vector<Id>{1, 2}));
  EXPECT_EQ(r->freeCircles, (std::vector<Id>{42}));
}

TEST(SolverAdapter, ArcSweepAngle) {
  SystemSpec s;
  s.points = {{1, 0, 0}, {2, 10, 0}, {3, 7, 7}};
  // An arc is its id, then the centre, start and end points.
  s.arcs = {{51, 1, 2, 3}};
  // A zero second reference makes this the sweep of arc 51; with two references it is the angle
  // between two lines.
  s.angles = {{61, 51, 0, 90}};
  s.pinned = {1, 2};
  auto r = solve(s);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->status, SolveStatus::Solved);
  EXPECT_EQ(r->dof, 0);
  // The end is as far from the centre as the start, 10, and a quarter turn counter-clockwise from
  // (10, 0), so (0, 10).
  EXPECT_AT(*r, 3, 0, 10);
}

TEST(SolverAdapter, AngleBetweenLines) {
  SystemSpec s;
  // Points 1 and 3 lie at the same place but stay separate; both are pinned, so only point 4 can
  // move.
  s.points = {{1, 0, 0}, {2, 10, 0}, {3, 0, 0}, {4, 6, 9}};
  s.lines = {{11, 1, 2}, {12, 3, 4}};
  s.angles = {{61, 11, 12, 45}};
  s.distances = {{31, 3, 4, 10, false}};
  s.pinned = {1, 2, 3};
  auto r = solve(s);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->status, SolveStatus::Solved);
  const SolvedPoint* p = find(*r, 4);
  // The angle and the length also fit other positions, such as one below the first line. The drawn
  // (6, 9) leads to the one in the same quadrant, about (7.07, 7.07).
  EXPECT_NEAR(p->u, 10 / std::sqrt(2.0), kTol);
  EXPECT_NEAR(p->v, 10 / std::sqrt(2.0), kTol);
}

TEST(SolverAdapter, TangentArcLineAtEitherEnd) {
  // Quarter arc about the pinned origin from (10, 0) to (0, 10); the line leaves one of its ends.
  for (bool atEnd : {false, true}) {
    SystemSpec s;
    s.points = {{1, 0, 0}, {2, 10, 0}, {3, 0, 10}, {4, 5, 14}};
    s.arcs = {{51, 1, 2, 3}};
    // The unsigned suffixes matter: a choice between plain ints is no constant, and converting it
    // to an unsigned Id inside braces would be a narrowing error.
    s.lines = {{11, atEnd ? 3u : 2u, 4}};
    s.constraints = {{21, K::Tangent, 11, 51, 0}};  // the curve named second: the two change places
    s.pinned = {1, 2, 3};
    auto r = solve(s);
    ASSERT_TRUE(r.ok()) << r.error->message;
    ASSERT_EQ(r->status, SolveStatus::Solved);
    // The length of the line is not set, so point 4 can still slide along the tangent and just the
    // coordinate across it is checked.
    const SolvedPoint* p = find(*r, 4);
    // Tangent at (0, 10) is horizontal; at (10, 0) vertical.
    if (atEnd) EXPECT_NEAR(p->v, 10, kTol);
    else EXPECT_NEAR(p->u, 10, kTol);
  }
}

TEST(SolverAdapter, TangentArcArcJoinedEndToStart) {
  // First arc: about (0,0) from (10,0) to (0,10). Second arc starts at (0,10), centre free on the
  // y axis side; tangency puts its centre on the line through both centres' common normal.
  SystemSpec s;
  s.points = {{1, 0, 0}, {2, 10, 0}, {3, 0, 10}, {4, 1, 15}, {5, -5, 15}};
  // Point 3 is the end of the first arc and the start of the second, which is the joint the
  // tangency needs.
  s.arcs = {{51, 1, 2, 3}, {52, 4, 3, 5}};
  s.constraints = {{21, K::Tangent, 51, 52, 0}};
  s.distances = {{31, 3, 4, 5, false}};
  s.pinned = {1, 2, 3};
  auto r = solve(s);
  ASSERT_TRUE(r.ok()) << r.error->message;
  ASSERT_EQ(r->status, SolveStatus::Solved);
  const SolvedPoint* c2 = find(*r, 4);
  EXPECT_NEAR(c2->u, 0, kTol);  // both centres on the normal at the joint, the y axis
  // A centre at (0, 5) would also be 5 from the joint and on the normal. The drawing at (1, 15)
  // leads to the outer one.
  EXPECT_NEAR(c2->v, 15, kTol);
}

TEST(SolverAdapter, SymmetryAboutTheAxesAndALine) {
  SystemSpec s;
  s.points = {{1, 3, 4}, {2, 2, -5}, {3, -6, 1}, {4, 7, 3}, {5, 0, 0}, {6, 10, 10}, {7, 4, 1}, {8, 0, 3}};
  s.lines = {{11, 5, 6}};
  s.constraints = {{21, K::SymmetricX, 1, 2, 0}, {22, K::SymmetricY, 3, 4, 0}, {23, K::SymmetricLine, 7, 8, 11}};
  // One point of each pair is pinned along with the mirror line, so each partner has exactly one
  // place to go.
  s.pinned = {1, 3, 5, 6, 7};
  auto r = solve(s);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->status, SolveStatus::Solved);
  EXPECT_AT(*r, 2, 3, -4);  // about x: equal u, opposite v
  EXPECT_AT(*r, 4, 6, 1);   // about y: equal v, opposite u
  EXPECT_AT(*r, 8, 1, 4);   // about the diagonal
}

TEST(SolverAdapter, EqualParallelPerpendicularMidpoint) {
  SystemSpec s;
  s.points = {{1, 0, 0}, {2, 10, 0}, {3, 2, 5}, {4, 9, 6}, {5, 3, 3}, {6, 4, 8}, {7, 4, 1}};
  s.lines = {{11, 1, 2}, {12, 3, 4}, {13, 5, 6}};
  s.constraints = {{21, K::Parallel, 11, 12, 0}, {22, K::EqualLength, 11, 12, 0}, {23, K::Perpendicular, 11, 13, 0},
                   {24, K::Midpoint, 7, 11, 0}, {25, K::Coincident, 5, 7, 0}, {26, K::PointOnLine, 6, 12, 0}};
  s.pinned = {1, 2, 3};
  auto r = solve(s);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->status, SolveStatus::Solved);
  EXPECT_AT(*r, 4, 12, 5);
  EXPECT_AT(*r, 7, 5, 0);
  EXPECT_AT(*r, 5, 5, 0);
  EXPECT_AT(*r, 6, 5, 5);
}

TEST(SolverAdapter, DragOnePointAlongItsConstraint) {
  SystemSpec s;
  s.points = {{1, 0, 0}, {2, 10, 0}};
  s.distances = {{31, 1, 2, 10, false}};
  s.pinned = {1};
  // A drag is a wish, not a constraint: the target is 20 away but the distance holds 10, so the
  // point stops at (0, 10), the closest allowed place.
  s.dragged = {{2, 0, 20}};
  auto r = solve(s);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->status, SolveStatus::Solved);
  EXPECT_AT(*r, 2, 0, 10);
}

TEST(SolverAdapter, DragTwoPointsSharesTheCompromise) {
  SystemSpec s;
  s.points = {{1, 0, 0}, {2, 10, 0}};
  s.lines = {{11, 1, 2}};
  s.constraints = {{21, K::Horizontal, 11, 0, 0}};
  s.distances = {{31, 1, 2, 10, false}};
  // Listed against the order of the points: the slots follow the points, the result is the same.
  s.dragged = {{2, 22, 0}, {1, -2, 0}};
  auto r = solve(s);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->status, SolveStatus::Solved);
  // The targets are 24 apart and the distance allows 10. The excess of 14 is split evenly: -2 + 7
  // gives 5 and 22 - 7 gives 15.
  EXPECT_AT(*r, 1, 5, 0);
  EXPECT_AT(*r, 2, 15, 0);
}

TEST(SolverAdapter, ArcWithAllPointsPinnedIsHeld) {
  // Pinned arc points satisfy the arc's own equal-radius equation only if drawn so; a held
  // arc contributes no equation, so an inexact arc still solves.
  SystemSpec s;
  // The start is 10 from the centre and the end 9, so an equal-radius equation could not hold with
  // all three points pinned.
  s.points = {{1, 0, 0}, {2, 10, 0}, {3, 0, 9}};
  s.arcs = {{51, 1, 2, 3}};
  s.pinned = {1, 2, 3};
  auto r = solve(s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, SolveStatus::Solved);
  EXPECT_EQ(r->dof, 0);
}

struct Refusal {
  const char* name;
  SystemSpec spec;
  ErrorCode code;
  const char* message;
};

// Starts each case from a description with a point, line, arc, circle and cubic in place, then
// spoils it. Many cases use an id that exists but belongs to another sort of item, so looking up
// the id alone is not enough.
std::vector<Refusal> refusals() {
  auto base = [] {
    SystemSpec s;
    s.points = {{1, 0, 0}, {2, 10, 0}, {3, 0, 10}, {4, 5, 5}};
    s.lines = {{11, 1, 2}};
    s.arcs = {{51, 1, 2, 3}};
    s.circles = {{41, 1, 3, false}};
    s.cubics = {{71, 1, 2, 3, 4}};
    return s;
  };
  // Each call builds a new base, so changes from one case do not reach the next.
  auto with = [&](auto f) {
    SystemSpec s = base();
    f(s);
    return s;
  };
  const auto NF = ErrorCode::NotFound;
  const auto DG = ErrorCode::SolverDegenerate;
  return {
      {"pin unknown", with([](SystemSpec& s) { s.pinned = {9}; }), NF, "solver: pinned point is unknown"},
      {"pin dragged", with([](SystemSpec& s) {
         s.pinned = {2};
         // There are also three drags here and two of them name unknown points. The expected
         // message fixes the order: the clash with the pin is reported first. In the next case the
         // count likewise comes before the unknown point 99.
         s.dragged = {{2, 1, 1}, {9, 0, 0}, {10, 0, 0}};
       }),
       NF, "solver: a point cannot be pinned and dragged"},
      {"three dragged", with([](SystemSpec& s) { s.dragged = {{1, 0, 0}, {2, 0, 0}, {99, 0, 0}}; }),
       ErrorCode::SolverUnsupported, "solver: at most two points can be dragged"},
      {"null point", with([](SystemSpec& s) { s.points.push_back({0, 1, 1}); }), NF,
       "solver: duplicate or null point ID"},
      {"duplicate point", with([](SystemSpec& s) { s.points.push_back({3, 1, 1}); }), NF,
       "solver: duplicate or null point ID"},
      {"dragged unknown", with([](SystemSpec& s) { s.dragged = {{99, 0, 0}}; }), NF, "solver: dragged point is unknown"},
      {"line end", with([](SystemSpec& s) { s.lines.push_back({12, 1, 99}); }), NF,
       "solver: line references an unknown point"},
      {"circle centre", with([](SystemSpec& s) { s.circles.push_back({42, 99, 1, false}); }), NF,
       "solver: circle references an unknown point"},
      {"arc point", with([](SystemSpec& s) { s.arcs.push_back({52, 1, 2, 99}); }), NF,
       "solver: arc references an unknown point"},
      {"cubic point", with([](SystemSpec& s) { s.cubics.push_back({72, 1, 99, 3, 4}); }), NF,
       "solver: cubic references an unknown point"},
      {"horizontal", with([](SystemSpec& s) { s.constraints = {{21, K::Horizontal, 51, 0, 0}}; }), NF,
       "solver: constraint references an unknown line"},
      {"vertical", with([](SystemSpec& s) { s.constraints = {{21, K::Vertical, 99, 0, 0}}; }), NF,
       "solver: constraint references an unknown line"},
      {"tangent no curve", with([](SystemSpec& s) { s.constraints = {{21, K::Tangent, 11, 41, 0}}; }), NF,
       "solver: tangent references an unknown curve"},
      {"tangent circle", with([](SystemSpec& s) { s.constraints = {{21, K::Tangent, 51, 41, 0}}; }), NF,
       "solver: tangent references an unknown entity"},
      {"tangent apart", with([](SystemSpec& s) {
         s.points.push_back({5, 20, 20});
         s.points.push_back({6, 30, 20});
         // The new line has its own two points, away from the arc's ends 2 and 3. A tangency needs
         // a shared end, so it is refused even though both items exist.
         s.lines.push_back({12, 5, 6});
         s.constraints = {{21, K::Tangent, 51, 12, 0}};
       }),
       NF, "solver: tangent line touches neither curve end"},
      {"tangent curves apart", with([](SystemSpec& s) {
         s.points.push_back({5, 20, 20});
         // This arc runs between points 5 and 4 and the first one between 2 and 3, so there is no
         // common end for the tangency.
         s.arcs.push_back({52, 4, 5, 4});
         s.constraints = {{21, K::Tangent, 51, 52, 0}};
       }),
       NF, "solver: tangent curves share no endpoint"},
      {"equal length", with([](SystemSpec& s) { s.constraints = {{21, K::EqualLength, 11, 51, 0}}; }), NF,
       "solver: equal-length references an unknown line"},
      {"equal radius", with([](SystemSpec& s) { s.constraints = {{21, K::EqualRadius, 41, 11, 0}}; }), NF,
       "solver: equal-radius references an unknown entity"},
      {"coincident", with([](SystemSpec& s) { s.constraints = {{21, K::Coincident, 1, 11, 0}}; }), NF,
       "solver: coincident references an unknown point"},
      {"point on line", with([](SystemSpec& s) { s.constraints = {{21, K::PointOnLine, 4, 51, 0}}; }), NF,
       "solver: point-on-line references an unknown point or line"},
      {"point on circle", with([](SystemSpec& s) { s.constraints = {{21, K::PointOnCircle, 4, 11, 0}}; }), NF,
       "solver: point-on-circle references an unknown point or circle"},
      {"parallel", with([](SystemSpec& s) { s.constraints = {{21, K::Parallel, 11, 99, 0}}; }), NF,
       "solver: parallel/perpendicular references an unknown line"},
      {"perpendicular", with([](SystemSpec& s) { s.constraints = {{21, K::Perpendicular, 99, 11, 0}}; }), NF,
       "solver: parallel/perpendicular references an unknown line"},
      {"midpoint", with([](SystemSpec& s) { s.constraints = {{21, K::Midpoint, 11, 11, 0}}; }), NF,
       "solver: midpoint references an unknown point or line"},
      {"symmetric line", with([](SystemSpec& s) { s.constraints = {{21, K::SymmetricLine, 3, 4, 51}}; }), NF,
       "solver: symmetric references an unknown point or line"},
      {"symmetric x", with([](SystemSpec& s) { s.constraints = {{21, K::SymmetricX, 3, 99, 0}}; }), NF,
       "solver: symmetric references an unknown point"},
      {"symmetric y", with([](SystemSpec& s) { s.constraints = {{21, K::SymmetricY, 99, 3, 0}}; }), NF,
       "solver: symmetric references an unknown point"},
      {"distance a", with([](SystemSpec& s) { s.distances = {{31, 11, 2, 5, false}}; }), NF,
       "solver: distance references an unknown point"},
      {"distance b", with([](SystemSpec& s) { s.distances = {{31, 1, 11, 5, false}}; }), NF,
       "solver: distance references an unknown point"},
      {"distance line", with([](SystemSpec& s) { s.distances = {{31, 4, 2, 5, true}}; }), NF,
       "solver: distance references an unknown line"},
      {"angle", with([](SystemSpec& s) { s.angles = {{61, 11, 51, 30}}; }), NF,
       "solver: angle references an unknown line"},
      {"sweep arc", with([](SystemSpec& s) { s.angles = {{61, 41, 0, 30}}; }), NF,
       "solver: sweep references an unknown arc"},
      // Non-finite values never reach the library.
      {"point nan", with([](SystemSpec& s) { s.points[2].u = NAN; }), DG, "solver: a point's position must be finite"},
      {"drag inf", with([](SystemSpec& s) { s.dragged = {{2, INFINITY, 0}}; }), DG,
       "solver: a dragged point's target must be a finite position"},
      {"radius nan", with([](SystemSpec& s) { s.circles[0].radius = NAN; }), DG,
       "solver: a circle's radius must be finite"},
      {"distance inf", with([](SystemSpec& s) { s.distances = {{31, 1, 2, -INFINITY, false}}; }), DG,
       "solver: a distance must be a finite number"},
      {"angle nan", with([](SystemSpec& s) { s.angles = {{61, 51, 0, NAN}}; }), DG,
       "solver: an angle must be a finite number"},
  };
}

TEST(SolverAdapter, RefusesMalformedSystemDescriptions) {
  for (const Refusal& c : refusals()) {
    auto r = solve(c.spec);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error->code, c.code) << c.name;
    // The text is compared in full, so changing a message in the adapter means changing it in the
    // table as well.
    EXPECT_EQ(r.error->message, c.message) << c.name;
    EXPECT_EQ(r.error->position, -1) << c.name;
  }
  // The library was never left with half a system: a clean solve right after still works.
  auto r = solve(rectangle());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, SolveStatus::Solved);
}

TEST(SolverAdapter, SweepOverAnArcWithAMissingPointIsRefused) {
  // The arc's own step refuses first; a sweep can only see a missing point if the arc step
  // accepted it, so this checks the arc is looked up, not a line of that id.
  SystemSpec s;
  s.points = {{1, 0, 0}, {2, 10, 0}};
  // Id 51 exists here, but as a line, and there is no arc at all. A lookup that ignored the sort
  // of item would accept it.
  s.lines = {{51, 1, 2}};
  s.angles = {{61, 51, 0, 30}};
  auto r = solve(s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->message, "solver: sweep references an unknown arc");
}

TEST(SolverAdapter, ConcurrentSolvesDoNotInterfere) {
  auto work = [](double width, int* bad) {
    for (int i = 0; i < 150; i++) {
      SystemSpec s = rectangle();
      s.distances[0].value = width;
      auto r = solve(s);
      // A failed solve gives a null pointer, and the test below stops at it before reading the
      // report.
      const SolvedPoint* p = r.ok() ? find(*r, 3) : nullptr;
      if (!p || r->status != SolveStatus::Solved || std::abs(p->u - width) > kTol) ++*bad;
    }
  };
  // Each thread counts into its own variable, and both are read only after the joins, so the
  // counters need no lock.
  int bad1 = 0, bad2 = 0;
  std::thread t1(work, 30.0, &bad1);
  // The widths differ on purpose: if the solves shared state, corner 3 of one could land at the
  // width of the other and be counted as bad.
  std::thread t2(work, 45.0, &bad2);
  t1.join();
  t2.join();
  EXPECT_EQ(bad1, 0);
  EXPECT_EQ(bad2, 0);
}

}  // namespace
