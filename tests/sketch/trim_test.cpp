#include "sketch/trim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "sketch_builder.h"

namespace dulko::sketch {
namespace {

using testing::SketchBuilder;

using testing::expectUv;
using testing::kInf;
using testing::kNaN;
using testing::kTol;

void expectRefused(const Result<TrimPlan, Error>& r, ErrorCode code, const std::string& message) {
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, code);
  EXPECT_EQ(r.error->message, message);
  EXPECT_EQ(r.error->position, -1);
}

// A line from (0, 0) to (10, 0) crossed by verticals at x = 3 and x = 7.
struct CrossedLine : SketchBuilder {
  std::uint64_t target;
  CrossedLine() {
    frame();
    target = line(0, 0, 10, 0);
    line(3, -5, 3, 5);
    line(7, 5, 7, -5);
  }
};

TEST(TrimLine, PieceBetweenNearestCrossings) {
  struct Case {
    double pickU, pickV;
    bool cutBefore, cutAfter;
    double beforeU, afterU, fromU, toU;
  } cases[] = {
      {5, 0, true, true, 3, 7, 3, 7},
      {5, 2, true, true, 3, 7, 3, 7},      // off the line: projected
      {1, 0, false, true, 0, 3, 0, 3},
      {-5, 0, false, true, 0, 3, 0, 3},    // clamped to the start
      {9, 0, true, false, 7, 0, 7, 10},
      {15, 0, true, false, 7, 0, 7, 10},   // clamped to the end
      {3, 0, true, true, 3, 7, 3, 7},      // a crossing at the pick counts as before
  };
  CrossedLine sk;
  for (const Case& c : cases) {
    std::string at = "pick " + std::to_string(c.pickU) + "," + std::to_string(c.pickV);
    auto r = planTrim(sk.s, sk.target, c.pickU, c.pickV);
    ASSERT_TRUE(r.ok()) << at << ": " << r.error->message;
    EXPECT_EQ(r->shape, TrimShape::line) << at;
    EXPECT_EQ(r->pieceKind, 0) << at;
    EXPECT_EQ(r->cutBefore, c.cutBefore) << at;
    EXPECT_EQ(r->cutAfter, c.cutAfter) << at;
    expectUv(r->before, c.beforeU, 0, at + " before");
    expectUv(r->after, c.afterU, 0, at + " after");
    expectUv(r->from, c.fromU, 0, at + " from");
    expectUv(r->to, c.toU, 0, at + " to");
    expectUv(r->centre, 0, 0, at + " centre");
  }
}

TEST(TrimLine, FollowsTheLinesOwnDirection) {
  SketchBuilder sk;
  auto target = sk.line(10, 0, 0, 0);  // runs right to left
  sk.line(3, -1, 3, 1);
  auto r = planTrim(sk.s, target, 1, 0);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->cutBefore);
  EXPECT_FALSE(r->cutAfter);
  expectUv(r->from, 3, 0, "from");
  expectUv(r->to, 0, 0, "to");
}

TEST(TrimLine, CrossingTolerances) {
  {
    // The other line stops 5e-7 mm short of the picked one: its ends are widened by 1e-6 mm.
    SketchBuilder sk;
    auto target = sk.line(0, 0, 10, 0);
    sk.line(3, 0.0000005, 3, 10);
    auto r = planTrim(sk.s, target, 5, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->cutBefore);
    expectUv(r->before, 3, 0, "before");
  }
  {
    // A line ending on the picked line's end point is no crossing.
    SketchBuilder sk;
    auto target = sk.line(0, 0, 10, 0);
    sk.line(10, 0, 10, 5);
    sk.line(0, 5, 0, 0);
    expectRefused(planTrim(sk.s, target, 5, 0), ErrorCode::InvalidArgument,
                  "nothing crosses this line — delete removes a whole curve");
  }
  {
    // Two crossings 1e-7 mm apart count once: a pick between them has nothing after it.
    SketchBuilder sk;
    auto target = sk.line(0, 0, 10, 0);
    sk.line(3, -1, 3, 1);
    sk.line(3.0000001, -1, 3.0000001, 1);
    auto r = planTrim(sk.s, target, 3.00000005, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->cutBefore);
    EXPECT_FALSE(r->cutAfter);
    expectUv(r->to, 10, 0, "to");
  }
}

