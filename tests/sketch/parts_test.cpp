// Solving by connected parts against one solve of the whole system over a table of sketches, the
// circle drawn as two arcs, a conflict the solver pins on no constraint, solves that settle, and
// the parts a solve keeps for the next.
#include "sketch/solver_parts.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketch/solve.h"
#include "solve_fixture.h"

namespace {

using namespace dulko;
using doc::ConstraintKind;
using solver::SolveStatus;
namespace detail = sketch::detail;

// The solve fixture with the shapes the cases below are drawn from.
struct PartsSketch : sketch::testing::SolveFixture {
  Id cubic(Id a, Id c0, Id c1, Id b) {
    s.cubics.push_back({next, a, c0, c1, b, false});
    return next++;
  }
  // A w x h rectangle drawn a little off with its first corner near (u, v); the corners.
  std::vector<Id> rect(double u, double v, const char* w, const char* h) {
    std::vector<Id> p = {point(u, v), point(u + 31, v + 1), point(u + 29, v + 22), point(u - 1, v + 19)};
    std::vector<Id> l;
    for (int i = 0; i < 4; i++) l.push_back(line(p[i], p[(i + 1) % 4]));
    constrain(ConstraintKind::horizontal, l[0]);
    constrain(ConstraintKind::vertical, l[1]);
    constrain(ConstraintKind::horizontal, l[2]);
    constrain(ConstraintKind::vertical, l[3]);
    distance(p[0], p[1], w);
    distance(p[1], p[2], h);
    return p;
  }
  // A regular polygon held on its construction circle with equal sides, as the polygon tool
  // draws it; the vertices.
  std::vector<Id> polygon(double u, double v, double r, int n) {
    const Id centre = point(u, v);
    const Id round = circle(centre, r);
    std::vector<Id> p, l;
    for (int i = 0; i < n; i++) {
      const double a = 6.283185307179586 * i / n + 0.1;
      p.push_back(point(u + r * std::cos(a), v + r * std::sin(a)));
    }
    for (int i = 0; i < n; i++) l.push_back(line(p[i], p[(i + 1) % n]));
    for (int i = 0; i < n; i++) constrain(ConstraintKind::coincident, p[i], round);
    for (int i = 1; i < n; i++) constrain(ConstraintKind::equal, l[i - 1], l[i]);
    return p;
  }
};

struct PartsCase {
  const char* name;
  std::function<void(PartsSketch&)> build;
};

const std::vector<PartsCase>& partsCases() {
  static const std::vector<PartsCase> cases = {
      {"independent shapes, a lone point and circle, a text",
       [](PartsSketch& k) {
         const auto a = k.rect(100, 100, "30", "20");
         k.constrain(ConstraintKind::fixed, a[0]);
         k.rect(200, 50, "10", "12");  // free to move: 2 left
         k.polygon(-50, -50, 8, 6);
         k.polygon(-90, 40, 5, 5);
         k.circle(k.point(7, 7), 3);
         const Id anchor = k.point(-3, 4);
         k.s.texts.push_back({k.next++, anchor, "Hi", "inter", false, kNoId, kNoId, {}, {}, false});
       }},
      {"shapes joined through one point",
       [](PartsSketch& k) {
         const Id shared = k.point(10, 1);
         const Id a = k.point(0, 0), b = k.point(20, 2), c = k.point(5, 8), d = k.point(15, 9);
         const Id ab = k.line(a, shared);
         k.line(shared, c);
         k.line(c, a);
         k.line(shared, b);
         const Id bd = k.line(b, d);
         k.line(d, shared);
         k.constrain(ConstraintKind::coincident, a, 1);
         k.constrain(ConstraintKind::horizontal, ab);
         k.constrain(ConstraintKind::vertical, bd);
         k.distance(a, shared, "12");
         k.distance(shared, b, "9");
         k.distance(shared, c, "7");
         k.rect(300, 300, "4", "5");
       }},
      {"shapes joined through a dimension",
       [](PartsSketch& k) {
         const auto a = k.rect(0, 0, "30", "20");
         const auto b = k.rect(60, 5, "10", "10");
         k.constrain(ConstraintKind::fixed, a[0]);
         k.distance(a[1], b[0], "25");
         k.polygon(0, 80, 6, 6);
       }},
      {"a fixed point shared by two shapes, the datum axes named by both",
       [](PartsSketch& k) {
         const Id hub = k.point(50, 50);
         k.constrain(ConstraintKind::fixed, hub);
         const Id a = k.point(70, 52), b = k.point(48, 80), c = k.point(20, 45);
         const Id ha = k.line(hub, a), hb = k.line(hub, b);
         k.constrain(ConstraintKind::parallel, ha, 4);
         k.constrain(ConstraintKind::perpendicular, hb, 4);
         k.distance(hub, a, "25");
         k.distance(hub, b, "30");
         const Id round = k.circle(hub, 6);
         const Id other = k.circle(c, 4);
         k.constrain(ConstraintKind::equal, round, other);
         k.constrain(ConstraintKind::coincident, c, 4);  // on the x axis line
         const Id m = k.point(-5, 3), n = k.point(5, -3);
         k.constrain(ConstraintKind::symmetric, m, n, 4);
       }},
      {"arcs, a tangent line, a cubic and a sweep",
       [](PartsSketch& k) {
         const Id c = k.point(0, 0), s = k.point(10, 0.5), e = k.point(0.3, 9);
         const Id arc = k.arc(c, s, e);
         const Id t = k.point(-12, 9.5);
         const Id tl = k.line(e, t);
         k.constrain(ConstraintKind::tangent, arc, tl);
         k.constrain(ConstraintKind::fixed, c);
         k.distance(c, s, "10");
         k.angle(arc, kNoId, "90 deg");
         const Id p0 = k.point(40, 0), c0 = k.point(45, 10), c1 = k.point(55, 10), p1 = k.point(60, 1);
         const Id cb = k.cubic(p0, c0, c1, p1);
         const Id q = k.point(70, 1);
         const Id ql = k.line(p1, q);
         k.constrain(ConstraintKind::tangent, cb, ql);
         k.constrain(ConstraintKind::horizontal, ql);
         k.constrain(ConstraintKind::midpoint, k.point(64, 3), ql);
       }},
      {"a conflict in one part of several",
       [](PartsSketch& k) {
         k.polygon(-40, 0, 5, 6);
         const auto a = k.rect(0, 0, "30", "20");
         k.distance(a[0], a[2], "50");  // the diagonal of 30 x 20 is not 50
         k.rect(100, 0, "5", "5");
       }},
  };
  return cases;
}

// Runs `check` on a fresh sketch of every case.
template <class Check>
void forEachCase(Check check) {
  for (const PartsCase& c : partsCases()) {
    SCOPED_TRACE(c.name);
    PartsSketch k;
    c.build(k);
    check(k);
  }
}

solver::SystemSpec specOf(const PartsSketch& k) {
  solver::SystemSpec spec;
  EXPECT_TRUE(detail::buildSpec(k.s, k.symbols, spec).ok());
  spec.pinned = detail::anchorPins(k.s);
  return spec;
}

void expectSameReport(const solver::SolveReport& whole, const solver::SolveReport& parts) {
  ASSERT_EQ(whole.status, parts.status);
  EXPECT_EQ(whole.failed, parts.failed);
  if (whole.status != SolveStatus::Solved) return;
  EXPECT_EQ(whole.dof, parts.dof);
  ASSERT_EQ(whole.points.size(), parts.points.size());
  for (std::size_t i = 0; i < whole.points.size(); i++) {
    EXPECT_EQ(whole.points[i].id, parts.points[i].id);
    EXPECT_NEAR(whole.points[i].u, parts.points[i].u, 1e-9) << "point " << whole.points[i].id;
    EXPECT_NEAR(whole.points[i].v, parts.points[i].v, 1e-9) << "point " << whole.points[i].id;
  }
  ASSERT_EQ(whole.circles.size(), parts.circles.size());
  for (std::size_t i = 0; i < whole.circles.size(); i++) {
    EXPECT_EQ(whole.circles[i].id, parts.circles[i].id);
    EXPECT_NEAR(whole.circles[i].radius, parts.circles[i].radius, 1e-9);
  }
  EXPECT_EQ(whole.freePoints, parts.freePoints);
  EXPECT_EQ(whole.freeCircles, parts.freeCircles);
}

TEST(SketchParts, PartByPartSolveMatchesTheWholeSystem) {
  forEachCase([](PartsSketch& k) {
    solver::SystemSpec spec = specOf(k);
    for (bool diagnostics : {false, true}) {
      spec.diagnostics = diagnostics;
      auto whole = solver::solve(spec);
      auto parts = solver::solveByParts(spec);
      ASSERT_TRUE(whole.ok() && parts.ok());
      expectSameReport(*whole, *parts);
    }

    // Dragging one free point: the other parts stay put, its own follows as in the whole.
    spec.diagnostics = false;
    for (const doc::SketchPoint& p : k.s.points) {
      if (p.datum) continue;
      spec.dragged = {{p.id, p.u + 1.5, p.v - 0.5}};
      if (std::find(spec.pinned.begin(), spec.pinned.end(), p.id) == spec.pinned.end()) break;
    }
    auto whole = solver::solve(spec);
    auto parts = solver::solveByParts(spec);
    ASSERT_TRUE(whole.ok() && parts.ok());
    expectSameReport(*whole, *parts);
  });
}

// Through the sketch: outcome, positions, freedom, free entities and signature as from one
// whole-system solve. No case seeds (no coincidence with a pin, no wide sweep), so the whole
// system starts where the sketch does.
TEST(SketchParts, SketchSolveAndFreedomMatchTheWholeSystem) {
  forEachCase([](PartsSketch& k) {
    solver::SystemSpec spec = specOf(k);
    auto whole = solver::solve(spec);
    ASSERT_TRUE(whole.ok());
    auto solved = sketch::solve(k.s, k.symbols);
    if (whole->status != SolveStatus::Solved) {
      spec.diagnostics = true;
      whole = solver::solve(spec);
      ASSERT_TRUE(whole.ok());
      ASSERT_FALSE(solved.ok());
      std::string message = "constraints conflict:";
      for (Id id : whole->failed) message += " " + std::to_string(id);
      EXPECT_EQ(solved.error->message, message);
      return;
    }
    ASSERT_TRUE(solved.ok()) << solved.error->message;
    EXPECT_EQ(k.s.dof, whole->dof);
    for (const solver::SolvedPoint& p : whole->points) {
      const auto& sp = *std::find_if(k.s.points.begin(), k.s.points.end(), [&](auto& q) { return q.id == p.id; });
      EXPECT_NEAR(sp.u, p.u, 1e-9) << p.id;
      EXPECT_NEAR(sp.v, p.v, 1e-9) << p.id;
    }
    spec.diagnostics = true;
    whole = solver::solve(spec);
    ASSERT_TRUE(sketch::solveFreedom(k.s, k.symbols).ok());
    std::vector<Id> free = whole->freePoints;
    free.insert(free.end(), whole->freeCircles.begin(), whole->freeCircles.end());
    EXPECT_EQ(k.s.freeEntities, free);
    EXPECT_EQ(k.s.freedomSignature, detail::freedomSignature(specOf(k)));
  });
}

TEST(SketchParts, ACircleDrawnAsTwoArcsSolves) {
  PartsSketch k;
  const Id c = k.point(0, 0), a = k.point(10, 0), b = k.point(-10, 0.5);
  const Id upper = k.arc(c, a, b);
  k.arc(c, b, a);
  ASSERT_TRUE(sketch::solve(k.s, k.symbols).ok());
  EXPECT_EQ(k.s.dof, 5);  // three points, one radius equation

  k.constrain(ConstraintKind::fixed, c);
  k.distance(c, a, "8");
  k.constrain(ConstraintKind::tangent, upper, k.line(b, k.point(-8, 5)));
  auto r = sketch::solve(k.s, k.symbols);
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_EQ(k.s.dof, 3);
  auto at = [&](Id id) { return *std::find_if(k.s.points.begin(), k.s.points.end(), [&](auto& p) { return p.id == id; }); };
  EXPECT_NEAR(std::hypot(at(a).u - at(c).u, at(a).v - at(c).v), 8, 1e-9);
  EXPECT_NEAR(std::hypot(at(b).u - at(c).u, at(b).v - at(c).v), 8, 1e-9);
  ASSERT_TRUE(sketch::solveFreedom(k.s, k.symbols).ok());
  EXPECT_NE(k.s.freedomSignature, 0u);
}

// An arc from a point back to itself gives the solver an equation that is always zero, a
// redundancy no constraint can be blamed for: the message names what the failing part holds.
TEST(SketchParts, AConflictNoConstraintCarriesNamesTheEntitiesOfItsPart) {
  PartsSketch k;
  k.rect(50, 50, "10", "10");
  const Id c = k.point(0, 0), a = k.point(5, 0);
  const Id loop = k.arc(c, a, a);
  auto r = sketch::solve(k.s, k.symbols);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::SolverInconsistent);
  EXPECT_EQ(r.error->message, "constraints conflict: entities " + std::to_string(c) + " " + std::to_string(a) + " " +
                                  std::to_string(loop));
  EXPECT_TRUE(k.s.conflicts.empty());
}

