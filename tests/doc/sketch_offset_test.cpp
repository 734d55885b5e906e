// Sketch offsets of open and closed chains: the copies, the constraints and dimensions that tie
// them to the originals, the radius texts, the refusals, and undo and redo.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <vector>

#include "doc/model/document.h"
#include "sketch_tool_fixtures.h"

namespace dulko::doc {
namespace {

using namespace testing;

// Counts over the whole sketch, including constraints that were there before the offset. A test
// that starts with some has to subtract them.
std::size_t countKind(const Sketch& s, ConstraintKind kind) {
  std::size_t n = 0;
  for (const SketchConstraint& c : s.constraints) n += c.kind == kind ? 1 : 0;
  return n;
}

// Lists the expression text of each distance in sketch order, showing what a dimension is tied to
// and not merely its current value.
std::vector<std::string> definitions(const Document& d, const Sketch& s) {
  std::vector<std::string> texts;
  for (const SketchDistance& x : s.distances) texts.push_back(d.symbols.renderDefinition(x.dimension));
  return texts;
}

TEST(SketchOffset, AClosedRectangleGetsFourParallelCopiesEachHeldAtTheClearance) {
  SketchDoc t;
  const Id p[4] = {t.point(0, 0), t.point(10, 0), t.point(10, 5), t.point(0, 5)};
  std::vector<Id> sides;
  for (int k = 0; k < 4; ++k) sides.push_back(t.line(p[k], p[(k + 1) % 4]));
  // The witness point picks the side. (-3, 2.5) lies to the left of the rectangle, so all four
  // copies go outward.
  const Applied applied = solvedRoundTrip(t.d, offset(t.sk, sides, "1", -3, 2.5));
  const Id clearance = applied.allocated.at(0);
  EXPECT_EQ(t.d.symbols.nameOf(clearance), "d1");
  // The clearance is d1, and each of the four sides gets its own dimension, d2 to d5.
  EXPECT_EQ(t.d.history.back().unpack().mintedSymbolNames, (std::vector<std::string>{"d1", "d2", "d3", "d4", "d5"}));
  // The first side: its two end copies, the copy, its parallel, its dimension.
  EXPECT_EQ(applied.allocated.size(), 1u + 4 + 4 * 3);
  const Sketch& s = t.s();
  const Id a0 = applied.allocated[1], b0 = applied.allocated[2], line0 = applied.allocated[3];
  EXPECT_TRUE(at(s, a0, -1, -1));
  EXPECT_TRUE(at(s, b0, 11, -1));
  EXPECT_EQ(item(s.lines, line0), (SketchLine{line0, a0, b0, false, false}));
  EXPECT_EQ(item(s.constraints, applied.allocated[4]),
            (SketchConstraint{applied.allocated[4], ConstraintKind::parallel, line0, sides[0], kNoId}));
  // The distance runs from the copy's first end to the original side. Its definition is the text
  // d1, so editing the clearance moves all four copies together.
  EXPECT_EQ(s.distances.front(), (SketchDistance{applied.allocated[5], a0, sides[0]}));
  EXPECT_EQ(definitions(t.d, s), std::vector<std::string>(4, "d1"));
  EXPECT_EQ(countKind(s, ConstraintKind::parallel), 4u);
  EXPECT_EQ(countKind(s, ConstraintKind::tangent), 0u);

  const Inverse& inverse = t.d.history.back().unpack().inverse;
  EXPECT_EQ(inverse.kind, InverseKind::RemoveSketchItems);
  // Points, lines and parallels only; the distances are covered by createdSymbols.
  EXPECT_EQ(inverse.createdItems.size(), 4u + 4 + 4);
  // The four side dimensions use the clearance, so it comes last and is removed only after
  // everything that refers to it.
  EXPECT_EQ(inverse.createdSymbols.back(), clearance);
  EXPECT_EQ(inverse.createdSymbols.size(), 5u);
}

TEST(SketchOffset, AClosedSlotOutlineIsMeasuredOnlyAlongItsFirstLine) {
  SketchDoc t;
  const Applied slotMade = mustApply(t.d, slotFree(t.sk, 0, 0, 10, 0, 4));
  const std::vector<Id>& ids = slotMade.allocated;
  const Sketch before = t.s();
  // The chain is given in the order the outline is walked, which is not the order in which the
  // slot made its pieces.
  const Applied applied = solvedRoundTrip(t.d, offset(t.sk, {ids[7], ids[10], ids[8], ids[9]}, "1", 0, 10));
  const Sketch& s = t.s();
  EXPECT_EQ(s.distances.size(), 1u);
  EXPECT_EQ(definitions(t.d, s), std::vector<std::string>{"d1"});
  EXPECT_EQ(countKind(s, ConstraintKind::parallel), 1u);
  // One tangent for each of the four joints between a straight run and a round end. They carry the
  // clearance of the first line around the outline, so one distance and one parallel are enough.
  EXPECT_EQ(countKind(s, ConstraintKind::tangent), countKind(before, ConstraintKind::tangent) + 4);
  EXPECT_EQ(countKind(s, ConstraintKind::coincident), 2u);
  for (const SketchConstraint& c : s.constraints) {
    if (c.kind == ConstraintKind::coincident) {
      // Each round end's copied centre is tied to the original centre, the first two ids of the
      // slot.
      EXPECT_TRUE(c.entity2 == ids[0] || c.entity2 == ids[1]);
    }
  }
  // Every tangent pair names a line first.
  for (std::size_t k = before.constraints.size(); k < s.constraints.size(); ++k) {
    const SketchConstraint& c = s.constraints[k];
    if (c.kind == ConstraintKind::tangent) {
      EXPECT_NE(findItem(s.lines, c.entity), nullptr);
    }
  }
  // The slot is 4 wide, so its side lies 2 from the axis, and a clearance of 1 outward gives 3.
  EXPECT_TRUE(at(s, applied.allocated[1], 0, 3));  // the first line's first end, outward
}

TEST(SketchOffset, RefusesAClosedChainOfTangentArcsOnly) {
  SketchDoc t;
  const Id c = t.point(0, 0), right = t.point(5, 0), left = t.point(-5, 0);
  // Two half circles of radius 5 that meet at both ends and so close into a full circle.
  const Id upper = t.apply(addArc(t.sk, c, right, left)), lower = t.apply(addArc(t.sk, c, left, right));
  EXPECT_TRUE(refused(t.d, offset(t.sk, {upper, lower}, "1", 0, 10), ErrorCode::SolverDegenerate,
                      "a closed chain of nothing but tangent arcs has no straight run to measure the clearance from"));
}

TEST(SketchOffset, ArcsSharingACentreShareItsCopy) {
  SketchDoc t;
  const Id c = t.point(0, 0), p0 = t.point(5, 0), p1 = t.point(0, 5), p2 = t.point(-5, 0);
  const Id first = t.apply(addArc(t.sk, c, p0, p1)), second = t.apply(addArc(t.sk, c, p1, p2));
  const Applied applied = solvedRoundTrip(t.d, offset(t.sk, {first, second}, "1", 0, 10));
  const Sketch& s = t.s();
  const Id centreCopy = applied.allocated[1];
  EXPECT_TRUE(at(s, centreCopy, 0, 0));
  // The order is clearance, centre copy, the two end copies, then the arc at index 4.
  EXPECT_EQ(item(s.arcs, applied.allocated[4]).centre, centreCopy);
  ASSERT_EQ(s.arcs.size(), 4u);
  EXPECT_EQ(s.arcs[3].centre, centreCopy);
  EXPECT_EQ(countKind(s, ConstraintKind::coincident), 2u);
  // Sharing the centre's copy and an end, the copies are tangent already: no constraint says so.
  EXPECT_EQ(countKind(s, ConstraintKind::tangent), 0u);
  // One radius is enough for both copies: they share the centre and the middle end point, so the
  // second arc's radius follows from the first. 5 plus a clearance of 1 is 6, as the next check
  // shows.
  EXPECT_EQ(definitions(t.d, s), std::vector<std::string>{"5 + d1"});
  EXPECT_TRUE(at(s, applied.allocated[2], 6, 0));
}

TEST(SketchOffset, ARoundedCornerKeepsItsCopiesTangentWithTheLineFirst) {
  SketchDoc t;
  const Id p[4] = {t.point(0, 10), t.point(0, 2), t.point(2, 0), t.point(10, 0)};
  const Id c = t.point(2, 2);
  const Id down = t.line(p[0], p[1]), across = t.line(p[2], p[3]);
  // The arc has radius 2 about (2, 2) and touches the vertical line at (0, 2) and the horizontal
  // one at (2, 0). Both joints are smooth but carry no constraint yet, so the tangents counted
  // below all come from the offset.
  const Id round = t.apply(addArc(t.sk, c, p[1], p[2]));
  const Applied applied = solvedRoundTrip(t.d, offset(t.sk, {down, round, across}, "1", -5, -5));
  const Sketch& s = t.s();
  ASSERT_EQ(countKind(s, ConstraintKind::tangent), 2u);
  for (const SketchConstraint& x : s.constraints) {
    if (x.kind != ConstraintKind::tangent) continue;
    EXPECT_NE(findItem(s.lines, x.entity), nullptr);
    EXPECT_NE(findItem(s.arcs, x.entity2), nullptr);
  }
  EXPECT_EQ(definitions(t.d, s), std::vector<std::string>{"d1"});  // only the open chain's first step
  EXPECT_TRUE(at(s, applied.allocated[1], -1, 10));
}

TEST(SketchOffset, AnArcsRadiusIsNamedAfterItsDrivingDistanceOrWrittenOut) {
  struct Case {
    double radius;
    bool driven;
    double witnessV;
    const char* expected;
  } cases[] = {
      {5, true, 10, "d1 + d2"},
      {5, true, 1, "d1 - d2"},
      {12.5, false, 20, "12.5 + d1"},
      {5, false, 20, "5 + d1"},
      {3.14159265, false, 20, "3.141593 + d1"},
      {2.5, false, 1, "2.5 - d1"},
  };
  // The witness sits on the diagonal at 0.7 * witnessV. For 10 that is (7, 7), about 9.9 from the
  // centre and outside radius 5, so the clearance is added; for 1 it is about 0.99 away, inside,
  // so it is subtracted. An undriven radius is written as a number, rounded to 3.141593 in the
  // long case and without trailing zeros.
  for (const Case& k : cases) {
    SketchDoc t;
    const Id c = t.point(0, 0), start = t.point(k.radius, 0), end = t.point(0, k.radius);
    const Id arc = t.apply(addArc(t.sk, c, start, end));
    // The distance goes to the arc's end and not its start, and still has to be recognised as its
    // radius. It is made first, so it is d1 and the clearance becomes d2.
    if (k.driven) mustApply(t.d, addDimension(t.sk, c, end, "5"));
    const Applied applied = mustApply(t.d, offset(t.sk, {arc}, "0.5", k.witnessV * 0.7, k.witnessV * 0.7));
    EXPECT_EQ(t.d.symbols.renderDefinition(applied.allocated.back()), k.expected) << k.expected;
  }
}

// The radius text is an expression: a decimal comma would not compile.
TEST(SketchOffset, TheRadiusTextKeepsItsDecimalPointUnderADecimalCommaLocale) {
  // Copied into a string because a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  SketchDoc t;
  const Id c = t.point(0, 0), start = t.point(2.5, 0), end = t.point(0, 2.5);
  const Id arc = t.apply(addArc(t.sk, c, start, end));
  auto applied = t.d.apply(offset(t.sk, {arc}, "0.5", 5, 5));
  // Restored before any assertion, since a failed ASSERT leaves the test at once and would leave
  // the comma locale on for the tests that follow.
  std::setlocale(LC_ALL, previous.c_str());
  ASSERT_TRUE(applied) << applied.error->message;
  EXPECT_EQ(t.d.symbols.renderDefinition(applied->allocated.back()), "2.5 + d1");
}

TEST(SketchOffset, AnOpenChainIsMeasuredFromItsFirstStepAndAtEveryKink) {
  SketchDoc t;
  const Id p[4] = {t.point(0, 0), t.point(5, 0), t.point(10, 0), t.point(10, 10)};
  // The first two lines run on straight through (5, 0); the only kink is at (10, 0). The copy of
  // the middle line shares an end with the first copy and is parallel to its original, so its
  // clearance is already fixed without a distance.
  const Id straight0 = t.line(p[0], p[1]), straight1 = t.line(p[1], p[2]), up = t.line(p[2], p[3]);
  mustApply(t.d, offset(t.sk, {straight0, straight1, up}, "2", 5, 5));
  const Sketch& s = t.s();
  EXPECT_EQ(s.distances.size(), 2u);  // the first step, and the kink before the last
  EXPECT_EQ(countKind(s, ConstraintKind::parallel), 3u);
  // The second entity of each distance is the original line it is measured to.
  EXPECT_EQ(s.distances[0].b, straight0);
  EXPECT_EQ(s.distances[1].b, up);
}

TEST(SketchOffset, PassesThePlannersRefusalsOnUnchanged) {
  SketchDoc t;
  const Id l = t.line(t.point(0, 0), t.point(10, 0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(refused(t.d, offset(999999, {l}, "1", 0, 1), ErrorCode::NotFound, "no such feature"));
  EXPECT_TRUE(
      refused(t.d, offset(t.sk, {}, "1", 0, 1), ErrorCode::InvalidArgument, "an offset needs a chain to draw again"));
  // The clearance is an expression, so its sign can only be judged once it has been evaluated.
  EXPECT_TRUE(refused(t.d, offset(t.sk, {l}, "0", 0, 1), ErrorCode::SolverDegenerate,
                      "an offset's clearance must be positive"));
  EXPECT_TRUE(refused(t.d, offset(t.sk, {l}, "1", nan, 1), ErrorCode::SolverDegenerate,
                      "an offset needs a finite witness point"));
  auto bad = t.d.apply(offset(t.sk, {l}, "1 +", 0, 1));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error->code, ErrorCode::ExprSyntax);
}

TEST(SketchOffset, AFailedSolveRemovesEveryDimensionItMadeButKeepsTheIdsDrawn) {
  SketchDoc t;
  const Id l = t.line(t.point(0, 0), t.point(10, 0));
  breakSketch(t);
  // This snapshot must compare equal after the refusal although nextId has moved on, so the
  // counter is checked separately.
  const ModelState before(t.d);
  const Id next = t.d.nextId;
  auto refusedOffset = t.d.apply(offset(t.sk, {l}, "1", 0, 1));
  ASSERT_FALSE(refusedOffset);
  EXPECT_EQ(refusedOffset.error->code, ErrorCode::SolverInconsistent);
  EXPECT_TRUE(ModelState(t.d) == before);
  EXPECT_EQ(t.d.nextId, next + 6);  // clearance, two points, line, parallel, dimension
}

}  // namespace
}  // namespace dulko::doc