TEST(TrimLine, WhatCutsAndWhatDoesNot) {
  SketchBuilder sk;
  sk.frame();
  auto target = sk.line(-5, 0.5, 5, 0.5);  // crosses the v axis, which is no ink
  sk.line(-10, 0.5, -8, 0.5);              // parallel: nothing
  auto p0 = sk.point(2, -1), c0 = sk.point(2, 3), c1 = sk.point(2, -3), p1 = sk.point(2, 1);
  sk.cubic(p0, c0, c1, p1);                // cubics never cut
  expectRefused(planTrim(sk.s, target, 0, 0.5), ErrorCode::InvalidArgument,
                "nothing crosses this line — delete removes a whole curve");

  sk.line(1, -1, 1, 1, /*construction=*/true);  // construction lines do cut
  auto c = sk.circle(-3, 0.5, 1);              // a circle cuts twice
  (void)c;
  auto r = planTrim(sk.s, target, 0, 0.5);
  ASSERT_TRUE(r.ok());
  expectUv(r->before, -2, 0.5, "before");
  expectUv(r->after, 1, 0.5, "after");
}

TEST(TrimLine, CutByArcOnlyWithinItsSweep) {
  // An arc of radius 2 about (5, 0): a crossing on its drawn side counts, one off it does not.
  SketchBuilder sk;
  auto target = sk.line(0, 0, 10, 0);
  auto c = sk.point(5, 0);
  auto s = sk.point(5, -2);
  auto e = sk.point(5, 2);
  sk.arc(c, s, e);  // right half: crosses at (7, 0) only
  auto r = planTrim(sk.s, target, 5, 0);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->cutBefore);
  EXPECT_TRUE(r->cutAfter);
  expectUv(r->after, 7, 0, "after");
}

TEST(TrimCircle, HalfBetweenTwoCrossings) {
  SketchBuilder sk;
  auto target = sk.circle(0, 0, 5);
  sk.line(-10, 0, 10, 0);
  {
    auto r = planTrim(sk.s, target, 0, 5);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->shape, TrimShape::circle);
    EXPECT_EQ(r->pieceKind, 1);
    EXPECT_TRUE(r->cutBefore && r->cutAfter);
    expectUv(r->before, 5, 0, "before");
    expectUv(r->after, -5, 0, "after");
    expectUv(r->from, 5, 0, "from");
    expectUv(r->to, -5, 0, "to");
    expectUv(r->centre, 0, 0, "centre");
  }
  {
    auto r = planTrim(sk.s, target, 0, -5);  // the lower half: wraps past angle 0
    ASSERT_TRUE(r.ok());
    expectUv(r->before, -5, 0, "before");
    expectUv(r->after, 5, 0, "after");
  }
}

TEST(TrimCircle, NeedsTwoCrossings) {
  SketchBuilder sk;
  auto target = sk.circle(0, 0, 5);
  expectRefused(planTrim(sk.s, target, 0, 5), ErrorCode::InvalidArgument,
                "nothing crosses this circle — delete removes a whole curve");
  sk.line(-10, 5, 10, 5);  // tangent at the top
  expectRefused(planTrim(sk.s, target, 0, -5), ErrorCode::InvalidArgument,
                "a circle needs two crossings to have a piece between them");
  sk.circle(8, 0, 4);  // crosses twice more
  auto r = planTrim(sk.s, target, 5, 0);
  ASSERT_TRUE(r.ok());
  const double x = 73.0 / 16.0;
  const double y = std::sqrt(25.0 - x * x);
  expectUv(r->before, x, -y, "before");  // wraps below angle 0
  expectUv(r->after, x, y, "after");
}

