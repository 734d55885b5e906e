#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cmd_fixtures.h"
#include "doc/model/document.h"
#include "doc/commands/interpreter.h"
#include "doc_fixtures.h"

namespace dulko::doc {
namespace {

using expr::Unit;
using testing::createDimension;
using testing::createParameter;
using testing::DocBuilder;
using testing::DocumentState;
using testing::expectError;
using testing::ModelState;
using testing::mustApply;
using testing::onSymbol;

TEST(History, ApplyUndoApplyDropsTheRedoRecords) {
  Document d;
  const Applied a = mustApply(d, createParameter("a", "1"));
  const Applied b = mustApply(d, createParameter("b", "2"));
  EXPECT_EQ(a.seq, 1u);
  EXPECT_EQ(b.seq, 2u);
  EXPECT_EQ(a.allocated, std::vector<Id>{a.id});
  EXPECT_EQ(d.revision, 2u);
  ASSERT_TRUE(d.undo().ok());
  EXPECT_EQ(d.redoDepth(), 1u);
  EXPECT_EQ(d.undoDepth(), 1u);
  EXPECT_EQ(d.revision, 3u);
  const Applied c = mustApply(d, createParameter("c", "3"));
  EXPECT_EQ(c.seq, 3u);  // the dropped record's serial is not given out again
  EXPECT_EQ(d.redoDepth(), 0u);
  ASSERT_EQ(d.history.size(), 2u);
  EXPECT_EQ(d.history[1].serial, 3u);
  EXPECT_EQ(d.historyCursor, 2u);
  EXPECT_EQ(d.nextId, c.id + 1);  // undo never lowers the counter: b's id stays spent
  EXPECT_GT(c.id, b.id);
}

TEST(History, RefusalsInOrder) {
  Document d;
  expectError(d.undo(), ErrorCode::NotFound, "nothing to undo");
  expectError(d.redo(), ErrorCode::NotFound, "nothing to redo");
  auto noGroup = d.endGroup();
  ASSERT_FALSE(noGroup.ok());
  EXPECT_EQ(noGroup.error->code, ErrorCode::GroupState);
  EXPECT_EQ(noGroup.error->message, "no command group is open");
  ASSERT_TRUE(d.beginGroup().ok());
  expectError(d.beginGroup(), ErrorCode::GroupState, "a command group is already open");
  // The open group is reported before there being nothing to undo or redo.
  expectError(d.undo(), ErrorCode::GroupState, "cannot undo while a group is open");
  expectError(d.redo(), ErrorCode::GroupState, "cannot redo while a group is open");
  EXPECT_EQ(d.revision, 0u);
  auto closed = d.endGroup();
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(*closed, 0u);
  EXPECT_EQ(d.undoDepth(), 0u);
  EXPECT_EQ(d.revision, 0u);
}

TEST(History, AGroupIsOneStep) {
  Document d;
  mustApply(d, createParameter("first", "1"));
  const ModelState start(d);
  ASSERT_TRUE(d.beginGroup().ok());
  const Applied a = mustApply(d, createParameter("a", "1 mm"));
  EXPECT_FALSE(d.apply(createParameter("a", "2 mm")).ok());  // refused inside: no record
  const Applied b = mustApply(d, createDimension("a * 2"));
  const Applied c = mustApply(d, onSymbol(CommandKind::RenameParameter, a.id, "aa"));
  auto closed = d.endGroup();
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(*closed, 3u);
  EXPECT_EQ(d.revision, 4u);
  EXPECT_EQ(d.undoDepth(), 2u);
  EXPECT_TRUE(d.history[1].undoStop);
  EXPECT_FALSE(d.history[2].undoStop);
  EXPECT_FALSE(d.history[3].undoStop);
  const ModelState grouped(d);

  // Newest first: the rename goes before the dimension that uses the parameter, which goes
  // before the parameter itself, or the removal would be refused.
  ASSERT_TRUE(d.undo().ok());
  EXPECT_EQ(ModelState(d), start);
  EXPECT_EQ(d.revision, 5u);
  EXPECT_EQ(d.redoDepth(), 1u);
  ASSERT_TRUE(d.redo().ok());
  EXPECT_EQ(ModelState(d), grouped);
  EXPECT_EQ(d.revision, 6u);
  EXPECT_EQ(d.symbols.lookup("aa"), a.id);
  EXPECT_EQ(d.symbols.lookup("d1"), b.id);
  EXPECT_EQ(c.allocated, std::vector<Id>{});
  EXPECT_EQ(d.historyCursor, 4u);
  EXPECT_EQ(d.nextSerial, 5u);  // undo and redo mint no serials
}

TEST(History, AGroupOpenedOverRedoRecordsDropsThem) {
  Document d;
  mustApply(d, createParameter("a", "1"));
  mustApply(d, createParameter("b", "1"));
  ASSERT_TRUE(d.undo().ok());
  ASSERT_TRUE(d.beginGroup().ok());
  EXPECT_EQ(d.groupMark, 1u);
  EXPECT_FALSE(d.apply(createParameter("a", "1")).ok());
  EXPECT_EQ(d.history.size(), 2u);  // a refusal drops nothing
  mustApply(d, createParameter("c", "1"));
  mustApply(d, createParameter("e", "1"));
  ASSERT_EQ(d.history.size(), 3u);
  EXPECT_TRUE(d.history[1].undoStop);
  EXPECT_FALSE(d.history[2].undoStop);
  EXPECT_EQ(*d.endGroup(), 2u);
  EXPECT_EQ(d.redoDepth(), 0u);
  ASSERT_TRUE(d.undo().ok());
  ASSERT_TRUE(d.undo().ok());
  EXPECT_EQ(d.historyCursor, 0u);
  expectError(d.undo(), ErrorCode::NotFound, "nothing to undo");
  EXPECT_EQ(d.redoDepth(), 2u);
}

// A redo records the undo record of its replay, written with the names of that moment.
TEST(History, RedoRenewsTheUndoRecord) {
  Document d;
  const Id w = mustApply(d, createParameter("w", "1 mm")).id;
  const Id dim = mustApply(d, createDimension("w * 2")).id;
  mustApply(d, onSymbol(CommandKind::SetDimensionExpression, dim, "3 mm"));
  ASSERT_TRUE(d.undo().ok());
  ASSERT_TRUE(d.symbols.rename(w, "width").ok());
  ASSERT_TRUE(d.redo().ok());
  EXPECT_EQ(d.history.back().unpack().inverse.text, "width * 2");
  ASSERT_TRUE(d.undo().ok());
  EXPECT_EQ(d.symbols.renderDefinition(dim), "width * 2");
}

// Undo and redo mark what the step's commands reach, not every feature.
TEST(History, StepsMarkOnlyWhatTheirCommandsReach) {
  Document d;
  DocBuilder b{d};
  const Id w = mustApply(d, createParameter("w", "1 mm")).id;
  const Id own = mustApply(d, createDimension("w")).id;
  b.sketch();
  ExtrudePayload p;
  p.distance = own;
  const Id extrude = b.feature(FeatureKind::extrude, p);
  const Id other = b.sketch();
  mustApply(d, onSymbol(CommandKind::SetParameterExpression, w, "2 mm"));
  EXPECT_EQ(d.dirtyFeatures, std::vector<Id>{extrude});
  d.dirtyFeatures.clear();
  ASSERT_TRUE(d.undo().ok());
  EXPECT_EQ(d.dirtyFeatures, std::vector<Id>{extrude});
  d.dirtyFeatures.clear();
  ASSERT_TRUE(d.redo().ok());
  EXPECT_EQ(d.dirtyFeatures, std::vector<Id>{extrude});
  d.dirtyFeatures.clear();
  // Feature steps too: a label reaches nothing, a suppression its feature.
  Command rename(CommandKind::RenameFeature);
  rename.subject = other;
  rename.name = "Other";
  mustApply(d, rename);
  ASSERT_TRUE(d.undo().ok());
  EXPECT_TRUE(d.dirtyFeatures.empty());
  Command suppress(CommandKind::SetFeatureSuppressed);
  suppress.subject = other;
  suppress.flag = true;
  mustApply(d, suppress);
  d.dirtyFeatures.clear();
  ASSERT_TRUE(d.undo().ok());
  EXPECT_EQ(d.dirtyFeatures, std::vector<Id>{other});
  d.dirtyFeatures.clear();
  ASSERT_TRUE(d.redo().ok());
  EXPECT_EQ(d.dirtyFeatures, std::vector<Id>{other});
  // A feature given back by undoing its deletion is rebuilt even when it reaches nothing.
  Command remove(CommandKind::DeleteFeature);
  remove.subject = other;
  d.dirtyFeatures.clear();
  mustApply(d, remove);
  EXPECT_TRUE(d.dirtyFeatures.empty());
  ASSERT_TRUE(d.undo().ok());
  EXPECT_EQ(d.dirtyFeatures, std::vector<Id>{other});
}

// A redo right after its undo gives back the document the last regeneration built, and with it
// the marks as the undo found them; anything marked, set or regenerated between keeps its marks.
TEST(History, ARedoRightAfterItsUndoGivesTheMarksBack) {
  struct Case {
    const char* what;
    std::function<void(Document&, Id)> between;
    bool rebuilds;
  };
  const std::vector<Case> cases{
      {"nothing", [](Document&, Id) {}, false},
      {"a regeneration", [](Document& d, Id) {
         d.dirtyFeatures.clear();
         d.steppedFeatures.clear();
         d.reevaluate = false;
         d.keepSettled({});
       }, true},
      {"a sketch scope", [](Document& d, Id sketch) { ASSERT_TRUE(d.setSketchScope(sketch).ok()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document d;
    const Id sketch = DocBuilder{d}.sketch();
    Command create(CommandKind::CreateSketch);
    create.plane = kOriginPlaneXY;
    const Id added = mustApply(d, create).id;
    const Id w = mustApply(d, createParameter("w", "1 mm")).id;
    mustApply(d, onSymbol(CommandKind::SetParameterExpression, w, "2 mm"));
    d.dirtyFeatures = {sketch};  // left by a command not built yet
    d.reevaluate = false;
    // Three steps take the new sketch out of the timeline, which asks for a re-evaluation.
    for (int steps : c.rebuilds ? std::vector<int>{3} : std::vector<int>{1, 3}) {
      for (int k = 0; k < steps; ++k) ASSERT_TRUE(d.undo().ok());
      ASSERT_EQ(d.reevaluate, steps == 3);
      c.between(d, sketch);
      for (int k = 0; k < steps; ++k) ASSERT_TRUE(d.redo().ok());
      if (c.rebuilds) {
        EXPECT_TRUE(d.reevaluate || d.isDirty(added));
        continue;
      }
      EXPECT_EQ(d.dirtyFeatures, std::vector<Id>{sketch}) << steps;
      EXPECT_TRUE(d.steppedFeatures.empty()) << steps;
      EXPECT_TRUE(d.steppedBodies.empty()) << steps;
      EXPECT_FALSE(d.reevaluate) << steps;
    }
  }
}

// An undo that fails part-way leaves the records it undid as redo records above the cursor and
// the failing one applied; a redo re-applies its step whole or leaves everything as it was.
TEST(History, PartialUndoLeavesTheCursorAtTheTruthAndRedoIsAllOrNothing) {
  Document d;
  ASSERT_TRUE(d.beginGroup().ok());
  const Id a = mustApply(d, createParameter("a", "1 mm")).id;
  mustApply(d, createParameter("b", "2 mm"));
  mustApply(d, createDimension("b * 2"));
  mustApply(d, createParameter("c", "3 mm"));
  ASSERT_TRUE(d.endGroup().ok());
  // Something outside the history now uses a: undoing its creation is refused.
  ASSERT_TRUE(d.symbols.addParameter("user", "a * 2", Unit::Length).ok());
  d.dirtyFeatures.clear();
  const std::uint64_t revision = d.revision;
  auto undone = d.undo();
  ASSERT_FALSE(undone.ok());
  EXPECT_EQ(undone.error->code, ErrorCode::StillReferenced);
  EXPECT_EQ(d.historyCursor, 1u);
  EXPECT_EQ(d.symbols.lookup("b"), kNoId);
  EXPECT_EQ(d.symbols.lookup("a"), a);
  EXPECT_EQ(d.revision, revision + 1);
  EXPECT_EQ(d.undoDepth(), 1u);
  EXPECT_EQ(d.redoDepth(), 1u);  // b, its dimension and c, though b begins no step of its own

  // c's name is taken meanwhile: the replays of b and its dimension are taken back again, and
  // ids, names, history and marks are exactly as before the redo.
  ASSERT_TRUE(d.symbols.addParameter("c", "0 mm", Unit::Length).ok());
  d.dirtyFeatures.clear();
  d.reevaluate = false;
  const DocumentState before(d);
  auto redone = d.redo();
  ASSERT_FALSE(redone.ok());
  EXPECT_EQ(redone.error->message, "'c' cannot be restored");
  EXPECT_TRUE(DocumentState(d) == before);

  // Once the name is free again the whole step comes back.
  ASSERT_TRUE(d.symbols.remove(d.symbols.lookup("c")).ok());
  ASSERT_TRUE(d.redo().ok());
  EXPECT_EQ(d.historyCursor, 4u);
  EXPECT_NE(d.symbols.lookup("b"), kNoId);
  EXPECT_NE(d.symbols.lookup("c"), kNoId);
  EXPECT_EQ(d.revision, revision + 2);
}

TEST(Run, KindsBeyondTheTableAreRefused) {
  Document d;
  Command c;
  c.kind = static_cast<CommandKind>(75);
  const ModelState before(d);
  auto refused = d.apply(c);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error->code, ErrorCode::InvalidArgument);
  EXPECT_EQ(refused.error->message, "unknown command kind");
  EXPECT_TRUE(d.history.empty());
  EXPECT_EQ(d.revision, 0u);
  EXPECT_EQ(ModelState(d), before);
}

TEST(Run, GuardedKindsRefuseAFeatureOfAnotherPart) {
  Document d;
  DocBuilder b{d};
  const Id sketch = b.sketch();
  d.findFeature(sketch)->label = "Base";
  const Id part = b.part();
  d.activePart = part;
  const std::string message = "'Base' belongs to part 'Part 1' — activate that part first";
  for (CommandKind kind : {CommandKind::SketchAddPoint, CommandKind::DeleteFeature, CommandKind::SketchSetText,
                           CommandKind::CreateMove, CommandKind::RenameFeature, CommandKind::AcceptEdge}) {
    Command c(kind);
    c.subject = sketch;  // also wrong for most of these kinds: the guard comes first
    auto refused = d.run(c);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->code, ErrorCode::InvalidArgument);
    EXPECT_EQ(refused.error->message, message);
  }
  // Unguarded kinds meet their own checks.
  Command set(CommandKind::SetParameterExpression);
  set.subject = sketch;
  EXPECT_EQ(d.run(set).error->message, "no such symbol");
}

TEST(Run, MintIdDrawsFromTheCounter) {
  Document d;
  d.nextId = 2000;
  EXPECT_EQ(*d.mintId(), 2000u);
  EXPECT_EQ(d.nextId, 2001u);
  Document::RunOutput out;
  EXPECT_EQ(*d.mintNext(out), 2001u);
  EXPECT_EQ(*d.mintNext(out), 2002u);
  EXPECT_EQ(out.mintedIds, (std::vector<Id>{2001, 2002}));

  // The last id is never handed out: the counter would wrap to 0.
  d.nextId = std::numeric_limits<Id>::max();
  auto exhausted = d.mintId();
  ASSERT_FALSE(exhausted.ok());
  EXPECT_EQ(exhausted.error->code, ErrorCode::NameInUse);
  EXPECT_EQ(exhausted.error->message, "no id is left in this document");
  EXPECT_FALSE(d.apply(createParameter("late", "1")).ok());
  EXPECT_FALSE(d.apply(createDimension("1")).ok());
  EXPECT_TRUE(d.symbols.ids().empty());
  EXPECT_EQ(d.nextId, std::numeric_limits<Id>::max());
}

TEST(Run, NamesComeFromTheCounters) {
  Document d;
  EXPECT_EQ(d.mintFeatureName(FeatureKind::fillet), "Fillet1");
  EXPECT_EQ(d.counters.fillet, 2u);
  EXPECT_EQ(d.mintPartName(), "Part 2");
  EXPECT_EQ(d.counters.part, 3u);
}

TEST(Run, CollectMintedListsTheFeaturesOwnIds) {
  Document d;
  DocBuilder b{d};
  const Id sketch = b.sketch();
  const Id p = b.point(sketch, 0, 0);
  const Id circle = b.circle(sketch, 1, 1, 1);
  Sketch& s = b.sk(sketch);
  s.texts.push_back({b.mint(), p, "ab", "inter", false, 0, 0, text::TextAlign::Left, {b.mint(), b.mint()}, false});
  s.constraints.push_back({b.mint(), ConstraintKind::fixed, p, 0, 0});
  s.distances.push_back({777, p, p});  // a dimension: not the feature's own id
  std::vector<Id> expected{sketch};
  for (const SketchPoint& q : s.points) expected.push_back(q.id);
  for (const SketchLine& l : s.lines) expected.push_back(l.id);
  expected.push_back(circle);
  expected.push_back(s.texts[0].id);
  expected.insert(expected.end(), s.texts[0].glyphs.begin(), s.texts[0].glyphs.end());
  expected.push_back(s.constraints[0].id);
  std::vector<Id> minted{1};  // appended to, never cleared
  collectMinted(*d.feature(sketch), minted);
  expected.insert(expected.begin(), 1);
  EXPECT_EQ(minted, expected);

  Feature fillet;
  fillet.id = 50;
  fillet.payload = BevelPayload{{}, {51, 52}, 53};
  Feature extrude;
  extrude.id = 60;
  extrude.payload = ExtrudePayload{};
  minted.clear();
  collectMinted(fillet, minted);
  collectMinted(extrude, minted);
  EXPECT_EQ(minted, (std::vector<Id>{50, 51, 52, 60}));
}

TEST(Run, SingleKindSteps) {
  Document d;
  const Id a = *d.symbols.addDimension("1 mm", Unit::Length);
  const Id b = *d.symbols.addDimension("d1 * 2", Unit::Length);
  const Id c = *d.symbols.addDimension("d2 + d1", Unit::Length);
  // Last to first: c, then b, then a, each free by then.
  d.dropCreatedDimensions({a, b, c});
  EXPECT_TRUE(d.symbols.ids().empty());

  const Id x = *d.symbols.addDimension("1 mm", Unit::Length);
  const Id y = *d.symbols.addDimension("d4", Unit::Length);
  // Copies in copy order, the used one first: emptied first, so both go.
  d.dropCopiedDimensions({x, y});
  EXPECT_TRUE(d.symbols.ids().empty());

  const Id r = *d.symbols.addDimension("0 mm", Unit::Length);
  const Error e = d.refuseDegenerateDimension(r, "a circle needs a positive radius");
  EXPECT_EQ(e, (Error{ErrorCode::SolverDegenerate, "a circle needs a positive radius", -1}));
  EXPECT_EQ(d.symbols.find(r), nullptr);

  std::vector<Ref> list{wholeFeatureRef(10)};
  Ref face = wholeFeatureRef(10);
  face.selector = Selector::faceIndex;
  Document::addRefOnce(list, face);
  Document::addRefOnce(list, planeRef(11));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], planeRef(11));
}

TEST(Run, MakeDimensionRestoresOrAdds) {
  Document d;
  std::string name;
  const std::string recorded = "d12";
  auto restored = d.makeDimension("3 mm", Unit::Length, 4000, &recorded, name);
  ASSERT_TRUE(restored.ok());
  EXPECT_EQ(*restored, 4000u);
  EXPECT_EQ(name, "d12");
  EXPECT_EQ(d.nextId, 4001u);
  auto fresh = d.makeDimension("30", Unit::Angle, 0, &recorded, name);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(*fresh, 4001u);
  EXPECT_EQ(name, "d13");
  auto refused = d.makeDimension("3 mm", Unit::Angle, 0, nullptr, name);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error->code, ErrorCode::ExprUnitMismatch);
  EXPECT_EQ(d.nextId, 4002u);
}

