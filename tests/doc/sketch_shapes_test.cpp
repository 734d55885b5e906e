// Regular polygons sized by a corner or a side, and slots with driven or free sizes: their
// geometry, ids and relations, their refusals, and undo and redo.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/constants.h"
#include "doc/model/document.h"
#include "sketch_tool_fixtures.h"

namespace dulko::doc {
namespace {

using namespace testing;

// Applies polygon and slot commands to a fresh SketchDoc and compares the solved sketch with
// geometry worked out by hand. The ids a command returns have a fixed layout, so the tests pick
// out centres, corners, sides and relations by position in that list; 1030 is the first id a
// command draws here. These commands solve the sketch, which may move values by rounding, so round
// trips go through solvedRoundTrip and positions are compared with a tolerance. The refusal tests
// give some commands two faults at once to fix which check comes first.
TEST(SketchPolygon, AHexagonByItsCornerStandsOnItsConstructionCircleWithEqualSides) {
  SketchDoc t;
  const Applied applied = solvedRoundTrip(t.d, polygon(t.sk, 6, 0, 0, 10, 0, true));
  const std::vector<Id>& ids = applied.allocated;
  ASSERT_EQ(ids, idRange(1030, 27));
  const Sketch& s = t.s();
  EXPECT_TRUE(at(s, ids[0], 0, 0));
  EXPECT_FALSE(item(s.points, ids[0]).construction);
  // This is a copy: its radius is checked with a tolerance and then set to exactly 10, so that the
  // remaining fields can be compared with plain equality.
  SketchCircle circle = item(s.circles, ids[1]);
  EXPECT_NEAR(circle.radiusMm, 10, 1e-9);
  circle.radiusMm = 10;
  EXPECT_EQ(circle, (SketchCircle{ids[1], ids[0], kNoId, 10, true}));
  // Corners are ids 3 to 8, sides 9 to 14 and the relations to the circle 15 to 20. The remainder
  // closes the ring: side 5 runs from corner 5 back to corner 0.
  for (int i = 0; i < 6; ++i) {
    const double angle = i * kPi / 3;
    EXPECT_TRUE(at(s, ids[3 + i], 10 * std::cos(angle), 10 * std::sin(angle))) << i;
    EXPECT_EQ(item(s.lines, ids[9 + i]), (SketchLine{ids[9 + i], ids[3 + i], ids[3 + (i + 1) % 6], false, false}));
    EXPECT_EQ(item(s.constraints, ids[15 + i]),
              (SketchConstraint{ids[15 + i], ConstraintKind::coincident, ids[3 + i], ids[1], kNoId}));
  }
  // Five relations are enough for six equal sides, as each ties a side to the one before it: i = 1
  // ties ids[9] to ids[10].
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(item(s.constraints, ids[20 + i]),
              (SketchConstraint{ids[20 + i], ConstraintKind::equal, ids[8 + i], ids[9 + i], kNoId}));
  }
  // The middle of the first side lies at 30 degrees, 10 * cos(30°) = 8.66 from the centre, which
  // is the point (7.5, 4.33).
  const double apothem = 10 * std::cos(kPi / 6);
  EXPECT_EQ(item(s.points, ids[2]).construction, true);
  EXPECT_TRUE(at(s, ids[2], apothem * std::cos(kPi / 6), apothem * std::sin(kPi / 6)));
  EXPECT_EQ(s.constraints.back(), (SketchConstraint{ids[26], ConstraintKind::midpoint, ids[2], ids[9], kNoId}));
  // The midpoint point is listed after the relations although its id is the third.
  EXPECT_EQ(s.points.back().id, ids[2]);
  EXPECT_TRUE(s.distances.empty());
  EXPECT_EQ(t.d.history.back().unpack().inverse.createdItems, ids);
}

TEST(SketchPolygon, AHexagonBySideHasTheSizingPointAtTheMiddleOfItsFirstSide) {
  SketchDoc t;
  const Applied applied = mustApply(t.d, polygon(t.sk, 6, 0, 0, 10, 0, false));
  const std::vector<Id>& ids = applied.allocated;
  // The sizing point is now 10 from the centre along the middle of a side, so the corners lie on a
  // circle of 10 / cos(30°) = 11.547. The first corner is half a step back, at -30 degrees, or
  // (10, -5.77).
  const double radius = 10 / std::cos(kPi / 6);
  EXPECT_NEAR(item(t.s().circles, ids[1]).radiusMm, radius, 1e-9);
  EXPECT_TRUE(at(t.s(), ids[3], radius * std::cos(-kPi / 6), radius * std::sin(-kPi / 6)));
  EXPECT_TRUE(at(t.s(), ids[2], 10, 0));
}

TEST(SketchPolygon, RefusesInOrder) {
  SketchDoc t;
  // 65 sides with a NaN centre shows that the count is checked before the coordinates. In the
  // 1e308 case both values are finite, but their difference of 2e308 overflows to infinity.
  struct Case {
    Command command;
    std::string message;
  } cases[] = {
      {polygon(t.sk, 2, 0, 0, 10, 0, true), "a polygon takes 3 to 64 sides"},
      {polygon(t.sk, 65, kNaN, 0, 10, 0, true), "a polygon takes 3 to 64 sides"},
      {polygon(t.sk, 6, kNaN, 0, 10, 0, true), "a polygon needs finite coordinates"},
      {polygon(t.sk, 6, -1e308, 0, 1e308, 0, true), "a polygon needs finite coordinates"},
      {polygon(t.sk, 6, 3, 4, 3, 4, false), "a polygon's sizing point is not its centre"},
  };
  for (const Case& c : cases) EXPECT_TRUE(refused(t.d, c.command, ErrorCode::InvalidArgument, c.message)) << c.message;
  EXPECT_TRUE(refused(t.d, polygon(999999, 6, 0, 0, 1, 0, true), ErrorCode::NotFound, "no such feature"));
  // Both limits are accepted. A polygon of n sides draws 4n + 3 ids, so 3 sides give 15 and 64
  // give 259.
  EXPECT_EQ(mustApply(t.d, polygon(t.sk, 3, 0, 0, 10, 0, true)).allocated.size(), 15u);
  EXPECT_EQ(mustApply(t.d, polygon(t.sk, 64, 50, 0, 60, 0, false)).allocated.size(), 259u);
}

TEST(SketchPolygon, AFailedSolveLeavesTheSketchButKeepsTheIdsDrawn) {
  SketchDoc t;
  breakSketch(t);
  const ModelState before(t.d);
  const Id next = t.d.nextId;
  auto refusedPolygon = t.d.apply(polygon(t.sk, 5, 0, 0, 10, 0, true));
  ASSERT_FALSE(refusedPolygon);
  EXPECT_EQ(refusedPolygon.error->code, ErrorCode::SolverInconsistent);
  EXPECT_TRUE(ModelState(t.d) == before);
  // Five sides draw 4 * 5 + 3 = 23 ids. They are not handed out again, although the model is as it
  // was.
  EXPECT_EQ(t.d.nextId, next + 23);
}

TEST(SketchSlot, AFreeSlotHasTwoSidesAndTwoCapsBulgingAwayFromEachOther) {
  SketchDoc t;
  const Applied applied = solvedRoundTrip(t.d, slotFree(t.sk, 0, 0, 10, 0, 4));
  const std::vector<Id>& ids = applied.allocated;
  ASSERT_EQ(ids, idRange(1030, 16));
  const Sketch& s = t.s();
  // Half the width of 4 lies on either side of the centre line. The corners go round the slot,
  // beginning to the left of the first centre as seen towards the second.
  const double corners[4][2] = {{0, 2}, {10, 2}, {10, -2}, {0, -2}};
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(at(s, ids[3 + k], corners[k][0], corners[k][1])) << k;
  EXPECT_TRUE(at(s, ids[1], 10, 0));
  EXPECT_EQ(item(s.lines, ids[2]), (SketchLine{ids[2], ids[0], ids[1], true, false}));
  EXPECT_EQ(item(s.lines, ids[7]), (SketchLine{ids[7], ids[3], ids[4], false, false}));
  // Both sides run from the first centre's end to the second's, so this one goes from ids[6] to
  // ids[5], against the corner order.
  EXPECT_EQ(item(s.lines, ids[8]), (SketchLine{ids[8], ids[6], ids[5], false, false}));
  // Counterclockwise from (0, 2) to (0, -2) the arc passes (-2, 0). The other cap starts at its
  // lower corner and passes (12, 0), so both bulge outwards.
  EXPECT_EQ(item(s.arcs, ids[9]), (SketchArc{ids[9], ids[0], ids[3], ids[6], false}));
  EXPECT_EQ(item(s.arcs, ids[10]), (SketchArc{ids[10], ids[1], ids[5], ids[4], false}));
  const std::vector<SketchConstraint> relations(s.constraints.end() - 5, s.constraints.end());
  EXPECT_EQ(relations, (std::vector<SketchConstraint>{{ids[11], ConstraintKind::tangent, ids[7], ids[9], kNoId},
                                                      {ids[12], ConstraintKind::tangent, ids[7], ids[10], kNoId},
                                                      {ids[13], ConstraintKind::tangent, ids[8], ids[9], kNoId},
                                                      {ids[14], ConstraintKind::tangent, ids[8], ids[10], kNoId},
                                                      {ids[15], ConstraintKind::equal, ids[9], ids[10], kNoId}}));
  EXPECT_TRUE(s.distances.empty());
}

TEST(SketchSlot, ADrivenSlotPlacesItsSecondCentreAtTheDrivenDistanceAlongTheDrawing) {
  SketchDoc t;
  const Applied applied = solvedRoundTrip(t.d, slot(t.sk, 0, 0, 10, 0, "15", "4"));
  const std::vector<Id>& ids = applied.allocated;
  ASSERT_EQ(ids.size(), 18u);
  // The two dimensions are made first, so they hold the first ids, but stand last.
  EXPECT_EQ(ids[16], 1030u);
  EXPECT_EQ(ids[17], 1031u);
  EXPECT_EQ(std::vector<Id>(ids.begin(), ids.begin() + 16), idRange(1032, 16));
  EXPECT_EQ(t.d.history.back().unpack().mintedSymbolNames, (std::vector<std::string>{"d1", "d2"}));
  // The drawing has the centres 10 apart, but only its direction is used: the expression 15 sets
  // the distance.
  EXPECT_TRUE(at(t.s(), ids[1], 15, 0));
  EXPECT_TRUE(at(t.s(), ids[4], 15, 2));
  // The width is measured from the corner ids[3] to the opposite side ids[8], not between two
  // points.
  EXPECT_EQ(t.s().distances, (std::vector<SketchDistance>{{ids[16], ids[0], ids[1]}, {ids[17], ids[3], ids[8]}}));
  const Inverse& inverse = t.d.history.back().unpack().inverse;
  EXPECT_EQ(inverse.createdItems, std::vector<Id>(ids.begin(), ids.begin() + 16));
  // The dimensions are listed for undo in the reverse of the order they were made.
  EXPECT_EQ(inverse.createdSymbols, (std::vector<Id>{ids[17], ids[16]}));
}

TEST(SketchSlot, RefusesInOrderAndTakesBackTheDimensionsItMade) {
  SketchDoc t;
  const std::string width = "a slot needs a positive width";
  EXPECT_TRUE(
      refused(t.d, slotFree(t.sk, kNaN, 0, 10, 0, 4), ErrorCode::InvalidArgument, "a slot needs finite coordinates"));
  EXPECT_TRUE(
      refused(t.d, slotFree(t.sk, 0, 0, 0, 1e-10, 4), ErrorCode::InvalidArgument, "a slot's centres cannot coincide"));
  // NaN needs its own case because it compares false with everything, so a plain test for zero or
  // less would let it through.
  for (double w : {0.0, -1.0, kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(refused(t.d, slotFree(t.sk, 0, 0, 10, 0, w), ErrorCode::InvalidArgument, width)) << w;
  }
  // Both are made before either is looked at, and the width is tested first.
  EXPECT_TRUE(refused(t.d, slot(t.sk, 0, 0, 10, 0, "0", "0"), ErrorCode::InvalidArgument, width, true));
  EXPECT_TRUE(refused(t.d, slot(t.sk, 0, 0, 10, 0, "0", "4"), ErrorCode::InvalidArgument,
                      "a slot needs a positive centre distance", true));
  const std::uint32_t names = t.d.symbols.nextDimensionNumber();
  // The distance parses and gets its dimension before the width fails, so the empty symbol table
  // below shows that the first one was taken out again. Its number stays used up.
  auto secondBad = t.d.apply(slot(t.sk, 0, 0, 10, 0, "15", "4 +"));
  ASSERT_FALSE(secondBad);
  EXPECT_EQ(secondBad.error->code, ErrorCode::ExprSyntax);
  EXPECT_TRUE(t.d.symbols.ids().empty());
  EXPECT_GT(t.d.symbols.nextDimensionNumber(), names);
}

}  // namespace
}  // namespace dulko::doc
