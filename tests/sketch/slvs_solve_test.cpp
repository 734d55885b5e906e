// The solve entry point: published behaviour plus the free-parameter report, the bounded
// failing-constraint search and empty tables after every call.
#include "sketch/slvs_solve.h"

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace S = dulko::slvs;

// A planar system in the workplane of entity 3; group 1 fixed, group 2 solved.
struct Sys {
  std::vector<S::Param> params;
  std::vector<S::Entity> entities;
  std::vector<S::Constraint> constraints;

  Sys() {
    for (int i = 0; i < 3; i++) param(1, 0);
    param(1, 1);  // identity quaternion: u = x, v = y
    param(1, 0);
    param(1, 0);
    param(1, 0);
    S::Entity origin{};
    origin.type = S::kPointIn3d;
    origin.group = 1;
    origin.param[0] = 1, origin.param[1] = 2, origin.param[2] = 3;
    entity(origin);
    S::Entity normal{};
    normal.type = S::kNormalIn3d;
    normal.group = 1;
    normal.param[0] = 4, normal.param[1] = 5, normal.param[2] = 6, normal.param[3] = 7;
    entity(normal);
    S::Entity wp{};
    wp.type = S::kWorkplane;
    wp.group = 1;
    wp.point[0] = 1;
    wp.normal = 2;
    entity(wp);
  }
  S::hParam param(S::hGroup g, double v) {
    S::Param p{};
    p.h = static_cast<S::hParam>(params.size() + 1);
    p.group = g;
    p.val = v;
    params.push_back(p);
    return p.h;
  }
  S::hEntity entity(S::Entity e) {
    e.h = static_cast<S::hEntity>(entities.size() + 1);
    entities.push_back(e);
    return e.h;
  }
  S::hEntity point(S::hGroup gu, double u, S::hGroup gv, double v) {
    S::Entity e{};
    e.type = S::kPointIn2d;
    e.group = 2;
    e.wrkpl = 3;
    e.param[0] = param(gu, u);
    e.param[1] = param(gv, v);
    return entity(e);
  }
  S::hEntity point(S::hGroup g, double u, double v) { return point(g, u, g, v); }
  S::hEntity line(S::hEntity a, S::hEntity b) {
    S::Entity e{};
    e.type = S::kLineSegment;
    e.group = 2;
    e.wrkpl = 3;
    e.point[0] = a;
    e.point[1] = b;
    return entity(e);
  }
  S::hConstraint constrain(int type, double valA, S::hEntity ptA, S::hEntity ptB, S::hEntity entA) {
    S::Constraint c{};
    c.h = static_cast<S::hConstraint>(constraints.size() + 1);
    c.group = 2;
    c.wrkpl = 3;
    c.type = type;
    c.valA = valA;
    c.ptA = ptA;
    c.ptB = ptB;
    c.entityA = entA;
    constraints.push_back(c);
    return c.h;
  }
  double val(S::hParam h) const { return params[h - 1].val; }

  // Fills a record over the lists; buffers are the caller's.
  S::System record() {
    S::System s{};
    s.param = params.data();
    s.params = static_cast<int>(params.size());
    s.entity = entities.data();
    s.entities = static_cast<int>(entities.size());
    s.constraint = constraints.data();
    s.constraints = static_cast<int>(constraints.size());
    return s;
  }
  // Solves group 2 with the failing-constraint search on, into a buffer of one slot per
  // constraint.
  S::System solveFindingFaileds(std::vector<S::hConstraint>& failed) {
    failed.assign(constraints.size(), 0);
    S::System s = record();
    s.calculateFaileds = 1;
    s.failed = failed.data();
    s.faileds = static_cast<int>(failed.size());
    Slvs_Solve(&s, 2);
    return s;
  }
};

TEST(SlvsSolve, PointOnAFixedHorizontalLineKeepsItsUFree) {
  Sys sys;
  S::hEntity a = sys.point(1, 0, 5);
  S::hEntity b = sys.point(1, 10, 5);
  S::hEntity l = sys.line(a, b);
  S::hEntity p = sys.point(2, 3, 1);
  sys.constrain(S::kPtOnLine, 0, p, 0, l);
  const S::hParam pu = sys.entities[p - 1].param[0];
  const S::hParam pv = sys.entities[p - 1].param[1];

  std::vector<S::hParam> freeBuf(sys.params.size(), 0);
  S::System s = sys.record();
  s.calculateFrees = 1;
  s.freeParam = freeBuf.data();
  s.freeParams = static_cast<int>(freeBuf.size());
  s.result = -1;
  Slvs_Solve(&s, 2);
  ASSERT_EQ(s.result, S::kResultOkay);
  EXPECT_EQ(s.dof, 1);
  EXPECT_NEAR(sys.val(pv), 5.0, 1e-9);
  ASSERT_EQ(s.freeParams, 1);
  EXPECT_EQ(freeBuf[0], pu);
}

