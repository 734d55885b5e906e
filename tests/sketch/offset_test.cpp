#include "sketch/offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sketch_builder.h"

namespace dulko::sketch {
namespace {

using testing::SketchBuilder;
using Ids = std::vector<std::uint64_t>;

using testing::expectUv;
using testing::kInf;
using testing::kNaN;
using testing::kTol;

template <class T>
void expectRefused(const Result<T, Error>& r, ErrorCode code, const std::string& message) {
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, code);
  EXPECT_EQ(r.error->message, message);
  EXPECT_EQ(r.error->position, -1);
}

Result<OffsetPlacement, Error> place(const doc::Sketch& s, const Ids& ids, double clearance, Uv witness) {
  auto chain = planOffsetChain(s, ids);
  if (!chain.ok()) return *chain.error;
  return planOffsetPlacement(s, *chain, clearance, witness);
}

// A 10 x 6 rectangle; the third line runs against the others.
struct Rectangle : SketchBuilder {
  std::uint64_t p1, p2, p3, p4, l1, l2, l3, l4;
  Rectangle() {
    frame();
    p1 = point(0, 0);
    p2 = point(10, 0);
    p3 = point(10, 6);
    p4 = point(0, 6);
    l1 = line(p1, p2);
    l2 = line(p2, p3);
    l3 = line(p4, p3);
    l4 = line(p4, p1);
  }
};

TEST(OffsetChain, ClosedRectangleRunsTheFirstNamedLinesWay) {
  Rectangle sk;
  auto chain = planOffsetChain(sk.s, {sk.l2, sk.l4, sk.l1, sk.l3});
  ASSERT_TRUE(chain.ok()) << chain.error->message;
  EXPECT_TRUE(chain->closed);
  const std::vector<OffsetStep> expected = {
      {sk.l2, false, true, sk.p2, sk.p3},
      {sk.l3, false, false, sk.p3, sk.p4},
      {sk.l4, false, true, sk.p4, sk.p1},
      {sk.l1, false, true, sk.p1, sk.p2},
  };
  EXPECT_EQ(chain->steps, expected);

  auto reversed = planOffsetChain(sk.s, {sk.l3, sk.l1, sk.l2, sk.l4});
  ASSERT_TRUE(reversed.ok());
  EXPECT_EQ(reversed->steps.front(), (OffsetStep{sk.l3, false, true, sk.p4, sk.p3}));
  EXPECT_EQ(reversed->steps.back().to, sk.p4);
}

TEST(OffsetChain, OpenChainStartsAtTheFirstFreeEndMet) {
  SketchBuilder sk;
  auto a = sk.point(0, 0), b = sk.point(5, 0), c = sk.point(5, 5), d = sk.point(0, 5);
  auto l1 = sk.line(b, a);  // named first but walked backward
  auto l2 = sk.line(c, b);
  auto arc = sk.arc(sk.point(2.5, 5), d, c);
  auto chain = planOffsetChain(sk.s, {l2, l1, arc});
  ASSERT_TRUE(chain.ok()) << chain.error->message;
  EXPECT_FALSE(chain->closed);
  // Ends are met as c, b, a, d; a is the first met only once, so the walk starts there.
  const std::vector<OffsetStep> fromA = {
      {l1, false, false, a, b},
      {l2, false, false, b, c},
      {arc, true, false, c, d},
  };
  EXPECT_EQ(chain->steps, fromA);
}

TEST(OffsetChain, Refusals) {
  SketchBuilder sk;
  sk.frame();
  auto a = sk.point(0, 0), b = sk.point(5, 0), c = sk.point(5, 5), d = sk.point(9, 9), e = sk.point(9, 12);
  auto ab = sk.line(a, b), bc = sk.line(b, c), de = sk.line(d, e);
  auto bd = sk.line(b, d);
  auto loop = sk.line(c, c);
  auto circle = sk.circle(1, 1, 1);
  auto centredArc = sk.arc(b, c, sk.point(0, 5));  // centred on the chain's corner b
  const std::string lines = "an offset draws a chain of lines and arcs again — name those";
  struct Case {
    Ids ids;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {{}, ErrorCode::InvalidArgument, "an offset needs a chain to draw again"},
      {{ab, sk.s.xAxis}, ErrorCode::DatumGeometry, "the sketch frame cannot be offset"},
      {{sk.s.yAxis}, ErrorCode::DatumGeometry, "the sketch frame cannot be offset"},
      {{ab, circle}, ErrorCode::InvalidArgument, lines},
      {{a}, ErrorCode::InvalidArgument, lines},
      {{777777}, ErrorCode::InvalidArgument, lines},
      {{ab, bc, ab}, ErrorCode::InvalidArgument, "the same entity is listed twice"},
      {{ab, loop}, ErrorCode::SolverDegenerate, "a curve that starts and ends at one point has no direction to offset"},
      {{ab, bc, bd}, ErrorCode::InvalidArgument,
       "an offset takes one chain, and this one branches — a point is shared by more than two of the curves named"},
      {{ab, bc, de}, ErrorCode::InvalidArgument,
       "an offset takes one chain, and these do not join into one — every curve after the first must share an "
       "endpoint with the one before it"},
      {{ab, bc, centredArc}, ErrorCode::InvalidArgument, "an arc of this chain is centred on one of its own corners"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    expectRefused(planOffsetChain(sk.s, c.ids), c.code, c.message);
  }
}

TEST(OffsetChain, TwoLoopsDoNotJoin) {
  Rectangle sk;
  auto q1 = sk.point(20, 0), q2 = sk.point(22, 0), q3 = sk.point(21, 2);
  auto m1 = sk.line(q1, q2), m2 = sk.line(q2, q3), m3 = sk.line(q3, q1);
  expectRefused(planOffsetChain(sk.s, {sk.l1, sk.l2, sk.l3, sk.l4, m1, m2, m3}), ErrorCode::InvalidArgument,
                "an offset takes one chain, and these do not join into one — every curve after the first must share "
                "an endpoint with the one before it");
}

TEST(OffsetPlacement, RectangleShrinksOnEverySide) {
  Rectangle sk;
  auto r = place(sk.s, {sk.l2, sk.l4, sk.l1, sk.l3}, 1, {5, 3});
  ASSERT_TRUE(r.ok()) << r.error->message;
  ASSERT_EQ(r->points.size(), 4u);
  const std::uint64_t order[] = {sk.p3, sk.p4, sk.p1, sk.p2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r->points[i].first, order[i]);
  expectUv(placedPoint(*r, sk.p3), 9, 5, "p3");
  expectUv(placedPoint(*r, sk.p4), 1, 5, "p4");
  expectUv(placedPoint(*r, sk.p1), 1, 1, "p1");
  expectUv(placedPoint(*r, sk.p2), 9, 1, "p2");
  // Curves keep their own direction; the backward top line shifts down all the same.
  ASSERT_EQ(r->curves.size(), 4u);
  expectUv(r->curves[1].direction, 1, 0, "l3 direction");
  expectUv(r->curves[1].shift, 0, -1, "l3 shift");
  expectUv(r->curves[0].shift, -1, 0, "l2 shift");
  EXPECT_FALSE(r->curves[0].arc);

  // Outside the rectangle the copy grows.
  auto out = place(sk.s, {sk.l1, sk.l2, sk.l3, sk.l4}, 2, {5, -1});
  ASSERT_TRUE(out.ok());
  expectUv(placedPoint(*out, sk.p1), -2, -2, "p1 out");
  expectUv(placedPoint(*out, sk.p3), 12, 8, "p3 out");
  expectUv(placedPoint(*out, 424242), 0, 0, "not a chain point");
}

TEST(OffsetPlacement, OpenLineLineCorners) {
  struct Case {
    const char* name;
    double cu, cv;  // the middle point; the chain runs (0, 0) -> middle -> third
    double tu, tv;
    Uv witness;
    double cornerU, cornerV, startU, startV, endU, endV;
  } cases[] = {
      // A right angle offset outward: the corner moves to where the shifted lines meet.
      {"right angle", 10, 0, 10, 10, {5, -3}, 11, -1, 0, -1, 11, 10},
      // The same inward.
      {"right angle in", 10, 0, 10, 10, {5, 3}, 9, 1, 0, 1, 9, 10},
      // Collinear continuation: the corner moves by the common shift.
      {"collinear", 5, 0, 10, 0, {2, 1}, 5, 1, 0, 1, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SketchBuilder sk;
    auto a = sk.point(0, 0), b = sk.point(c.cu, c.cv), t = sk.point(c.tu, c.tv);
    auto l1 = sk.line(a, b), l2 = sk.line(b, t);
    auto r = place(sk.s, {l1, l2}, 1, c.witness);
    ASSERT_TRUE(r.ok()) << r.error->message;
    ASSERT_EQ(r->points.size(), 3u);
    EXPECT_EQ(r->points[0].first, b);  // inner corner first, then the first and last points
    EXPECT_EQ(r->points[1].first, a);
    EXPECT_EQ(r->points[2].first, t);
    expectUv(r->points[0].second, c.cornerU, c.cornerV, "corner");
    expectUv(r->points[1].second, c.startU, c.startV, "start");
    expectUv(r->points[2].second, c.endU, c.endV, "end");
  }
}

TEST(OffsetPlacement, LineIntoTangentArc) {
  // (0, 0) -> (10, 0), then a quarter arc about (10, 5) up to (15, 5).
  SketchBuilder sk;
  auto a = sk.point(0, 0), b = sk.point(10, 0), e = sk.point(15, 5);
  auto l = sk.line(a, b);
  auto arc = sk.arc(sk.point(10, 5), b, e);
  {
    auto r = place(sk.s, {l, arc}, 1, {5, 1});
    ASSERT_TRUE(r.ok()) << r.error->message;
    ASSERT_EQ(r->curves.size(), 2u);
    EXPECT_TRUE(r->curves[1].arc);
    EXPECT_TRUE(r->curves[1].towardCentre);
    EXPECT_DOUBLE_EQ(r->curves[1].radius, 4);
    EXPECT_DOUBLE_EQ(r->curves[1].originalRadius, 5);
    expectUv(r->curves[1].centre, 10, 5, "centre");
    EXPECT_NEAR(placedPoint(*r, b).u, 10, 1e-4);  // tangent: the discriminant is about 0
    EXPECT_NEAR(placedPoint(*r, b).v, 1, kTol);
    expectUv(placedPoint(*r, a), 0, 1, "start");
    expectUv(placedPoint(*r, e), 14, 5, "end");
  }
  {
    // Walked the other way the same witness puts the copy on the same side.
    auto r = place(sk.s, {arc, l}, 1, {5, 1});
    ASSERT_TRUE(r.ok()) << r.error->message;
    EXPECT_TRUE(r->curves[0].towardCentre);
    EXPECT_NEAR(placedPoint(*r, b).v, 1, kTol);
  }
  {
    // Outward: the arc grows.
    auto r = place(sk.s, {l, arc}, 2, {5, -1});
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->curves[1].towardCentre);
    EXPECT_DOUBLE_EQ(r->curves[1].radius, 7);
    expectUv(placedPoint(*r, e), 17, 5, "end");
  }
}

TEST(OffsetPlacement, LineMeetingArcAtAnAngle) {
  // A line running left into the start of a half circle, at a right angle to it.
  SketchBuilder sk;
  auto a = sk.point(15, 0), b = sk.point(5, 0), e = sk.point(-5, 0);
  auto l = sk.line(a, b);
  auto arc = sk.arc(sk.point(0, 0), b, e);
  auto r = place(sk.s, {l, arc}, 1, {10, 1});
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_FALSE(r->curves[1].towardCentre);
  expectUv(r->curves[0].shift, 0, 1, "line shift");
  // The shifted line y = 1 meets the grown circle of radius 6 twice; the nearer point wins.
  expectUv(placedPoint(*r, b), std::sqrt(35.0), 1, "corner");
  expectUv(placedPoint(*r, e), -6, 0, "end");
}

TEST(OffsetPlacement, LineOutOfTheCircleTakesTheNearerMeeting) {
  // A radial line runs out to (5, 0), where a quarter arc about its start's side begins; the
  // shifted line meets the shrunk circle behind its end, and the nearer of the two points wins.
  SketchBuilder sk;
  auto a = sk.point(1, 0), b = sk.point(5, 0);
  auto l = sk.line(a, b);
  auto arc = sk.arc(sk.point(0, 0), b, sk.point(0, 5));
  auto r = place(sk.s, {l, arc}, 1, {3, 0.5});
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_TRUE(r->curves[1].towardCentre);
  expectUv(placedPoint(*r, b), std::sqrt(15.0), 1, "corner");
  expectUv(placedPoint(*r, a), 1, 1, "start");
}

TEST(OffsetPlacement, FirstOfEquallyNearCurvesDecidesTheSide) {
  // A Z: the witness is equally near all three legs, left of the first and right of the others.
  SketchBuilder sk;
  auto p1 = sk.point(0, 0), p2 = sk.point(10, 0), p3 = sk.point(0, 10), p4 = sk.point(10, 10);
  Ids ids = {sk.line(p1, p2), sk.line(p2, p3), sk.line(p3, p4)};
  auto r = place(sk.s, ids, 0.5, {15, 5});
  ASSERT_TRUE(r.ok()) << r.error->message;
  expectUv(r->curves[0].shift, 0, 0.5, "first leg");
  expectUv(r->curves[2].shift, 0, 0.5, "last leg");
}

TEST(OffsetPlacement, ArcArcCorners) {
  {
    // An S-bend: two quarter arcs meeting tangentially at (0, 5).
    SketchBuilder sk;
    auto s1 = sk.point(5, 0), m = sk.point(0, 5), e2 = sk.point(-5, 10);
    auto a1 = sk.arc(sk.point(0, 0), s1, m);
    auto a2 = sk.arc(sk.point(0, 10), e2, m);  // walked backward
    auto r = place(sk.s, {a1, a2}, 1, {1, 1});
    ASSERT_TRUE(r.ok()) << r.error->message;
    EXPECT_TRUE(r->curves[0].towardCentre);
    EXPECT_FALSE(r->curves[1].towardCentre);
    EXPECT_DOUBLE_EQ(r->curves[1].radius, 6);
    expectUv(placedPoint(*r, m), 0, 4, "corner");
    expectUv(placedPoint(*r, s1), 4, 0, "start");
    expectUv(placedPoint(*r, e2), -6, 10, "end");
  }
  {
    // Two arcs meeting at an angle: the corner lies on both copy circles, near the old corner.
    SketchBuilder sk;
    auto s1 = sk.point(5, 0), m = sk.point(0, 5);
    const double start = std::atan2(4.0, 3.0);
    auto c2 = sk.point(-3, 1);
    auto e2 = sk.point(-3 + 5 * std::cos(start + 1), 1 + 5 * std::sin(start + 1));
    auto a1 = sk.arc(sk.point(0, 0), s1, m);
    auto a2 = sk.arc(c2, m, e2);
    auto r = place(sk.s, {a1, a2}, 1, {1, 1});
    ASSERT_TRUE(r.ok()) << r.error->message;
    Uv corner = placedPoint(*r, m);
    EXPECT_NEAR(std::hypot(corner.u, corner.v), r->curves[0].radius, kTol);
    EXPECT_NEAR(std::hypot(corner.u + 3, corner.v - 1), r->curves[1].radius, kTol);
    EXPECT_LT(std::hypot(corner.u, corner.v - 5), 2.0);
  }
  {
    // Concentric arcs of one radius continue each other.
    SketchBuilder sk;
    auto c = sk.point(0, 0);
    auto s1 = sk.point(5, 0), m = sk.point(0, 5), e2 = sk.point(-5, 0);
    auto a1 = sk.arc(c, s1, m);
    auto a2 = sk.arc(c, m, e2);
    auto r = place(sk.s, {a1, a2}, 2, {0, 10});
    ASSERT_TRUE(r.ok()) << r.error->message;
    expectUv(placedPoint(*r, m), 0, 7, "corner");
  }
}

TEST(OffsetPlacement, ArcThenLine) {
  // A quarter arc ending at (0, 5) and a line going on to the left.
  SketchBuilder sk;
  auto s1 = sk.point(5, 0), m = sk.point(0, 5), e = sk.point(-10, 5);
  auto arc = sk.arc(sk.point(0, 0), s1, m);
  auto l = sk.line(m, e);
  auto r = place(sk.s, {arc, l}, 1, {-5, 4});
  ASSERT_TRUE(r.ok()) << r.error->message;
  expectUv(placedPoint(*r, m), 0, 4, "corner");
  expectUv(placedPoint(*r, e), -10, 4, "end");
  expectUv(placedPoint(*r, s1), 4, 0, "start");
}

TEST(OffsetPlacement, Refusals) {
  Rectangle rect;
  const Ids loop = {rect.l1, rect.l2, rect.l3, rect.l4};
  auto chain = planOffsetChain(rect.s, loop);
  ASSERT_TRUE(chain.ok());
  const std::string clearance = "an offset's clearance must be positive";
  const std::string witness = "an offset needs a finite witness point";
  for (double bad : {0.0, -1.0, kNaN, kInf, -kInf})
    expectRefused(planOffsetPlacement(rect.s, *chain, bad, {5, 3}), ErrorCode::SolverDegenerate, clearance);
  for (double bad : {kNaN, kInf, -kInf}) {
    expectRefused(planOffsetPlacement(rect.s, *chain, 1, {bad, 3}), ErrorCode::SolverDegenerate, witness);
    expectRefused(planOffsetPlacement(rect.s, *chain, 1, {5, bad}), ErrorCode::SolverDegenerate, witness);
  }
  expectRefused(planOffsetPlacement(rect.s, OffsetChain{}, 1, {5, 3}), ErrorCode::SolverDegenerate,
                "the witness must sit to one side of the chain — it says which side the copy goes");

  const std::string side = "the witness must sit to one side of the chain — it says which side the copy goes";
  const std::string doubleBack =
      "two neighbours of this chain double back, so their offsets never meet — there is no corner to extend to";
  {
    // The witness on the extension of the nearest line.
    SketchBuilder sk;
    auto l = sk.line(0, 0, 10, 0);
    expectRefused(place(sk.s, {l}, 1, {12, 0}), ErrorCode::SolverDegenerate, side);
  }
  {
    // An arc offset toward its centre by its radius or more.
    SketchBuilder sk;
    auto arc = sk.arc(sk.point(0, 0), sk.point(5, 0), sk.point(0, 5));
    for (double c : {5.0, 6.0})
      expectRefused(place(sk.s, {arc}, c, {1, 1}), ErrorCode::SolverDegenerate,
                    "that clearance would take an arc's radius to zero or through it");
    EXPECT_TRUE(place(sk.s, {arc}, 4.9, {1, 1}).ok());
  }
  {
    // A line that doubles back along its neighbour.
    SketchBuilder sk;
    auto a = sk.point(0, 0), b = sk.point(10, 0), c = sk.point(5, 0);
    expectRefused(place(sk.s, {sk.line(a, b), sk.line(b, c)}, 1, {8, 1}), ErrorCode::SolverDegenerate, doubleBack);
  }
  {
    // A line that turns straight back into an arc: the raised line misses the shrunk circle.
    SketchBuilder sk;
    auto a = sk.point(-10, 5), b = sk.point(0, 5);
    auto l = sk.line(a, b);
    auto arc = sk.arc(sk.point(0, 0), b, sk.point(-5, 0));
    expectRefused(place(sk.s, {l, arc}, 1, {-5, 5.5}), ErrorCode::SolverDegenerate, doubleBack);
  }
  {
    // Concentric arcs of different radii (an arc's radius comes from its start) cannot meet.
    SketchBuilder sk;
    auto c = sk.point(0, 0), m = sk.point(0, 5);
    auto a1 = sk.arc(c, sk.point(5, 0), m);
    auto a2 = sk.arc(c, sk.point(-8, 0), m);
    expectRefused(place(sk.s, {a1, a2}, 1, {0, 1}), ErrorCode::SolverDegenerate, doubleBack);
  }
  {
    // A short line between two long ones flips in the copy: a U of width 1 offset inward by 0.6.
    SketchBuilder sk;
    auto p1 = sk.point(0, 10), p2 = sk.point(0, 0), p3 = sk.point(1, 0), p4 = sk.point(1, 10);
    auto r = place(sk.s, {sk.line(p1, p2), sk.line(p2, p3), sk.line(p3, p4)}, 0.6, {0.5, 5});
    expectRefused(r, ErrorCode::SolverDegenerate,
                  "that clearance folds the chain through itself — a straight run of the copy turns back on itself");
    EXPECT_TRUE(place(sk.s, {sk.s.lines[0].id, sk.s.lines[1].id, sk.s.lines[2].id}, 0.4, {0.5, 5}).ok());
  }
  {
    // A hook whose returning leg's copy cuts through the first leg's copy.
    SketchBuilder sk;
    auto p1 = sk.point(0, 0), p2 = sk.point(10, 0), p3 = sk.point(10, 10), p4 = sk.point(5, 10),
         p5 = sk.point(5, 0.1);
    Ids ids = {sk.line(p1, p2), sk.line(p2, p3), sk.line(p3, p4), sk.line(p4, p5)};
    expectRefused(place(sk.s, ids, 0.3, {7, 5}), ErrorCode::SolverDegenerate,
                  "that clearance folds the chain through itself — two runs of the copy cross");
    EXPECT_TRUE(place(sk.s, ids, 0.05, {7, 5}).ok());
  }
}

TEST(OffsetPlacement, ZeroLengthLineInTheChain) {
  // Two distinct points at one place: the chain is fine, the placement is not.
  SketchBuilder sk;
  auto a = sk.point(0, 0), b = sk.point(5, 0), c = sk.point(5, 0), d = sk.point(5, 5);
  Ids ids = {sk.line(a, b), sk.line(b, c), sk.line(c, d)};
  ASSERT_TRUE(planOffsetChain(sk.s, ids).ok());
  expectRefused(place(sk.s, ids, 1, {2, 1}), ErrorCode::SolverDegenerate, "a line of this chain has no length");
}

TEST(OffsetPlacement, PositionsThatAreNotFinite) {
  for (double bad : {kNaN, kInf}) {
    Rectangle sk;
    auto chain = planOffsetChain(sk.s, {sk.l1, sk.l2, sk.l3, sk.l4});
    ASSERT_TRUE(chain.ok());
    sk.at(sk.p3).u = bad;
    expectRefused(planOffsetPlacement(sk.s, *chain, 1, {5, 3}), ErrorCode::SolverDegenerate,
                  "a point of this chain sits at a position that is not finite");
  }
  {
    // An arc's centre is no chain point, but the copy needs it.
    SketchBuilder sk;
    auto c = sk.point(0, 0);
    auto arc = sk.arc(c, sk.point(5, 0), sk.point(0, 5));
    auto chain = planOffsetChain(sk.s, {arc});
    ASSERT_TRUE(chain.ok());
    sk.at(c).v = kNaN;
    expectRefused(planOffsetPlacement(sk.s, *chain, 1, {1, 1}), ErrorCode::SolverDegenerate,
                  "a point of this chain sits at a position that is not finite");
  }
  {
    // Finite input whose copy overflows.
    SketchBuilder sk;
    auto l = sk.line(0, 1e308, 10, 1e308);
    expectRefused(place(sk.s, {l}, 1.7e308, {5, 1.5e308}), ErrorCode::SolverDegenerate,
                  "that clearance takes the copy beyond finite positions");
  }
}

TEST(OffsetPlacement, ChainFromAnotherSketch) {
  Rectangle sk;
  auto chain = planOffsetChain(sk.s, {sk.l1, sk.l2, sk.l3, sk.l4});
  ASSERT_TRUE(chain.ok());
  SketchBuilder other;
  expectRefused(planOffsetPlacement(other.s, *chain, 1, {5, 3}), ErrorCode::InvalidArgument,
                "an offset draws a chain of lines and arcs again — name those");
}

}  // namespace
}  // namespace dulko::sketch
