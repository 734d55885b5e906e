// Recording through the C interface: what each call adds to the transcript, what it leaves out,
// and how recording is switched on, off and read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "capi/dulko.h"
#include "capi_fixtures.h"
#include "serial/script/dcmd_parser.h"
#include "serial/document/document_json.h"
#include "serial/script/transcript.h"

namespace dulko::capi::testing {
namespace {

using doc::CommandKind;

// Drives an engine through the C interface with recording on and checks the transcript that comes
// back. The first fixture compares transcript text directly: accepted commands become lines, a
// pump is written when something has armed it, and refusals turn into comments or expectations.
// The second fixture feeds a transcript to replay(), which runs it statement by statement on a
// fresh engine, and then compares the two documents. Replay uses the recorded ids as plain
// numbers, so both engines have to hand out ids in the same order.
class Recording : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Recording goes on before the first command, so the transcripts here open with the bare "dcmd
    // 1" header. Switching it on after work was done puts a !load block there instead, as
    // FromTheDocumentAsItStood shows.
    ASSERT_EQ(dk_engine_set_recording(e, 1), DK_STATUS_OK);
  }

  std::string text() {
    return copied([this](char* b, std::size_t c, std::size_t* l) { return dk_engine_transcript(e, b, c, l); });
  }

  // The expression is fixed at "10", so an accepted create is written as param <name> = "10" and
  // only the name varies between tests.
  static doc::Command parameter(std::string name) {
    doc::Command c(CommandKind::CreateParameter);
    c.name = std::move(name);
    c.expression = "10";
    return c;
  }
};

// Four pumps are called but two !pump lines are expected. The second call finds nothing armed, and
// the last follows an empty group, which is itself written as begin_group and end_group yet arms
// nothing.
TEST_F(Recording, CommandsPumpsAndGroups) {
  const Id sketch = apply(doc::testing::sketchOn(kOriginPlaneXY));
  dk_engine_pump(e);
  dk_engine_pump(e);  // nothing armed it again
  ASSERT_EQ(dk_engine_begin_group(e), DK_STATUS_OK);
  apply(doc::testing::addPoint(sketch, 1, 2));
  apply(doc::testing::addPoint(sketch, 0.1, 0));
  ASSERT_EQ(dk_engine_end_group(e), DK_STATUS_OK);
  dk_engine_pump(e);
  ASSERT_EQ(dk_engine_begin_group(e), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_end_group(e), DK_STATUS_OK);
  dk_engine_pump(e);
  const std::string s = std::to_string(sketch);
  EXPECT_EQ(text(), "dcmd 1\nsketch on XY\n!pump\nbegin_group\npoint " + s + " at (1, 2)\npoint " + s +
                        " at (0.1, 0)\nend_group\n!pump\nbegin_group\nend_group\n");
}

// The first pump uses up whatever the sketch and the undo armed, so the second !pump line can come
// only from the redo. Each refused undo or redo sits between recorded steps, where a stray line
// would break the exact comparison.
TEST_F(Recording, UndoAndRedoArmThePump) {
  apply(doc::testing::sketchOn(kOriginPlaneXZ));
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_NOTHING_TO_UNDO);  // a refusal records nothing
  dk_engine_pump(e);
  ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_redo(e), DK_STATUS_NOTHING_TO_REDO);
  dk_engine_pump(e);
  EXPECT_EQ(text(), "dcmd 1\nsketch on XZ\n!undo\n!pump\n!redo\n!pump\n");
}