// A counter-clockwise quarter arc of radius 5 from (5, 0) to (0, 5), cut by the diagonal.
struct CrossedArc : SketchBuilder {
  std::uint64_t target;
  CrossedArc() {
    auto c = point(0, 0);
    auto s = point(5, 0);
    auto e = point(0, 5);
    target = arc(c, s, e);
    line(0, 0, 10, 10);
  }
};

TEST(TrimArc, PiecesBeforeAndAfterTheCrossing) {
  const double h = 5 / std::sqrt(2.0);
  CrossedArc sk;
  {
    auto r = planTrim(sk.s, sk.target, 5 * std::cos(0.3), 5 * std::sin(0.3));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->shape, TrimShape::arc);
    EXPECT_EQ(r->pieceKind, 1);
    EXPECT_FALSE(r->cutBefore);
    EXPECT_TRUE(r->cutAfter);
    expectUv(r->from, 5, 0, "from");
    expectUv(r->to, h, h, "to");
    expectUv(r->centre, 0, 0, "centre");
  }
  {
    auto r = planTrim(sk.s, sk.target, 1, 4);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->cutBefore);
    EXPECT_FALSE(r->cutAfter);
    expectUv(r->from, h, h, "from");
    expectUv(r->to, 0, 5, "to");
  }
  {
    // Picked outside the sweep: planned as if picked at the arc's end.
    auto r = planTrim(sk.s, sk.target, -5, -1);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->cutBefore);
    EXPECT_FALSE(r->cutAfter);
    expectUv(r->to, 0, 5, "to");
  }
}

TEST(TrimArc, CrossingArcCountsOnlyOnItsSweep) {
  // The circle about (6, 0) of radius 3 meets the quarter arc at x = 13/3; as an arc it cuts only
  // when its own sweep covers that point.
  struct Case {
    double su, sv, eu, ev;
    bool cuts;
  } cases[] = {
      {6, -3, 6, 3, false},  // right half of the crossing arc
      {6, 3, 6, -3, true},   // left half
  };
  for (const Case& c : cases) {
    SketchBuilder sk;
    auto centre = sk.point(0, 0);
    auto target = sk.arc(centre, sk.point(5, 0), sk.point(0, 5));
    sk.arc(sk.point(6, 0), sk.point(c.su, c.sv), sk.point(c.eu, c.ev));
    auto r = planTrim(sk.s, target, 0, 5);
    if (!c.cuts) {
      expectRefused(r, ErrorCode::InvalidArgument, "nothing crosses this arc — delete removes a whole curve");
      continue;
    }
    ASSERT_TRUE(r.ok());
    double x = 13.0 / 3.0;
    expectUv(r->before, x, std::sqrt(25 - x * x), "before");
  }
}

TEST(TrimArc, StartOnEndIsAFullTurn) {
  SketchBuilder sk;
  auto c = sk.point(0, 0);
  auto s = sk.point(5, 0);
  auto e = sk.point(10, 0);  // same direction as the start: sweep reduces to 0
  auto target = sk.arc(c, s, e);
  sk.line(-10, 0.5, 10, 0.5);
  const double x = std::sqrt(25 - 0.25);
  auto top = planTrim(sk.s, target, 0, 5);
  ASSERT_TRUE(top.ok());
  EXPECT_TRUE(top->cutBefore && top->cutAfter);
  expectUv(top->before, x, 0.5, "before");
  expectUv(top->after, -x, 0.5, "after");
  auto bottom = planTrim(sk.s, target, 0, -5);
  ASSERT_TRUE(bottom.ok());
  EXPECT_TRUE(bottom->cutBefore);
  EXPECT_FALSE(bottom->cutAfter);
  expectUv(bottom->from, -x, 0.5, "from");
  expectUv(bottom->to, 5, 0, "to");  // all the way round to the start
}