// The positions and radii of `got` are those of `want`, bit for bit, from item `from` on.
void expectSameBits(const doc::Sketch& got, const doc::Sketch& want, std::size_t from = 0) {
  ASSERT_EQ(got.points.size(), want.points.size());
  for (std::size_t i = from; i < want.points.size(); i++) {
    EXPECT_EQ(std::memcmp(&got.points[i].u, &want.points[i].u, sizeof(double)), 0) << want.points[i].id;
    EXPECT_EQ(std::memcmp(&got.points[i].v, &want.points[i].v, sizeof(double)), 0) << want.points[i].id;
  }
  ASSERT_EQ(got.circles.size(), want.circles.size());
  for (std::size_t i = 0; i < want.circles.size(); i++)
    EXPECT_EQ(std::memcmp(&got.circles[i].radiusMm, &want.circles[i].radiusMm, sizeof(double)), 0);
}

// A solve that finds every constraint holding moves nothing, to the last bit: a document that
// is loaded and solved again saves as it was. Each round solves afresh, nothing kept.
TEST(SketchParts, ASolvedSketchSolvesAgainToTheSameBits) {
  forEachCase([](PartsSketch& k) {
    if (!sketch::solve(k.s, k.symbols).ok()) return;
    const doc::Sketch first = k.s;
    for (int round = 0; round < 3; round++) {
      solver::detail::forgetSolvedParts();
      ASSERT_TRUE(sketch::solve(k.s, k.symbols).ok());
      expectSameBits(k.s, first);
    }
  });
}

