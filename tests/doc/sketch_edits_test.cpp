// Construction flags, positions and deletion: what a delete sweeps along, the dimensions it
// takes out of the symbol table, and the undo that puts everything back at its old place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "doc/model/document.h"
#include "doc/model/sketch_items.h"
#include "sketch_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using namespace testing;

// Each kind of item that carries the flag is tried once: a point, a line, a circle and a text. The
// inverse must hold the flag as it was before the command, because undo has nothing else to read
// the old value from.
TEST(SketchConstruction, SetsTheFlagAndUndoGivesTheOldOneBack) {
  SketchDoc t;
  const Id p = t.point(0, 0), q = t.point(1, 1);
  const Id line = t.line(p, q);
  // The centre point is allocated before the circle, so the circle is the second id.
  const Id circle = mustApply(t.d, addCircleFree(t.sk, 0, 0, 1)).allocated.at(1);
  const Id text = mustApply(t.d, addText(t.sk, q, "A")).allocated.at(0);
  for (Id id : {p, line, circle, text}) {
    roundTrip(t.d, setConstruction(t.sk, id, true));
    EXPECT_EQ(t.d.history.back().unpack().inverse.kind, InverseKind::RestoreConstruction);
    // All four items start out as normal geometry, so the saved old value is false even though the
    // command sets true.
    EXPECT_FALSE(t.d.history.back().unpack().inverse.flag);
  }
  // This holds only if roundTrip finishes with the command applied again, and the rest of the test
  // relies on that state.
  EXPECT_TRUE(t.s().lines.back().construction);
  EXPECT_TRUE(t.s().texts.back().construction);
  roundTrip(t.d, setConstruction(t.sk, line, true));  // the same value is still recorded
  // The line was already construction, so this undo record holds true. Undoing the repeated
  // command must not clear a flag that an earlier command set.
  EXPECT_TRUE(t.d.history.back().unpack().inverse.flag);

  EXPECT_TRUE(refused(t.d, setConstruction(t.sk, t.s().xAxis, false), ErrorCode::DatumGeometry,
                      "datum geometry is always construction"));
  EXPECT_TRUE(refused(t.d, setConstruction(t.sk, t.originPoint(), true), ErrorCode::DatumGeometry,
                      "datum geometry is always construction"));
  // A constraint has an id in this sketch but no construction flag. It is reported as not found,
  // not as a wrong kind of item.
  const Id constraint = t.apply(addConstraint(t.sk, ConstraintKind::horizontal, line));
  EXPECT_TRUE(refused(t.d, setConstruction(t.sk, constraint, true), ErrorCode::NotFound,
                      "no such entity — not in this sketch"));
}