// Packed records
FaceIdentity namedFace(std::uint64_t maker) {
  FaceIdentity f;
  f.maker = maker;
  f.role = FaceRole::wall;
  f.entities = {maker + 1, maker + 2};
  f.steps = {NameStep{NameStepKind::pattern, maker + 3, 4, 5}};
  return f;
}

Ref everyRefMember(Id anchor) {
  Ref r;
  r.anchorKind = AnchorKind::feature;
  r.anchor = anchor;
  r.selector = Selector::edgeIndex;
  r.selectorIndex = 7;
  r.profileEntities = {anchor + 1, anchor + 2};
  r.face = namedFace(anchor);
  r.faceFlipped = true;
  r.hasFaceWitness = true;
  r.faceU = -0.0;
  r.faceV = 2.5;
  r.edge = EdgeIdentity{namedFace(anchor + 10), namedFace(anchor + 20)};
  r.edgeWitness = EdgeWitnessSide::b;
  r.edgeU = 1e300;
  r.edgeV = -3;
  r.hasEdgeFlips = true;
  r.edgeFlippedA = true;
  r.edgeFlippedB = true;
  return r;
}

// Every member away from its fresh value, the kept-aside ones included.
CommandRecord everyRecordMember() {
  CommandRecord r;
  r.serial = 99;
  r.undoStop = true;
  Command& c = r.command;
  c.kind = CommandKind::CreateMate;
  c.subject = 1u << 20;
  c.plane = ~Id{0};
  c.name = "name";
  c.expression = "a + 1 mm";
  c.expression2 = std::string("nul\0inside", 10);
  c.x = -0.0;
  c.y = 1.25;
  c.x2 = -7;
  c.y2 = std::nan("");
  c.number = 3;
  c.count = 4;
  c.count2 = 0xFFFFFFFFu;
  c.rgb = 0x123456;
  c.hasMovedAt = true;
  c.hasFixedAt = true;
  c.movedAt[2] = 1;
  c.fixedAt[0] = -2;
  c.entity = 1;
  c.entity2 = 2;
  c.entity3 = 3;
  c.entity4 = 4;
  c.constraint = ConstraintKind::tangent;
  c.flag = true;
  c.leftHanded = true;
  c.refs = {everyRefMember(2000), Ref{}, planeRef(1)};
  c.axis = everyRefMember(3000);
  c.path = sketchEntityRef(5);
  c.op = ExtrudeOp::intersect;
  c.direction = ExtrudeDirection::symmetric;
  c.extent = ExtrudeExtent::toObject;
  c.extent2 = ExtrudeExtent::all;
  c.to = everyRefMember(4000);
  c.to2 = wholeFeatureRef(6);
  c.reversed = true;
  c.unit = expr::Unit::Angle;
  c.ids = {0, 1, ~Id{0}};
  c.coordinates = {-0.0, 1, 2};
  c.expressions = {"", "x"};
  c.source = "source";
  c.asset = "asset";
  c.textContent = "text";
  c.font = "font";
  c.bold = -1;
  c.align = -1;
  c.fileName = "file";

  Inverse& i = r.inverse;
  i.kind = InverseKind::RestoreRelations;
  i.subject = 11;
  i.name = "n";
  i.text = "t";
  i.unit = expr::Unit::Number;
  i.createdSymbols = {12, 13};
  i.createdItems = {14};
  i.savedSymbols = {SavedSymbol{15, "d1", "2 mm", expr::Unit::Length, expr::SymbolKind::Parameter}};
  i.sketchItems.points = {SavedAt<SketchPoint>{3, SketchPoint{}}};
  i.sketchItems.radii = {SavedRadius{16, 17}};
  i.cornerPoint = 18;
  i.cornerConstruction = true;
  i.cornerLines[1].id = 19;
  i.trimmedKind = 2;
  i.trimmedLine.id = 20;
  i.trimmedArc.id = 21;
  i.trimmedCircle.id = 22;
  i.trimmedCircleIndex = 23;
  i.profileRefs = {SavedProfileRef{24, 25, everyRefMember(5000)}};
  i.states = {SavedState{26, FeatureState::failed, "lost reference"}};
  i.entities = {27};
  i.positions = {{-0.0, 1.5}};
  i.flag = true;
  i.rgb = 0xABCDEF;
  i.refs = {everyRefMember(6000)};
  Feature feature;
  feature.id = 28;
  feature.name = "Sketch 1";
  i.feature = feature;
  i.index = 29;
  Part part;
  part.id = 30;
  i.part = part;
  i.features = {SavedAt<Feature>{31, feature}};
  i.activePart = 32;
  i.plane = 33;
  Relation relation;
  relation.id = 34;
  relation.moved = everyRefMember(7000);
  i.relations = {SavedAt<Relation>{35, relation}};

  r.mintedIds = {36, 37};
  r.mintedSymbolNames = {"d1", "d2"};
  r.mintedName = "Part 2";
  r.mintedFeatureNames = {"Extrude 1"};
  return r;
}