TEST(SlvsSolve, PointWithOneCoordinateHeldReportsTheOtherFree) {
  Sys sys;
  S::hEntity p = sys.point(1, 4, 2, 7);  // u held (group 1), v solved
  const S::hParam pv = sys.entities[p - 1].param[1];
  std::vector<S::hParam> freeBuf(8, 0);
  S::System s = sys.record();
  s.calculateFrees = 1;
  s.freeParam = freeBuf.data();
  s.freeParams = 8;
  Slvs_Solve(&s, 2);
  ASSERT_EQ(s.result, S::kResultOkay);
  EXPECT_EQ(s.dof, 1);
  ASSERT_EQ(s.freeParams, 1);
  EXPECT_EQ(freeBuf[0], pv);
}

TEST(SlvsSolve, WithoutTheAnalysisTheFreeCountIsUntouched) {
  Sys sys;
  sys.point(2, 1, 2);
  S::System s = sys.record();
  s.freeParams = 77;
  Slvs_Solve(&s, 2);
  EXPECT_EQ(s.result, S::kResultOkay);
  EXPECT_EQ(s.dof, 2);
  EXPECT_EQ(s.freeParams, 77);
}

TEST(SlvsSolve, SmallFreeBufferTakesTheFirstInRecordOrderAndReportsTheFullCount) {
  Sys sys;
  S::hEntity p = sys.point(2, 1, 2);
  sys.point(2, 3, 4);
  S::hParam freeBuf[3] = {0, 0, 99};
  S::System s = sys.record();
  s.calculateFrees = 1;
  s.freeParam = freeBuf;
  s.freeParams = 2;
  Slvs_Solve(&s, 2);
  ASSERT_EQ(s.result, S::kResultOkay);
  EXPECT_EQ(s.freeParams, 4);
  EXPECT_EQ(freeBuf[0], sys.entities[p - 1].param[0]);
  EXPECT_EQ(freeBuf[1], sys.entities[p - 1].param[1]);
  EXPECT_EQ(freeBuf[2], 99u);  // never written past the capacity
}

TEST(SlvsSolve, SolvesADistanceAndWritesValuesBack) {
  Sys sys;
  S::hEntity a = sys.point(1, 0, 0);
  S::hEntity b = sys.point(2, 3, 0.5);
  S::hEntity l = sys.line(a, b);
  sys.constrain(S::kHorizontal, 0, 0, 0, l);
  sys.constrain(S::kPtPtDistance, 20, a, b, 0);
  S::System s = sys.record();
  Slvs_Solve(&s, 2);
  ASSERT_EQ(s.result, S::kResultOkay);
  EXPECT_EQ(s.dof, 0);
  EXPECT_NEAR(sys.val(sys.entities[b - 1].param[0]), 20.0, 1e-9);
  EXPECT_NEAR(sys.val(sys.entities[b - 1].param[1]), 0.0, 1e-9);
}

TEST(SlvsSolve, InconsistentDistancesNameTheFailingConstraints) {
  Sys sys;
  S::hEntity a = sys.point(1, 0, 0);
  S::hEntity b = sys.point(2, 10, 0);
  S::hEntity l = sys.line(a, b);
  S::hConstraint h = sys.constrain(S::kHorizontal, 0, 0, 0, l);
  S::hConstraint d1 = sys.constrain(S::kPtPtDistance, 10, a, b, 0);
  S::hConstraint d2 = sys.constrain(S::kPtPtDistance, 12, a, b, 0);
  std::vector<S::hConstraint> failed;
  S::System s = sys.solveFindingFaileds(failed);
  EXPECT_EQ(s.result, S::kResultInconsistent);
  ASSERT_EQ(s.faileds, 2);
  EXPECT_EQ(failed[0], d1);
  EXPECT_EQ(failed[1], d2);
  (void)h;
}

// Fully constrained rectangles with one held corner each; returns the two distance handles of
// the last one.
std::pair<S::hConstraint, S::hConstraint> rectangles(Sys& sys, int n) {
  S::hConstraint w = 0, h = 0;
  for (int i = 0; i < n; i++) {
    const double x = 40.0 * i;
    S::hEntity p[4] = {sys.point(1, x, 0), sys.point(2, x + 31, 1), sys.point(2, x + 29, 22), sys.point(2, x - 1, 19)};
    S::hEntity l[4];
    for (int k = 0; k < 4; k++) l[k] = sys.line(p[k], p[(k + 1) % 4]);
    sys.constrain(S::kHorizontal, 0, 0, 0, l[0]);
    sys.constrain(S::kVertical, 0, 0, 0, l[1]);
    sys.constrain(S::kHorizontal, 0, 0, 0, l[2]);
    sys.constrain(S::kVertical, 0, 0, 0, l[3]);
    w = sys.constrain(S::kPtPtDistance, 30, p[0], p[1], 0);
    h = sys.constrain(S::kPtPtDistance, 20, p[1], p[2], 0);
  }
  return {w, h};
}

