// Scripts run inside an engine: undo steps, failures with their line, the agent lock, leading
// document blocks, the caller's selection and captures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/capi/capi_fixtures.h"

namespace dulko::capi {
namespace {

using testing::EngineTest;

// A 10 by 10 square extruded by 5, closed by the script's own pump, so a body exists as soon as
// the run returns. The text ends in a newline, so further statements can be appended and still use
// $s and $e.
constexpr const char* kBox =
    "dcmd 1\n"
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"10\" height \"10\"\n"
    "extrude profile ($s, 0) distance \"5\" -> $e\n"
    "!pump\n";

// The engine e and its document d() come from EngineTest. The helpers below work on whatever e
// points at, which is why a test can swap another engine into e and go on using them.
class ScriptRunnerTest : public EngineTest {
 protected:
  // Hands back the raw status so that a test can expect a failure. The failing line goes to the
  // optional out parameter, and the words stay in the engine's last error.
  int run(const std::string& script, std::int32_t* line = nullptr) { return dk_engine_run_script(e, script.c_str(), line); }

  // Runs a script that must succeed.
  void ok(const std::string& script) {
    // Starts at -1 because a successful run has to write 0 itself; an untouched variable would
    // fail the check below.
    std::int32_t line = -1;
    ASSERT_EQ(run(script, &line), DK_STATUS_OK) << dk_engine_last_error(e) << " at line " << line;
    EXPECT_EQ(line, 0);
  }

  // Looks the parameter up by name and reads its evaluated value. A failed lookup reports the name
  // but does not stop the test, since this is an EXPECT.
  double value(const char* name) {
    double v = -1;
    EXPECT_EQ(dk_engine_value(e, dk_engine_find(e, name), &v, nullptr), DK_STATUS_OK) << name;
    return v;
  }

  // An id of 0 means that nothing bears the name.
  bool has(const char* name) { return dk_engine_find(e, name) != 0; }

  // The first body of the last pump.
  std::uint64_t body() { return dk_engine_body_count(e) > 0 ? dk_engine_body_at(e, 0) : 0; }

