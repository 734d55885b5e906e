// Plain copies in a sketch: mirrors about a line, grid and ring patterns, their refusals in order,
// copies that would land at no finite position, and the reversal of an arc.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "doc/model/document.h"
#include "sketch_tool_fixtures.h"

namespace dulko::doc {
namespace {

using namespace testing;

// The axis is the line x = 10, so x becomes 20 - x: the origin lands at (20, 0) and (5, 5) at (15,
// 5). Points are allocated before the line that uses them.
TEST(SketchMirror, ALineFromTheOriginGetsAnOrdinaryCopyOfItsDatumEnd) {
  SketchDoc t;
  const Id p = t.point(5, 5);
  const Id l = t.line(t.originPoint(), p);
  const Id axis = t.line(t.point(10, 0), t.point(10, 1));
  const Applied applied = roundTrip(t.d, mirror(t.sk, axis, {l}));
  ASSERT_EQ(applied.allocated.size(), 3u);
  const Sketch& s = t.s();
  // The copy is compared whole, flags included, so it must not inherit what marks the origin as
  // part of the sketch frame.
  EXPECT_EQ(item(s.points, applied.allocated[0]), (SketchPoint{applied.allocated[0], 20, 0, false, false}));
  EXPECT_TRUE(at(s, applied.allocated[1], 15, 5));
  EXPECT_EQ(s.lines.back(),
            (SketchLine{applied.allocated[2], applied.allocated[0], applied.allocated[1], false, false}));
  EXPECT_EQ(t.d.history.back().unpack().inverse.kind, InverseKind::RemoveSketchItems);
  // The undo data lists the copied points as well as the line, since the command created them all.
  EXPECT_EQ(t.d.history.back().unpack().inverse.createdItems, applied.allocated);
}

// Mirroring turns the direction of travel round. The quarter from (1, 0) to (0, 1) becomes one
// between (1, 0) and (0, -1), and it runs counter-clockwise only if it starts at (0, -1), the
// image of the old end.
TEST(SketchMirror, AnArcAboutTheAxisSwapsItsEndsToKeepRunningCounterClockwise) {
  SketchDoc t;
  const Id c = t.point(0, 0), a = t.point(1, 0), b = t.point(0, 1);
  const Id arc = t.apply(addArc(t.sk, c, a, b));
  const Applied applied = roundTrip(t.d, mirror(t.sk, t.s().xAxis, {arc}));
  const std::vector<Id>& ids = applied.allocated;
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_TRUE(at(t.s(), ids[0], 0, 0));
  EXPECT_TRUE(at(t.s(), ids[1], 1, 0));
  EXPECT_TRUE(at(t.s(), ids[2], 0, -1));
  // Ids come in the order centre, image of a, image of b, arc. The stored start is therefore
  // ids[2] and the end ids[1].
  EXPECT_EQ(t.s().arcs.back(), (SketchArc{ids[3], ids[0], ids[2], ids[1], false}));
}

// The selection is copied in the order given, with missing end points made just before the line
// that needs them. That gives 0 shared, 1 and 2 for l1's other end and l1, 3 and 4 for l2's other
// end and l2, and 5 onAxis.
TEST(SketchMirror, SharedPointsAreMirroredOnceAndPointsOnTheLineStillGetACopy) {
  SketchDoc t;
  const Id shared = t.point(2, 3), onAxis = t.point(0, 7);
  const Id l1 = t.line(t.point(1, 1), shared), l2 = t.line(shared, t.point(4, 1));
  const Applied applied = roundTrip(t.d, mirror(t.sk, t.s().yAxis, {shared, l1, l2, onAxis}));
  EXPECT_EQ(applied.allocated.size(), 1u + 2 + 2 + 1);  // shared, l1's other end and copy, l2's, onAxis
  EXPECT_TRUE(at(t.s(), applied.allocated[0], -2, 3));
  // shared is the second end of l1 and the first end of l2, so both copies must refer to the
  // single copy at index 0.
  EXPECT_EQ(item(t.s().lines, applied.allocated[2]).b, applied.allocated[0]);
  EXPECT_EQ(item(t.s().lines, applied.allocated[4]).a, applied.allocated[0]);
  EXPECT_TRUE(at(t.s(), applied.allocated[5], 0, 7));
  // The copy coincides with the original at (0, 7) but has an id of its own.
  EXPECT_NE(applied.allocated[5], onAxis);
}

TEST(SketchMirror, ADrivenCircleIsCopiedWithAFreeRadiusAndATextWithNothing) {
  SketchDoc t;
  const Applied circleMade = mustApply(t.d, addCircle(t.sk, 3, 0, "2.5"));
  const Id text = t.apply(addText(t.sk, t.point(1, 1), "A"));
  // Index 1 of the circle command is the circle itself. The text adds no ids, so only the copied
  // centre and circle are allocated.
  const Applied applied = roundTrip(t.d, mirror(t.sk, t.s().yAxis, {circleMade.allocated[1], text}));
  ASSERT_EQ(applied.allocated.size(), 2u);
  // The copy keeps the size 2.5 as a plain number but has no radius symbol, so changing the
  // original's dimension does not drive it.
  EXPECT_EQ(t.s().circles.back(), (SketchCircle{applied.allocated[1], applied.allocated[0], kNoId, 2.5, false}));
  // A selection of only a text is not an error: the command succeeds and creates nothing.
  const Applied nothing = mustApply(t.d, mirror(t.sk, t.s().yAxis, {text}));
  EXPECT_TRUE(nothing.allocated.empty());
}

TEST(SketchMirror, RefusesInOrderBeforeTheFirstCopy) {
  SketchDoc t;
  DocBuilder b{t.d};
  const Id p = t.point(1, 1);
  const Id l = t.line(p, t.point(2, 2));
  // Two separate points at the same position, so the line is well formed but has no direction to
  // reflect across.
  const Id flat = t.line(t.point(5, 5), t.point(5, 5));
  // The builder is used to store a line whose second end does not exist, so that the missing
  // endpoint check can be reached.
  const Id broken = b.line(t.sk, p, 999999);
  const Id extrude = b.extrude({DocBuilder::profile(t.sk, 0)});
  const std::string notGeometry = "mirror copies geometry — name points, lines, arcs, circles or cubics of this sketch";
  struct Case {
    Command command;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {mirror(999999, l, {p}), ErrorCode::NotFound, "no such feature"},
      {mirror(extrude, l, {p}), ErrorCode::WrongFeatureKind, "not a sketch"},
      {mirror(t.sk, p, {l}), ErrorCode::InvalidArgument, "mirror reflects across a line of this sketch"},
      {mirror(t.sk, l, {}), ErrorCode::InvalidArgument, "mirror needs at least one entity to reflect"},
      {mirror(t.sk, l, {p, l}), ErrorCode::InvalidArgument, "the mirror line cannot be in its own selection"},
      {mirror(t.sk, l, {p, 999999}), ErrorCode::InvalidArgument, notGeometry},
      {mirror(t.sk, l, {t.originPoint()}), ErrorCode::DatumGeometry, "the sketch frame cannot be mirrored"},
      {mirror(t.sk, l, {t.s().yAxis}), ErrorCode::DatumGeometry, "the sketch frame cannot be mirrored"},
      {mirror(t.sk, l, {p, p}), ErrorCode::InvalidArgument, "the same entity is listed twice"},
      {mirror(t.sk, broken, {p}), ErrorCode::NotFound, "no such point — the mirror line's endpoints"},
      {mirror(t.sk, flat, {p}), ErrorCode::SolverDegenerate, "the mirror line has no direction"},
  };
  // The rows follow the order of the checks: the subject, the mirror line, the selection, and last
  // the position and direction of the line. The broken and flat lines therefore need a valid
  // selection to get as far as their own messages.
  for (const Case& c : cases) EXPECT_TRUE(refused(t.d, c.command, c.code, c.message)) << c.message;
}

TEST(SketchMirror, RefusesACopyThatWouldLandAtNoFinitePosition) {
  SketchDoc t;
  // Reflecting about x = -1e308 sends 1e308 to -3e308 and 0 to -2e308. Both are beyond the largest
  // double, about 1.8e308, though the inputs are finite.
  const Id near = t.point(1e308, 0);
  const Id axis = t.line(t.point(-1e308, 0), t.point(-1e308, 1));
  EXPECT_TRUE(refused(t.d, mirror(t.sk, axis, {t.point(0, 0), near}), ErrorCode::InvalidArgument,
                      "a copy would land at a position that is not finite"));
}

// Three columns by two rows make six instances, and the one at no offset is the original, leaving
// five. The first direction runs fastest: the copies of (1, 1) are (11, 1) and (21, 1), then the
// next row from (1, 6).
TEST(SketchPattern, AGridMakesItsInstancesRowByRowSkippingTheOriginal) {
  SketchDoc t;
  const Id p = t.point(1, 1);
  const Applied applied = roundTrip(t.d, patternGrid(t.sk, {p}, 3, 10, 0, 2, 0, 5));
  ASSERT_EQ(applied.allocated.size(), 5u);
  const double expected[5][2] = {{11, 1}, {21, 1}, {1, 6}, {11, 6}, {21, 6}};
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(at(t.s(), applied.allocated[k], expected[k][0], expected[k][1])) << k;
  EXPECT_EQ(t.d.history.back().unpack().inverse.createdItems, applied.allocated);
}

// Without a second direction there is a single row, so a count of 3 gives two copies. Each is a
// block of five ids: origin's copy, shared, l1, l2's far end, l2. shared is listed after l1, which
// has already copied it, so it adds nothing.
TEST(SketchPattern, EachInstanceCopiesSharedPointsOnceAndDatumEndsAsOrdinaryPoints) {
  SketchDoc t;
  const Id shared = t.point(5, 5);
  const Id l1 = t.line(t.originPoint(), shared), l2 = t.line(shared, t.point(10, 0));
  const Applied applied = roundTrip(t.d, patternGrid(t.sk, {l1, shared, l2}, 3, 20, 0));
  ASSERT_EQ(applied.allocated.size(), 2u * 5);
  for (int instance = 0; instance < 2; ++instance) {
    // Start of this instance's block of five ids.
    const Id* ids = &applied.allocated[5 * instance];
    // The offset is 20 for the first copy and 40 for the second.
    const double du = 20.0 * (instance + 1);
    EXPECT_EQ(item(t.s().points, ids[0]), (SketchPoint{ids[0], du, 0, false, false}));
    EXPECT_TRUE(at(t.s(), ids[1], du + 5, 5));
    EXPECT_EQ(item(t.s().lines, ids[2]), (SketchLine{ids[2], ids[0], ids[1], false, false}));
    // The copied l2 starts at ids[1], the same point where the copied l1 ends, so each instance
    // stays joined within itself.
    EXPECT_EQ(item(t.s().lines, ids[4]), (SketchLine{ids[4], ids[1], ids[3], false, false}));
  }
}

// The count includes the original, so four places 90 degrees apart need three copies.
TEST(SketchPattern, ARingTurnsCopiesCounterClockwiseAboutItsCentre) {
  SketchDoc t;
  const Id p = t.point(10, 0);
  const Applied applied = roundTrip(t.d, patternRing(t.sk, {p}, t.originPoint(), 4, 90));
  ASSERT_EQ(applied.allocated.size(), 3u);
  EXPECT_TRUE(at(t.s(), applied.allocated[0], 0, 10));
  EXPECT_TRUE(at(t.s(), applied.allocated[1], -10, 0));
  EXPECT_TRUE(at(t.s(), applied.allocated[2], 0, -10));
}

TEST(SketchPattern, CopiesOfADrivenCircleHaveFreeRadiiAndTextsCopyNothing) {
  SketchDoc t;
  const Applied circleMade = mustApply(t.d, addCircle(t.sk, 3, 0, "2.5"));
  const Id text = t.apply(addText(t.sk, t.point(1, 1), "A"));
  // Two instances 180 degrees apart give one copy, with its centre turned from (3, 0) to (-3, 0).
  // The text comes first in the selection but takes no id.
  const Applied applied = mustApply(t.d, patternRing(t.sk, {text, circleMade.allocated[1]}, t.originPoint(), 2, 180));
  ASSERT_EQ(applied.allocated.size(), 2u);
  EXPECT_EQ(t.s().circles.back(), (SketchCircle{applied.allocated[1], applied.allocated[0], kNoId, 2.5, false}));
  EXPECT_TRUE(at(t.s(), applied.allocated[0], -3, 0));
}

// The limit of 256 is on the product of both counts. 65536 by 65536 is there because the product,
// 2^32, wraps to 0 in 32 bits and would then pass a simple comparison. A step must be finite even
// when its count is 1, but its length matters only when its count is above 1. Steps within a small
// tolerance of no move are refused too: 1e-10 for a grid, and 359.9999999999 degrees for a ring.
TEST(SketchPattern, CountsAndStepsAreCheckedBeforeAnyCopy) {
  SketchDoc t;
  const Id p = t.point(1, 1);
  const std::string firstStep =
      "a grid pattern's first step has no length — every copy along it would land on the original";
  const std::string secondStep =
      "a grid pattern's second step has no length — every copy along it would land on the original";
  const std::string whole = "a ring pattern's step is a whole turn — every copy would land on the original";
  struct Case {
    Command command;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {patternGrid(t.sk, {}, 2, 1, 0), ErrorCode::InvalidArgument, "a pattern needs at least one entity to repeat"},
      {patternGrid(t.sk, {p}, 0, 1, 0), ErrorCode::InvalidArgument, "a grid pattern needs a count in each direction"},
      {patternGrid(t.sk, {p}, 2, 1, 0, 0), ErrorCode::InvalidArgument,
       "a grid pattern needs a count in each direction"},
      {patternGrid(t.sk, {p}, 1, 1, 0), ErrorCode::InvalidArgument, "a pattern of one instance would copy nothing"},
      {patternGrid(t.sk, {p}, 257, 1, 0), ErrorCode::InvalidArgument, "a pattern makes at most 256 instances"},
      {patternGrid(t.sk, {p}, 65536, 1, 0, 65536, 0, 1), ErrorCode::InvalidArgument,
       "a pattern makes at most 256 instances"},
      {patternGrid(t.sk, {p}, 2, kNaN, 0), ErrorCode::InvalidArgument, "a grid pattern's step is not a number"},
      {patternGrid(t.sk, {p}, 2, 1, 0, 1, kInf, 0), ErrorCode::InvalidArgument,
       "a grid pattern's step is not a number"},
      {patternGrid(t.sk, {p}, 2, 0, 0), ErrorCode::SolverDegenerate, firstStep},
      {patternGrid(t.sk, {p}, 1, 0, 0, 4, 0, 1e-10), ErrorCode::SolverDegenerate, secondStep},
      {patternRing(t.sk, {}, p, 2, 90), ErrorCode::InvalidArgument, "a pattern needs at least one entity to repeat"},
      {patternRing(t.sk, {p}, t.s().xAxis, 2, 90), ErrorCode::InvalidArgument,
       "a ring pattern turns about a point of this sketch"},
      {patternRing(t.sk, {p}, p, 2, 90), ErrorCode::InvalidArgument,
       "the centre cannot be in its own selection — every copy of it would land on itself"},
      {patternRing(t.sk, {p, 999999}, t.originPoint(), 2, 90), ErrorCode::InvalidArgument,
       "a pattern copies geometry — name points, lines, arcs, circles or cubics of this sketch"},
      {patternRing(t.sk, {t.originPoint()}, p, 2, 90), ErrorCode::DatumGeometry,
       "the sketch frame cannot be patterned"},
      {patternGrid(t.sk, {t.s().xAxis}, 2, 1, 0), ErrorCode::DatumGeometry, "the sketch frame cannot be patterned"},
      {patternGrid(t.sk, {p, p}, 2, 1, 0), ErrorCode::InvalidArgument, "the same entity is listed twice"},
      {patternRing(t.sk, {p}, t.originPoint(), 0, 90), ErrorCode::InvalidArgument, "a ring pattern needs a count"},
      {patternRing(t.sk, {p}, t.originPoint(), 1, 90), ErrorCode::InvalidArgument,
       "a pattern of one instance would copy nothing"},
      {patternRing(t.sk, {p}, t.originPoint(), 257, 1), ErrorCode::InvalidArgument,
       "a pattern makes at most 256 instances"},
      {patternRing(t.sk, {p}, t.originPoint(), 2, kNaN), ErrorCode::InvalidArgument,
       "a ring pattern's step is not a number"},
      {patternRing(t.sk, {p}, t.originPoint(), 2, 360), ErrorCode::SolverDegenerate, whole},
      {patternRing(t.sk, {p}, t.originPoint(), 2, 720), ErrorCode::SolverDegenerate, whole},
      {patternRing(t.sk, {p}, t.originPoint(), 2, -360), ErrorCode::SolverDegenerate, whole},
      {patternRing(t.sk, {p}, t.originPoint(), 2, 359.9999999999), ErrorCode::SolverDegenerate, whole},
      {patternRing(t.sk, {p}, t.originPoint(), 2, 0), ErrorCode::SolverDegenerate, whole},
  };
  for (const Case& c : cases) EXPECT_TRUE(refused(t.d, c.command, c.code, c.message)) << c.message;
  EXPECT_TRUE(t.d.apply(patternGrid(t.sk, {p}, 1, 0, 0, 4, 0, 1)));  // the unused first step may be zero
  // 16 by 16 is exactly the limit of 256 instances, which is allowed and makes 255 copies.
  EXPECT_EQ(mustApply(t.d, patternGrid(t.sk, {p}, 16, 1, 0, 16, 0, 1)).allocated.size(), 255u);
}

TEST(SketchPattern, RefusesCopiesThatWouldLandAtNoFinitePosition) {
  SketchDoc t;
  const Id p = t.point(1, 1);
  const std::string message = "a copy would land at a position that is not finite";
  // The first copy would land near 1e308 and is finite. The second, at 2e308, overflows, so the
  // later instances have to be checked as well.
  EXPECT_TRUE(refused(t.d, patternGrid(t.sk, {p}, 3, 1e308, 0), ErrorCode::InvalidArgument, message));
  // The same overflow in the second direction, where the third row would be at 3e308.
  EXPECT_TRUE(refused(t.d, patternGrid(t.sk, {p}, 2, 1, 0, 3, 0, 1.5e308), ErrorCode::InvalidArgument, message));
  // Both coordinates fit in a double, but turning the point by 45 degrees puts its whole distance
  // from the origin, about 2.4e308, on one axis. p stays finite throughout, so one bad entity is
  // enough to refuse the command.
  const Id far = t.point(1.7e308, 1.7e308);
  EXPECT_TRUE(refused(t.d, patternRing(t.sk, {p, far}, t.originPoint(), 8, 45), ErrorCode::InvalidArgument, message));
}

// Swapping the ends gives the other side because an arc runs counter-clockwise: from (5, 0) to (0,
// 5) is 90 degrees, and from (0, 5) to (5, 0) the remaining 270. The arc keeps its id and nothing
// is created.
TEST(SketchReverseArc, TurnsAnArcToItsOtherSideAndBackAgain) {
  SketchDoc t;
  const Id c = t.point(0, 0), a = t.point(5, 0), b = t.point(0, 5);
  const Id arc = t.apply(addArc(t.sk, c, a, b));
  const Applied applied = solvedRoundTrip(t.d, reverseArc(t.sk, arc));
  EXPECT_TRUE(applied.allocated.empty());
  EXPECT_EQ(item(t.s().arcs, arc), (SketchArc{arc, c, b, a, false}));
  // The undo data needs only the arc's id, since reversing a second time restores the original
  // ends.
  const Inverse& inverse = t.d.history.back().unpack().inverse;
  EXPECT_EQ(inverse.kind, InverseKind::ReverseArc);
  EXPECT_EQ(inverse.entities, std::vector<Id>{arc});
  mustApply(t.d, reverseArc(t.sk, arc));
  EXPECT_EQ(item(t.s().arcs, arc), (SketchArc{arc, c, a, b, false}));
}

TEST(SketchReverseArc, RefusesWhatIsNoArcAndLeavesTheArcWhenTheSolveFails) {
  SketchDoc t;
  const Id c = t.point(0, 0), a = t.point(5, 0), b = t.point(0, 5);
  const Id arc = t.apply(addArc(t.sk, c, a, b));
  EXPECT_TRUE(refused(t.d, reverseArc(999999, arc), ErrorCode::NotFound, "no such feature"));
  // The sketch is valid here and a does exist in it, but as a point.
  EXPECT_TRUE(refused(t.d, reverseArc(t.sk, a), ErrorCode::NotFound, "no such arc"));
  // From here on a solve of this sketch fails, so the reversal passes its own checks and is
  // refused only afterwards.
  breakSketch(t);
  // The snapshot is taken after the sketch is broken, so the comparison covers just what the
  // refused reversal might have left behind.
  const ModelState before(t.d);
  auto refusedReverse = t.d.apply(reverseArc(t.sk, arc));
  ASSERT_FALSE(refusedReverse);
  EXPECT_EQ(refusedReverse.error->code, ErrorCode::SolverInconsistent);
  EXPECT_TRUE(ModelState(t.d) == before);
}

}  // namespace
}  // namespace dulko::doc

