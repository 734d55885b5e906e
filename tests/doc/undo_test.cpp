/*
 * Builds inverse records by hand and applies them straight to a document, without the commands
 * that would normally write them, to check how each kind of undo step restores the model. The
 * fixture supplies a sketch, features of several kinds, a second part and a mate; a test usually
 * damages or extends these, fills in a record and compares the result with a copy taken earlier.
 * Three rules recur: the subject is looked up before anything changes, saved lists are replayed
 * from last to first, and entries that name something absent are passed over. A saved symbol that
 * cannot return makes the whole step fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cmd_fixtures.h"
#include "doc/model/document.h"
#include "doc_fixtures.h"

namespace dulko::doc {
namespace {

using expr::Unit;
using testing::DocBuilder;
using testing::ModelState;

// Fields not set here keep their defaults, so a test fills in just what its kind reads. Kinds that
// look nothing up by subject can leave it at kNoId.
Inverse inverseOf(InverseKind kind, Id subject = kNoId) {
  Inverse inverse;
  inverse.kind = kind;
  inverse.subject = subject;
  return inverse;
}

// A sketch with a few items, an extrude of it, a fillet, a shell and a thread on its body, a
// second part and a mate placing it.
class UndoRecords : public ::testing::Test {
 protected:
  Document d;
  // Must be declared after d, because members are initialised in order of declaration and the
  // builder is made from the document.
  DocBuilder b{d};
  Id sketch = 0, extrude = 0, fillet = 0, shell = 0, thread = 0, part2 = 0, mate = 0;
  Id p1 = 0, p2 = 0, p3 = 0, line = 0, arc = 0;

  // Tests address items by index, so this order must hold. The features are sketch 0, extrude 1,
  // fillet 2, shell 3 and thread 4. A new sketch already has three points and two lines, so p1, p2
  // and p3 are points 3 to 5, and the line is at index 2.
  void SetUp() override {
    sketch = b.sketch();
    p1 = b.point(sketch, 0, 0);
    p2 = b.point(sketch, 10, 0);
    p3 = b.point(sketch, 0, 10);
    line = b.line(sketch, p1, p2);
    arc = b.arc(sketch, p1, p2, p3);
    extrude = b.extrude({DocBuilder::profile(sketch, 0, {line, arc})});
    fillet = b.feature(FeatureKind::fillet, BevelPayload{{wholeFeatureRef(extrude)}, {b.mint()}, kNoId});
    shell = b.feature(FeatureKind::shell, ShellPayload{{wholeFeatureRef(extrude)}, kNoId});
    thread = b.feature(FeatureKind::thread, ThreadPayload{});
    part2 = b.part();
    Relation r;
    r.id = mate = b.mint();
    r.moved = wholeFeatureRef(extrude);
    r.fixed = wholeFeatureRef(extrude);
    d.relations.push_back(r);
  }

  Sketch& sk() { return b.sk(sketch); }

  // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
  // statement. The record is passed as const, so a test can alter it and apply it again.
  void applyOk(const Inverse& inverse) {
    auto done = d.applyInverse(inverse);
    ASSERT_TRUE(done.ok()) << done.error->message;
  }
};

TEST_F(UndoRecords, SymbolKindsPassTheTablesAnswerThrough) {
  const Id w = *d.symbols.addParameter("w", "2 mm", Unit::Length);
  const Id dim = *d.symbols.addDimension("w * 2", Unit::Length);
  Inverse setBack = inverseOf(InverseKind::RestoreDefinition, w);
  setBack.text = "5 mm";
  applyOk(setBack);
  // With w set back to 5 mm, "w * 2" must be evaluated anew and give 10 instead of 4.
  EXPECT_EQ(d.symbols.valueOf(dim)->value, 10);
  Inverse rename = inverseOf(InverseKind::RestoreSymbolName, w);
  rename.name = "width";
  applyOk(rename);
  // The definition refers to the symbol and not to its spelling, so the renamed parameter shows up
  // in the text of its user.
  EXPECT_EQ(d.symbols.renderDefinition(dim), "width * 2");
  // The table's own check still applies during undo: w cannot go while dim uses it.
  auto used = d.applyInverse(inverseOf(InverseKind::RemoveSymbol, w));
  ASSERT_FALSE(used.ok());
  EXPECT_EQ(used.error->code, ErrorCode::StillReferenced);
  applyOk(inverseOf(InverseKind::RemoveSymbol, dim));
  // Restoring takes the old id and the old name together, so whatever stored the id finds its
  // dimension again.
  Inverse again = inverseOf(InverseKind::RestoreDimension, dim);
  again.name = "d1";
  again.text = "width + 1 mm";
  again.unit = Unit::Length;
  applyOk(again);
  EXPECT_EQ(d.symbols.find(dim)->kind, expr::SymbolKind::Dimension);
  // The id 9000 is free, but the name "width" now belongs to w, and that alone is enough to
  // refuse.
  Inverse taken = inverseOf(InverseKind::RestoreParameter, 9000);
  taken.name = "width";
  taken.text = "1";
  auto refused = d.applyInverse(taken);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error->message, "'width' cannot be restored");
}

TEST_F(UndoRecords, MissingSubjectsAreRefusedBeforeAnyChange) {
  // Pairs each kind that looks up its subject with the message for a missing one. The wording
  // follows what the subject is: a feature, a part, a body or a relation.
  const std::pair<InverseKind, const char*> cases[] = {
      {InverseKind::RemoveFeature, "no such feature"},     {InverseKind::RemoveSketchItems, "no such feature"},
      {InverseKind::RestoreSketchItems, "no such feature"}, {InverseKind::RestorePositions, "no such feature"},
      {InverseKind::RestoreConstruction, "no such feature"}, {InverseKind::RestoreSuppressed, "no such feature"},
      {InverseKind::UnfilletCorner, "no such feature"},    {InverseKind::UntrimCurve, "no such feature"},
      {InverseKind::RestoreText, "no such feature"},       {InverseKind::ReverseArc, "no such feature"},
      {InverseKind::RestoreProfiles, "no such feature"},   {InverseKind::RemovePart, "no such part"},
      {InverseKind::RestorePartName, "no such part"},      {InverseKind::RestoreActivePart, "no such part"},
      {InverseKind::RestorePartFrame, "no such part"},     {InverseKind::RestoreFacePicks, "no such feature"},
      {InverseKind::RestoreHost, "no such feature"},       {InverseKind::RestoreEdgePicks, "no such feature"},
      {InverseKind::RestoreBodyName, "no such body"},      {InverseKind::RemoveRelation, "no such relation"},
      {InverseKind::RestoreRelationSuppressed, "no such relation"},
      {InverseKind::RestoreMaterial, "no such body"},      {InverseKind::RestoreRelationOffset, "no such relation"},
      {InverseKind::RestoreLabel, "no such feature"},
  };
  // The symbols of the record would be re-created first if the lookup came later.
  const Id saved = *d.symbols.addDimension("1 mm", Unit::Length);
  const ModelState before(d);
  for (auto [kind, message] : cases) {
    SCOPED_TRACE(message);
    Inverse inverse = inverseOf(kind, 999);
    // This names a dimension that does exist. If a kind removed the created symbols before looking
    // up its subject, the dimension would be missing from the model comparison below.
    inverse.createdSymbols = {saved};
    // For the part frame and the relation offset, the flag selects the branch that removes created
    // symbols, so the order of lookup and removal matters there as well.
    inverse.flag = true;
    auto refused = d.applyInverse(inverse);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->code, ErrorCode::NotFound);
    EXPECT_EQ(refused.error->message, message);
    EXPECT_EQ(ModelState(d), before);
  }
  // Kind 0 and kinds beyond the table change nothing and succeed.
  applyOk(inverseOf(InverseKind::None, 999));
  applyOk(inverseOf(static_cast<InverseKind>(34), 999));
  // Here the subject exists, which shows that an unknown kind leaves even a real feature alone.
  applyOk(inverseOf(static_cast<InverseKind>(255), extrude));
  EXPECT_EQ(ModelState(d), before);
}

TEST_F(UndoRecords, RemoveFeatureTakesItsDimensionsAlong) {
  const Id a = *d.symbols.addDimension("1 mm", Unit::Length);
  const Id used = *d.symbols.addDimension("2 mm", Unit::Length);
  const Id user = *d.symbols.addDimension("d2 * 2", Unit::Length);
  Inverse inverse = inverseOf(InverseKind::RemoveFeature, shell);
  // The dimension d2 is still needed by "d2 * 2", so its removal is refused, yet the step goes on
  // and removes d1. Stopping at the first refusal would leave d1 behind without an owner.
  inverse.createdSymbols = {used, a};  // `used` stays: a refusal is passed over
  applyOk(inverse);
  EXPECT_EQ(d.feature(shell), nullptr);
  // The thread moves from index 4 to 3 as the shell before it goes.
  EXPECT_EQ(d.featureIndexOf(thread), 3u);
  EXPECT_TRUE(d.reevaluate);
  EXPECT_EQ(d.symbols.ids(), (std::vector<Id>{used, user}));
}

TEST_F(UndoRecords, RestoreFeatureAtItsIndexWithDimensionsAndStates) {
  Feature gone = *d.feature(shell);
  d.features.erase(d.features.begin() + 3);
  // Stands for the effect of the deletion on a later feature, which the saved states have to
  // reverse.
  d.findFeature(thread)->state = FeatureState::failed;
  d.findFeature(thread)->failure = "lost reference";
  Inverse inverse = inverseOf(InverseKind::RestoreFeature, shell);
  inverse.feature = gone;
  inverse.index = 3;
  // Last to first: the base dimension is re-created before the one that uses it.
  inverse.savedSymbols = {{3001, "d8", "d7 + 1 mm", Unit::Length, expr::SymbolKind::Dimension},
                          {3000, "d7", "4 mm", Unit::Length, expr::SymbolKind::Dimension}};
  // The thread gets its old state back and its failure text is cleared. No feature has the id
  // 4242, so that entry is passed over.
  inverse.states = {{thread, FeatureState::ok, ""}, {4242, FeatureState::blocked, "gone"}};
  applyOk(inverse);
  EXPECT_EQ(d.featureIndexOf(shell), 3u);
  EXPECT_EQ(*d.feature(shell), gone);
  EXPECT_EQ(d.feature(thread)->state, FeatureState::ok);
  EXPECT_EQ(d.feature(thread)->failure, "");
  // d7 is 4 mm, so "d7 + 1 mm" gives 5. Creating 3001 first would have failed on the unknown name
  // d7.
  EXPECT_EQ(d.symbols.valueOf(3001)->value, 5);
  EXPECT_EQ(d.symbols.nameOf(3000), "d7");

  // A saved symbol that cannot come back ends the undo before the feature returns.
  d.features.erase(d.features.begin() + 3);
  // The list is again read from its end, so 3003 comes first and fails, because 3000 already holds
  // the name d7. Therefore 3002 is not created and the shell is not put back.
  inverse.savedSymbols = {{3002, "d9", "1 mm", Unit::Length, expr::SymbolKind::Dimension},
                          {3003, "d7", "1 mm", Unit::Length, expr::SymbolKind::Dimension}};
  auto refused = d.applyInverse(inverse);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error->message, "'d7' cannot be restored");
  EXPECT_EQ(d.feature(shell), nullptr);
  EXPECT_EQ(d.symbols.find(3002), nullptr);
}

TEST_F(UndoRecords, RemoveSketchItemsByIdAndDimension) {
  const Id radius = *d.symbols.addDimension("3 mm", Unit::Length);
  const Id length = *d.symbols.addDimension("5 mm", Unit::Length);
  const Id kept = b.circle(sketch, 0, 0, 3);
  const Id circle = b.circle(sketch, 5, 5, 3);
  sk().circles[1].radius = radius;
  sk().circles[0].radius = radius;  // any circle the dimension drives loses it
  sk().distances.push_back({length, p1, p2});
  // One dimension is stored both as a distance and as an angle, to show that removing a symbol
  // clears it from either list.
  sk().angles.push_back({length, line, 0});
  const Id constraint = b.mint();
  sk().constraints.push_back({constraint, ConstraintKind::horizontal, line, 0, 0});
  // The expected sketch is worked out from a copy before the undo: the created circle, its centre
  // and the constraint go by id, the distance and the angle by their dimension, and the circle
  // that stays loses just its radius reference.
  Sketch expected = sk();
  expected.points.pop_back();  // the second circle's centre
  expected.circles.pop_back();
  expected.constraints.clear();
  expected.distances.clear();
  expected.angles.clear();
  expected.circles[0].radius = kNoId;
  Inverse inverse = inverseOf(InverseKind::RemoveSketchItems, sketch);
  // One list holds ids of different kinds of item, here a circle, a point and a constraint. The
  // unknown id 4242 matches none and does no harm.
  inverse.createdItems = {circle, sk().circles[1].centre, constraint, 4242};
  inverse.createdSymbols = {radius, length};
  applyOk(inverse);
  EXPECT_EQ(sk(), expected);
  EXPECT_EQ(d.feature(sketch)->sketch()->circles[0].id, kept);
  EXPECT_TRUE(d.symbols.ids().empty());

  // On a feature that is no sketch only the symbols go.
  const Id other = *d.symbols.addDimension("1 mm", Unit::Length);
  // The record still lists the sketch items from before, but an extrude has no such lists, so the
  // payload must stay equal to the copy.
  inverse.subject = extrude;
  inverse.createdSymbols = {other};
  const Feature before = *d.feature(extrude);
  applyOk(inverse);
  EXPECT_EQ(*d.feature(extrude), before);
  EXPECT_TRUE(d.symbols.ids().empty());
}

// Items removed one after another from several lists at different indices come back in their
// exact old order, and a circle gets back the radius it lost while it stayed.
TEST_F(UndoRecords, RestoreSketchItemsPutsEveryListBack) {
  const Id centre = b.point(sketch, 3, 3);
  const Id circle = b.circle(sketch, 5, 5, 2);
  const Id line2 = b.line(sketch, p2, p3);
  const Id radius = *d.symbols.addDimension("2 mm", Unit::Length);
  sk().circles[0].radius = radius;
  sk().constraints = {{b.mint(), ConstraintKind::vertical, line2, 0, 0},
                      {b.mint(), ConstraintKind::horizontal, line, 0, 0},
                      {b.mint(), ConstraintKind::fixed, p1, 0, 0}};
  const Sketch whole = sk();

  Inverse inverse = inverseOf(InverseKind::RestoreSketchItems, sketch);
  SavedSketchItems& saved = inverse.sketchItems;
  // Saves the index an item has at the moment it is taken out, not its index in the full list.
  // Such entries fit together again only if the last one removed is inserted first.
  auto take = [](auto& list, std::size_t index, auto& into) {
    into.push_back({index, list[index]});
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  };
  // Points 3 and then 4 (the list having shrunk: originally 3 and 5), line 2, constraints 0 and 1.
  take(sk().points, 3, saved.points);
  take(sk().points, 4, saved.points);
  take(sk().lines, 2, saved.lines);
  // Taking constraint 0 and then 1 leaves the middle one of three. Going backwards, the fixed one
  // is inserted at 1 and then the vertical one at 0, which gives the old order; going forwards
  // would put the fixed one before the horizontal one.
  take(sk().constraints, 0, saved.constraints);
  take(sk().constraints, 1, saved.constraints);
  // The circle itself stays in the list, so its lost radius is saved as a pair of circle and
  // dimension instead of as an item.
  sk().circles[0].radius = kNoId;
  saved.radii = {{circle, radius}};
  (void)centre;
  applyOk(inverse);
  EXPECT_EQ(sk(), whole);

  // Saved dimensions come back before the items.
  Inverse dims = inverseOf(InverseKind::RestoreSketchItems, sketch);
  dims.savedSymbols = {{3100, "d20", "1 mm", Unit::Length, expr::SymbolKind::Dimension}};
  applyOk(dims);
  EXPECT_EQ(d.symbols.nameOf(3100), "d20");
}

TEST_F(UndoRecords, PositionsConstructionSuppressionAndArcs) {
  Inverse positions = inverseOf(InverseKind::RestorePositions, sketch);
  // Ids and positions are matched by their place in the two lists. p2 moves to (1, 2), the
  // position (3, 4) falls to the unknown 4242, and p3 is left without one.
  positions.entities = {p2, 4242, p3};
  positions.positions = {{1, 2}, {3, 4}};  // one position short: p3 keeps its place
  applyOk(positions);
  EXPECT_EQ(sk().points[4].u, 1);
  EXPECT_EQ(sk().points[4].v, 2);
  EXPECT_EQ(sk().points[5].u, 0);
  EXPECT_EQ(sk().points[5].v, 10);

  Inverse construction = inverseOf(InverseKind::RestoreConstruction, sketch);
  construction.entities = {arc};
  construction.flag = true;
  applyOk(construction);
  EXPECT_TRUE(sk().arcs[0].construction);
  EXPECT_FALSE(sk().lines[2].construction);
  // An empty list must not be read as the whole sketch; otherwise the arc would lose its
  // construction flag here.
  construction.entities.clear();  // names nothing
  construction.flag = false;
  applyOk(construction);
  EXPECT_TRUE(sk().arcs[0].construction);

  Inverse suppressed = inverseOf(InverseKind::RestoreSuppressed, extrude);
  suppressed.flag = true;
  applyOk(suppressed);
  EXPECT_TRUE(d.feature(extrude)->suppressed);

  Inverse reverse = inverseOf(InverseKind::ReverseArc, sketch);
  applyOk(reverse);  // no arc named: nothing
  EXPECT_EQ(sk().arcs[0].start, p2);
  // Reversing swaps the two ends of the arc, so start and end go from p2 and p3 to p3 and p2. The
  // centre takes no part in it.
  reverse.entities = {arc};
  applyOk(reverse);
  EXPECT_EQ(sk().arcs[0].start, p3);
  EXPECT_EQ(sk().arcs[0].end, p2);

  // Sketch-only steps on another payload succeed and change nothing.
  const ModelState before(d);
  for (InverseKind kind : {InverseKind::RestorePositions, InverseKind::RestoreConstruction, InverseKind::RestoreText,
                           InverseKind::ReverseArc, InverseKind::RestoreHost, InverseKind::UntrimCurve}) {
    // The entities, position and flag would change a sketch, so an unchanged model shows that the
    // payload's type is checked before any of them is used.
    Inverse other = inverseOf(kind, extrude);
    other.entities = {p1};
    other.positions = {{9, 9}};
    other.flag = true;
    applyOk(other);
  }
  EXPECT_EQ(ModelState(d), before);
}

TEST_F(UndoRecords, UnfilletCornerRestoresLinesAndReStampsProfiles) {
  const Id radius = *d.symbols.addDimension("1 mm", Unit::Length);
  const Id line2 = b.line(sketch, p1, p3);
  // Copies of both lines while they still meet at p1. The record carries these, since the next
  // steps move the ends away from the corner.
  const SketchLine before1 = sk().lines[2], before2 = sk().lines[3];
  sk().points[3].construction = true;  // the corner p1
  sk().lines[2].a = b.point(sketch, 1, 0);
  sk().lines[3].a = b.point(sketch, 0, 1);
  const Id tangentA = sk().points[6].id, tangentB = sk().points[7].id;
  // From here the sketch is brought by hand to the state a corner fillet leaves: two tangent
  // points, an arc between them, a tangent constraint and a distance that is driven by the radius
  // dimension.
  const Id filletArc = b.arc(sketch, p1, tangentA, tangentB);
  const Id c1 = b.mint();
  sk().constraints.push_back({c1, ConstraintKind::tangent, filletArc, line, 0});
  sk().distances.push_back({radius, tangentA, p1});
  // A sketch that lies on a face of the extrude, in contrast to the first sketch, which lies on a
  // plane.
  const Id hosted = b.sketch();
  b.sk(hosted).face = wholeFeatureRef(extrude);
  b.sk(hosted).face.selector = Selector::faceIndex;

  Inverse inverse = inverseOf(InverseKind::UnfilletCorner, sketch);
  inverse.cornerPoint = p1;
  inverse.cornerConstruction = false;
  inverse.cornerLines = {before1, before2};
  inverse.createdItems = {tangentA, tangentB, filletArc, c1};
  inverse.createdSymbols = {radius};
  Ref oldProfile = DocBuilder::profile(sketch, 0, {line, line2});
  Ref oldFace = wholeFeatureRef(extrude);
  oldFace.selectorIndex = 7;
  // Only two of the six entries take effect: profile 0 of the extrude and the face of the hosted
  // sketch. The extrude has no pick 5, the first sketch lies on a plane, 4242 names nothing, and a
  // shell's faces are not rewritten by this step.
  inverse.profileRefs = {{extrude, 0, oldProfile}, {extrude, 5, oldProfile}, {hosted, 0, oldFace},
                         {sketch, 0, oldFace}, {4242, 0, oldFace}, {shell, 0, oldFace}};
  applyOk(inverse);
  EXPECT_EQ(sk().lines[2], before1);
  EXPECT_EQ(sk().lines[3], before2);
  EXPECT_FALSE(sk().points[3].construction);
  // The three points a sketch starts with and p1 to p3 remain; the two tangent points are gone.
  EXPECT_EQ(sk().points.size(), 6u);
  EXPECT_EQ(sk().arcs.size(), 1u);
  EXPECT_TRUE(sk().constraints.empty() && sk().distances.empty());
  EXPECT_TRUE(d.symbols.ids().empty());
  const auto& extrudePayload = std::get<ExtrudePayload>(d.feature(extrude)->payload);
  ASSERT_EQ(extrudePayload.profiles.size(), 1u);
  EXPECT_EQ(extrudePayload.profiles[0], oldProfile);
  EXPECT_EQ(b.sk(hosted).face, oldFace);
  EXPECT_EQ(sk().face, Ref{});  // a sketch on a plane keeps its empty face
  EXPECT_EQ(std::get<ShellPayload>(d.feature(shell)->payload).faces[0], wholeFeatureRef(extrude));
}

TEST_F(UndoRecords, UntrimCurveBringsTheCircleBack) {
  const Id first = b.circle(sketch, 0, 0, 1);
  const SketchCircle circle = {b.mint(), p2, kNoId, 4, false};
  const Id last = b.circle(sketch, 9, 9, 1);
  // Builds the expected sketch before the trim's points and arc are added, with the circle at
  // index 1, between the two others.
  const Sketch whole = [&] {
    Sketch s = sk();
    s.circles.insert(s.circles.begin() + 1, circle);
    return s;
  }();
  // The trim turned the circle into an arc between two new points.
  const Id q1 = b.point(sketch, 1, 1), q2 = b.point(sketch, 2, 2);
  const Id piece = b.arc(sketch, p2, q1, q2);
  Inverse inverse = inverseOf(InverseKind::UntrimCurve, sketch);
  // The number selects which saved curve is read: 1 stands for the line, 3 for the circle.
  inverse.trimmedKind = 3;
  inverse.trimmedCircle = circle;
  inverse.trimmedCircleIndex = 1;
  inverse.createdItems = {q1, q2, piece};
  applyOk(inverse);
  // Equality of the whole sketch covers two things at once: the circle is back between its
  // neighbours, and the two points and the arc made by the trim are gone.
  EXPECT_EQ(sk(), whole);
  EXPECT_EQ(sk().circles[0].id, first);
  EXPECT_EQ(sk().circles[2].id, last);

  // A trimmed line is written back whole.
  SketchLine trimmed = sk().lines[2];
  // Moving one end is enough to imitate a trimmed line. It is found again by its id, which a trim
  // does not change.
  sk().lines[2].b = p3;
  Inverse lineBack = inverseOf(InverseKind::UntrimCurve, sketch);
  lineBack.trimmedKind = 1;
  lineBack.trimmedLine = trimmed;
  applyOk(lineBack);
  EXPECT_EQ(sk().lines[2], trimmed);
}

TEST_F(UndoRecords, TextsProfilesPicksAndHosts) {
  sk().texts.push_back({b.mint(), p1, "new", "inter", true, 0, 0, text::TextAlign::Centre, {b.mint()}, false});
  // The old text keeps the id of the current one, and its content and weight differ. The record
  // holds it under index 0 of the saved texts.
  SketchText old = sk().texts[0];
  old.text = "old";
  old.bold = false;
  Inverse text = inverseOf(InverseKind::RestoreText, sketch);
  text.sketchItems.texts = {{0, old}};
  applyOk(text);
  EXPECT_EQ(sk().texts[0], old);

  const std::vector<Ref> picks = {wholeFeatureRef(fillet), planeRef(2)};
  Inverse profiles = inverseOf(InverseKind::RestoreProfiles, extrude);
  // The saved list replaces the current picks as a whole; it is not merged with them.
  profiles.refs = picks;
  applyOk(profiles);
  EXPECT_EQ(std::get<ExtrudePayload>(d.feature(extrude)->payload).profiles, picks);

  Inverse faces = inverseOf(InverseKind::RestoreFacePicks, shell);
  faces.refs = picks;
  applyOk(faces);
  EXPECT_EQ(std::get<ShellPayload>(d.feature(shell)->payload).faces, picks);
  faces.subject = thread;
  applyOk(faces);
  EXPECT_EQ(std::get<ThreadPayload>(d.feature(thread)->payload).faces, picks);
  // A sketch has room for one face, so it takes the first saved pick and ignores the second. Shell
  // and thread store the full list.
  faces.subject = sketch;
  applyOk(faces);
  EXPECT_EQ(sk().face, picks[0]);
  faces.refs.clear();
  applyOk(faces);  // nothing to write back to a sketch
  EXPECT_EQ(sk().face, picks[0]);

  // Going back to a plane also has to empty the face set above, because a sketch has either a
  // plane or a face as its host.
  Inverse host = inverseOf(InverseKind::RestoreHost, sketch);
  host.plane = 3;
  applyOk(host);
  EXPECT_EQ(sk().plane, 3u);
  EXPECT_EQ(sk().face, Ref{});

  Inverse edges = inverseOf(InverseKind::RestoreEdgePicks, fillet);
  edges.refs = picks;
  applyOk(edges);
  EXPECT_EQ(std::get<BevelPayload>(d.feature(fillet)->payload).edges, picks);
}

// A body is named by the feature that makes it, so body name, material and label all land on the
// extrude, each in fields of its own. The material brings its name and colour back together.
TEST_F(UndoRecords, NamesMaterialsAndLabels) {
  Inverse body = inverseOf(InverseKind::RestoreBodyName, extrude);
  body.name = "Housing";
  applyOk(body);
  Inverse material = inverseOf(InverseKind::RestoreMaterial, extrude);
  material.name = "Steel";
  material.rgb = 0x808080;
  applyOk(material);
  Inverse label = inverseOf(InverseKind::RestoreLabel, extrude);
  label.name = "Boss";
  applyOk(label);
  const Feature& f = *d.feature(extrude);
  EXPECT_EQ(f.bodyName, "Housing");
  EXPECT_EQ(f.materialName, "Steel");
  EXPECT_EQ(f.materialRgb, 0x808080u);
  EXPECT_EQ(f.label, "Boss");
  Inverse partName = inverseOf(InverseKind::RestorePartName, part2);
  partName.name = "Lid";
  applyOk(partName);
  EXPECT_EQ(d.part(part2)->name, "Lid");
}

TEST_F(UndoRecords, PartsFallBackToTheSmallestId) {
  d.activePart = part2;
  // The removed part was the active one, so the active part changes to the smallest id left, here
  // the default part.
  applyOk(inverseOf(InverseKind::RemovePart, part2));
  EXPECT_EQ(d.activePart, kDefaultPartId);
  const Id part3 = b.part();
  // For this kind the subject is the part to make active, so it must still exist when the step
  // runs.
  applyOk(inverseOf(InverseKind::RestoreActivePart, part3));
  EXPECT_EQ(d.activePart, part3);
  applyOk(inverseOf(InverseKind::RemovePart, kDefaultPartId));  // not active: stays
  EXPECT_EQ(d.activePart, part3);
  applyOk(inverseOf(InverseKind::RemovePart, part3));
  EXPECT_TRUE(d.parts.empty());
  // With an empty list the old id stays as it is, so code that reads activePart must allow for an
  // id without a record.
  EXPECT_EQ(d.activePart, part3);  // no part left to fall back to
}

TEST_F(UndoRecords, RestorePartPutsEverythingBack) {
  const Id boss = b.extrude({});
  d.findFeature(boss)->part = part2;
  const Id frame = *d.symbols.addDimension("1 mm", Unit::Length);
  d.findPartRecord(part2)->offsetX = frame;
  d.activePart = part2;
  // Taken while part, feature, relation and dimension are all in place; the final comparison is
  // against this state.
  const ModelState whole(d);

  Inverse inverse = inverseOf(InverseKind::RestorePart, part2);
  // Everything is copied into the record before the teardown below, because the copies are read
  // from the live lists. The boss is feature 5, after the five of the fixture, and the part is at
  // index 1, after the default one.
  inverse.part = *d.part(part2);
  inverse.index = 1;
  inverse.activePart = part2;
  inverse.features = {{5, d.features[5]}};
  inverse.relations = {{0, d.relations[0]}};
  inverse.savedSymbols = {{frame, "d1", "1 mm", Unit::Length, expr::SymbolKind::Dimension}};
  d.features.pop_back();
  d.parts.pop_back();
  d.relations.clear();
  // The part's offsetX still stores this id in the record, so the dimension has to return under
  // the same id and not a new one.
  ASSERT_TRUE(d.symbols.remove(frame).ok());
  d.activePart = kDefaultPartId;
  applyOk(inverse);
  EXPECT_EQ(ModelState(d), whole);
}

TEST_F(UndoRecords, FramesAndOffsetsClearedOrSetBack) {
  std::vector<Id> dims;
  for (int i = 0; i < 6; ++i) dims.push_back(*d.symbols.addDimension("1 mm", Unit::Length));
  // The reference stays valid to the end of the test because no part is added or removed in
  // between.
  Part& p = *d.findPartRecord(part2);
  p.offsetX = dims[0], p.offsetY = dims[1], p.offsetZ = dims[2];
  p.rotateX = dims[3], p.rotateY = dims[4], p.rotateZ = dims[5];
  // Without the flag, the frame existed before the command, so the step keeps its dimensions and
  // just sets their definitions back. d1 becomes 7 mm and "d1 * 2" follows with 14.
  Inverse back = inverseOf(InverseKind::RestorePartFrame, part2);
  back.savedSymbols = {{dims[0], "d1", "7 mm", Unit::Length, expr::SymbolKind::Dimension},
                       {dims[1], "d2", "d1 * 2", Unit::Length, expr::SymbolKind::Dimension}};
  applyOk(back);
  EXPECT_EQ(d.symbols.valueOf(dims[1])->value, 14);
  // Defining d3 by itself is a cycle, and the table's error reaches the caller unchanged.
  back.savedSymbols.push_back({dims[2], "d3", "d3", Unit::Length, expr::SymbolKind::Dimension});
  auto cycle = d.applyInverse(back);
  ASSERT_FALSE(cycle.ok());
  EXPECT_EQ(cycle.error->code, ErrorCode::ExprCycle);
  ASSERT_TRUE(d.symbols.setDefinition(dims[1], "1 mm").ok());  // else dims[0] stays: still used

  Inverse created = inverseOf(InverseKind::RestorePartFrame, part2);
  // With the flag, the frame was created by the command, so undo clears all six fields and removes
  // the dimensions.
  created.flag = true;
  created.createdSymbols = dims;
  applyOk(created);
  EXPECT_FALSE(d.part(part2)->hasFrame());
  EXPECT_EQ(*d.part(part2), (Part{part2, "Part 2", p.planeXY, p.planeXZ, p.planeYZ, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(d.symbols.ids().empty());

  const Id offset = *d.symbols.addDimension("2 mm", Unit::Length);
  d.findRelation(mate)->offset = offset;
  // The offset of a relation follows the same two paths: first its definition is set back from 2
  // mm to 3 mm, then, with the flag, the field is cleared and the dimension removed.
  Inverse relationBack = inverseOf(InverseKind::RestoreRelationOffset, mate);
  relationBack.savedSymbols = {{offset, "d7", "3 mm", Unit::Length, expr::SymbolKind::Dimension}};
  applyOk(relationBack);
  EXPECT_EQ(d.symbols.valueOf(offset)->value, 3);
  relationBack.flag = true;
  relationBack.createdSymbols = {offset};
  applyOk(relationBack);
  EXPECT_EQ(d.relation(mate)->offset, kNoId);
  EXPECT_TRUE(d.symbols.ids().empty());
}

TEST_F(UndoRecords, RelationsComeAndGo) {
  Inverse suppressed = inverseOf(InverseKind::RestoreRelationSuppressed, mate);
  suppressed.flag = true;
  applyOk(suppressed);
  EXPECT_TRUE(d.relation(mate)->suppressed);
  const Relation first = d.relations[0];
  Relation second = first;
  second.id = b.mint();
  Relation third = first;
  third.id = b.mint();
  d.relations = {first, second, third};
  Inverse restore = inverseOf(InverseKind::RestoreRelations);
  // Removing the first relation moves the third from index 2 to 1, and that is the index saved.
  // Inserting the third at 1 and then the first at 0 gives the old order.
  restore.relations = {{0, first}, {1, third}};  // removed one after another
  restore.savedSymbols = {{3300, "d3", "5 mm", Unit::Length, expr::SymbolKind::Dimension}};
  applyOk(inverseOf(InverseKind::RemoveRelation, first.id));
  applyOk(inverseOf(InverseKind::RemoveRelation, third.id));
  ASSERT_EQ(d.relations.size(), 1u);
  applyOk(restore);
  EXPECT_EQ(d.relations, (std::vector<Relation>{first, second, third}));
  EXPECT_EQ(d.symbols.nameOf(3300), "d3");
}

// The copies of a duplicated part are removed whole; their dimensions each after the copies
// that use them, whatever the order of the list.
TEST_F(UndoRecords, RemoveDuplicateRemovesDimensionsInDependencyOrder) {
  const Id a = *d.symbols.addDimension("1 mm", Unit::Length);
  const Id bDim = *d.symbols.addDimension("d1 * 2", Unit::Length);
  const Id c = *d.symbols.addDimension("d2 + d1", Unit::Length);
  const Id outside = *d.symbols.addDimension("5 mm", Unit::Length);
  const Id keptUser = *d.symbols.addDimension("d4 + 1 mm", Unit::Length);
  const Id copy1 = b.extrude({}), copy2 = b.extrude({});
  d.findFeature(copy1)->part = part2;
  d.findFeature(copy2)->part = part2;
  d.activePart = part2;
  Inverse inverse = inverseOf(InverseKind::RemoveDuplicate, part2);
  // In this order a would be tried first and refused, as d2 and d3 use it. The working order is c,
  // then bDim, then a. The second mention of a must not cause an error.
  inverse.createdSymbols = {a, bDim, outside, c, a};
  applyOk(inverse);
  EXPECT_EQ(d.feature(copy1), nullptr);
  EXPECT_EQ(d.feature(copy2), nullptr);
  // Both copies belonged to the second part and go with it; the five features of the fixture stay.
  EXPECT_EQ(d.features.size(), 5u);
  EXPECT_TRUE(d.reevaluate);
  EXPECT_EQ(d.part(part2), nullptr);
  EXPECT_EQ(d.activePart, kDefaultPartId);
  // `outside` is still used by a symbol that is not a copy: it stays, and so does its user.
  EXPECT_EQ(d.symbols.ids(), (std::vector<Id>{outside, keptUser}));
}

}  // namespace
}  // namespace dulko::doc