// operator== takes -0 for 0 and a NaN for unequal to itself; the bytes must keep both as they were.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PackedRecord, GivesBackEveryMemberExactly) {
  const CommandRecord fresh;
  EXPECT_EQ(PackedRecord(fresh).unpack(), fresh);

  const CommandRecord full = everyRecordMember();
  const PackedRecord packed(full);
  CommandRecord back = packed.unpack();
  EXPECT_TRUE(sameBits(back.command.y2, full.command.y2));
  CommandRecord comparable = full;
  comparable.command.y2 = back.command.y2 = 0;  // NaN aside, the whole record compares equal
  EXPECT_EQ(back, comparable);
  EXPECT_TRUE(std::signbit(back.command.x));
  EXPECT_TRUE(std::signbit(back.command.coordinates[0]));
  EXPECT_TRUE(std::signbit(back.command.refs[0].faceU));
  EXPECT_TRUE(std::signbit(back.inverse.positions[0].first));
  EXPECT_EQ(packed.serial, 99u);
  EXPECT_TRUE(packed.undoStop);
  EXPECT_EQ(packed.commandKind(), CommandKind::CreateMate);

  // Copies and moves keep it whole.
  PackedRecord copy = packed;
  PackedRecord moved = std::move(copy);
  EXPECT_TRUE(moved == packed);
  EXPECT_EQ(moved.inverse(), full.inverse);  // read alone, as an undo reads it
}

// The history of a long script holds one record per line: a point's or a parameter's record must
// stay a few dozen bytes, where the flat record is kilobytes.
TEST(PackedRecord, SmallEditsKeepSmallRecords) {
  Document d;
  Command sketch(CommandKind::CreateSketch);
  sketch.plane = 1;
  Command point(CommandKind::SketchAddPoint);
  point.subject = mustApply(d, sketch).id;
  point.x = 123;
  point.y = -456.5;
  mustApply(d, point);
  mustApply(d, createParameter("width", "1 mm"));
  mustApply(d, createParameter("height", "width + 1 mm"));
  for (std::size_t i = 1; i < d.history.size(); ++i) {
    const PackedRecord& r = d.history[i];
    EXPECT_LE(sizeof r + r.heapBytes(), 112u) << "record " << i;
  }
}

}  // namespace
}  // namespace dulko::doc
