// Sketch trims of lines, arcs and circles: the cut, the clean-up of points, constraints and
// dimensions that the cut leaves behind, the refusals, and undo and redo.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/constants.h"
#include "doc/model/document.h"
#include "sketch_tool_fixtures.h"

namespace dulko::doc {
namespace {

using namespace testing;

// A line L from (0, 0) to (10, 0) held horizontal, its length driven as d1, and one vertical
// line crossing it at u = 4.
struct Crossed : SketchDoc {
  // The ids stay valid across a trim because the cut line keeps its own id, so the tests compare
  // against them afterwards.
  Id a, b, l, horizontal, length, cross;
  Crossed() {
    a = point(0, 0);
    b = point(10, 0);
    l = line(a, b);
    horizontal = apply(addConstraint(sk, ConstraintKind::horizontal, l));
    // The dimension is tied to the points a and b, not to the line, so it outlives any trim that
    // leaves both points in use. As the first dimension in the document it is named d1.
    length = apply(addDimension(sk, a, b, "10"));
    cross = line(point(4, -5), point(4, 5));
  }
};

// The pick at u = 7 lies between the crossing at 4 and the end at 10, so the stretch from 4 to 10
// goes. The line keeps its id and its start, and one new point at (4, 0) becomes its end.
TEST(SketchTrim, ALineCutBeforeThePickEndsAtTheCrossingAndLosesItsOldEnd) {
  Crossed t;
  // Both lines are 10 long at this moment, so the constraint holds until the cut shortens one of
  // them to 4.
  const Id equal = t.apply(addConstraint(t.sk, ConstraintKind::equal, t.l, t.cross));
  const Applied applied = solvedRoundTrip(t.d, trim(t.sk, t.l, 7, 0));
  const Id nb = applied.allocated.at(0);
  EXPECT_EQ(applied.allocated.size(), 1u);
  const Sketch& s = t.s();
  EXPECT_EQ(item(s.lines, t.l), (SketchLine{t.l, t.a, nb, false, false}));
  EXPECT_TRUE(at(s, nb, 4, 0));
  // Apart from the line, only the length dimension used b. The point goes with the cut, and the
  // dimension and its symbol go with the point they measured to.
  EXPECT_EQ(findItem(s.points, t.b), nullptr);
  EXPECT_TRUE(s.distances.empty());
  EXPECT_EQ(t.d.symbols.find(t.length), nullptr);
  EXPECT_EQ(findItem(s.constraints, equal), nullptr);  // the line's length changed
  EXPECT_NE(findItem(s.constraints, t.horizontal), nullptr);

  // Undo needs the whole old line, the new point to remove, and the id, name and expression text
  // of the dimension, so that the symbol returns under the id that the sketch stores.
  const Inverse& inverse = t.d.history.back().unpack().inverse;
  EXPECT_EQ(inverse.kind, InverseKind::UntrimCurve);
  EXPECT_EQ(inverse.trimmedKind, 1);
  EXPECT_EQ(inverse.trimmedLine, (SketchLine{t.l, t.a, t.b, false, false}));
  EXPECT_EQ(inverse.createdItems, std::vector<Id>{nb});
  ASSERT_EQ(inverse.savedSymbols.size(), 1u);
  EXPECT_EQ(inverse.savedSymbols[0],
            (SavedSymbol{t.length, "d1", "10", expr::Unit::Length, expr::SymbolKind::Dimension}));
}

TEST(SketchTrim, AnOldEndAnotherCurveStillUsesStays) {
  Crossed t;
  // A second line now ends at b, so the same cut leaves the point in place, and the length
  // dimension keeps both of its ends.
  t.line(t.b, t.point(10, 5));
  mustApply(t.d, trim(t.sk, t.l, 7, 0));
  EXPECT_NE(findItem(t.s().points, t.b), nullptr);
  EXPECT_EQ(t.s().distances.size(), 1u);
  EXPECT_NE(t.d.symbols.find(t.length), nullptr);
}

// The pick at 5 lies between the crossings at 4 and 6. The piece from 0 to 4 keeps the old id, and
// the piece from 6 to 10 is a new line. Ids are drawn in the order near point, far point, new
// piece.
TEST(SketchTrim, ALineCutOnBothSidesKeepsItsFirstPieceAndGainsASecond) {
  Crossed t;
  t.line(t.point(6, -5), t.point(6, 5));
  const Applied applied = solvedRoundTrip(t.d, trim(t.sk, t.l, 5, 0));
  ASSERT_EQ(applied.allocated.size(), 3u);
  const auto [nb, na, piece] = std::tuple{applied.allocated[0], applied.allocated[1], applied.allocated[2]};
  const Sketch& s = t.s();
  EXPECT_TRUE(at(s, nb, 4, 0));
  EXPECT_TRUE(at(s, na, 6, 0));
  EXPECT_EQ(item(s.lines, t.l), (SketchLine{t.l, t.a, nb, false, false}));
  EXPECT_EQ(s.lines.back(), (SketchLine{piece, na, t.b, false, false}));
  EXPECT_EQ(s.distances.size(), 1u);  // both old ends stay
}

// This cut would remove d1 along with b, but "twice" is defined through d1, so the trim is refused
// instead of leaving that expression without its name.
TEST(SketchTrim, ADrivenDimensionUsedElsewhereRefusesTheWholeTrim) {
  Crossed t;
  mustApply(t.d, createParameter("twice", "d1 * 2"));
  EXPECT_TRUE(
      refused(t.d, trim(t.sk, t.l, 7, 0), ErrorCode::StillReferenced, "'d1' is used by another expression", true));
}

// A quarter arc about (0, 0) from (5, 0) to (0, 5) crossed at 45 degrees, with a line that
// meets it tangentially at its start.
struct Arc : SketchDoc {
  Id centre, start, end, arc, tail, tangent;
  Arc() {
    centre = point(0, 0);
    start = point(5, 0);
    end = point(0, 5);
    arc = apply(addArc(sk, centre, start, end));
    // Starts about 1.41 from the centre and ends about 8.49 from it, so it meets the arc of radius
    // 5 exactly once.
    line(point(1, 1), point(6, 6));
    tail = line(start, point(5, -5));
    tangent = apply(addConstraint(sk, ConstraintKind::tangent, tail, arc));
  }
};

// The pick (0.5, 4.9) is at about 84 degrees, past the crossing at 45, so the half towards the end
// goes. The start, where the tail touches, is unchanged, which is why the tangent survives.
TEST(SketchTrim, AnArcLosingItsEndPieceKeepsATangentThatStillMeetsIt) {
  Arc t;
  const Applied applied = solvedRoundTrip(t.d, trim(t.sk, t.arc, 0.5, 4.9));
  const Id nb = applied.allocated.at(0);
  const double r = 5 / std::sqrt(2.0);
  EXPECT_TRUE(at(t.s(), nb, r, r));
  EXPECT_EQ(item(t.s().arcs, t.arc), (SketchArc{t.arc, t.centre, t.start, nb, false}));
  EXPECT_EQ(findItem(t.s().points, t.end), nullptr);
  EXPECT_NE(findItem(t.s().constraints, t.tangent), nullptr);
  EXPECT_EQ(t.d.history.back().unpack().inverse.trimmedKind, 2);
}

// The pick (4.9, 0.5) is at about 6 degrees, before the crossing, so the arc now starts at 45
// degrees. It no longer meets the tail, and its sweep is 45 instead of the dimensioned 90, so
// neither the tangent nor the angle can stay.
TEST(SketchTrim, AnArcLosingItsStartPieceLosesTheTangentThereAndItsSweep) {
  Arc t;
  const Id sweep = t.apply(addDimension(t.sk, t.arc, kNoId, "90"));
  const Applied applied = solvedRoundTrip(t.d, trim(t.sk, t.arc, 4.9, 0.5));
  const Id na = applied.allocated.at(0);
  EXPECT_EQ(item(t.s().arcs, t.arc), (SketchArc{t.arc, t.centre, na, t.end, false}));
  EXPECT_NE(findItem(t.s().points, t.start), nullptr);  // the tail still ends there
  EXPECT_EQ(findItem(t.s().constraints, t.tangent), nullptr);
  EXPECT_TRUE(t.s().angles.empty());
  EXPECT_EQ(t.d.symbols.find(sweep), nullptr);
  ASSERT_TRUE(t.d.undo());
  EXPECT_EQ(t.s().angles, (std::vector<SketchAngle>{{sweep, t.arc, kNoId}}));
  EXPECT_NE(t.d.symbols.find(sweep), nullptr);
}

TEST(SketchTrim, AnArcCutOnBothSidesKeepsItsStartPieceAndGainsAnEndPiece) {
  SketchDoc t;
  const Id c = t.point(0, 0), start = t.point(5, 0), end = t.point(0, 5);
  const Id arc = t.apply(addArc(t.sk, c, start, end));
  // Each line runs along a ray from radius 1 to radius 10 and so crosses the arc at radius 5. The
  // pick at 45 degrees falls between the two crossings, and both remaining pieces share the centre
  // c.
  for (double degrees : {30.0, 60.0}) {
    const double u = std::cos(degrees * kPi / 180), v = std::sin(degrees * kPi / 180);
    t.line(t.point(u, v), t.point(10 * u, 10 * v));
  }
  const Applied applied = solvedRoundTrip(t.d, trim(t.sk, arc, 5 * std::sqrt(0.5), 5 * std::sqrt(0.5)));
  ASSERT_EQ(applied.allocated.size(), 3u);
  const auto [nb, na, piece] = std::tuple{applied.allocated[0], applied.allocated[1], applied.allocated[2]};
  EXPECT_TRUE(at(t.s(), nb, 5 * std::cos(kPi / 6), 2.5));
  EXPECT_TRUE(at(t.s(), na, 2.5, 5 * std::cos(kPi / 6)));
  EXPECT_EQ(item(t.s().arcs, arc), (SketchArc{arc, c, start, nb, false}));
  EXPECT_EQ(t.s().arcs.back(), (SketchArc{piece, c, na, end, false}));
}

TEST(SketchTrim, ACircleBecomesTheArcThatRemainsAndUndoPutsItBackInItsPlace) {
  SketchDoc t;
  const Applied made = mustApply(t.d, addCircle(t.sk, 0, 0, "5"));
  const Id circle = made.allocated[1], radius = made.allocated[2], centre = made.allocated[0];
  // A second circle gives the list an order to restore: after undo the trimmed circle must be
  // first again, not appended behind this one.
  t.apply(addCircleFree(t.sk, 20, 0, 1));
  // The point lies on the circle, since 3 * 3 + 4 * 4 = 25.
  const Id coincident = t.apply(addConstraint(t.sk, ConstraintKind::coincident, t.point(3, -4), circle));
  t.line(t.point(3, -10), t.point(3, 10));
  t.line(t.point(-3, -10), t.point(-3, 10));
  const SketchCircle before = t.s().circles[0];

  // The lines at u = 3 and u = -3 cross the circle at v = 4 and v = -4. The pick at the top lies
  // between (3, 4) and (-3, 4), so the arc that remains runs counter-clockwise from (-3, 4)
  // through the bottom to (3, 4).
  const Applied applied = solvedRoundTrip(t.d, trim(t.sk, circle, 0, 5));
  ASSERT_EQ(applied.allocated.size(), 3u);
  const auto [i1, i2, i3] = std::tuple{applied.allocated[0], applied.allocated[1], applied.allocated[2]};
  const Sketch& s = t.s();
  EXPECT_TRUE(at(s, i1, -3, 4));
  EXPECT_TRUE(at(s, i2, 3, 4));
  EXPECT_EQ(s.arcs.back(), (SketchArc{i3, centre, i1, i2, false}));
  EXPECT_EQ(s.circles.size(), 1u);
  // The point still lies on the remaining arc, but the constraint names the circle, and the arc
  // has a new id.
  EXPECT_EQ(findItem(s.constraints, coincident), nullptr);
  EXPECT_EQ(t.d.symbols.find(radius), nullptr);
  const Inverse& inverse = t.d.history.back().unpack().inverse;
  EXPECT_EQ(inverse.trimmedKind, 3);
  EXPECT_EQ(inverse.trimmedCircle, before);
  EXPECT_EQ(inverse.trimmedCircleIndex, 0u);
  ASSERT_TRUE(t.d.undo());
  EXPECT_EQ(t.s().circles.front(), before);
  EXPECT_NE(t.d.symbols.find(radius), nullptr);
}

TEST(SketchTrim, PassesThePlansRefusalsOnAndRefusesBeforeTheSketch) {
  Crossed t;
  // At v = 20 this line is out of reach of the crossing line, which ends at v = 5.
  const Id lone = t.line(t.point(20, 20), t.point(30, 20));
  EXPECT_TRUE(refused(t.d, trim(999999, t.l, 7, 0), ErrorCode::NotFound, "no such feature"));
  DocBuilder b{t.d};
  const Id extrude = b.extrude({DocBuilder::profile(t.sk, 0)});
  EXPECT_TRUE(refused(t.d, trim(extrude, t.l, 7, 0), ErrorCode::WrongFeatureKind, "not a sketch"));
  EXPECT_TRUE(refused(t.d, trim(t.sk, lone, 25, 20), ErrorCode::InvalidArgument,
                      "nothing crosses this line — delete removes a whole curve"));
  EXPECT_TRUE(refused(t.d, trim(t.sk, t.l, std::numeric_limits<double>::quiet_NaN(), 0), ErrorCode::SolverDegenerate,
                      "a trim needs a finite pick point"));
}

TEST(SketchTrim, AFailedSolveLeavesTheSketchButKeepsTheIdsDrawn) {
  Crossed t;
  breakSketch(t);
  const ModelState before(t.d);
  const Id next = t.d.nextId;
  auto refusedTrim = t.d.apply(trim(t.sk, t.l, 7, 0));
  ASSERT_FALSE(refusedTrim);
  EXPECT_EQ(refusedTrim.error->code, ErrorCode::SolverInconsistent);
  EXPECT_TRUE(ModelState(t.d) == before);
  // One id was drawn for the new end point before the solve failed, and it is not handed back. The
  // model comparison above holds all the same, so it does not cover the id counter.
  EXPECT_EQ(t.d.nextId, next + 1);
}

}  // namespace
}  // namespace dulko::doc
