/*
 * Fixes the defaults, equality and text words of the reference and sketch records. Both records
 * are plain values: a copy owns its lists, and a change to either side shows up as inequality. The
 * word tables are checked in both directions, so adding an enumerator means extending the loops or
 * table here.
 */
#include <gtest/gtest.h>

#include "doc/records/ref.h"
#include "doc/records/sketch.h"

namespace dulko::doc {
namespace {

TEST(RefRecord, DefaultRefersToNothing) {
  Ref r;
  EXPECT_EQ(r.anchorKind, AnchorKind::none);
  // kNoId is the anchor that means "no reference"; isSet goes by this field.
  EXPECT_EQ(r.anchor, kNoId);
  EXPECT_EQ(r.selector, Selector::whole);
  EXPECT_EQ(r.selectorIndex, 0u);
  EXPECT_TRUE(r.profileEntities.empty());
  EXPECT_TRUE(r.face.unnamed());
  EXPECT_TRUE(r.edge.a.unnamed() && r.edge.b.unnamed());
  EXPECT_EQ(r.edgeWitness, EdgeWitnessSide::none);
  EXPECT_FALSE(r.faceFlipped || r.hasFaceWitness || r.hasEdgeFlips || r.edgeFlippedA || r.edgeFlippedB);
  EXPECT_EQ(r.faceU, 0.0);
  EXPECT_EQ(r.edgeV, 0.0);
  EXPECT_FALSE(r.isSet());
}

// Kind, selector and face are filled in first while the anchor stays zero, and the reference still
// counts as unset; setting the anchor alone flips the answer.
TEST(RefRecord, UnsetMeansAnchorZeroWhateverElseItHolds) {
  Ref r;
  r.anchorKind = AnchorKind::feature;
  r.selector = Selector::faceIndex;
  r.selectorIndex = 3;
  r.face.maker = 2000;
  EXPECT_FALSE(r.isSet());
  r.anchor = 2000;
  EXPECT_TRUE(r.isSet());
}

TEST(RefRecord, ShortFormsCarryOnlyKindAndAnchor) {
  for (const Ref& r : {planeRef(1), wholeFeatureRef(1500), sketchEntityRef(1600)}) {
    // Only kind and anchor are copied onto a default reference, so equality proves that the short
    // forms leave every other compared field at its default.
    Ref bare;
    bare.anchorKind = r.anchorKind;
    bare.anchor = r.anchor;
    EXPECT_EQ(r, bare);
  }
  EXPECT_EQ(planeRef(1).anchorKind, AnchorKind::plane);
  EXPECT_EQ(wholeFeatureRef(1500).anchorKind, AnchorKind::feature);
  EXPECT_EQ(sketchEntityRef(1600).anchorKind, AnchorKind::sketchEntity);
}

TEST(RefRecord, CopyOfEdgePickKeepsBothNamesWitnessAndFlips) {
  Ref r = wholeFeatureRef(1200);
  r.selector = Selector::edgeIndex;
  r.selectorIndex = 7;
  // Entities and steps are lists inside the face name, so this covers the nested storage that a
  // shallow copy would share.
  r.edge.a = FaceIdentity{1200, FaceRole::wall, {1030, 1031}, {{NameStepKind::pattern, 1300, 2, 1}}};
  r.edge.b = FaceIdentity{1200, FaceRole::endCap, {}, {}};
  r.edgeWitness = EdgeWitnessSide::b;
  r.edgeU = 1.5;
  r.edgeV = -2.5;
  r.hasEdgeFlips = true;
  r.edgeFlippedB = true;
  Ref copy = r;
  EXPECT_EQ(copy, r);
  EXPECT_EQ(copy.edge.a.entities, (std::vector<Id>{1030, 1031}));
  ASSERT_EQ(copy.edge.a.steps.size(), 1u);
  EXPECT_EQ(copy.edge.a.steps[0].slotV, 1u);
  copy.edge.a.steps.clear();
  EXPECT_NE(copy, r);  // deep copy: the original keeps its steps
  EXPECT_EQ(r.edge.a.steps.size(), 1u);
}

TEST(RefRecord, WordsRoundTrip) {
  // The upper bounds 5, 3 and 2 are written by hand and must be raised when an enumerator is
  // added. Two values sharing a word would fail too, since the word can lead back to only one of
  // them.
  for (int i = 0; i <= 5; ++i) {
    auto k = static_cast<AnchorKind>(i);
    EXPECT_EQ(anchorKindFromWord(anchorKindWord(k)), k);
  }
  for (int i = 0; i <= 3; ++i) {
    auto s = static_cast<Selector>(i);
    EXPECT_EQ(selectorFromWord(selectorWord(s)), s);
  }
  for (int i = 0; i <= 2; ++i) {
    auto s = static_cast<EdgeWitnessSide>(i);
    EXPECT_EQ(edgeWitnessSideFromWord(edgeWitnessSideWord(s)), s);
  }
  EXPECT_EQ(anchorKindWord(AnchorKind::sketchEntity), "sketchEntity");
  EXPECT_EQ(selectorWord(Selector::profileIndex), "profileIndex");
  // Matching is case-sensitive, and an unknown or empty word gives no value instead of falling
  // back to a default.
  EXPECT_FALSE(anchorKindFromWord("Plane").has_value());
  EXPECT_FALSE(selectorFromWord("").has_value());
}

TEST(SketchRecord, NewSketchIsUnsolvedAndEmpty) {
  Sketch s;
  EXPECT_EQ(s.plane, kNoId);
  EXPECT_FALSE(s.face.isSet());
  EXPECT_EQ(s.origin, kNoId);
  EXPECT_TRUE(s.points.empty() && s.lines.empty() && s.arcs.empty() && s.circles.empty());
  EXPECT_TRUE(s.cubics.empty() && s.texts.empty() && s.constraints.empty());
  EXPECT_TRUE(s.distances.empty() && s.angles.empty());
  // Starts at -1 and not 0, so a sketch that was never solved differs from one whose value is
  // zero.
  EXPECT_EQ(s.dof, -1);
  EXPECT_TRUE(s.conflicts.empty() && s.freeEntities.empty() && s.solveMessage.empty());
  EXPECT_EQ(s.freedomSignature, 0u);
}

TEST(SketchRecord, ItemDefaults) {
  SketchPoint p;
  EXPECT_FALSE(p.construction || p.datum);
  SketchCircle c;
  // The radius is the id of a dimension, while radiusMm is the number, so a fresh circle has
  // neither.
  EXPECT_EQ(c.radius, kNoId);
  EXPECT_EQ(c.radiusMm, 0.0);
  SketchText t;
  EXPECT_EQ(t.align, text::TextAlign::Left);
  EXPECT_FALSE(t.bold || t.construction);
  EXPECT_TRUE(t.glyphs.empty());
  SketchConstraint k;
  // Horizontal is the enumerator with value 0, so a default constraint cannot be told from a
  // horizontal one by its kind alone.
  EXPECT_EQ(k.kind, ConstraintKind::horizontal);
  EXPECT_EQ(k.entity2, kNoId);
  EXPECT_EQ(k.entity3, kNoId);
  SketchAngle a;
  EXPECT_EQ(a.b, kNoId);
}

TEST(SketchRecord, CopyIsAValueAndEqualityCoversEveryList) {
  Sketch s;
  s.plane = kOriginPlaneXY;
  // These records are filled by position, so reordering or inserting fields in them changes what
  // the values below mean.
  s.points = {{1030, 0, 0, true, true}, {1031, 5, 2, false, false}};
  s.lines = {{1032, 1030, 1031, false, false}};
  s.texts = {{1033, 1031, "Hi", "inter", false, 1034, 1035, text::TextAlign::Centre, {1036, 1037}, false}};
  s.constraints = {{1038, ConstraintKind::symmetric, 1030, 1031, 1032}};
  s.dof = 3;
  Sketch copy = s;
  EXPECT_EQ(copy, s);
  copy.points[1].u = 6;
  EXPECT_NE(copy, s);
  // The copy's point moved to 6 while the original keeps 5, so the lists are not shared.
  EXPECT_EQ(s.points[1].u, 5.0);
  copy = s;
  // Derived solve data takes part in equality as well, not just the drawn geometry.
  copy.freedomSignature = 9;
  EXPECT_NE(copy, s);
}

TEST(SketchRecord, ConstraintKindValuesAndWords) {
  // Rows stand in numeric order, from horizontal at 0 to fixed at 10, because the loop uses the
  // row number as the expected value. There must be a row for every value below
  // kConstraintKindCount.
  const std::pair<ConstraintKind, std::string_view> table[] = {
      {ConstraintKind::horizontal, "horizontal"}, {ConstraintKind::vertical, "vertical"},
      {ConstraintKind::tangent, "tangent"},       {ConstraintKind::equal, "equal"},
      {ConstraintKind::coincident, "coincident"}, {ConstraintKind::parallel, "parallel"},
      {ConstraintKind::perpendicular, "perpendicular"}, {ConstraintKind::collinear, "collinear"},
      {ConstraintKind::midpoint, "midpoint"},     {ConstraintKind::symmetric, "symmetric"},
      {ConstraintKind::fixed, "fixed"}};
  for (int i = 0; i < kConstraintKindCount; ++i) {
    // Pins the numbers themselves, so inserting a kind in the middle fails here even if its word
    // is right.
    EXPECT_EQ(static_cast<int>(table[i].first), i);
    EXPECT_EQ(constraintKindWord(table[i].first), table[i].second);
    EXPECT_EQ(constraintKindFromWord(table[i].second), table[i].first);
  }
  EXPECT_FALSE(constraintKindFromWord("Fixed").has_value());
  // 11 is the first value past fixed; it yields an empty word, not an error.
  EXPECT_EQ(constraintKindWord(static_cast<ConstraintKind>(11)), "");
}

}  // namespace
}  // namespace dulko::doc
