/*
 * Applies the commands that create, change, rename and delete symbols to a small document, and
 * checks the model, the history records and the refusals that result. Each test starts from a
 * fixture in which one dimension depends on a parameter and another is free, so both allowed and
 * refused changes are at hand. Snapshots of the model, taken before and after a command, are
 * compared to show that undo and redo are exact and that a refusal leaves nothing behind. The
 * later tests cover dimensions owned by other parts of the model and a redo whose name has been
 * taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd_fixtures.h"
#include "doc/model/document.h"
#include "doc_fixtures.h"

namespace dulko::doc {
namespace {

using expr::Unit;
using testing::createDimension;
using testing::createParameter;
using testing::DocBuilder;
using testing::ModelState;
using testing::mustApply;
using testing::onSymbol;

// A parameter "w" and two dimensions, d1 using w and d2 free.
class SymbolCommands : public ::testing::Test {
 protected:
  Document d;
  Id w = 0, d1 = 0, d2 = 0;

  // The order matters: w must exist before "w * 2" can refer to it, and the tests rely on the ids
  // 1024 to 1026 and the names d1 and d2 that this order gives.
  void SetUp() override {
    w = mustApply(d, createParameter("w", "10 mm")).id;
    d1 = mustApply(d, createDimension("w * 2")).id;
    d2 = mustApply(d, createDimension("30 deg", Unit::Angle)).id;
  }
};

TEST_F(SymbolCommands, CreateMintsOneIdAndDimensionsTheirNames) {
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(d.history[0].unpack().mintedIds, std::vector<Id>{1024});
  EXPECT_TRUE(d.history[0].unpack().mintedSymbolNames.empty());  // the name is the command's
  EXPECT_EQ(d.history[1].unpack().mintedIds, std::vector<Id>{1025});
  EXPECT_EQ(d.history[1].unpack().mintedSymbolNames, std::vector<std::string>{"d1"});
  EXPECT_EQ(d.history[2].unpack().mintedSymbolNames, std::vector<std::string>{"d2"});
  // Creation is undone by removal, so the record needs just the id that was minted.
  EXPECT_EQ(d.history[2].unpack().inverse.kind, InverseKind::RemoveSymbol);
  EXPECT_EQ(d.history[2].unpack().inverse.subject, d2);
  EXPECT_EQ(d.symbols.find(d2)->unit, Unit::Angle);
  EXPECT_EQ(d.nextId, 1027u);
}

// Every kind, applied then undone, leaves the model as it was; redone, as after the apply.
TEST_F(SymbolCommands, UndoAndRedoRestoreExactly) {
  // Every command meets the fixture's state, because the loop ends each turn with an undo. That is
  // how d2 can be deleted twice and w renamed twice in one list.
  const std::vector<Command> commands = {
      createParameter("h", "w + 1 mm"),
      onSymbol(CommandKind::SetParameterExpression, w, "12 mm"),
      onSymbol(CommandKind::SetDimensionExpression, w, "(2 + 3) * 1 mm"),  // either kind, any symbol
      onSymbol(CommandKind::SetParameterExpression, d1, "w*3"),
      onSymbol(CommandKind::RenameParameter, w, "width"),
      onSymbol(CommandKind::RenameParameter, d2, "d7"),
      onSymbol(CommandKind::RenameParameter, w, "w"),  // its own name: a record all the same
      onSymbol(CommandKind::DeleteParameter, d2),
      onSymbol(CommandKind::DeleteDimension, d2),
      createDimension("d1 / 2"),
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const ModelState before(d);
    const Id nextBefore = d.nextId;
    const Applied applied = mustApply(d, c);
    const ModelState after(d);
    ASSERT_TRUE(d.undo().ok());
    EXPECT_EQ(ModelState(d), before);
    ASSERT_TRUE(d.redo().ok());
    EXPECT_EQ(ModelState(d), after);
    // Undo must not lower the id counter below where it stood, or a later command could mint an id
    // already given out.
    EXPECT_GE(d.nextId, nextBefore);
    // The redo has to bring back the ids of the first apply, since later records may refer to
    // them.
    EXPECT_EQ(d.history.back().unpack().mintedIds, applied.allocated);
    ASSERT_TRUE(d.undo().ok());
  }
}

// The command kind does not decide how a change is undone. Deleting the dimension d2 with
// DeleteParameter records RestoreDimension, and deleting the parameter "free" with DeleteDimension
// records RestoreParameter, so each symbol returns as what it was.
TEST_F(SymbolCommands, UndoRecordsFollowTheSymbolNotTheKind) {
  mustApply(d, onSymbol(CommandKind::SetDimensionExpression, w, "11 mm"));
  const Inverse& set = d.history.back().unpack().inverse;
  EXPECT_EQ(set.kind, InverseKind::RestoreDefinition);
  EXPECT_EQ(set.text, "10 mm");
  EXPECT_EQ(set.unit, Unit::Length);

  mustApply(d, onSymbol(CommandKind::DeleteParameter, d2));
  EXPECT_EQ(d.history.back().unpack().inverse.kind, InverseKind::RestoreDimension);
  EXPECT_EQ(d.history.back().unpack().inverse.name, "d2");
  EXPECT_EQ(d.history.back().unpack().inverse.unit, Unit::Angle);
  const Id free = mustApply(d, createParameter("free", "1")).id;
  mustApply(d, onSymbol(CommandKind::DeleteDimension, free));
  EXPECT_EQ(d.history.back().unpack().inverse.kind, InverseKind::RestoreParameter);
  EXPECT_EQ(d.history.back().unpack().inverse.text, "1");
}

TEST_F(SymbolCommands, RefusalsChangeNothing) {
  struct Case {
    Command command;
    ErrorCode code;
    std::string message;
    // Zero-based offset into the expression, or -1 if the error has no place there. In "1 + * 2"
    // the stray sign is at 4; in "w +" the operand is missing at 3, the end of the text.
    std::int32_t position;
  };
  // Several cases rest on the fixture: d1 is "w * 2", so defining w as d1 closes a cycle and
  // deleting w leaves d1 without its operand, while d2 is an angle and cannot take "5 mm".
  const std::vector<Case> cases = {
      {createParameter("2x", "1"), ErrorCode::NameInvalid, "'2x' is not a usable name", -1},
      {createParameter("d5", "1"), ErrorCode::NameInvalid, "'d5' is not a usable name", -1},
      {createParameter("w", "1"), ErrorCode::NameInUse, "'w' already exists", -1},
      {createParameter("h", "1 + * 2"), ErrorCode::ExprSyntax, "", 4},
      {createParameter("h", "nope * 2"), ErrorCode::ExprUnknownName, "", 0},
      {createParameter("h", "30 deg"), ErrorCode::ExprUnitMismatch, "", -1},
      {createDimension("w +"), ErrorCode::ExprSyntax, "", 3},
      {onSymbol(CommandKind::SetParameterExpression, 999, "1"), ErrorCode::NotFound, "no such symbol", -1},
      {onSymbol(CommandKind::SetParameterExpression, w, "d1"), ErrorCode::ExprCycle, "'w' would depend on itself", -1},
      {onSymbol(CommandKind::SetDimensionExpression, d2, "5 mm"), ErrorCode::ExprUnitMismatch, "", -1},
      {onSymbol(CommandKind::RenameParameter, 999, "x"), ErrorCode::NotFound, "no such symbol", -1},
      {onSymbol(CommandKind::RenameParameter, w, "d9"), ErrorCode::NameInvalid, "'d9' is not a usable name", -1},
      {onSymbol(CommandKind::RenameParameter, d2, "two words"), ErrorCode::NameInvalid,
       "'two words' is not a usable name", -1},
      {onSymbol(CommandKind::RenameParameter, d2, "w"), ErrorCode::NameInUse, "'w' already exists", -1},
      {onSymbol(CommandKind::DeleteParameter, w), ErrorCode::StillReferenced, "'w' is used by 1 other expression(s)", -1},
      {onSymbol(CommandKind::DeleteDimension, 0), ErrorCode::NotFound, "no such symbol", -1},
  };
  // One snapshot serves all cases, since none of them may change the document.
  const testing::DocumentState before(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + " / kind " + std::to_string(static_cast<int>(c.command.kind)));
    auto refused = d.apply(c.command);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->code, c.code);
    // An empty message means that only the code and the position are checked.
    if (!c.message.empty()) {
      EXPECT_EQ(refused.error->message, c.message);
    }
    EXPECT_EQ(refused.error->position, c.position);
    EXPECT_TRUE(testing::DocumentState(d) == before);
  }
}

// A dimension that a feature, a part frame or a mate stores cannot be deleted; its owner would
// hold an id that names nothing.
TEST_F(SymbolCommands, DeleteRefusesAStoredDimension) {
  DocBuilder b{d};
  const Id sketch = b.sketch();
  ExtrudePayload extrude;
  extrude.distance = d2;
  const Id boss = b.feature(FeatureKind::extrude, extrude);
  // The refusal names the owner by its label where one is set; the sketch below has none and
  // appears as 'Sketch1'.
  d.findFeature(boss)->label = "Boss";
  const Id radius = mustApply(d, createDimension("4 mm")).id;
  const Id centre = b.point(sketch, 0, 0);
  b.sk(sketch).circles.push_back({b.mint(), centre, radius, 4, false});
  const Id frame = mustApply(d, createDimension("0 mm")).id;
  d.findPartRecord(kDefaultPartId)->rotateY = frame;
  const Id offset = mustApply(d, createDimension("1 mm")).id;
  Relation mate;
  mate.offset = offset;
  d.relations.push_back(mate);
  const Id used = mustApply(d, createDimension("2 mm")).id;
  mustApply(d, createDimension("d6 * 2"));  // uses `used`, which is d6
  // The expression "d6 * 2" and the expected messages spell out the names, so the numbering is
  // confirmed before they are relied on.
  ASSERT_EQ(d.symbols.nameOf(used), "d6");
  d.features[0].sketch()->distances.push_back({used, centre, centre});

  const std::pair<Id, std::string> owned[] = {
      {d2, "'d2' belongs to 'Boss' — change or delete that instead"},
      {radius, "'d3' belongs to 'Sketch1' — change or delete that instead"},
      {frame, "'d4' belongs to 'Part 1' — change or delete that instead"},
      {offset, "'d5' belongs to a mate — change or delete that instead"},
      // Stored and used alike: the owner is named, before the table's own check.
      {used, "'d6' belongs to 'Sketch1' — change or delete that instead"},
  };
  const ModelState before(d);
  for (const auto& [id, message] : owned) {
    // Ownership has to be checked for both delete kinds, as either one accepts any symbol.
    for (CommandKind kind : {CommandKind::DeleteDimension, CommandKind::DeleteParameter}) {
      auto refused = d.apply(onSymbol(kind, id));
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error->code, ErrorCode::StillReferenced);
      EXPECT_EQ(refused.error->message, message);
    }
  }
  EXPECT_EQ(ModelState(d), before);
  // Free dimensions and parameters stay deletable.
  EXPECT_TRUE(d.apply(onSymbol(CommandKind::DeleteDimension, d1)).ok());
  // Works only after d1 is gone, because d1 is defined as "w * 2".
  EXPECT_TRUE(d.apply(onSymbol(CommandKind::DeleteParameter, w)).ok());
}

TEST_F(SymbolCommands, RedoTakesBackTheIdOrIsRefused) {
  const Applied h = mustApply(d, createParameter("h", "2 mm"));
  ASSERT_TRUE(d.undo().ok());
  ASSERT_TRUE(d.redo().ok());
  EXPECT_EQ(d.symbols.lookup("h"), h.id);
  ASSERT_TRUE(d.undo().ok());
  // Written straight to the symbol table, so no history record is made and the undone step stays
  // available for redo. An applied command would have cut it off.
  ASSERT_TRUE(d.symbols.addParameter("h", "3 mm", Unit::Length).ok());  // taken meanwhile
  auto refused = d.redo();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error->code, ErrorCode::NameInUse);
  EXPECT_EQ(refused.error->message, "'h' cannot be restored");
  // A refused redo is not used up: the step can be tried again once the name is free.
  EXPECT_EQ(d.redoDepth(), 1u);
}

}  // namespace
}  // namespace dulko::doc
