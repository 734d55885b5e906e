/*
 * Pins down what a new document holds and how its basic services answer: lookups by id, minted
 * feature names, the two settings that bypass history, and the defaults of the plain records. The
 * tests write through the document's own fields or through DocBuilder, which draws ids and names
 * from the document's counters, and then read the same document back. Ids, list positions and
 * names therefore depend on the order of the builder calls, and moving one shifts the expected
 * values after it. The lookup tests share one two-part model. The settings tests lower the
 * reevaluate flag by hand between calls, so that each check sees the effect of one call.
 */
#include <gtest/gtest.h>

#include <limits>
#include <type_traits>

#include "doc/model/document.h"
#include "doc_fixtures.h"

namespace dulko::doc {
namespace {

using testing::DocBuilder;

// Eighteen feature kinds fit into fifteen payload types because three pairs share one: fillet with
// chamfer, move with copy, import with paste.
static_assert(std::variant_size_v<Payload> == 15);
// The first alternative is what a default-constructed variant holds, so this line is also why an
// empty Feature starts out as a sketch.
static_assert(std::is_same_v<std::variant_alternative_t<0, Payload>, SketchPayload>);
static_assert(std::is_same_v<std::variant_alternative_t<9, Payload>, ImportPayload>);
static_assert(std::is_same_v<std::variant_alternative_t<14, Payload>, RemovePayload>);
// A document can be neither copied nor moved, so tests build it in place and helpers such as
// DocBuilder keep a reference to it.
static_assert(!std::is_copy_constructible_v<Document> && !std::is_move_constructible_v<Document>);
// Ties the count to the last command kind. A kind added behind SketchSetText breaks this line
// until it names the new last one.
static_assert(static_cast<int>(CommandKind::SketchSetText) == kCommandKindCount - 1);

TEST(NewDocument, State) {
  Document d;
  EXPECT_EQ(d.nextId, kFirstDynamicId);
  EXPECT_TRUE(d.symbols.ids().empty());
  EXPECT_EQ(d.symbols.nextDimensionNumber(), 1u);
  EXPECT_TRUE(d.features.empty());
  EXPECT_EQ(d.counters, NameCounters{});
  // The part counter starts at 2 because the default part already carries the name "Part 1"; the
  // feature counters start at 1.
  EXPECT_EQ(d.counters.part, 2u);
  EXPECT_EQ(d.counters.mirror, 1u);
  ASSERT_EQ(d.parts.size(), 1u);
  EXPECT_EQ(d.parts[0], (Part{kDefaultPartId, "Part 1", 1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(d.parts[0].hasFrame());
  EXPECT_EQ(d.activePart, kDefaultPartId);
  EXPECT_TRUE(d.history.empty());
  EXPECT_EQ(d.historyCursor, 0u);
  EXPECT_EQ(d.nextSerial, 1u);
  EXPECT_FALSE(d.groupOpen);
  EXPECT_EQ(d.groupMark, 0u);
  EXPECT_TRUE(d.dirtyFeatures.empty());
  EXPECT_FALSE(d.reevaluate);
  EXPECT_EQ(d.sketchScope, kNoId);
  EXPECT_EQ(d.mode, DocumentMode::manual);
  EXPECT_EQ(d.revision, 0u);
  EXPECT_TRUE(d.relations.empty() && d.placingParts.empty());
  EXPECT_EQ(d.faceOracle, nullptr);
  EXPECT_EQ(d.assets, nullptr);
}

// The symbol table has no id counter of its own. With nextId at 5000 the parameter takes 5000, the
// dimension 5001, and 5002 is left for whatever is created next. The dimension's name comes from a
// separate number, so it is "d1" whatever its id.
TEST(NewDocument, SymbolsDrawFromTheDocumentCounter) {
  Document d;
  d.nextId = 5000;
  auto p = d.symbols.addParameter("w", "10 mm", expr::Unit::Length);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p, 5000u);
  auto dim = d.symbols.addDimension("w * 2", expr::Unit::Length);
  ASSERT_TRUE(dim.ok());
  EXPECT_EQ(*dim, 5001u);
  EXPECT_EQ(d.symbols.nameOf(*dim), "d1");
  EXPECT_EQ(d.nextId, 5002u);
}

TEST(NewDocument, Lookups) {
  Document d;
  EXPECT_EQ(d.part(4)->name, "Part 1");
  // Compares addresses: both lookups must return the same stored record, not equal copies.
  EXPECT_EQ(d.partOwningPlane(2), d.part(4));
  EXPECT_EQ(d.partOwningPlane(0), nullptr);
  EXPECT_EQ(d.feature(1), nullptr);  // origin planes are not features
  // With no features stored, the not-found index is 0, which equals the size of the list. A caller
  // must compare the index with the size before using it, since 0 is also the position of a first
  // feature.
  for (Id id : {Id{0}, Id{1}, Id{1024}, std::numeric_limits<Id>::max()}) {
    EXPECT_EQ(d.featureIndexOf(id), 0u);
    EXPECT_EQ(d.findFeature(id), nullptr);
    EXPECT_EQ(d.relation(id), nullptr);
    EXPECT_EQ(d.sketchOwningCurve(id), nullptr);
    EXPECT_FALSE(d.isDirty(id));
  }
  EXPECT_EQ(d.relationPlacing(4), nullptr);
  EXPECT_EQ(d.partRollback(4), kNoId);
  // An unknown part answers just like a part without a rollback, so this result can't be used to
  // tell whether a part exists.
  EXPECT_EQ(d.partRollback(99), kNoId);
}

// Two parts, each with a sketch, an extrude and some curves, and a mate placing the second.
class Lookups : public ::testing::Test {
 protected:
  Document d;
  DocBuilder b{d};
  Id sketch1, extrude1, part2, sketch2, extrude2;
  Id line, arc, cubic, circle, point;

  void SetUp() override {
    sketch1 = b.sketch();
    point = b.point(sketch1, 0, 0);
    Id p1 = b.point(sketch1, 5, 0), p2 = b.point(sketch1, 0, 5), p3 = b.point(sketch1, 5, 5);
    line = b.line(sketch1, point, p1);
    arc = b.arc(sketch1, point, p1, p2);
    cubic = b.cubic(sketch1, point, p1, p2, p3);
    circle = b.circle(sketch1, 2, 2, 1);
    extrude1 = b.extrude({DocBuilder::profile(sketch1, 0)});
    part2 = b.part();
    // The builder stamps each feature with the part that is active at that moment, so the switch
    // has to come before sketch2 and extrude2. Part 2 stays active when the test body starts.
    d.activePart = part2;
    sketch2 = b.sketch(d.part(part2)->planeXZ);
    extrude2 = b.extrude({DocBuilder::profile(sketch2, 0)});
  }
};

TEST_F(Lookups, FindFirstMatchInStoredOrder) {
  EXPECT_EQ(d.feature(extrude1)->name, "Extrude1");
  EXPECT_EQ(d.feature(extrude2)->name, "Extrude2");
  // The stored order is sketch1, extrude1, sketch2, extrude2, which puts extrude2 at index 3. The
  // unknown id 99 on the next line gives 4, the size of the list.
  EXPECT_EQ(d.featureIndexOf(extrude2), 3u);
  EXPECT_EQ(d.featureIndexOf(99), 4u);
  d.findFeature(extrude1)->label = "Boss";
  EXPECT_EQ(d.feature(extrude1)->displayName(), "Boss");
  EXPECT_EQ(d.part(part2)->name, "Part 2");
  // The rename goes through the mutable lookup and is read back through the plane lookup, which
  // shows that both reach the same record.
  d.findPartRecord(part2)->name = "Lid";
  EXPECT_EQ(d.partOwningPlane(d.part(part2)->planeYZ)->name, "Lid");
  EXPECT_EQ(d.partOwningPlane(3)->id, kDefaultPartId);
  EXPECT_EQ(d.partOwningPlane(sketch1), nullptr);
  // A second feature with an id already taken is never found.
  Feature copy = *d.feature(extrude1);
  copy.name = "Shadow";
  d.features.push_back(copy);
  EXPECT_EQ(d.feature(extrude1)->name, "Extrude1");
}

// Two lookups of different width: the line lookup accepts lines alone, while the curve lookup also
// accepts arcs and cubics. Circles, points and feature ids have no owner in either sense. The axis
// lines a sketch is created with are stored among its lines, so they count as well.
TEST_F(Lookups, SketchOwnersCountOnlyTheirCurves) {
  EXPECT_EQ(d.sketchOwningLine(line)->id, sketch1);
  EXPECT_EQ(d.sketchOwningLine(arc), nullptr);
  EXPECT_EQ(d.sketchOwningLine(d.feature(sketch2)->sketch()->xAxis)->id, sketch2);
  EXPECT_EQ(d.sketchOwningCurve(line)->id, sketch1);
  EXPECT_EQ(d.sketchOwningCurve(arc)->id, sketch1);
  EXPECT_EQ(d.sketchOwningCurve(cubic)->id, sketch1);
  EXPECT_EQ(d.sketchOwningCurve(circle), nullptr);
  EXPECT_EQ(d.sketchOwningCurve(point), nullptr);
  EXPECT_EQ(d.sketchOwningCurve(extrude1), nullptr);
  EXPECT_EQ(d.sketchOwningLine(0), nullptr);
}

TEST_F(Lookups, PartOfAnchorAndTheMatePlacingAPart) {
  EXPECT_EQ(d.partOfAnchor(wholeFeatureRef(extrude2)), part2);
  EXPECT_EQ(d.partOfAnchor(planeRef(extrude1)), kDefaultPartId);  // whatever the anchor kind
  EXPECT_EQ(d.partOfAnchor(planeRef(1)), kNoId);                  // origin planes are no features
  EXPECT_EQ(d.partOfAnchor(wholeFeatureRef(99)), kNoId);

  Relation mate;
  mate.id = b.mint();
  mate.moved = wholeFeatureRef(extrude2);
  mate.fixed = wholeFeatureRef(extrude1);
  mate.suppressed = true;
  mate.failed = true;
  d.relations.push_back(mate);
  // The second mate differs from the first in its id alone, so both claim part 2 and stored order
  // has to decide between them.
  Relation second = mate;
  second.id = b.mint();
  d.relations.push_back(second);
  EXPECT_EQ(d.relation(second.id)->id, second.id);
  d.findRelation(mate.id)->twist = 90;
  EXPECT_EQ(d.relation(mate.id)->twist, 90);
  // Suppressed and failed mates still place their part; the first in stored order wins.
  EXPECT_EQ(d.relationPlacing(part2)->id, mate.id);
  // A mate places the part of its moved face. The default part holds just the fixed face, so
  // nothing places it.
  EXPECT_EQ(d.relationPlacing(kDefaultPartId), nullptr);
  EXPECT_EQ(d.relationPlacing(kNoId), nullptr);
  // Both flags are set on this local copy, and suppressed takes precedence over failed. The
  // failure shows once suppression is lifted.
  EXPECT_EQ(relationState(mate), RelationState::suppressed);
  mate.suppressed = false;
  EXPECT_EQ(relationState(mate), RelationState::failed);
  EXPECT_EQ(relationState(Relation{}), RelationState::ok);
}

TEST_F(Lookups, IsDirtyReadsTheList) {
  d.dirtyFeatures = {extrude2, sketch1};
  EXPECT_TRUE(d.isDirty(sketch1));
  EXPECT_TRUE(d.isDirty(extrude2));
  EXPECT_FALSE(d.isDirty(extrude1));
}

// Every kind is minted once from a fresh document. If fillet and chamfer shared a counter, the
// second of them would come out as "Chamfer2" and fail here.
TEST(FeatureNames, EveryKindCountsApart) {
  Document d;
  const std::pair<FeatureKind, const char*> firsts[] = {
      {FeatureKind::sketch, "Sketch1"}, {FeatureKind::extrude, "Extrude1"}, {FeatureKind::plane, "Plane1"},
      {FeatureKind::revolve, "Revolve1"}, {FeatureKind::combine, "Combine1"}, {FeatureKind::fillet, "Fillet1"},
      {FeatureKind::chamfer, "Chamfer1"}, {FeatureKind::shell, "Shell1"}, {FeatureKind::move, "Move1"},
      {FeatureKind::copy, "Copy1"}, {FeatureKind::pattern, "Pattern1"}, {FeatureKind::import, "Import1"},
      {FeatureKind::sweep, "Sweep1"}, {FeatureKind::thread, "Thread1"}, {FeatureKind::mirror, "Mirror1"},
      {FeatureKind::canvas, "Canvas1"}, {FeatureKind::remove, "Remove1"}, {FeatureKind::paste, "Paste1"}};
  // Kinds that share a payload (fillet and chamfer, move and copy, import and paste) still
  // count apart: minting all kinds in order gives every kind its first name.
  for (auto [kind, name] : firsts) EXPECT_EQ(d.mintFeatureName(kind), name);
  // Builds the expected counters by moving each kind's counter from 1 to 2. The part counter keeps
  // its default, so the comparison also shows that no other counter moved.
  NameCounters twos;
  for (int k = 0; k < kFeatureKindCount; ++k) *twos.of(static_cast<FeatureKind>(k)) = 2;
  EXPECT_EQ(d.counters, twos);
  EXPECT_EQ(d.counters.part, 2u);  // feature names never touch the part counter
  EXPECT_EQ(d.mintFeatureName(FeatureKind::sweep), "Sweep2");
  EXPECT_EQ(d.counters.sweep, 3u);
  EXPECT_EQ(d.counters.thread, 2u);
}

// Names come from the counter, not from a search of the existing features. Two sketches leave the
// counter at 3, and removing Sketch2 does not lower it, so the next sketch is Sketch3 and a name
// is not handed out again after a delete.
TEST(FeatureNames, CountersOnlyGrow) {
  Document d;
  DocBuilder b{d};
  b.sketch();
  Id second = b.sketch();
  EXPECT_EQ(d.feature(second)->name, "Sketch2");
  d.features.pop_back();  // as a delete does
  EXPECT_EQ(d.feature(b.sketch())->name, "Sketch3");
  EXPECT_EQ(d.mintFeatureName(FeatureKind::chamfer), "Chamfer1");
  EXPECT_EQ(d.mintFeatureName(FeatureKind::fillet), "Fillet1");
  d.counters.extrude = 12;
  EXPECT_EQ(d.mintFeatureName(FeatureKind::extrude), "Extrude12");
  // The name takes the value before the increment. At the largest 32-bit value the unsigned
  // counter then wraps to 0 without an error.
  d.counters.move = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(d.mintFeatureName(FeatureKind::move), "Move4294967295");
  EXPECT_EQ(d.counters.move, 0u);
}

// Valid kinds run from 0 to 17, so 18 is the first value outside the range. Such a kind gets a
// bare word without a number.
TEST(FeatureNames, UnknownKindIsFeatureAndCountsNothing) {
  Document d;
  for (int k : {18, 19, 200, 255}) EXPECT_EQ(d.mintFeatureName(static_cast<FeatureKind>(k)), "Feature");
  EXPECT_EQ(d.counters, NameCounters{});
}

TEST(Settings, PartRollback) {
  Document d;
  DocBuilder b{d};
  Id sketch = b.sketch();
  Id extrude = b.extrude({DocBuilder::profile(sketch, 0)});
  // The label differs from the minted name so that the refusal below shows which one the message
  // quotes: the name, 'Extrude1'.
  d.findFeature(extrude)->label = "Boss";
  Id other = b.part("Lid");

  // Clearing a rollback that is not set changes nothing.
  EXPECT_TRUE(d.setPartRollback(kDefaultPartId, 0).ok());
  EXPECT_FALSE(d.reevaluate);

  // The part is checked before the feature: part 99 is refused as missing even when the feature
  // exists, and even when the call would merely clear the rollback.
  const std::tuple<Id, Id, ErrorCode, const char*> refusals[] = {
      {99, 0, ErrorCode::NotFound, "no such part"},
      {99, extrude, ErrorCode::NotFound, "no such part"},
      {kDefaultPartId, 99, ErrorCode::NotFound, "no such feature"},
      {other, extrude, ErrorCode::InvalidArgument,
       "'Extrude1' does not belong to part 'Lid' — a part is rolled back to a feature of its own"},
  };
  for (auto [part, feature, code, message] : refusals) {
    auto r = d.setPartRollback(part, feature);
    ASSERT_FALSE(r.ok()) << message;
    EXPECT_EQ(*r.error, makeError(code, message));
  }
  EXPECT_FALSE(d.reevaluate);
  EXPECT_EQ(d.partRollback(other), kNoId);

  ASSERT_TRUE(d.setPartRollback(kDefaultPartId, extrude).ok());
  EXPECT_EQ(d.partRollback(kDefaultPartId), extrude);
  EXPECT_TRUE(d.reevaluate);
  // The setter raises this flag and does not lower it when nothing changes, so it must be reset
  // here for the repeated call to prove anything.
  d.reevaluate = false;
  ASSERT_TRUE(d.setPartRollback(kDefaultPartId, extrude).ok());  // the same value again
  EXPECT_FALSE(d.reevaluate);
  ASSERT_TRUE(d.setPartRollback(kDefaultPartId, 0).ok());
  EXPECT_EQ(d.partRollback(kDefaultPartId), kNoId);
  EXPECT_TRUE(d.reevaluate);
  // Settings leave no history and no revision.
  EXPECT_TRUE(d.history.empty());
  EXPECT_EQ(d.revision, 0u);
  EXPECT_TRUE(d.dirtyFeatures.empty());
}

TEST(Settings, SketchScope) {
  Document d;
  DocBuilder b{d};
  Id sketch = b.sketch();
  Id extrude = b.extrude({DocBuilder::profile(sketch, 0)});
  d.findFeature(extrude)->label = "Boss";

  EXPECT_TRUE(d.setSketchScope(0).ok());
  EXPECT_FALSE(d.reevaluate);
  auto missing = d.setSketchScope(99);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(*missing.error, makeError(ErrorCode::NotFound, "no such feature"));
  auto notSketch = d.setSketchScope(extrude);
  ASSERT_FALSE(notSketch.ok());
  EXPECT_EQ(*notSketch.error, makeError(ErrorCode::InvalidArgument,
                                        "'Extrude1' is not a sketch — the editing scope is the sketch a session has open"));
  EXPECT_FALSE(d.reevaluate);
  EXPECT_EQ(d.sketchScope, kNoId);

  // A sketch of another part may be scoped, and deleting it does not clear the scope.
  Id other = b.part();
  d.activePart = other;
  Id sketch2 = b.sketch(d.part(other)->planeXY);
  // Restoring the active part leaves sketch2 outside it, which is the case the next call has to
  // accept.
  d.activePart = kDefaultPartId;
  ASSERT_TRUE(d.setSketchScope(sketch2).ok());
  EXPECT_EQ(d.sketchScope, sketch2);
  EXPECT_TRUE(d.reevaluate);
  d.reevaluate = false;
  EXPECT_TRUE(d.setSketchScope(sketch2).ok());
  EXPECT_FALSE(d.reevaluate);
  d.features.pop_back();
  EXPECT_EQ(d.sketchScope, sketch2);
  // Zero is not looked up as a feature, so the scope can be cleared although the sketch it names
  // is gone. The value changes, and so the flag is raised.
  ASSERT_TRUE(d.setSketchScope(0).ok());
  EXPECT_TRUE(d.reevaluate);
  EXPECT_EQ(d.revision, 0u);
}

// The check looks at what the feature holds. A sketch payload labelled extrude is accepted, and a
// feature labelled sketch with another payload is refused.
TEST(Settings, SketchScopeAsksThePayloadNotTheKind) {
  Document d;
  DocBuilder b{d};
  Id odd = b.feature(FeatureKind::extrude, Sketch{});  // a sketch payload under another kind
  EXPECT_TRUE(d.setSketchScope(odd).ok());
  Id plain = b.feature(FeatureKind::sketch, RemovePayload{});
  EXPECT_FALSE(d.setSketchScope(plain).ok());
}

// The helper puts "no such " in front of the caller's text, so a caller passes the noun first and
// may add advice after it.
TEST(NotFound, Helpers) {
  EXPECT_EQ(Document::notFound("relation"), makeError(ErrorCode::NotFound, "no such relation"));
  EXPECT_EQ(Document::notFound("arc — pick one of this sketch's arcs"),
            makeError(ErrorCode::NotFound, "no such arc — pick one of this sketch's arcs"));
  auto status = Document::notFoundStatus();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(*status.error, makeError(ErrorCode::NotFound, "no such feature", -1));
}

// The defaults of a load record must agree with a new document, so that a value left unset while
// loading means the same as a fresh start. Parts are the exception: the record starts with none,
// although its active part already names the default one.
TEST(Records, LoadedDefaultsToANewDocument) {
  Document::Loaded loaded;
  Document d;
  EXPECT_EQ(loaded.nextId, d.nextId);
  EXPECT_EQ(loaded.dimensionCounter, d.symbols.nextDimensionNumber());
  for (int k = 0; k < kFeatureKindCount; ++k) EXPECT_EQ(loaded.counters[k], 1u);
  EXPECT_EQ(loaded.counters[Document::Loaded::kPartCounter], d.counters.part);
  EXPECT_EQ(loaded.mode, DocumentMode::manual);
  EXPECT_EQ(loaded.revision, 0u);
  EXPECT_EQ(loaded.activePart, d.activePart);
  EXPECT_TRUE(loaded.parts.empty() && loaded.symbols.empty() && loaded.features.empty() &&
              loaded.relations.empty());
  Document::Loaded::SymbolRecord symbol;
  EXPECT_EQ(symbol.unit, expr::Unit::Length);
  EXPECT_EQ(symbol.kind, expr::SymbolKind::Parameter);
}

TEST(Records, CommandDefaults) {
  Command c(CommandKind::CreatePart);
  Command expected;
  expected.kind = CommandKind::CreatePart;
  EXPECT_EQ(c, expected);
  EXPECT_EQ(c.subject, kNoId);
  EXPECT_TRUE(c.name.empty() && c.expression.empty() && c.refs.empty() && c.ids.empty());
  EXPECT_EQ(c.unit, expr::Unit::Length);  // the only default that is not zero
  EXPECT_EQ(c.op, ExtrudeOp::newBody);
  EXPECT_EQ(c.direction, ExtrudeDirection::oneSide);
  EXPECT_EQ(c.extent2, ExtrudeExtent::distance);
  EXPECT_EQ(c.constraint, ConstraintKind::horizontal);
  EXPECT_FALSE(c.to.isSet() || c.axis.isSet() || c.path.isSet());
  EXPECT_EQ(c.bold, 0);
  EXPECT_EQ(c.align, 0);
  Command copy = c;
  // Changes a single array element, to show that equality compares the array contents too.
  copy.movedAt[2] = 1;
  EXPECT_NE(copy, c);
}

TEST(Records, FeatureAndRelationDefaults) {
  Feature f;
  EXPECT_EQ(f.id, kNoId);
  EXPECT_EQ(f.kind, FeatureKind::sketch);
  EXPECT_EQ(f.state, FeatureState::ok);
  EXPECT_EQ(f.materialRgb, 0u);
  EXPECT_FALSE(f.suppressed);
  // Kind and payload agree by default: the kind is sketch and the payload is the variant's first
  // alternative.
  ASSERT_NE(f.sketch(), nullptr);
  EXPECT_EQ(f.sketch()->dof, -1);
  EXPECT_EQ(PlanePayload{}.parent, kOriginPlaneXY);
  EXPECT_EQ(Relation{}, (Relation{0, RelationKind::mate, {}, {}, false, 0, 0, 0, 0, 0, 0, false, false, ""}));
}

TEST(Records, Words) {
  EXPECT_EQ(featureKindWord(FeatureKind::paste), "paste");
  EXPECT_EQ(featureNameWord(FeatureKind::canvas), "Canvas");
  EXPECT_EQ(featureStateWord(FeatureState::rolledBack), "rolled_back");
  EXPECT_EQ(featureKindWord(static_cast<FeatureKind>(18)), "");
  // The round trip also proves that the words are distinct: if two kinds shared a word, one of
  // them would come back as the other.
  for (int k = 0; k < kFeatureKindCount; ++k) {
    auto kind = static_cast<FeatureKind>(k);
    EXPECT_EQ(featureKindFromWord(featureKindWord(kind)), kind);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(extrudeOpFromWord(extrudeOpWord(static_cast<ExtrudeOp>(i))), static_cast<ExtrudeOp>(i));
  EXPECT_EQ(extrudeDirectionFromWord("symmetric"), ExtrudeDirection::symmetric);
  EXPECT_EQ(extrudeExtentFromWord("toObject"), ExtrudeExtent::toObject);
  // Words are matched with their exact case: "Join" is not "join". An unknown or empty word gives
  // an empty optional, not a default value.
  EXPECT_FALSE(extrudeOpFromWord("Join").has_value());
  EXPECT_FALSE(extrudeDirectionFromWord("").has_value());
}

TEST(Records, ExtentCodes) {
  for (int code = 0; code < 3; ++code) {
    auto extent = extrudeExtentFromCode(code);
    ASSERT_TRUE(extent.ok()) << code;
    EXPECT_EQ(static_cast<int>(*extent), code);
  }
  // The code has to be tested at its full 64-bit width. The low 32 bits of 1 << 40 are all zero,
  // so narrowing it first would turn it into the valid code 0.
  for (std::int64_t code : {-1LL, 3LL, 255LL, 1LL << 40}) {
    auto extent = extrudeExtentFromCode(code);
    ASSERT_FALSE(extent.ok()) << code;
    EXPECT_EQ(extent.error->code, ErrorCode::InvalidArgument);
    EXPECT_EQ(extent.error->message, "unknown extent");
    EXPECT_EQ(extent.error->position, -1);
  }
}

}  // namespace
}  // namespace dulko::doc