  // Saves twice: the first call has no buffer and gives the length, the second fills a string one
  // byte longer to leave room for the terminator. The resize drops that byte again, so two saved
  // texts can be compared with ==.
  std::string saved() {
    size_t length = 0;
    dk_engine_save(e, nullptr, 0, &length);
    std::string text(length + 1, '\0');
    dk_engine_save(e, text.data(), text.size(), &length);
    text.resize(length);
    return text;
  }
};

TEST_F(ScriptRunnerTest, AScriptWithoutGroupsIsOneUndoStep) {
  ok("dcmd 1\nparam a = \"1\"\nparam b = \"2\"\nparam c = \"3\"\n");
  // Three statements make one step, so the single undo below has to take all three parameters
  // away.
  EXPECT_EQ(dk_engine_undo_depth(e), 1u);
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  EXPECT_FALSE(has("a") || has("b") || has("c"));

  ok("dcmd 1\n");  // an empty group adds no step
  // The undo above emptied the history, so a depth of 0 shows that the second run left no step
  // behind.
  EXPECT_EQ(dk_engine_undo_depth(e), 0u);
  EXPECT_FALSE(d().groupOpen);
}

TEST_F(ScriptRunnerTest, AnUndoInTheScriptLeavesTheStepsToIt) {
  // With an undo inside, the run is not folded into one step. "!undo" takes back b alone, and a
  // and c remain separate steps, so the undo after the run removes c and leaves a.
  ok("dcmd 1\nparam a = \"1\"\nparam b = \"2\"\n!undo\nparam c = \"3\"\n");
  EXPECT_TRUE(has("a") && !has("b") && has("c"));
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  EXPECT_TRUE(has("a") && !has("c"));
}

TEST_F(ScriptRunnerTest, AGroupLeftOpenIsClosed) {
  ok("dcmd 1\nparam a = \"1\"\nbegin_group\nparam b = \"2\"\nparam c = \"3\"\n");
  EXPECT_FALSE(d().groupOpen);
  // The first step is a, made before the group; the second is the group holding b and c. One undo
  // therefore removes b and c together and keeps a.
  EXPECT_EQ(dk_engine_undo_depth(e), 2u);
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  EXPECT_TRUE(has("a") && !has("b") && !has("c"));
}

TEST_F(ScriptRunnerTest, AFailingStatementEndsTheRunWithItsLine) {
  struct Case {
    const char* fourth;
    // A status of -1 accepts any failure and asks only for a message that is not empty.
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"set param $nope = \"1\"", DK_STATUS_INVALID_ARGUMENT, "$nope is not bound"},
      {"param a = \"1 + \"", -1, ""},  // the document's refusal, with its own status and words
      {"!select body $nope", DK_STATUS_INVALID_ARGUMENT, "$nope is not bound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourth);
    DkEngine* fresh = nullptr;
    ASSERT_EQ(dk_engine_create(&fresh), DK_STATUS_OK);
    // Puts the new engine into e for the helpers and parks the fixture's engine in fresh. The
    // second swap at the end of the loop reverses this, so the engine destroyed there is the one
    // made for the case.
    std::swap(fresh, e);
    const std::string script =
        std::string("dcmd 1\nparam a = \"1\"\n# a comment\nparam b = \"2\"\nparam c = \"3\"\n") + c.fourth + "\n";
    std::int32_t line = 0;
    const int status = run(script, &line);
    // Comments count as lines: the header is 1, a is 2, the comment 3, b 4, c 5, and the failing
    // statement 6.
    EXPECT_EQ(line, 6);
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(std::string(dk_engine_last_error(e)), c.message);
    } else {
      EXPECT_NE(status, DK_STATUS_OK);
      EXPECT_NE(std::string(dk_engine_last_error(e)), "");
    }
    // A failure does not roll back what ran before it. The three parameters stay, in a closed
    // group, and one undo removes them all.
    EXPECT_TRUE(has("a") && has("b") && has("c"));
    EXPECT_FALSE(d().groupOpen);
    EXPECT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    EXPECT_FALSE(has("a") || has("b") || has("c"));
    EXPECT_FALSE(e->scriptSession);
    std::swap(fresh, e);
    dk_engine_destroy(fresh);
  }
}

TEST_F(ScriptRunnerTest, ACommandThatCannotBeBuiltAndOneTheDocumentRefuses) {
  std::int32_t line = 0;
  // The name a already exists, so the third line re-expresses it. One capture of such a statement
  // works, as AReExpressedParameterIsCaptured shows; here a second name is left without an id.
  EXPECT_EQ(run("dcmd 1\nparam a = \"1\"\nparam a = \"2\" -> $p, $q\n", &line), DK_STATUS_INTERNAL);
  EXPECT_EQ(line, 3);
  EXPECT_STREQ(dk_engine_last_error(e), "the command allocated fewer ids than the script captures");

  EXPECT_EQ(run("dcmd 1\nimport \"a.step\"\n", &line), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(line, 2);
  EXPECT_STREQ(dk_engine_last_error(e),
               "a script run inside the app cannot read a file — use `import asset` with the assets already in the "
               "project");

  // No parameter has this id, so the document itself refuses, and its status comes through the run
  // unchanged.
  EXPECT_EQ(run("dcmd 1\ndelete param 999999\n", &line), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(line, 2);
  EXPECT_STRNE(dk_engine_last_error(e), "");

  // A group marker the document refuses ends the run with the document's words.
  EXPECT_NE(run("dcmd 1\nparam b = \"1\"\nend_group\n", &line), DK_STATUS_OK);
  EXPECT_EQ(line, 3);
  EXPECT_STRNE(dk_engine_last_error(e), "");
  EXPECT_TRUE(has("b"));
  EXPECT_FALSE(d().groupOpen);
}

// After an undo reshapes a body, its faces and edges as the last pump built them are not the
// document's: a pick on it is refused until the next pump, while a body the undo did not reach
// can still be picked.
TEST_F(ScriptRunnerTest, APickOnABodyAnUndoReshapedWaitsForThePump) {
  // Builds two separate blocks in the order sketch, extrusion, sketch, extrusion. Only the first
  // block's height depends on h, so a change of h leaves the second block alone.
  ok("dcmd 1\n"
     "param h = \"5\"\n"
     "sketch on XY -> $s\n"
     "rect $s at (0, 0) width \"10\" height \"10\"\n"
     "extrude profile ($s, 0) distance \"h\"\n"
     "sketch on XY -> $o\n"
     "rect $o at (30, 0) width \"10\" height \"10\"\n"
     "extrude profile ($o, 0) distance \"5\"\n"
     "!pump\n");
  // This run is an undo step of its own. Undoing it sets h back to 5 while the last pumped body is
  // still 20 high, which is the mismatch the picks below must run into.
  ok("dcmd 1\nparam h = \"20\"\n!pump\n");
  ASSERT_EQ(d().features.size(), 4u);
  // Index 1 is the first extrusion and index 3 the second. The id of the extrusion is what the
  // script uses to name its body.
  const std::string reshaped = std::to_string(d().features[1].id);
  const std::string untouched = std::to_string(d().features[3].id);
  const std::string refused =
      "body " + reshaped + " is not built as it stands \xE2\x80\x94 an undo or redo changed it since the last pump; pump first, "
      "then pick again";

  std::int32_t line = 0;
  EXPECT_EQ(run("dcmd 1\n!undo\nsketch on face (" + reshaped + ", 5)\n", &line), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(dk_engine_last_error(e), refused);
  EXPECT_EQ(value("h"), 5);
  // These scripts contain no undo of their own. The refusal still holds, so the body stays out of
  // date from one run to the next until a pump.
  for (const std::string& pick : {"sketch on face (" + reshaped + ", facing (0, 0, 1))",
                                 "fillet edge (" + reshaped + ", 0) radius \"1\"",
                                 "!select face " + reshaped + " facing (0, 0, 1)"}) {
    EXPECT_EQ(run("dcmd 1\n" + pick + "\n", &line), DK_STATUS_NOT_FOUND) << pick;
    EXPECT_EQ(line, 2);
    EXPECT_EQ(dk_engine_last_error(e), refused) << pick;
  }
  EXPECT_EQ(d().features.size(), 4u);

  // The other body, which the undo did not reach, is picked as it stands; after the pump the
  // reshaped one is too, and the sketch sits on the top the undo brought back.
  ok("dcmd 1\nsketch on face (" + untouched + ", facing (0, 0, 1))\n");
  ok("dcmd 1\n!pump\nsketch on face (" + reshaped + ", facing (0, 0, 1))\n!pump\n");
  // The last feature is the sketch on the reshaped block. Its height of 5 is the value of h after
  // the undo; 20 would mean that the pick had read the earlier body.
  auto frame = d().sketchFrame(d().features.back().id);
  ASSERT_TRUE(frame.ok());
  EXPECT_NEAR(frame->origin[2], 5, 1e-9);
}

// Undoing the step that made a feature takes its result off the bodies it worked on, and a redo
// puts it back: either way the faces and edges the last pump built are not the document's, so a
// face picked by ordinal or by direction and an edge picked on the body are refused until the
// next pump. After it every pick reads the body as it stands: the top is the top again.
TEST_F(ScriptRunnerTest, APickOnABodyAStepGaveOrTookAFeatureWaitsForThePump) {
  struct Case {
    const char* name;
    const char* feature;  // B and C stand for the ids of the two blocks
  };
  const Case cases[] = {
      {"fillet", "fillet edge (B, 0) radius \"2\""},
      {"extrude cut",
       "sketch on XY -> $g\ncircle $g at (20, 10) radius \"3\"\nextrude profile ($g, 0) distance \"10\" cut B"},
      {"combine", "combine join B C"},
      {"shell", "shell face (B, facing (0, 0, 1)) thickness \"1\""},
      {"mirror join", "mirror body B about face (B, facing (1, 0, 0)) join"},
      {"move", "move B offset \"0\" \"0\" \"0\" rotate \"30\" \"0\" \"0\""},
  };
  std::string b, other;
  // Replaces each capital B and C with an id, so the case texts must not use these letters for
  // anything else. Ids are decimal digits, so a replacement cannot bring a letter back and both
  // loops end.
  auto bodies = [&](std::string text) {
    for (std::size_t at; (at = text.find('B')) != std::string::npos;) text.replace(at, 1, b);
    for (std::size_t at; (at = text.find('C')) != std::string::npos;) text.replace(at, 1, other);
    return text;
  };
  // Two overlapping blocks in a fresh engine, pumped: B is 40 x 20 x 10 at the origin.
  auto blocks = [&] {
    // Replaces the fixture's engine itself rather than swapping. An ASSERT in this lambda leaves
    // only the lambda, not the test that calls it.
    dk_engine_destroy(e);
    ASSERT_EQ(dk_engine_create(&e), DK_STATUS_OK);
    ok("dcmd 1\n"
       "sketch on XY -> $s\n"
       "rect $s at (0, 0) width \"40\" height \"20\"\n"
       "extrude profile ($s, 0) distance \"10\" -> $b\n"
       "sketch on XY -> $o\n"
       "rect $o at (30, 0) width \"20\" height \"20\"\n"
       "extrude profile ($o, 0) distance \"10\" -> $c\n"
       "!pump\n");
    ASSERT_EQ(d().features.size(), 4u);
    b = std::to_string(d().features[1].id);
    other = std::to_string(d().features[3].id);
  };
  // Tries a face by ordinal, a face by direction and an edge, each in its own run. The feature
  // count passed in must still hold afterwards, which shows that a refused pick adds nothing.
  auto picksRefused = [&](const char* after, std::size_t features) {
    SCOPED_TRACE(after);
    for (const std::string pick :
         {"sketch on face (B, 5)", "sketch on face (B, facing (0, 0, 1))", "fillet edge (B, 0) radius \"1\""}) {
      std::int32_t line = 0;
      EXPECT_EQ(run("dcmd 1\n" + bodies(pick) + "\n", &line), DK_STATUS_NOT_FOUND) << pick;
      EXPECT_EQ(line, 2) << pick;
      EXPECT_EQ(dk_engine_last_error(e), "body " + b +
                                             " is not built as it stands \xE2\x80\x94 an undo or redo changed it "
                                             "since the last pump; pump first, then pick again")
          << pick;
      EXPECT_EQ(d().features.size(), features) << pick;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blocks();
    ok("dcmd 1\n" + bodies(c.feature) + "\n!pump\n");
    // Counted rather than fixed, because the cut case adds a sketch as well as an extrusion. Its
    // statements still form one undo step, so the undo below comes back to the 4 features of the
    // two blocks.
    const std::size_t withFeature = d().features.size();
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    picksRefused("undo", 4);
    // Brings the bodies up to date first, so that the refusal after the redo is caused by the redo
    // and not left over from the undo. A run that only pumps keeps the redo available.
    ok("dcmd 1\n!pump\n");
    ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
    picksRefused("redo", withFeature);
    ok("dcmd 1\n!pump\n");
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    // The pump comes first, and then the same three kinds of pick succeed. The frame origin at
    // height 10 is the top of the plain block, so the sketch does not sit on a face the undone
    // feature had made.
    ok(bodies("dcmd 1\n"
              "!pump\n"
              "sketch on face (B, facing (0, 0, 1)) -> $t\n"
              "!pump\n"
              "!assert frame $t normal ~= (0, 0, 1)\n"
              "!assert frame $t origin ~= (0, 0, 10)\n"
              "sketch on face (B, 5)\n"
              "fillet edge (B, 0) radius \"1\"\n"
              "!pump\n"));
  }

  // A redo of a deletion takes the feature off again: the same wait.
  blocks();
  ok(bodies("dcmd 1\nfillet edge (B, 0) radius \"2\"\n!pump\n"));
  // The last feature is the fillet from the line above. Undoing this deletion brings it back, and
  // the redo removes it again, leaving 4 features.
  ok("dcmd 1\ndelete feature " + std::to_string(d().features.back().id) + "\n!pump\n");
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  ok("dcmd 1\n!pump\n");
  ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
  picksRefused("redo of a deletion", 4);
}

TEST_F(ScriptRunnerTest, ReadingFailuresAndNullArguments) {
  std::int32_t line = -1;
  e->lastError = "kept";
  EXPECT_EQ(dk_engine_run_script(nullptr, "dcmd 1\n", &line), DK_STATUS_INVALID_ARGUMENT);
  // The line is written even without an engine: it goes from -1 to 0, since no statement is to
  // blame.
  EXPECT_EQ(line, 0);
  EXPECT_EQ(dk_engine_run_script(e, nullptr, &line), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "dk_engine_run_script needs the script's text, and it was NULL");
  EXPECT_EQ(dk_engine_run_script_with(e, "dcmd 1\n", nullptr, 2, &line), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "dk_engine_run_script_with needs the inputs it counts, and it was NULL");

  EXPECT_EQ(run("dcmd 1\nparam a = \"1\"\nparam\n", &line), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(line, 3);
  EXPECT_FALSE(has("a"));
  EXPECT_STRNE(dk_engine_last_error(e), "");
  // The message leaves out the line, which the caller gets from the out parameter.
  EXPECT_EQ(std::string(dk_engine_last_error(e)).find("line"), std::string::npos);
}

TEST_F(ScriptRunnerTest, TheAgentLockIsLiftedForTheRunOnly) {
  ASSERT_EQ(dk_engine_set_document_mode(e, DK_DOCUMENT_MODE_AGENT), DK_STATUS_OK);
  // Under the agent lock the script may edit, undo and redo. The same kind of edit submitted
  // directly after the run is refused, so the permission ends with the run.
  ok("dcmd 1\nparam a = \"1\"\nparam b = \"2\"\n!undo\n!redo\n");
  EXPECT_TRUE(has("a") && has("b"));
  EXPECT_FALSE(e->scriptSession);
  EXPECT_EQ(dk_engine_submit(e, dk_cmd_create_parameter("c", "3", DK_UNIT_LENGTH), nullptr), DK_STATUS_DOCUMENT_LOCKED);
}

TEST_F(ScriptRunnerTest, ChecksAndSettingsOfTheToolArePassedOver) {
  // Both checks would fail if they were judged, since this document has no features at all. The
  // run carries on past them and still makes a.
  ok("dcmd 1\n!deflection 0.5\n!pump\n!assert parts == 7\n!assert features == 9\nparam a = \"1\"\n!pump\n");
  EXPECT_TRUE(has("a"));
}

// "!expect" names the status of the next command, as in the tool: a match carries the run on
// without capturing anything, a mismatch ends it on the command's line with both names.
TEST_F(ScriptRunnerTest, AnExpectationSettlesTheNextCommand) {
  // The pump and the parts check between "!expect" and the deletion do not use the expectation up.
  // An unbound name and an input line without a selection also count as refusals that can be
  // expected.
  ok("dcmd 1\nparam h = \"1 mm\"\n!expect not-found\n!pump\n!assert parts == 1\ndelete param 999999\n"
     "!expect invalid-argument\nextrude profile ($nobody, 0) distance \"1\"\n"
     "!expect invalid-argument\ninput body $x\nparam g = \"2\"\n");
  EXPECT_TRUE(has("g"));
  struct Case {
    std::string body;
    int status;
    std::int32_t line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"!expect name-in-use\nparam w = \"3\"\n", DK_STATUS_INVALID_ARGUMENT, 3, "expected name-in-use, got ok"},
      {"!expect name-in-use\ndelete param 999999\n", DK_STATUS_NOT_FOUND, 3, "expected name-in-use, got not-found"},
      {"!expect not-found\nextrude profile ($nobody, 0) distance \"1\"\n", DK_STATUS_INVALID_ARGUMENT, 3,
       "expected not-found, got invalid-argument: "},
      // A met expectation is spent: the next refusal ends the run.
      {"!expect not-found\ndelete param 999999\ndelete param 999999\n", DK_STATUS_NOT_FOUND, 4, ""},
  };
  for (const Case& c : cases) {
    std::int32_t line = 0;
    EXPECT_EQ(run("dcmd 1\n" + c.body, &line), c.status) << c.body;
    EXPECT_EQ(line, c.line) << c.body;
    // Compares only the start of the message, because the refusal's own words may follow. An empty
    // expected text accepts any message.
    EXPECT_EQ(std::string(dk_engine_last_error(e)).substr(0, c.message.size()), c.message) << c.body;
  }
  // The unexpected success is not taken back: w stays although its run ended in a failure.
  EXPECT_TRUE(has("w"));
}

// A frame check owns a pending expectation, as in the tool; without one it is passed over.
TEST_F(ScriptRunnerTest, AFrameCheckSettlesAnExpectation) {
  // The unknown plane meets the expectation and uses it up. The second check is false, as the test
  // below finds the part at (0, 0, 0), yet the run succeeds because no expectation is pending.
  ok("dcmd 1\n!expect not-found\n!assert plane 999999 origin ~= (0, 0, 0)\n!assert part 4 origin ~= (5, 5, 5)\n");
  std::int32_t line = 0;
  EXPECT_EQ(run("dcmd 1\n!expect not-found\n!assert part 4 origin ~= (0, 0, 0)\n", &line), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(line, 3);
  EXPECT_STREQ(dk_engine_last_error(e), "expected not-found, got ok");
}

TEST_F(ScriptRunnerTest, TheRunLeavesItsEventsQueued) {
  // Empties the queue, so that the events read after the run belong to the run.
  drain();
  ok(kBox);
  auto events = drain();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, DK_EVENT_APPLIED);
  EXPECT_EQ(dk_engine_body_count(e), 1u);  // the script's own pump
}

// ---------------------------------------------------------------------------------------------

class ScriptRunnerLoad : public ScriptRunnerTest {
 protected:
  // A script opening with the document of an engine holding one parameter "w".
  static std::string loadScript(const std::string& rest) {
    // Uses a second engine to produce the document text, which leaves the tested engine e as it
    // was.
    DkEngine* other = nullptr;
    dk_engine_create(&other);
    dk_engine_submit(other, dk_cmd_create_parameter("w", "4", DK_UNIT_LENGTH), nullptr);
    size_t length = 0;
    dk_engine_save(other, nullptr, 0, &length);
    std::string json(length + 1, '\0');
    dk_engine_save(other, json.data(), json.size(), &length);
    json.resize(length);
    dk_engine_destroy(other);
    return "dcmd 1\n!load\n" + json + "\n!end_load\n" + rest;
  }
};

TEST_F(ScriptRunnerLoad, ALeadingBlockReplacesAFreshDocument) {
  ASSERT_EQ(dk_engine_set_document_mode(e, DK_DOCUMENT_MODE_AGENT), DK_STATUS_OK);
  ok(loadScript("param v = \"w + 1\"\n"));
  // The loaded document has w at 4, so v comes to 5. This shows that the statements after the
  // block see the loaded parameters, here even under the agent lock.
  EXPECT_EQ(value("v"), 5);
}

TEST_F(ScriptRunnerLoad, ALeadingBlockIsRefusedOverWork) {
  const std::string refusal =
      "this script opens with a '!load' document block, which replaces the whole document — run it into a new "
      "project rather than over one that already holds work";
  struct Case {
    const char* what;
    std::string setup;
  };
  // Each setup leaves one kind of work behind. The last one renames part 4, which a new document
  // already has, so a changed name alone is enough for the refusal.
  const std::vector<Case> cases = {
      {"a feature", "dcmd 1\nsketch on XY\n"},
      {"a parameter", "dcmd 1\nparam a = \"1\"\n"},
      {"a dimension", "dcmd 1\ndim = \"1\"\n"},
      {"a second part", "dcmd 1\npart\n"},
      {"a renamed part", "dcmd 1\nrename part 4 = \"Base\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DkEngine* fresh = nullptr;
    ASSERT_EQ(dk_engine_create(&fresh), DK_STATUS_OK);
    std::swap(fresh, e);
    // Loaded documents hold work too, without any undo step.
    ok(c.setup);
    const std::string work = saved();
    // Loading the engine's own saved text keeps the content but clears the undo steps. The refusal
    // must therefore come from what the document holds and not from its history.
    ASSERT_EQ(dk_engine_load(e, work.c_str()), DK_STATUS_OK);
    ASSERT_EQ(dk_engine_undo_depth(e), 0u);
    std::int32_t line = 0;
    EXPECT_EQ(run(loadScript("param v = \"1\"\n"), &line), DK_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(dk_engine_last_error(e), refusal);
    EXPECT_EQ(saved(), work);
    std::swap(fresh, e);
    dk_engine_destroy(fresh);
  }
}

TEST_F(ScriptRunnerLoad, ABlockAfterTheFirstStatementRefusesTheWholeScript) {
  std::int32_t line = 0;
  std::string script = loadScript("");
  script.insert(std::string("dcmd 1\n").size(), "param a = \"1\"\n");
  EXPECT_EQ(run(script, &line), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(line, 3);
  EXPECT_STREQ(dk_engine_last_error(e),
               "a '!load' document block may only be the first statement of a script: it replaces the whole "
               "document and cannot be undone, so one here would discard everything above it");
  EXPECT_FALSE(has("a") || has("w"));
}

TEST_F(ScriptRunnerLoad, ARefusedDocumentGivesTheLoadsStatus) {
  std::int32_t line = 0;
  EXPECT_EQ(run("dcmd 1\n\n!load\n{\"not\": \"a document\"}\n!end_load\nparam a = \"1\"\n", &line),
            DK_STATUS_DOCUMENT_INVALID);
  EXPECT_EQ(line, 3);
  EXPECT_STRNE(dk_engine_last_error(e), "");
  EXPECT_FALSE(has("a"));
}

// ---------------------------------------------------------------------------------------------

TEST_F(ScriptRunnerTest, TheSelectionBindsInputLines) {
  ok(kBox);
  const std::uint64_t box = body();
  ASSERT_NE(box, 0u);
  const DkScriptInput selection[] = {{DK_SCRIPT_INPUT_BODY, box, 0}};
  std::int32_t line = 0;
  // The caller's body becomes $b, and "!select" then sets the face that the next input line takes
  // as $top. The sketch lands on that face, which the host check below confirms.
  ASSERT_EQ(dk_engine_run_script_with(e,
                                      "dcmd 1\n"
                                      "input body $b\n"
                                      "!select face $b facing (0, 0, 1)\n"
                                      "input face $top\n"
                                      "sketch on $top -> $s2\n"
                                      "rename feature $s2 = \"On top\"\n",
                                      selection, 1, &line),
            DK_STATUS_OK)
      << dk_engine_last_error(e) << " at " << line;
  const doc::Feature& sketch = d().features.back();
  ASSERT_EQ(sketch.kind, doc::FeatureKind::sketch);
  char name[32] = {};
  ASSERT_EQ(dk_engine_feature_name(e, sketch.id, name, sizeof name, nullptr), DK_STATUS_OK);
  EXPECT_STREQ(name, "On top");
  uint64_t host = 0;
  uint32_t face = 0;
  ASSERT_EQ(dk_engine_sketch_face(e, sketch.id, &host, &face), DK_STATUS_OK);
  EXPECT_EQ(host, box);

  const DkScriptInput none[] = {{DK_SCRIPT_INPUT_BODY, box, 0}, {4, box, 0}};
  EXPECT_EQ(dk_engine_run_script_with(e, "dcmd 1\nparam z = \"1\"\n", none, 2, &line), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(line, 0);
  EXPECT_STREQ(dk_engine_last_error(e), "a script input has no kind");
  EXPECT_FALSE(has("z"));

  EXPECT_EQ(run("dcmd 1\nparam z = \"1\"\ninput sketch $k\n", &line), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(line, 3);
  EXPECT_STREQ(dk_engine_last_error(e),
               "input sketch $k: this script starts from a sketch, and none was selected — select a sketch, then run "
               "it");
}

TEST_F(ScriptRunnerTest, ASelectedDirectionMustPickOneFace) {
  // Joins a round post of height 15 to the box of height 5. Two faces now point up, the rest of
  // the box top and the end of the post, so the direction is ambiguous.
  ok(std::string(kBox) +
     "sketch on XY -> $t\n"
     "circle $t at (5, 5) radius \"2\"\n"
     "extrude profile ($t, 0) distance \"15\" join $e\n"
     "!pump\n");
  const std::uint64_t box = body();
  std::int32_t line = 0;
  const std::string script = "dcmd 1\n!select face " + std::to_string(box) + " facing (0, 0, 1)\n";
  EXPECT_EQ(run(script, &line), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(line, 2);
  const std::string message = dk_engine_last_error(e);
  EXPECT_NE(message.find(" faces facing (0, 0, 1), ordinals "), std::string::npos) << message;
  EXPECT_NE(message.find(" — a direction has to pick exactly one"), std::string::npos) << message;
}

TEST_F(ScriptRunnerTest, AReExpressedParameterIsCaptured) {
  ok("dcmd 1\nparam w = \"5\"\n");
  // The name w exists, so the statement changes it to 6 and captures its id in $p. Setting $p to 7
  // therefore reaches w itself. The same form with the new name v captures the parameter it
  // creates.
  ok("dcmd 1\nparam w = \"6\" -> $p\nset param $p = \"7\"\nparam v = \"1\" -> $v\nrename param $v = \"u\"\n");
  EXPECT_EQ(value("w"), 7);
  EXPECT_TRUE(has("u"));
}

TEST_F(ScriptRunnerTest, RollbackAndSketchScopeDirectives) {
  ok("dcmd 1\nsketch on XY -> $s\nsketch on XY -> $t\n!rollback 4 before $t\n");
  std::uint64_t marker = 0;
  ASSERT_EQ(dk_engine_part_rollback(e, 4, &marker), DK_STATUS_OK);
  EXPECT_NE(marker, 0u);
  std::int32_t line = 0;
  // A rolled-back part refuses the edit with its own status.
  EXPECT_EQ(run("dcmd 1\nparam a = \"1\"\n", &line), DK_STATUS_ROLLED_BACK);
  EXPECT_EQ(line, 2);
  // Turning the rollback off lets the same edit through that was refused just above.
  ok("dcmd 1\n!rollback 4 off\nparam a = \"1\"\n");
  EXPECT_EQ(run("dcmd 1\n!sketch_scope $nope\n", &line), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "$nope is not bound");
}

}  // namespace
}  // namespace dulko::capi