TEST(SketchPositions, MovesPointsInOrderAndUndoPutsThemBack) {
  SketchDoc t;
  const Id p = t.point(1, 2), q = t.point(3, 4);
  // The numbers are read in pairs along the list of ids: p gets (5, 6), the origin gets (7, 8),
  // and p again gets (9, 10). A point named twice ends at its last pair. The origin may be moved
  // here, although its construction flag cannot be changed.
  roundTrip(t.d, setPositions(t.sk, {p, t.originPoint(), p}, {5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(t.s().points[0], (SketchPoint{t.originPoint(), 7, 8, true, true}));
  // Three datum points come first in the list, so the first drawn point is at index 3.
  EXPECT_EQ(t.s().points[3], (SketchPoint{p, 9, 10, false, false}));  // its last pair
  EXPECT_EQ(t.s().points[4], (SketchPoint{q, 3, 4, false, false}));
  const Inverse& undo = t.d.history.back().unpack().inverse;
  EXPECT_EQ(undo.entities, (std::vector<Id>{p, t.originPoint(), p}));
  // Both entries for p hold (1, 2), its place before the whole command, and not the (5, 6) it
  // passed through. Undo therefore puts p back at the same place whichever of the two entries is
  // applied last.
  EXPECT_EQ(undo.positions, (std::vector<std::pair<double, double>>{{1, 2}, {0, 0}, {1, 2}}));
  // An empty move is a valid command. It is refused only when numbers come without points, as in
  // the second case below.
  EXPECT_TRUE(t.d.apply(setPositions(t.sk, {}, {})));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first case has five numbers for three points, so the last point lacks its v. The last case
  // has two faults, an unknown point and a NaN, and expects NotFound, which pins that points are
  // looked up before coordinates are checked.
  struct Case {
    Command command;
    ErrorCode code;
    const char* message;
  } cases[] = {
      {setPositions(t.sk, {p, q, p}, {1, 2, 3, 4, 5}), ErrorCode::NotFound,
       "positions must pair every point with (u, v)"},
      {setPositions(t.sk, {}, {1, 2}), ErrorCode::NotFound, "positions must pair every point with (u, v)"},
      {setPositions(t.sk, {p, t.s().xAxis}, {1, 2, 3, 4}), ErrorCode::NotFound,
       "no such point — positions name existing points"},
      {setPositions(t.sk, {p, q}, {1, 2, 3, nan}), ErrorCode::InvalidArgument, "positions need finite coordinates"},
      {setPositions(t.sk, {9999}, {nan, 1}), ErrorCode::NotFound, "no such point — positions name existing points"},
  };
  for (const Case& c : cases) EXPECT_TRUE(refused(t.d, c.command, c.code, c.message)) << c.message;
}

// A rectangle made by its command: corners p[0..3], sides l[0..3] (l[0] from p[0] to p[1]),
// constraints c[0..3], width w from p[0] to p[1] and height h from p[1] to p[2].
struct RectDoc : SketchDoc {
  Id p[4], l[4], c[4], w, h;
  RectDoc() {
    // The command allocates 14 ids in a fixed order: four corners, four sides, four constraints,
    // then the width and the height. The offsets 4, 8, 12 and 13 below depend on that order.
    const std::vector<Id> ids = mustApply(d, addRectangle(sk, 0, 0, "10", "5")).allocated;
    for (int k = 0; k < 4; ++k) {
      p[k] = ids[k];
      l[k] = ids[4 + k];
      c[k] = ids[8 + k];
    }
    w = ids[12];
    h = ids[13];
  }
  // Reduces a list to its keys so that a test can compare content and order at once. A distance
  // has no id of its own, so its key is the id of its dimension.
  template <class T>
  static std::vector<Id> keys(const std::vector<T>& items) {
    std::vector<Id> out;
    for (const T& item : items) out.push_back(itemKey(item));
    return out;
  }
};

TEST(SketchDelete, ASideTakesItsConstraintOnly) {
  RectDoc t;
  roundTrip(t.d, deleteItem(t.sk, t.l[0]));
  EXPECT_EQ(RectDoc::keys(t.s().lines), (std::vector<Id>{t.s().xAxis, t.s().yAxis, t.l[1], t.l[2], t.l[3]}));
  EXPECT_EQ(RectDoc::keys(t.s().constraints), (std::vector<Id>{t.c[1], t.c[2], t.c[3]}));
  // Three datum points and four corners. Both ends of the deleted side stay because the
  // neighbouring sides l[3] and l[1] still use them, and the width stays because it measures
  // between those points, not along the side.
  EXPECT_EQ(t.s().points.size(), 7u);
  EXPECT_EQ(RectDoc::keys(t.s().distances), (std::vector<Id>{t.w, t.h}));
  const SavedSketchItems& saved = t.d.history.back().unpack().inverse.sketchItems;
  ASSERT_EQ(saved.lines.size(), 1u);
  // The two axes hold places 0 and 1 in the line list, so the first side was at 2.
  EXPECT_EQ(saved.lines[0].index, 2u);
  EXPECT_EQ(saved.constraints[0].index, 0u);
  EXPECT_TRUE(t.d.history.back().unpack().inverse.savedSymbols.empty());
}

TEST(SketchDelete, ACornerTakesBothSidesTheirConstraintsAndDimensions) {
  RectDoc t;
  // The names are read now because the delete takes both symbols out of the table.
  const std::string width = t.d.symbols.nameOf(t.w), height = t.d.symbols.nameOf(t.h);
  // p[1] ends l[0] and l[1] and is measured by both dimensions. Its neighbours p[0] and p[2]
  // survive, since l[3] and l[2] still end there.
  roundTrip(t.d, deleteItem(t.sk, t.p[1]));
  EXPECT_EQ(RectDoc::keys(t.s().points),
            (std::vector<Id>{t.s().points[0].id, t.s().points[1].id, t.s().points[2].id, t.p[0], t.p[2], t.p[3]}));
  EXPECT_EQ(RectDoc::keys(t.s().lines), (std::vector<Id>{t.s().xAxis, t.s().yAxis, t.l[2], t.l[3]}));
  EXPECT_EQ(RectDoc::keys(t.s().constraints), (std::vector<Id>{t.c[2], t.c[3]}));
  EXPECT_TRUE(t.s().distances.empty());
  EXPECT_EQ(t.d.symbols.find(t.w), nullptr);
  EXPECT_EQ(t.d.symbols.find(t.h), nullptr);

  // Saved from the back of each list, at the places the items had before the delete.
  const Inverse& undo = t.d.history.back().unpack().inverse;
  auto indices = [](const auto& saved) {
    std::vector<std::uint64_t> out;
    for (const auto& s : saved) out.push_back(s.index);
    return out;
  };
  // Side l[1] was at 3 and l[0] at 2. Working through the records from last to first puts 2 back
  // before 3, so each old index fits the list at the moment it is used.
  EXPECT_EQ(indices(undo.sketchItems.lines), (std::vector<std::uint64_t>{3, 2}));
  EXPECT_EQ(indices(undo.sketchItems.constraints), (std::vector<std::uint64_t>{1, 0}));
  EXPECT_EQ(indices(undo.sketchItems.distances), (std::vector<std::uint64_t>{1, 0}));
  ASSERT_EQ(undo.savedSymbols.size(), 2u);
  // The record holds all that is needed to define the symbol again under its old id: name,
  // expression text, unit and kind.
  EXPECT_EQ(undo.savedSymbols[0], (SavedSymbol{t.w, width, "10", expr::Unit::Length, expr::SymbolKind::Dimension}));
  EXPECT_EQ(undo.savedSymbols[1].name, height);
}

TEST(SketchDelete, DimensionsThatUseEachOtherGoInDependencyOrder) {
  RectDoc t;
  const std::string width = t.d.symbols.nameOf(t.w);
  // The width is 10, so the height still evaluates to 5 and the geometry has no reason to move.
  // Only the dependency between the two symbols is new.
  ASSERT_TRUE(t.d.symbols.setDefinition(t.h, width + " / 2"));
  roundTrip(t.d, deleteItem(t.sk, t.p[1]));
  const Inverse& undo = t.d.history.back().unpack().inverse;
  ASSERT_EQ(undo.savedSymbols.size(), 2u);
  EXPECT_EQ(undo.savedSymbols[0].id, t.h);  // it uses the width, so it goes first
  EXPECT_EQ(undo.savedSymbols[0].text, width + " / 2");
  EXPECT_EQ(undo.savedSymbols[1].id, t.w);
}

// The check covers the whole sweep, not just the item named: deleting corner p[2] is refused
// because it would take the height along, which the parameter uses. A use by another dimension in
// the same sweep, as in the test above, is no obstacle.
TEST(SketchDelete, RefusesWhileAnExpressionOutsideUsesADimensionThatWouldGo) {
  RectDoc t;
  const std::string height = t.d.symbols.nameOf(t.h);
  ASSERT_TRUE(t.d.apply(createParameter("depth", height + " * 2")));
  EXPECT_TRUE(refused(t.d, deleteItem(t.sk, t.p[2]), ErrorCode::StillReferenced,
                      "'" + height + "' is used by another expression"));
  EXPECT_TRUE(refused(t.d, deleteItem(t.sk, t.h), ErrorCode::StillReferenced,
                      "'" + height + "' is used by another expression"));
  // Corner p[0] lies on l[0] and l[3] and carries only the width, while the height runs from p[1]
  // to p[2] and stays for the parameter.
  EXPECT_TRUE(t.d.apply(deleteItem(t.sk, t.p[0])));  // the width goes, nothing uses it
}

TEST(SketchDelete, ACircleRadiusMakesTheRadiusFreeAndUndoGivesItBack) {
  SketchDoc t;
  const std::vector<Id> ids = mustApply(t.d, addCircle(t.sk, 0, 0, "3")).allocated;
  const Id centre = ids[0], circle = ids[1], radius = ids[2];
  roundTrip(t.d, deleteItem(t.sk, radius));
  // The circle keeps the value 3 as a plain number and only loses the link to its dimension, so
  // its size does not change.
  EXPECT_EQ(t.s().circles.back(), (SketchCircle{circle, centre, kNoId, 3, false}));
  EXPECT_EQ(t.d.symbols.find(radius), nullptr);
  // The radius is a link inside the circle and not an item in a list, so undo needs the pair of
  // circle and dimension instead of an index.
  EXPECT_EQ(t.d.history.back().unpack().inverse.sketchItems.radii, (std::vector<SavedRadius>{{circle, radius}}));
  ASSERT_TRUE(t.d.undo());
  EXPECT_EQ(t.s().circles.back().radius, radius);
  // Redo frees the radius again, so the last delete below works on a circle without a dimension.
  ASSERT_TRUE(t.d.redo());

  // The circle itself takes its centre along; a centre some line still uses stays.
  const std::vector<Id> other = mustApply(t.d, addCircle(t.sk, 5, 5, "1")).allocated;
  const Id end = t.point(9, 9);
  // This line gives the second circle's centre another user, which is what keeps the point alive
  // when the circle goes.
  t.line(other[0], end);
  roundTrip(t.d, deleteItem(t.sk, other[1]));
  EXPECT_NE(findItem(t.s().points, other[0]), nullptr);
  EXPECT_EQ(t.d.symbols.find(other[2]), nullptr);
  roundTrip(t.d, deleteItem(t.sk, circle));
  EXPECT_EQ(findItem(t.s().points, centre), nullptr);
}

TEST(SketchDelete, ATextTakesItsGlyphsDimensionsAndAnchor) {
  SketchDoc t;
  const Id anchor = t.point(1, 1);
  const std::vector<Id> ids = mustApply(t.d, addText(t.sk, anchor, "Hi")).allocated;
  const Id text = ids[0], height = ids[1], angle = ids[2];
  // Unlike a circle's radius, these two dimensions cannot be dropped alone, so the request is
  // refused outright.
  EXPECT_TRUE(refused(t.d, deleteItem(t.sk, height), ErrorCode::InvalidArgument,
                      "a text's height and angle are part of the text — delete the text instead"));
  EXPECT_TRUE(refused(t.d, deleteItem(t.sk, angle), ErrorCode::InvalidArgument,
                      "a text's height and angle are part of the text — delete the text instead"));
  // The command also allocates ids after the angle. They appear in its result but cannot be named
  // in a delete.
  EXPECT_TRUE(refused(t.d, deleteItem(t.sk, ids[3]), ErrorCode::NotFound, "no such object — not in this sketch"));
  roundTrip(t.d, deleteItem(t.sk, text));
  EXPECT_TRUE(t.s().texts.empty());
  // The anchor was drawn before the text by a separate command, yet it goes too, because what
  // counts is whether anything still uses it.
  EXPECT_EQ(findItem(t.s().points, anchor), nullptr);
  EXPECT_EQ(t.d.symbols.find(height), nullptr);
  EXPECT_EQ(t.d.symbols.find(angle), nullptr);
}

TEST(SketchDelete, AFreePointTakesOnlyWhatMentionsIt) {
  SketchDoc t;
  const Id p = t.point(1, 1), q = t.point(2, 2), r = t.point(3, 0);
  const Id line = t.line(q, r);
  const Id on = t.apply(addConstraint(t.sk, ConstraintKind::coincident, p, line));
  const Id fix = t.apply(addConstraint(t.sk, ConstraintKind::fixed, q));
  const Id distance = t.apply(addDimension(t.sk, p, q, "2"));
  // The coincident constraint and the distance both name p, so they go. The fixed constraint names
  // only q, and q and the line do not depend on p.
  roundTrip(t.d, deleteItem(t.sk, p));
  EXPECT_EQ(findItem(t.s().points, p), nullptr);
  EXPECT_EQ(findItem(t.s().constraints, on), nullptr);
  EXPECT_NE(findItem(t.s().constraints, fix), nullptr);
  EXPECT_EQ(findItem(t.s().distances, distance), nullptr);
  EXPECT_NE(findItem(t.s().lines, line), nullptr);

  // Deleting the line then takes both its ends, which nothing else uses, and the fixed constraint.
  roundTrip(t.d, deleteItem(t.sk, line));
  // Only the three datum points are left.
  EXPECT_EQ(t.s().points.size(), 3u);
  EXPECT_TRUE(t.s().constraints.empty());
}

TEST(SketchDelete, RefusesDatumGeometryAndWhatIsNotInTheSketch) {
  RectDoc t;
  // A second sketch supplies a point that exists in the document but not in this sketch, so the
  // lookup has to be limited to the sketch named in the command.
  const Id other = mustApply(t.d, sketchOn(kOriginPlaneXZ)).id;
  const Id foreign = mustApply(t.d, addPoint(other, 0, 0)).allocated.at(0);
  for (Id datum : {t.s().origin, t.s().xAxis, t.s().yAxis, t.s().points[1].id}) {
    EXPECT_TRUE(refused(t.d, deleteItem(t.sk, datum), ErrorCode::DatumGeometry, "datum geometry cannot be deleted"));
  }
  // In order: the zero id, a point of the other sketch, the sketch's own feature id, and an id
  // that was never allocated.
  for (Id nothing : {Id{0}, foreign, t.sk, Id{999999}}) {
    EXPECT_TRUE(refused(t.d, deleteItem(t.sk, nothing), ErrorCode::NotFound, "no such object — not in this sketch"))
        << nothing;
  }
  // A constraint or a distance can go by itself.
  roundTrip(t.d, deleteItem(t.sk, t.c[1]));
  roundTrip(t.d, deleteItem(t.sk, t.w));
  EXPECT_EQ(RectDoc::keys(t.s().distances), std::vector<Id>{t.h});
  EXPECT_EQ(t.s().lines.size(), 6u);
}

TEST(SketchItems, SweepAndRemoval) {
  RectDoc t;
  const Sketch& s = t.s();
  // The corner first, then the sides, their constraints, the dimensions; no other corner.
  EXPECT_EQ(sweepFor(s, t.p[1]), (std::vector<Id>{t.p[1], t.l[0], t.l[1], t.c[0], t.c[1], t.w, t.h}));
  // The list names the curves that are about to go. With both l[0] and l[1] in it nothing is left
  // to hold p[1]; with l[0] alone, l[1] still does.
  EXPECT_FALSE(onASurvivingCurve(s, {t.l[0], t.l[1]}, t.p[1]));
  EXPECT_TRUE(onASurvivingCurve(s, {t.l[0]}, t.p[1]));

  // The removals work on a copy, so the document's own sketch stays as it was built.
  Sketch copy = s;
  EXPECT_TRUE(removeSketchItem(copy, t.c[0]));
  EXPECT_TRUE(removeSketchItem(copy, t.p[0]));
  EXPECT_FALSE(removeSketchItem(copy, t.p[0]));
  EXPECT_FALSE(removeSketchItem(copy, t.w));  // a distance is known by its dimension, not removed here
  EXPECT_EQ(RectDoc::keys(copy.constraints), (std::vector<Id>{t.c[1], t.c[2], t.c[3]}));
  EXPECT_EQ(copy.points.size(), 6u);
  // p[1] moved up from index 4 to 3 when p[0] was taken out: the later items close the gap and
  // keep their order.
  EXPECT_EQ(copy.points[3].id, t.p[1]);

  std::vector<Id> ids{5};
  // mark collects ids without the zero id and without repeats, so only 7 is added here.
  mark(ids, 0);
  mark(ids, 5);
  mark(ids, 7);
  EXPECT_EQ(ids, (std::vector<Id>{5, 7}));

  std::vector<SketchDistance> items{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  std::vector<SavedAt<SketchDistance>> saved;
  // Dimension 4 was at index 3 and dimension 2 at index 1. Both indices count from the full list,
  // and the unknown 9 is skipped without leaving a record.
  removeItems(items, saved, {4, 2, 9});
  EXPECT_EQ(RectDoc::keys(items), (std::vector<Id>{1, 3}));
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].index, 3u);
  EXPECT_EQ(saved[0].item.dimension, 4u);
  EXPECT_EQ(saved[1].index, 1u);
}

}  // namespace
}  // namespace dulko::doc