namespace dulko::doc {
namespace {

using namespace testing;

// Every sketch tool first needs its subject to be a sketch of the active part.
TEST(SketchTools, RefuseASubjectThatIsNoSketchOrLiesInAnotherPart) {
  SketchDoc t;
  DocBuilder b{t.d};
  const Id extrude = b.extrude({DocBuilder::profile(t.sk, 0)});
  // One command for each tool, differing only in the subject. The other ids are placeholders that
  // need not fit the tool, because the subject is checked first. A new sketch tool should be added
  // to this list.
  auto all = [](Id subject) {
    return std::vector<Command>{
        fillet(subject, 1, "1"),
        filletFree(subject, 1, 1),
        reverseArc(subject, 1),
        mirror(subject, 1, {2}),
        trim(subject, 1, 0, 0),
        polygon(subject, 6, 0, 0, 1, 0, true),
        slot(subject, 0, 0, 1, 0, "1", "1"),
        slotFree(subject, 0, 0, 1, 0, 1),
        project(subject, {faceRef(1, 0)}),
        patternGrid(subject, {1}, 2, 1, 0),
        patternRing(subject, {1}, 2, 2, 90),
        offset(subject, {1}, "1", 0, 0),
    };
  };
  // Twelve tools share the same message, so the kind is printed to show which one failed.
  for (const Command& c : all(999999)) {
    EXPECT_TRUE(refused(t.d, c, ErrorCode::NotFound, "no such feature")) << static_cast<int>(c.kind);
  }
  for (const Command& c : all(extrude)) {
    EXPECT_TRUE(refused(t.d, c, ErrorCode::WrongFeatureKind, "not a sketch")) << static_cast<int>(c.kind);
  }
  // Making another part active leaves the sketch valid but outside it. This comes last so that the
  // two loops above run with the sketch's own part active.
  t.d.activePart = b.part("Bracket");
  for (const Command& c : all(t.sk)) {
    EXPECT_TRUE(
        refused(t.d, c, ErrorCode::InvalidArgument, "'Sketch1' belongs to part 'Part 1' — activate that part first"))
        << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace dulko::doc
