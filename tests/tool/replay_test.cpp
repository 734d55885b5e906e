// The statement loop: commands, captures, minted records, expectations and input lines, group
// markers, loading, saving and exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tool/tool_fixtures.h"

namespace dulko::harness {
namespace {

using testing::kBox;
using testing::makeReplay;
using testing::play;

// Plays short scripts through a fresh replay and checks what it leaves behind: the error text and
// line, the counters, the minted records, the bound names, the meshes and the engine's document. A
// table of cases covers the outcomes of `!expect`, where only completion, error and line matter;
// the other tests look into the replay after `play` returns. Loading and exporting are also called
// directly, because they report by a bool and `error` and not through a statement. Meshes follow
// the document only after a pump or `settle`, so the tests run one before they count triangles or
// bodies.
struct Outcome {
  const char* what;
  std::string script;  // lines after the header
  std::string error{};  // empty: the whole script completes
  std::uint32_t errorLine = 0;
};

// A new replay for each case keeps a pending expectation or a bound name from reaching the next
// one. The checks do not stop the loop, so one run shows all the rows that fail.
void expectOutcomes(const std::vector<Outcome>& cases) {
  for (const Outcome& c : cases) {
    auto replay = makeReplay();
    bool ok = play(*replay, c.script);
    EXPECT_EQ(ok, c.error.empty()) << c.what << ": " << replay->error;
    EXPECT_EQ(replay->error, c.error) << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(replay->errorLine, c.errorLine) << c.what;
    }
  }
}

// Blank and comment lines still count for line numbers: the header is 1, the blank 2, the note 3
// and `!undo` 4. A statement that fails is not added to `statementsRun`, and the `param` after it
// never runs.
TEST(ReplayLoop, FailingFirstStatementRunsNothing) {
  auto replay = makeReplay();
  EXPECT_FALSE(play(*replay, "\n# a note\n!undo\nparam a = \"1\"\n"));
  EXPECT_EQ(replay->error, "nothing-to-undo: there is nothing to undo: no edit has been made since the document was created or loaded");
  EXPECT_EQ(replay->errorLine, 4u);
  EXPECT_EQ(replay->statementsRun, 0u);
  EXPECT_TRUE(replay->minted.empty());
}

TEST(ReplayLoop, CountsStatementsAndPassedAssertions) {
  auto replay = makeReplay();
  EXPECT_FALSE(play(*replay, kBox + "!pump\n!assert bodies == 1\n!assert features == 2\n!assert bodies == 3\n"));
  EXPECT_EQ(replay->error, "expected 3 bodies, got 1");
  EXPECT_EQ(replay->errorLine, 8u);
  EXPECT_EQ(replay->statementsRun, 6u);
  EXPECT_EQ(replay->assertsPassed, 2u);
}

// One `!undo` must take back both parameters; if the group did not join them, one would remain.
// The lone `end_group` has no group to close, and its error is checked by prefix alone.
TEST(ReplayLoop, GroupMarkers) {
  auto replay = makeReplay();
  EXPECT_TRUE(play(*replay, "begin_group\nparam a = \"1\"\nparam b = \"2\"\nend_group\n!undo\n!assert features == 0\n"));
  EXPECT_EQ(dk_engine_parameter_count(replay->engine), 0u);
  auto lone = makeReplay();
  EXPECT_FALSE(play(*lone, "end_group\n"));
  EXPECT_EQ(lone->error.rfind("group marker failed: ", 0), 0u) << lone->error;
}

TEST(ReplayCommand, MintsRecordsAndBindsCaptures) {
  auto replay = makeReplay();
  ASSERT_TRUE(play(*replay, "param w = \"10\" -> $w\n" + kBox + "circle $s at (5, 5) radius \"2\" -> $c, $ctr\n"))
      << replay->error;
  ASSERT_EQ(replay->minted.size(), 5u);
  const Replay::Minted& circle = replay->minted[4];
  EXPECT_EQ(circle.line, 6);
  ASSERT_EQ(circle.bound.size(), 2u);
  EXPECT_EQ(circle.bound[0].first, "c");
  EXPECT_EQ(circle.bound[1].first, "ctr");
  ASSERT_GE(circle.ids.size(), 2u);
  EXPECT_EQ(circle.bound[0].second, circle.ids[0]);
  EXPECT_EQ(circle.bound[1].second, circle.ids[1]);
  EXPECT_EQ(replay->builder.names.at("c"), circle.ids[0]);
  EXPECT_EQ(replay->builder.names.at("w"), replay->minted[0].ids.at(0));
}

// Binding goes from left to right and stops where the ids run out: `$x` gets the one id and stays
// bound, `$y` gets none. The statement fails, so it leaves no minted record.
TEST(ReplayCommand, TooManyCapturesKeepTheFirstAndMintNothing) {
  auto replay = makeReplay();
  EXPECT_FALSE(play(*replay, "param a = \"1\" -> $x, $y\n"));
  EXPECT_EQ(replay->error, "the command allocated only 1 id(s)");
  EXPECT_EQ(replay->errorLine, 2u);
  EXPECT_TRUE(replay->minted.empty());
  EXPECT_EQ(replay->builder.names.count("x"), 1u);
  EXPECT_EQ(replay->builder.names.count("y"), 0u);
}

// A record in `minted` does not prove a new object: the second `param w` changes the value to 12
// and its record lists the id the first one made.
TEST(ReplayCommand, ParamLineThatReexpressesBindsTheExistingParameter) {
  auto replay = makeReplay();
  ASSERT_TRUE(play(*replay, "param w = \"10\" -> $p\nparam w = \"12\" -> $q\n!assert value $q == 12\n")) << replay->error;
  EXPECT_EQ(replay->builder.names.at("p"), replay->builder.names.at("q"));
  ASSERT_EQ(replay->minted.size(), 2u);
  EXPECT_EQ(replay->minted[1].ids, std::vector<std::uint64_t>{replay->builder.names.at("p")});
}

TEST(ReplayCommand, Expectations) {
  expectOutcomes({
      {"met by a refused submit; the next command runs without it",
       "param a = \"1\"\nparam b = \"2\" -> $b\n!expect name-in-use\nrename param $b = a\nparam c = \"3\" -> $c\n!assert value $c == 3\n"},
      {"missed by a command that succeeds", "!expect name-in-use\nparam a = \"1\"\n", "expected name-in-use, got ok", 3},
      {"missed by another refusal", "!expect name-in-use\nparam a = \"1 +\"\n", "expected name-in-use, got expr-syntax", 3},
      {"refused submit without an expectation names the last error", "!undo\n",
       "nothing-to-undo: there is nothing to undo: no edit has been made since the document was created or loaded", 2},
      {"met by a failed build", "!expect invalid-argument\nextrude profile ($nope, 0) distance \"1\"\n"},
      {"missed by a failed build", "!expect ok\nextrude profile ($nope, 0) distance \"1\"\n",
       "expected ok, got invalid-argument: $nope is not bound", 3},
      {"a failed build without an expectation", "extrude profile ($nope, 0) distance \"1\"\n", "$nope is not bound", 2},
      {"met by a failed input line", "!expect invalid-argument\ninput body $x\n"},
      {"missed by a failed input line", "!expect not-found\ninput body $x\n",
       "expected not-found, got invalid-argument: input body $x: this script starts from a body, and none was "
       "selected — select a body, then run it",
       3},
      {"left pending by a successful input line", kBox + "!pump\n!select body $b\n!expect invalid-argument\ninput body $x\nparam a = \"1\"\n",
       "expected invalid-argument, got ok", 9},
      {"left pending by other directives", "!expect ok\n!pump\n!assert bodies == 0\n!expect expr-syntax\n!assert features == 0\nparam a = \"1 +\"\n"},
      {"met by a frame assertion", "!expect not-found\n!assert plane 999 origin ~= (0, 0, 0)\nparam a = \"1\"\n"},
      {"missed by a frame assertion", "!expect not-found\n!assert plane 1 origin ~= (5, 5, 5)\n", "expected not-found, got ok", 3},
      {"replaced by a later one", "!expect not-found\n!expect ok\nparam a = \"1\"\n"},
      {"pending at the end of the script", "param a = \"1\"\n!expect name-in-use\n",
       "expected name-in-use, but no command followed", 3},
      {"followed only by directives", "!expect name-in-use\n!pump\n!assert features == 0\n",
       "expected name-in-use, but no command followed", 2},
  });
}

// `rfind` with position 0 tests for a prefix. The size check then requires some detail after the
// status name without fixing its wording.
TEST(ReplayCommand, SubmitRefusalNamesTheLastError) {
  auto replay = makeReplay();
  EXPECT_FALSE(play(*replay, "param a = \"1 +\"\n"));
  EXPECT_EQ(replay->error.rfind("expr-syntax: ", 0), 0u) << replay->error;
  EXPECT_GT(replay->error.size(), std::string("expr-syntax: ").size());
}

TEST(ReplayDocument, SaveAndLoadForgetBindingsAndMeshes) {
  auto source = makeReplay();
  ASSERT_TRUE(play(*source, kBox + "!pump\n")) << source->error;
  std::string text;
  ASSERT_TRUE(source->save(source->engine, text));
  EXPECT_EQ(text.find('\0'), std::string::npos);
  ASSERT_FALSE(text.empty());

  // The target first gets a sketch, bindings and a mesh of its own, so that the empty maps after
  // the load show they were cleared, not that they had never been filled.
  auto target = makeReplay();
  ASSERT_TRUE(play(*target, "sketch on XZ -> $t\n" + kBox + "!pump\n"));
  ASSERT_FALSE(target->meshes.empty());
  ASSERT_TRUE(target->loadDocument(text)) << target->error;
  EXPECT_TRUE(target->builder.names.empty());
  EXPECT_TRUE(target->builder.faces.empty());
  EXPECT_TRUE(target->meshes.empty());
  // Loading alone makes no mesh; `settle` builds it again for the one body in the loaded document.
  target->settle();
  EXPECT_EQ(target->meshes.size(), 1u);
  EXPECT_EQ(dk_engine_body_count(target->engine), 1u);

  // A text that does not parse must leave the document loaded before in place, so the body count
  // stays 1.
  EXPECT_FALSE(target->loadDocument("{ not a document"));
  EXPECT_EQ(target->error.rfind("the document did not load: ", 0), 0u) << target->error;
  EXPECT_EQ(dk_engine_body_count(target->engine), 1u);
}

TEST(ReplayDocument, LoadDirectiveReplacesTheDocument) {
  auto source = makeReplay();
  ASSERT_TRUE(play(*source, kBox));
  std::string text;
  ASSERT_TRUE(source->save(source->engine, text));
  auto replay = makeReplay();
  // The newline after `text` puts `!end_load` on a line of its own even if the saved text does not
  // end with one.
  ASSERT_TRUE(play(*replay, "param a = \"1\" -> $a\n!load\n" + text + "\n!end_load\n!pump\n!assert bodies == 1\n"))
      << replay->error;
  EXPECT_EQ(replay->builder.names.count("a"), 0u);
  auto broken = makeReplay();
  EXPECT_FALSE(play(*broken, "!load\n{}\n!end_load\n"));
  EXPECT_EQ(broken->error.rfind("the document did not load: ", 0), 0u) << broken->error;
  // A failed load is reported at the `!load` line, 2, not at the text or the end marker.
  EXPECT_EQ(broken->errorLine, 2u);
}

// `$b` must still resolve once its body is gone, and its mesh is the one from the first pump: six
// rectangular faces of two triangles give 12.
TEST(ReplayDocument, DeletedBodyKeepsItsLastMesh) {
  auto replay = makeReplay();
  ASSERT_TRUE(play(*replay, kBox + "!pump\ndelete feature $b\n!pump\n!assert bodies == 0\n!assert triangles $b == 12\n"))
      << replay->error;
}

TEST(ReplayExport, WholeFilesOrStatusNames) {
  auto empty = makeReplay();
  std::string bytes;
  EXPECT_FALSE(empty->exportStl(0.05, -1, bytes));
  EXPECT_EQ(empty->error, "not-found: there are no bodies to export");

  auto replay = makeReplay();
  ASSERT_TRUE(play(*replay, kBox + "!pump\n"));
  ASSERT_TRUE(replay->exportStl(0.05, -1, bytes)) << replay->error;
  // Binary STL has an 80-byte header, a 4-byte count and 50 bytes per triangle, so 12 triangles
  // make 684 bytes.
  EXPECT_EQ(bytes.size(), 84u + 50u * 12u);
  ASSERT_TRUE(replay->exportStl(0.05, 0, bytes)) << replay->error;
  // With one body, index 0 is the last valid one; -1 is accepted as well, in the STEP export too.
  EXPECT_FALSE(replay->exportStl(0.05, 1, bytes));
  std::string text;
  ASSERT_TRUE(replay->exportStep(-1, text)) << replay->error;
  EXPECT_EQ(text.rfind("ISO-10303-21;", 0), 0u);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  ASSERT_TRUE(replay->exportStep(0, text)) << replay->error;
  EXPECT_FALSE(replay->exportStep(4, text));
}

}  // namespace
}  // namespace dulko::harness
