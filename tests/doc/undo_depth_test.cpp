// The undo and redo depths, kept beside the history, against a count over the records after
// every kind of history change: applies, groups, undos and redos, a cut redo tail, a load.
#include <string>

#include <gtest/gtest.h>

#include "cmd_fixtures.h"

namespace dulko::doc {
namespace {

std::uint64_t countedUndo(const Document& d) {
  std::uint64_t steps = 0;
  for (std::size_t i = 0; i < d.historyCursor; ++i) steps += d.history[i].undoStop ? 1 : 0;
  return steps;
}

std::uint64_t countedRedo(const Document& d) {
  if (d.historyCursor >= d.history.size()) return 0;
  std::uint64_t steps = d.history[d.historyCursor].undoStop ? 0 : 1;
  for (std::size_t i = d.historyCursor; i < d.history.size(); ++i) steps += d.history[i].undoStop ? 1 : 0;
  return steps;
}

Command parameter(int i) {
  Command c(CommandKind::CreateParameter);
  c.name = "p" + std::to_string(i);
  c.expression = "1 mm";
  c.unit = expr::Unit::Length;
  return c;
}

TEST(HistorySteps, DepthsFollowEveryChange) {
  Document d;
  int made = 0;
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(d.undoDepth(), countedUndo(d));
    EXPECT_EQ(d.redoDepth(), countedRedo(d));
  };
  check("empty");
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 4; ++i) testing::mustApply(d, parameter(made++));
    check("applied");
    ASSERT_TRUE(d.beginGroup().ok());
    for (int i = 0; i < 3; ++i) testing::mustApply(d, parameter(made++));
    check("in a group");
    ASSERT_TRUE(d.endGroup().ok());
    check("group closed");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.undo().ok());
    check("undone");
    ASSERT_TRUE(d.redo().ok());
    check("redone");
    testing::mustApply(d, parameter(made++));  // cuts the redo tail
    check("tail cut");
    ASSERT_TRUE(d.undo().ok());
    check("undone again");
  }
  while (d.undo().ok()) check("undoing all");
  check("all undone");
  while (d.redo().ok()) check("redoing all");
  ASSERT_TRUE(d.load(Document::Loaded{}).ok());
  check("loaded");
  EXPECT_EQ(d.undoDepth(), 0u);
}

}  // namespace
}  // namespace dulko::doc
