/*
 * Checks that loading a stored record replaces a document's whole model, and that a refused record
 * changes nothing. One helper builds a valid record; the other gives a document history, an open
 * group and marks, so that state wrongly kept or wrongly cleared shows up. The tests load over
 * that state, compare the result, then mint ids and names to see that the counters carry on.
 * Symbols are restored in record order, so a definition has to come before its uses.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "cmd_fixtures.h"
#include "doc/model/document.h"
#include "doc_fixtures.h"

namespace dulko::doc {
namespace {

using expr::SymbolKind;
using expr::Unit;
using testing::createDimension;
using testing::createParameter;
using testing::DocumentState;
using testing::mustApply;
using Loaded = Document::Loaded;

// Two parts, a parameter and two dimensions (one owned by the extrude), a sketch and an
// extrude in the second part, a mate, and a name counter of its own for every kind.
Loaded makeRecord() {
  Loaded r;
  r.nextId = 5000;
  r.dimensionCounter = 12;
  // Slot k holds 10 + k, so a counter that lands in the wrong member shows by its value: slot 1 is
  // the extrude counter, 11, and the next extrude is named Extrude11.
  for (std::size_t k = 0; k < r.counters.size(); ++k) r.counters[k] = static_cast<std::uint32_t>(10 + k);
  r.mode = DocumentMode::ai;
  r.revision = 77;
  r.parts = {Part{kDefaultPartId, "Part 1", 1, 2, 3, 0, 0, 0, 0, 0, 0, 0},
             Part{2000, "Lid", 2001, 2002, 2003, 0, 0, 0, 0, 0, 0, 0}};
  r.activePart = 2000;
  // w stands before d3, whose expression uses it. The highest dimension number taken is 11, so the
  // stored dimension counter of 12 is free to be given out next.
  r.symbols = {{1100, SymbolKind::Parameter, "w", Unit::Length, "4 mm"},
               {1101, SymbolKind::Dimension, "d3", Unit::Length, "w * 2"},
               {1102, SymbolKind::Dimension, "d11", Unit::Angle, "30"}};
  Feature sketch;
  sketch.id = 3000;
  sketch.name = "Sketch4";
  sketch.part = 2000;
  Sketch s;
  // 2001 is one of the ids listed for part 2000 above, the part this sketch belongs to.
  s.plane = 2001;
  s.points = {{3001, 0, 0, true, true}};
  sketch.payload = s;
  Feature extrude;
  extrude.id = 3002;
  extrude.kind = FeatureKind::extrude;
  extrude.name = "Extrude2";
  extrude.part = 2000;
  ExtrudePayload e;
  e.profiles = {testing::DocBuilder::profile(3000, 0)};
  e.distance = 1101;
  extrude.payload = e;
  r.features = {sketch, extrude};
  Relation mate;
  mate.id = 3100;
  mate.moved = wholeFeatureRef(3002);
  mate.fixed = wholeFeatureRef(3002);
  r.relations = {mate};
  return r;
}

// A document with history, an open group, marks and settings of its own.
void makeBusy(Document& d) {
  testing::DocBuilder b{d};
  b.sketch();
  mustApply(d, createParameter("old", "1 mm"));
  mustApply(d, createDimension("old * 3"));
  ASSERT_TRUE(d.undo().ok());
  // The undo above left a redo record; applying inside the group drops it and leaves the group
  // open with one command in it. ASSERT macros return on failure, which is why this helper has to
  // be void.
  ASSERT_TRUE(d.beginGroup().ok());
  mustApply(d, createParameter("grouped", "2 mm"));
  d.sketchScope = d.features[0].id;
  d.reevaluate = true;
  d.placingParts = {77};
}

TEST(Load, ReplacesTheWholeModel) {
  Document d;
  makeBusy(d);
  testing::FakeFaceOracle oracle;
  d.faceOracle = &oracle;
  const Loaded record = makeRecord();
  ASSERT_TRUE(d.load(record).ok());

  EXPECT_EQ(d.features, record.features);
  EXPECT_EQ(d.parts, record.parts);
  EXPECT_EQ(d.relations, record.relations);
  EXPECT_EQ(d.activePart, 2000u);
  EXPECT_EQ(d.mode, DocumentMode::ai);
  EXPECT_EQ(d.revision, 77u);
  EXPECT_EQ(d.nextId, 5000u);
  // The last member lists a symbol's users. The record does not store it: w gets 1101 because d3
  // is defined as w * 2.
  const std::vector<testing::SymbolState> symbols = {
      {1100, "w", SymbolKind::Parameter, Unit::Length, "4 mm", {1101}},
      {1101, "d3", SymbolKind::Dimension, Unit::Length, "w * 2", {}},
      {1102, "d11", SymbolKind::Dimension, Unit::Angle, "30", {}}};
  EXPECT_EQ(testing::symbolStates(d.symbols), symbols);
  EXPECT_EQ(d.symbols.nextDimensionNumber(), 12u);
  // The counters are stored in kind order; the document keeps its own order.
  for (int k = 0; k < kFeatureKindCount; ++k) {
    EXPECT_EQ(*d.counters.of(static_cast<FeatureKind>(k)), 10u + k) << k;
  }
  EXPECT_EQ(d.counters.canvas, 25u);
  EXPECT_EQ(d.counters.sweep, 22u);
  EXPECT_EQ(d.counters.part, 28u);

  // History and settings start afresh; what lies outside the model stays.
  EXPECT_TRUE(d.history.empty());
  EXPECT_EQ(d.historyCursor, 0u);
  EXPECT_EQ(d.undoDepth(), 0u);
  EXPECT_EQ(d.redoDepth(), 0u);
  // With the old group still open this would be refused with a GroupState error instead, so the
  // message also shows that the load closed the group.
  EXPECT_EQ(d.undo().error->message, "nothing to undo");
  EXPECT_EQ(d.redo().error->message, "nothing to redo");
  EXPECT_EQ(d.endGroup().error->message, "no command group is open");
  EXPECT_EQ(d.sketchScope, kNoId);
  EXPECT_TRUE(d.reevaluate);
  EXPECT_EQ(d.placingParts, std::vector<Id>{77});
  EXPECT_EQ(d.faceOracle, &oracle);
  EXPECT_EQ(d.dirtyFeatures, (std::vector<Id>{3000, 3002}));

  // Minting goes on from the stored counters, the symbols drawing from the document's.
  const Applied dim = mustApply(d, createDimension("w"));
  EXPECT_EQ(dim.seq, 1u);
  EXPECT_EQ(dim.id, 5000u);
  EXPECT_EQ(d.symbols.nameOf(dim.id), "d12");
  EXPECT_EQ(d.nextId, 5001u);
  EXPECT_EQ(d.mintFeatureName(FeatureKind::extrude), "Extrude11");
  EXPECT_EQ(d.mintPartName(), "Part 28");
}

TEST(Load, RefusedRecordsLeaveEverythingAsItWas) {
  struct Case {
    const char* what;
    std::vector<Loaded::SymbolRecord> symbols;
    ErrorCode code;
    std::string message;
  };
  // Only the symbols differ from the valid record. A clash is reported under the name of the later
  // entry: v, since w already holds 1100. Parameters and dimensions share one set of names. The
  // largest id is refused because a counter one above it would wrap to 0. An empty message means
  // that only the code is compared.
  const std::vector<Case> cases = {
      {"a use before the definition",
       {{1101, SymbolKind::Dimension, "d1", Unit::Length, "w * 2"}, {1100, SymbolKind::Parameter, "w", Unit::Length, "1"}},
       ErrorCode::ExprUnknownName, ""},
      {"a shared id",
       {{1100, SymbolKind::Parameter, "w", Unit::Length, "1"}, {1100, SymbolKind::Parameter, "v", Unit::Length, "1"}},
       ErrorCode::NameInUse, "'v' cannot be restored"},
      {"a shared name",
       {{1100, SymbolKind::Parameter, "w", Unit::Length, "1"}, {1101, SymbolKind::Dimension, "w", Unit::Length, "1"}},
       ErrorCode::NameInUse, "'w' cannot be restored"},
      {"id 0", {{0, SymbolKind::Parameter, "w", Unit::Length, "1"}}, ErrorCode::NameInUse, "'w' cannot be restored"},
      {"the last id",
       {{std::numeric_limits<Id>::max(), SymbolKind::Dimension, "d1", Unit::Length, "1"}},
       ErrorCode::NameInUse, "'d1' cannot be restored"},
      {"a syntax error", {{1100, SymbolKind::Parameter, "w", Unit::Length, "1 +"}}, ErrorCode::ExprSyntax, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document d;
    makeBusy(d);
    const DocumentState before(d);
    Loaded record = makeRecord();
    record.symbols = c.symbols;
    auto refused = d.load(record);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->code, c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(refused.error->message, c.message);
    }
    EXPECT_TRUE(DocumentState(d) == before);
    // The table still draws from the document's counter.
    EXPECT_EQ(d.symbols.counter(), &d.nextId);
  }
}

// A counter at or below an id in use (or 0) would hand that id out again.
TEST(Load, TheIdCounterStaysAboveEveryStoredId) {
  // The highest id in the record is the mate's 3100, so each stored value is raised to 3101; 3002
  // is itself in use, by the extrude.
  const std::pair<Id, Id> cases[] = {{900, 3101}, {0, 3101}, {3002, 3101}};
  for (auto [stored, expected] : cases) {
    Document d;
    Loaded record = makeRecord();
    record.nextId = stored;
    record.relations[0].id = 3100;
    ASSERT_TRUE(d.load(record).ok());
    EXPECT_EQ(d.nextId, expected) << stored;
  }
  // A counter of the document replaced is not kept.
  Document busy;
  busy.nextId = 9000;
  ASSERT_TRUE(busy.load(makeRecord()).ok());
  EXPECT_EQ(busy.nextId, 5000u);

  Document d;
  Loaded empty;
  empty.nextId = 0;
  ASSERT_TRUE(d.load(empty).ok());
  // With no ids to stay above, the counter still starts at the first dynamic id, not at 0. The
  // default part of a new document is gone as well, since the record has no parts.
  EXPECT_EQ(d.nextId, kFirstDynamicId);
  EXPECT_TRUE(d.parts.empty() && d.features.empty());
}

}  // namespace
}  // namespace dulko::doc