// Two forms of refusal are covered. The duplicate name becomes a comment, because replaying that
// param line would alter the existing parameter instead of being refused. The bad rename becomes
// !expect followed by the command, since it is refused the same way on replay. The pump between
// them leaves no line, as a refused command arms nothing.
TEST_F(Recording, RefusedCommandsAreExpectedAndArmNothing) {
  apply(parameter("w"));
  dk_engine_pump(e);
  EXPECT_EQ(submit(parameter("w")), DK_STATUS_NAME_IN_USE);
  dk_engine_pump(e);
  doc::Command rename(CommandKind::RenamePart);
  rename.subject = kDefaultPartId;
  // The control byte makes the name invalid, and the transcript carries it through unescaped
  // inside the quotes.
  rename.name = "a\x01";
  EXPECT_EQ(submit(rename), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(text(),
            "dcmd 1\nparam w = \"10\"\n!pump\n# refused (name-in-use): param w = \"10\"\n"
            "!expect invalid-argument\nrename part 4 = \"a\x01\"\n");
}

// A mate without operands has no complete script form, so it can only be kept as a comment. The
// transcript must still parse with that comment in it.
TEST_F(Recording, RefusalsThatDoNotReadBackAreComments) {
  doc::Command mate(CommandKind::CreateMate);
  EXPECT_NE(submit(mate), DK_STATUS_OK);
  const std::string t = text();
  // rfind with position 0 can match only at the start of the string, so this is a prefix test. The
  // reason inside the parentheses is left open.
  EXPECT_EQ(t.rfind("dcmd 1\n# refused (", 0), 0u) << t;
  // The 8 characters are the closing parenthesis, colon, space, "mate" and the newline; they show
  // that nothing follows the command word.
  EXPECT_EQ(t.substr(t.size() - 8), "): mate\n");
  EXPECT_TRUE(serial::parse(t).ok());
}

TEST_F(Recording, RolledBackCommandsAreExpected) {
  const Id sketch = squareSketch();
  // The marker is set directly on the document rather than through dk_engine_set_part_rollback, so
  // the test looks for the refused point by substring instead of comparing the whole transcript.
  ASSERT_TRUE(d().setPartRollback(kDefaultPartId, sketch).ok());
  EXPECT_EQ(submit(doc::testing::addPoint(sketch, 3, 4)), DK_STATUS_ROLLED_BACK);
  const std::string t = text();
  EXPECT_NE(t.find("!expect rolled-back\npoint " + std::to_string(sketch) + " at (3, 4)\n"), std::string::npos) << t;
}

// The submit and undo refused by the lock, the null command and the mode switch itself all leave
// the transcript at its bare header. The closing pump shows that none of them armed it either.
TEST_F(Recording, LockedAndEmptySubmitsAreNotRecorded) {
  ASSERT_EQ(dk_engine_set_document_mode(e, DK_DOCUMENT_MODE_AGENT), DK_STATUS_OK);
  EXPECT_EQ(submit(doc::testing::sketchOn(kOriginPlaneXY)), DK_STATUS_DOCUMENT_LOCKED);
  EXPECT_EQ(dk_engine_undo(e), DK_STATUS_DOCUMENT_LOCKED);
  EXPECT_EQ(dk_engine_submit(e, nullptr, nullptr), DK_STATUS_INVALID_ARGUMENT);
  dk_engine_pump(e);
  EXPECT_EQ(text(), "dcmd 1\n");
}

TEST_F(Recording, ScopeAndRollback) {
  const Id sketch = squareSketch();
  const Id pad = apply(extrudeOf(sketch));
  drain();
  // Baseline after the setup, so the final comparison covers only the lines added by the scope and
  // rollback calls below.
  const std::string t0 = text();
  ASSERT_EQ(dk_engine_set_sketch_scope(e, kNoId), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_set_part_rollback(e, kDefaultPartId, kNoId), DK_STATUS_OK);  // no marker: still written
  EXPECT_EQ(dk_engine_set_sketch_scope(e, pad), DK_STATUS_INVALID_ARGUMENT);      // refused: nothing written
  EXPECT_EQ(dk_engine_set_part_rollback(e, 99999, pad), DK_STATUS_NOT_FOUND);
  dk_engine_pump(e);
  // A real feature id is written as "before <id>", while kNoId above is written as "off". The 4 in
  // the expected text is kDefaultPartId.
  ASSERT_EQ(dk_engine_set_part_rollback(e, kDefaultPartId, pad), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_set_sketch_scope(e, sketch), DK_STATUS_OK);
  const std::string s = std::to_string(sketch);
  const std::string p = std::to_string(pad);
  EXPECT_EQ(text(), t0 + "!sketch_scope off\n!rollback 4 off\n!pump\n!rollback 4 before " + p +
                        "\n!sketch_scope " + s + "\n");
}

TEST_F(Recording, SwitchingOnTwiceKeepsTheLinesAndOffDropsThem) {
  apply(doc::testing::sketchOn(kOriginPlaneYZ));
  // Any nonzero value counts as on, and the getter reports it as 1. Being on already, the engine
  // keeps its lines and does not start over with a !load block.
  EXPECT_EQ(dk_engine_set_recording(e, 7), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_recording(e), 1);
  EXPECT_EQ(text(), "dcmd 1\nsketch on YZ\n");
  EXPECT_EQ(dk_engine_set_recording(e, 0), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_recording(e), 0);
  apply(doc::testing::sketchOn(kOriginPlaneXY));
  dk_engine_pump(e);
  // Length and buffer start with values that differ from the expected result, so the checks fail
  // if the call leaves either one untouched. With recording off, reading succeeds and gives an
  // empty string.
  std::size_t length = 99;
  char buffer[8] = "x";
  EXPECT_EQ(dk_engine_transcript(e, buffer, sizeof buffer, &length), DK_STATUS_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_STREQ(buffer, "");
}

TEST_F(Recording, TranscriptCopyOut) {
  apply(doc::testing::sketchOn(kOriginPlaneXY));
  const std::string full = "dcmd 1\nsketch on XY\n";
  std::size_t length = 0;
  // Room for four characters and the terminator. The copy is cut to "dcmd" and the status is an
  // error, yet length still reports the full 20 characters without the terminator, so a caller
  // knows what to allocate.
  char small[5];
  EXPECT_EQ(dk_engine_transcript(e, small, sizeof small, &length), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(length, full.size());
  EXPECT_STREQ(small, "dcmd");
  EXPECT_EQ(dk_engine_transcript(e, small, 0, &length), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(text(), full);  // reading does not change it
  EXPECT_EQ(dk_engine_transcript(nullptr, nullptr, 0, &length), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_set_recording(nullptr, 1), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_recording(nullptr), 0);
}

// Replays a transcript through the C interface the way a replay harness does with numbers only:
// markers, pumps, undo, redo and expectations as calls, command lines as submits. The first step
// that does not go as the script says is returned as a message.
std::string replay(DkEngine* engine, const std::string& text) {
  auto script = serial::parse(text);
  if (!script) return "parse: " + script.error->message;
  // Holds the status name wanted from the next submit. It is "ok" unless an !expect line changed
  // it, so an unannounced refusal stops the replay.
  std::string expected = "ok";
  for (const serial::Statement& s : script->statements) {
    const std::string at = "line " + std::to_string(s.line) + ": ";
    // A marker of 1 opens a group and any other nonzero value closes one.
    if (s.groupMarker != 0) {
      if ((s.groupMarker == 1 ? dk_engine_begin_group(engine) : dk_engine_end_group(engine)) != DK_STATUS_OK) {
        return at + "group marker refused";
      }
    } else if (s.isDirective) {
      switch (s.directive.kind) {
        case serial::DirectiveKind::Pump: dk_engine_pump(engine); break;
        case serial::DirectiveKind::Undo:
          if (dk_engine_undo(engine) != DK_STATUS_OK) return at + "undo refused";
          break;
        case serial::DirectiveKind::Redo:
          if (dk_engine_redo(engine) != DK_STATUS_OK) return at + "redo refused";
          break;
        // Only stored here. The word applies to the next command line, even if other directives
        // come between, and is then reset to "ok".
        case serial::DirectiveKind::Expect: expected = s.directive.word; break;
        case serial::DirectiveKind::Rollback:
          if (dk_engine_set_part_rollback(engine, s.directive.subject.id, s.directive.object.id) != DK_STATUS_OK) {
            return at + "rollback refused";
          }
          break;
        case serial::DirectiveKind::SketchScope:
          if (dk_engine_set_sketch_scope(engine, s.directive.subject.id) != DK_STATUS_OK) return at + "scope refused";
          break;
        // The block is read and loaded into the engine's document directly, not through
        // dk_engine_load, so a parse failure can be returned with its own message.
        case serial::DirectiveKind::Load: {
          auto loaded = serial::readDocument(s.directive.block);
          if (!loaded) return at + "load: " + loaded.error->message;
          if (!engine->document.load(std::move(*loaded.value))) return at + "load refused";
          break;
        }
        // An unhandled directive ends the replay; skipping it could let the documents drift apart
        // with no hint of where.
        default: return at + "unexpected directive";
      }
    } else {
      auto command = serial::commandOf(s.command);
      if (!command) return at + "no command";
      // The new id is not asked for. Later lines name ids by number, so they fit only if this
      // engine assigns the same ones as the recorded engine.
      const int status = dk_engine_submit(engine, wrap(std::move(*command)), nullptr);
      if (dk_status_name(status) != expected)
        return at + dk_status_name(status) + " where " + expected + " was expected";
      expected = "ok";
    }
  }
  // An empty string means the whole script went as written.
  return {};
}

// Work done through the C interface, replayed from its transcript on a new engine, gives the same
// document: the same ids, names, features with their states, parts, symbols and bodies.
class RecordAndReplay : public EngineTest {
 protected:
  // Parameters, a sketch, an extrude, a fillet in a group, a refused command, undo and redo.
  void work() {
    apply(parameter("depth"));
    const Id sketch = apply(doc::testing::sketchOn(kOriginPlaneXY));
    apply(doc::testing::addRectangle(sketch, 0, 0, "20", "10"));
    dk_engine_pump(e);
    // The extrude length refers to the parameter, so changing depth at the end of work() affects
    // this feature.
    pad = apply(extrudeOf(sketch, "depth"));
    dk_engine_pump(e);
    doc::Command fillet(CommandKind::CreateFillet);
    fillet.subject = pad;
    fillet.ids = {0};
    fillet.expressions = {"1"};
    fillet.expression = "1";
    ASSERT_EQ(dk_engine_begin_group(e), DK_STATUS_OK);
    apply(fillet);
    apply(parameter("spare"));
    ASSERT_EQ(dk_engine_end_group(e), DK_STATUS_OK);
    dk_engine_pump(e);
    ASSERT_EQ(dk_engine_set_part_rollback(e, kDefaultPartId, pad), DK_STATUS_OK);
    dk_engine_pump(e);
    // Refused because the marker stands before the pad. It is cleared right after, since the later
    // steps need their commands accepted.
    EXPECT_EQ(submit(parameter("late")), DK_STATUS_ROLLED_BACK);
    ASSERT_EQ(dk_engine_set_part_rollback(e, kDefaultPartId, kNoId), DK_STATUS_OK);
    ASSERT_EQ(dk_engine_set_sketch_scope(e, sketch), DK_STATUS_OK);
    dk_engine_pump(e);
    ASSERT_EQ(dk_engine_set_sketch_scope(e, kNoId), DK_STATUS_OK);
    dk_engine_pump(e);
    // No pump comes between this refusal and the undo, and expectReplayed() looks for the two
    // lines next to each other. Putting a step between them breaks that check.
    EXPECT_EQ(submit(parameter("depth")), DK_STATUS_NAME_IN_USE);
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    dk_engine_pump(e);
    ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
    dk_engine_pump(e);
    doc::Command setDepth(CommandKind::SetParameterExpression);
    setDepth.subject = d().symbols.lookup("depth");
    setDepth.expression = "7";
    apply(setDepth);
    dk_engine_pump(e);
  }

  std::string transcript() {
    return copied([this](char* b, std::size_t c, std::size_t* l) { return dk_engine_transcript(e, b, c, l); });
  }

  // Replays the transcript on a new engine and compares the two documents.
  void expectReplayed() {
    DkEngine* other = nullptr;
    ASSERT_EQ(dk_engine_create(&other), DK_STATUS_OK);
    // Takes ownership at once, so the engine is destroyed even when a later ASSERT returns early.
    std::unique_ptr<DkEngine, void (*)(DkEngine*)> owned(other, dk_engine_destroy);
    const std::string t = transcript();
    EXPECT_EQ(replay(other, t), "") << t;
    // A script's "param" would re-express the existing parameter: the refused create is a comment.
    EXPECT_NE(t.find("# refused (name-in-use): param depth = \"10\"\n!undo\n"), std::string::npos) << t;
    const doc::Document& a = d();
    const doc::Document& b = other->document;
    // Equal counters mean that the next command would get the same id on both engines, not just
    // that the existing ids agree.
    EXPECT_EQ(b.nextId, a.nextId);
    EXPECT_EQ(b.features, a.features);
    EXPECT_EQ(b.parts, a.parts);
    EXPECT_EQ(b.counters, a.counters);
    EXPECT_EQ(b.symbols.ids(), a.symbols.ids());
    for (Id id : a.symbols.ids()) EXPECT_EQ(b.symbols.renderDefinition(id), a.symbols.renderDefinition(id));
    EXPECT_EQ(b.revision, a.revision);
    EXPECT_EQ(other->lastPumpBodies, e->lastPumpBodies);
    // Without this, the comparison above would also pass with no bodies on either side.
    ASSERT_FALSE(e->lastPumpBodies.empty());
    EXPECT_EQ(a.feature(pad)->state, doc::FeatureState::ok);
    // Comparing the saved text catches differences in whatever the field checks above do not name.
    EXPECT_EQ(serial::writeDocument(b), serial::writeDocument(a));
  }

  static doc::Command parameter(std::string name) {
    doc::Command c(CommandKind::CreateParameter);
    c.name = std::move(name);
    c.expression = "10";
    return c;
  }

  // Set by work() and dereferenced through a.feature(pad) in expectReplayed(), so work() has to
  // run first.
  Id pad = kNoId;
};

TEST_F(RecordAndReplay, FromANewDocument) {
  ASSERT_EQ(dk_engine_set_recording(e, 1), DK_STATUS_OK);
  work();
  EXPECT_EQ(transcript().rfind("dcmd 1\nparam depth = \"10\"\n", 0), 0u);
  expectReplayed();
}

// Recording switched on after work was done starts with the document as it stood; the first pump
// afterwards is written even though it finds nothing to regenerate.
TEST_F(RecordAndReplay, FromTheDocumentAsItStood) {
  const Id sketch = apply(doc::testing::sketchOn(kOriginPlaneXZ));
  apply(doc::testing::addPoint(sketch, 1, 1));
  // The undone point happened before recording, so the transcript holds no trace of these steps,
  // only the document they led to.
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  dk_engine_pump(e);
  ASSERT_EQ(dk_engine_set_recording(e, 1), DK_STATUS_OK);
  dk_engine_pump(e);
  const std::string t = transcript();
  // Taken after the pump, while the transcript's block dates from before it. The two match only
  // because that pump changes nothing that is saved.
  const std::string block = serial::writeDocument(d());
  EXPECT_EQ(t, "dcmd 1\n!load\n" + block +
                   "!end_load\n# --- recording armed here; the above is the document as it stood ---\n!pump\n");
  work();
  expectReplayed();
}

// A load while recording starts the transcript over from the loaded document; a refused load
// leaves it alone.
TEST_F(RecordAndReplay, AfterALoad) {
  DkEngine* source = nullptr;
  ASSERT_EQ(dk_engine_create(&source), DK_STATUS_OK);
  std::unique_ptr<DkEngine, void (*)(DkEngine*)> owned(source, dk_engine_destroy);
  ASSERT_EQ(dk_engine_submit(source, wrap(doc::testing::sketchOn(kOriginPlaneYZ)), nullptr), DK_STATUS_OK);
  // The name must differ from the ones work() creates later on the loaded document; a second
  // "depth" would be refused there.
  ASSERT_EQ(dk_engine_submit(source, wrap(parameter("width")), nullptr), DK_STATUS_OK);
  std::size_t length = 0;
  // A null buffer with zero capacity asks only for the length, which leaves out the terminator.
  // Hence the extra byte in the allocation and the resize after the second call.
  ASSERT_EQ(dk_engine_save(source, nullptr, 0, &length), DK_STATUS_OK);
  std::string saved(length + 1, '\0');
  ASSERT_EQ(dk_engine_save(source, saved.data(), saved.size(), &length), DK_STATUS_OK);
  saved.resize(length);

  ASSERT_EQ(dk_engine_set_recording(e, 1), DK_STATUS_OK);
  apply(doc::testing::sketchOn(kOriginPlaneXY));
  EXPECT_EQ(dk_engine_load(e, "{ not a document"), DK_STATUS_DOCUMENT_INVALID);
  EXPECT_EQ(transcript(), "dcmd 1\nsketch on XY\n");
  ASSERT_EQ(dk_engine_load(e, saved.c_str()), DK_STATUS_OK) << dk_engine_last_error(e);
  // The XY sketch line is gone: the loaded document replaces what was recorded before it.
  EXPECT_EQ(transcript(), "dcmd 1\n!load\n" + serial::writeDocument(d()) +
                              "!end_load\n# --- recording armed here; the above is the document as it stood ---\n");
  dk_engine_pump(e);
  work();
  expectReplayed();
}

// The drawing commands' first positions at doubles that ten digits do not hold (and a subnormal
// far below them): the replay saves the same text as the recorded engine.
TEST_F(RecordAndReplay, DrawingAtAwkwardDoublesReplaysToTheSameText) {
  ASSERT_EQ(dk_engine_set_recording(e, 1), DK_STATUS_OK);
  const Id sketch = apply(doc::testing::sketchOn(kOriginPlaneXY));
  // One third needs 17 significant digits to read back as the same double; at ten digits,
  // 0.3333333333 would be a different number and the replayed geometry would shift slightly.
  const double third = 1.0 / 3, odd = 12.3456789012345, tiny = 1.86e-264;
  DkCommand* const commands[] = {
      dk_cmd_sketch_add_point(sketch, third, odd),
      dk_cmd_sketch_add_circle(sketch, "2", -odd, third),
      dk_cmd_sketch_add_circle_free(sketch, 40 + third, odd, 1.5),
      dk_cmd_sketch_add_polygon(sketch, 5, 1, tiny, 60 + third, 3, 60 + third),
      dk_cmd_sketch_add_rectangle(sketch, "4", "3", 80 + third, -odd),
      dk_cmd_sketch_add_slot(sketch, "6", "1", third - 100, odd, 20 - 100, odd),
      dk_cmd_sketch_add_slot_free(sketch, odd - 200, third, -180, third, 1.25),
  };
  for (DkCommand* c : commands) ASSERT_EQ(dk_engine_submit(e, c, nullptr), DK_STATUS_OK) << dk_engine_last_error(e);
  dk_engine_pump(e);

  DkEngine* other = nullptr;
  ASSERT_EQ(dk_engine_create(&other), DK_STATUS_OK);
  std::unique_ptr<DkEngine, void (*)(DkEngine*)> owned(other, dk_engine_destroy);
  const std::string t = transcript();
  EXPECT_NE(t.find("point " + std::to_string(sketch) + " at (0.33333333333333331, 12.3456789012345)\n"),
            std::string::npos) << t;
  EXPECT_EQ(replay(other, t), "") << t;
  auto saved = [](DkEngine* engine) {
    return copied([engine](char* b, std::size_t c, std::size_t* l) { return dk_engine_save(engine, b, c, l); });
  };
  // Saved text is compared rather than coordinates with a tolerance, so a difference in any
  // written digit fails the test.
  EXPECT_EQ(saved(other), saved(e));
}

}  // namespace
}  // namespace dulko::capi::testing