// Drawing a shape into a solved sketch hands the solver that shape's part alone: the parts it
// does not touch take their kept reports. What comes out (positions to the last bit, freedom,
// free entities) is what solving the whole sketch afresh gives.
TEST(SketchParts, AddingAShapeSolvesOnlyItsPartAndChangesNothingElse) {
  forEachCase([](PartsSketch& k) {
    if (!sketch::solve(k.s, k.symbols).ok()) return;
    ASSERT_TRUE(sketch::solve(k.s, k.symbols).ok());  // every part now held where it stands
    ASSERT_TRUE(sketch::solveFreedom(k.s, k.symbols).ok());
    const doc::Sketch before = k.s;
    k.rect(500, 500, "6", "4");
    doc::Sketch afresh = k.s;

    const std::uint64_t solved = solver::detail::partsSolved();
    ASSERT_TRUE(sketch::solve(k.s, k.symbols).ok());
    ASSERT_TRUE(sketch::solveFreedom(k.s, k.symbols).ok());
    EXPECT_EQ(solver::detail::partsSolved() - solved, 2u);  // the rectangle's solve and freedom
    doc::Sketch old = k.s;
    old.points.resize(before.points.size());
    expectSameBits(old, before);
    EXPECT_EQ(k.s.dof, before.dof + 2);

    solver::detail::forgetSolvedParts();
    ASSERT_TRUE(sketch::solve(afresh, k.symbols).ok());
    ASSERT_TRUE(sketch::solveFreedom(afresh, k.symbols).ok());
    expectSameBits(k.s, afresh);
    EXPECT_EQ(k.s.dof, afresh.dof);
    EXPECT_EQ(k.s.freeEntities, afresh.freeEntities);
    EXPECT_EQ(k.s.freedomSignature, afresh.freedomSignature);
  });
}

}  // namespace