TEST(SlvsSolve, FailingSearchRunsPastTheFirstMillisecond) {
  // The redundancy sits in the last of ten rectangles, so the search tests every earlier
  // constraint first: far below the one-second bound, but well past the zero-millisecond limit
  // that a default group carries, which stops the search before it reaches the redundancy.
  Sys sys;
  auto [w, h] = rectangles(sys, 10);
  S::Constraint extra = sys.constraints[w - 1];
  // Redundant, not contradictory: the system solves, the rank test fails, the search runs.
  S::hConstraint clash = sys.constrain(S::kPtPtDistance, 30, extra.ptA, extra.ptB, 0);
  std::vector<S::hConstraint> failed;
  S::System s = sys.solveFindingFaileds(failed);
  EXPECT_EQ(s.result, S::kResultInconsistent);
  ASSERT_EQ(s.faileds, 2);
  EXPECT_EQ(failed[0], w);
  EXPECT_EQ(failed[1], clash);
  (void)h;
}

TEST(SlvsSolve, LongFailingSearchStillReportsInconsistent) {
  // Large enough that the search hits its one-second bound: only the outcome is fixed, not
  // the (partial, possibly empty) list.
  Sys sys;
  auto [w, h] = rectangles(sys, 1000);
  S::Constraint extra = sys.constraints[w - 1];
  sys.constrain(S::kPtPtDistance, 30, extra.ptA, extra.ptB, 0);
  std::vector<S::hConstraint> failed;
  S::System s = sys.solveFindingFaileds(failed);
  EXPECT_EQ(s.result, S::kResultInconsistent);
  EXPECT_GE(s.faileds, 0);
  EXPECT_LE(s.faileds, static_cast<int>(failed.size()));
  (void)h;
}

TEST(SlvsSolve, UnknownTypesAreRefusedAndLeaveTheTablesEmpty) {
  for (bool badEntity : {true, false}) {
    Sys sys;
    S::hEntity a = sys.point(1, 0, 0);
    S::hEntity b = sys.point(2, 1, 1);
    if (badEntity) {
      S::Entity e{};
      e.type = 12345;
      sys.entity(e);
    } else {
      sys.constrain(424242, 0, a, b, 0);
    }
    S::System s = sys.record();
    s.result = 9;
    Slvs_Solve(&s, 2);
    EXPECT_EQ(s.result, 9) << badEntity;

    // The same handles again: a leftover table would refuse the duplicates.
    Sys again;
    S::hEntity a2 = again.point(1, 0, 0);
    S::hEntity b2 = again.point(2, 1, 1);
    again.constrain(S::kPtPtDistance, 5, a2, b2, 0);
    S::System s2 = again.record();
    Slvs_Solve(&s2, 2);
    EXPECT_EQ(s2.result, S::kResultOkay) << badEntity;
    EXPECT_NEAR(std::hypot(again.val(again.entities[b2 - 1].param[0]), again.val(again.entities[b2 - 1].param[1])),
                5.0, 1e-9);
  }
}

TEST(SlvsSolve, DraggedParameterMovesLeast) {
  Sys sys;
  S::hEntity a = sys.point(1, 0, 0);
  S::hEntity b = sys.point(2, 10, 0);
  sys.constrain(S::kPtPtDistance, 10, a, b, 0);
  // Drag b to (0, 20): with its parameters dragged it stays on the ray through the target.
  S::hParam bu = sys.entities[b - 1].param[0], bv = sys.entities[b - 1].param[1];
  sys.params[bu - 1].val = 0;
  sys.params[bv - 1].val = 20;
  S::System s = sys.record();
  s.dragged[0] = bu;
  s.dragged[1] = bv;
  Slvs_Solve(&s, 2);
  ASSERT_EQ(s.result, S::kResultOkay);
  EXPECT_NEAR(sys.val(bu), 0.0, 1e-6);
  EXPECT_NEAR(sys.val(bv), 10.0, 1e-6);
}

// Our entry point takes a longer record than the library's; this program must not export it, or
// every caller of the published name in the process (the library included) would bind to ours.
TEST(SlvsSolve, TheProcessWideNameStaysTheLibrarys) {
  void* global = dlsym(RTLD_DEFAULT, "Slvs_Solve");
  ASSERT_NE(global, nullptr) << "the solver library is loaded";
  EXPECT_NE(global, reinterpret_cast<void*>(&Slvs_Solve));
  Dl_info where{};
  ASSERT_NE(dladdr(global, &where), 0);
  ASSERT_NE(where.dli_fname, nullptr);
  EXPECT_NE(std::string(where.dli_fname).find("libslvs"), std::string::npos) << where.dli_fname;
}

}  // namespace