TEST(TrimRefusals, WrongOrDegenerateCurves) {
  SketchBuilder sk;
  sk.frame();
  auto p = sk.point(3, 3);
  auto q = sk.point(3, 3);
  auto cubic = sk.cubic(p, q, p, q);
  auto shortLine = sk.line(p, q);
  auto c = sk.point(1, 1);
  auto flatArc = sk.arc(c, c, p);
  auto flatCircle = sk.circle(0, 0, 0);

  const std::string notCurve = "trim takes a line, an arc or a circle of this sketch";
  expectRefused(planTrim(sk.s, p, 3, 3), ErrorCode::NotFound, notCurve);
  expectRefused(planTrim(sk.s, cubic, 3, 3), ErrorCode::NotFound, notCurve);
  expectRefused(planTrim(sk.s, 999999, 3, 3), ErrorCode::NotFound, notCurve);
  expectRefused(planTrim(sk.s, sk.s.xAxis, 0.5, 0), ErrorCode::DatumGeometry, "the sketch frame is not ink to trim");
  expectRefused(planTrim(sk.s, sk.s.yAxis, 0, 0.5), ErrorCode::DatumGeometry, "the sketch frame is not ink to trim");
  expectRefused(planTrim(sk.s, shortLine, 3, 3), ErrorCode::SolverDegenerate, "the line has no length to trim");
  expectRefused(planTrim(sk.s, flatArc, 3, 3), ErrorCode::SolverDegenerate, "the arc has no radius to trim");
  expectRefused(planTrim(sk.s, flatCircle, 3, 3), ErrorCode::SolverDegenerate, "the circle has no radius to trim");

  // Without any points every point id reads as the origin.
  doc::Sketch bare;
  bare.lines.push_back({5000, 1, 2, false, false});
  expectRefused(planTrim(bare, 5000, 0, 0), ErrorCode::SolverDegenerate, "the line has no length to trim");
}

TEST(TrimRefusals, ValuesThatAreNotFinite) {
  for (double bad : {kNaN, kInf, -kInf}) {
    {
      CrossedLine sk;
      expectRefused(planTrim(sk.s, sk.target, bad, 0), ErrorCode::SolverDegenerate, "a trim needs a finite pick point");
      expectRefused(planTrim(sk.s, sk.target, 5, bad), ErrorCode::SolverDegenerate, "a trim needs a finite pick point");
    }
    {
      CrossedLine sk;
      auto picked = sk.s.lines[2];  // after the two frame lines
      ASSERT_EQ(picked.id, sk.target);
      sk.at(picked.b).v = bad;
      expectRefused(planTrim(sk.s, sk.target, 5, 0), ErrorCode::SolverDegenerate, "the line has no length to trim");
    }
    {
      CrossedLine sk;
      sk.at(sk.s.lines.back().a).v = bad;  // a crossing line
      expectRefused(planTrim(sk.s, sk.target, 5, 0), ErrorCode::SolverDegenerate,
                    "a curve of this sketch sits at a position that is not finite");
    }
    {
      SketchBuilder sk;
      auto target = sk.circle(0, 0, bad);
      sk.line(-10, 0, 10, 0);
      expectRefused(planTrim(sk.s, target, 0, 5), ErrorCode::SolverDegenerate, "the circle has no radius to trim");
    }
    {
      CrossedArc sk;
      sk.at(sk.s.arcs[0].end).u = bad;
      expectRefused(planTrim(sk.s, sk.target, 1, 4), ErrorCode::SolverDegenerate, "the arc has no radius to trim");
    }
    {
      CrossedArc sk;
      sk.circle(1, 1, bad);
      expectRefused(planTrim(sk.s, sk.target, 1, 4), ErrorCode::SolverDegenerate,
                    "a curve of this sketch sits at a position that is not finite");
    }
  }
  // Finite inputs whose crossings overflow give no plan built on infinities.
  SketchBuilder sk;
  auto target = sk.line(-1e308, 0, 1e308, 0);
  sk.line(0, -1, 0, 1);
  auto r = planTrim(sk.s, target, 0, 0);
  if (r.ok()) {
    for (Uv x : {r->before, r->after, r->from, r->to}) EXPECT_TRUE(std::isfinite(x.u) && std::isfinite(x.v));
  } else {
    EXPECT_EQ(r.error->code, ErrorCode::SolverDegenerate);
  }
}

}  // namespace
}  // namespace dulko::sketch
