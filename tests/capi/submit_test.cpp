// Submit: its refusals in order, the events of each kind of applied command in and out of a
// group, the paste of a body, and undo and redo.
#include <functional>

#include "core/sha256.h"
#include "geom/exchange.h"
#include "geom/measure.h"
#include "tests/capi/capi_fixtures.h"
#include "tests/doc/part_cmd_fixtures.h"

namespace dulko::capi::testing {
namespace {

using doc::Command;
using doc::CommandKind;
using doc::testing::addPoint;
using doc::testing::onPart;
using doc::testing::sketchOn;

// The other fields keep the defaults that the command's constructor gives them. The name is taken
// by value and moved in, so callers can pass a literal or a temporary. An empty name makes a
// template that a test fills in later.
Command named(CommandKind kind, Id subject, std::string name) {
  Command c(kind);
  c.subject = subject;
  c.name = std::move(name);
  return c;
}

// The flag defaults to false, so a caller that switches something on has to say so, as the
// suppress case of the event table does.
Command onFeature(CommandKind kind, Id subject, bool flag = false) {
  Command c(kind);
  c.subject = subject;
  c.flag = flag;
  return c;
}

class SubmitTest : public EngineTest {};

TEST_F(SubmitTest, NullCommandIsRefusedAndNothingRecorded) {
  EXPECT_EQ(dk_engine_submit(e, nullptr, nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(d().revision, 0u);
  EXPECT_TRUE(drain().empty());
}

TEST_F(SubmitTest, AgentModeLocksEditsUnlessAScriptRunsInside) {
  // The events are not drained after this call, so the empty queue checked below also relies on
  // squareSketch leaving nothing queued. The revision is read after it for the same reason: the
  // sketch itself counts as an edit.
  Id sketch = squareSketch();
  ASSERT_EQ(dk_engine_set_document_mode(e, DK_DOCUMENT_MODE_AGENT), DK_STATUS_OK);
  const auto revision = d().revision;
  // The agent lock is checked before the rollback marker.
  ASSERT_TRUE(d().setPartRollback(kDefaultPartId, sketch).ok());
  // Submit, undo and redo are separate ways into the document, and each has to meet the lock. The
  // error is cleared before each attempt, so a message left by the one before cannot pass for a
  // new one.
  for (auto attempt : std::vector<std::function<int()>>{
           [&] { return submit(sketchOn(kOriginPlaneXY)); }, [&] { return dk_engine_undo(e); },
           [&] { return dk_engine_redo(e); }}) {
    e->lastError.clear();
    EXPECT_EQ(attempt(), DK_STATUS_DOCUMENT_LOCKED);
    EXPECT_STREQ(dk_engine_last_error(e), kAgentLock);
  }
  EXPECT_EQ(d().features.size(), 1u);
  EXPECT_EQ(d().revision, revision);
  EXPECT_TRUE(drain().empty());

  // The marker goes first, as it could refuse the sketch in its own right and hide whether the
  // agent lock let it through.
  ASSERT_TRUE(d().setPartRollback(kDefaultPartId, kNoId).ok());
  // The document stays in agent mode; the flag set here stands in for a running script. The last
  // refusal left its text in the engine, so the empty error below also shows that a successful
  // submit clears it.
  e->scriptSession = true;
  EXPECT_EQ(submit(sketchOn(kOriginPlaneXY)), DK_STATUS_OK);
  EXPECT_STREQ(dk_engine_last_error(e), "");
}

TEST_F(SubmitTest, RolledBackPartLetsOnlyActivationThrough) {
  // This part is the target of the activation at the end. The edits in between still meet the
  // marker of the default part, as the message naming 'Part 1' shows.
  Id other = apply(Command(CommandKind::CreatePart));
  Id sketch = squareSketch();
  // The expected message still says 'Sketch1' after this rename: it goes by the name the feature
  // was made with, not by the one given here.
  apply(named(CommandKind::RenameFeature, sketch, "Base"));
  ASSERT_TRUE(d().setPartRollback(kDefaultPartId, sketch).ok());
  drain();
  const std::string message =
      "part 'Part 1' is rolled back before 'Sketch1' — clear the rollback marker before editing";
  EXPECT_EQ(submit(sketchOn(kOriginPlaneXY)), DK_STATUS_ROLLED_BACK);
  EXPECT_EQ(dk_engine_last_error(e), message);
  // The marker is checked before the names of a rename.
  EXPECT_EQ(submit(onPart(CommandKind::RenamePart, kDefaultPartId, "a\nb")), DK_STATUS_ROLLED_BACK);
  EXPECT_EQ(dk_engine_undo(e), DK_STATUS_ROLLED_BACK);
  EXPECT_EQ(dk_engine_last_error(e), message);
  EXPECT_EQ(dk_engine_redo(e), DK_STATUS_ROLLED_BACK);
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(d().features.size(), 1u);

  // Activating another part is the one command here that passes while the marker stands. It also
  // empties the error that the refusals left.
  EXPECT_EQ(submit(onPart(CommandKind::ActivatePart, other)), DK_STATUS_OK);
  EXPECT_STREQ(dk_engine_last_error(e), "");
}

TEST_F(SubmitTest, NamesWithControlCharactersAreRefused) {
  Id sketch = squareSketch();
  // The two asset ids have the length of a stored id, but nothing is stored under them, and the
  // material case below names a subject that is not there. Getting the control character message
  // for them shows that the name is checked before what the command refers to.
  Command import(CommandKind::CreateImport);
  import.asset = std::string(64, 'a');
  Command canvas(CommandKind::CreateCanvas);
  canvas.asset = std::string(64, 'b');
  canvas.expressions = {"0", "0", "0", "100", "1"};
  canvas.plane = kOriginPlaneXY;
  struct Case {
    Command command;
    std::string* text;
  };
  std::vector<Case> cases;
  cases.push_back({onPart(CommandKind::RenamePart, kDefaultPartId), nullptr});
  cases.push_back({named(CommandKind::RenameBody, sketch, ""), nullptr});
  cases.push_back({named(CommandKind::RenameFeature, sketch, ""), nullptr});
  cases.push_back({named(CommandKind::SetBodyMaterial, 999, ""), nullptr});
  cases.push_back({import, nullptr});
  cases.push_back({canvas, nullptr});
  const auto revision = d().revision;
  for (Case& c : cases) {
    // Imports and canvases are tested through the file name they carry, the other kinds through
    // the name. Putting the bad text in the wrong field would leave the checked one untouched.
    const bool file = c.command.kind == CommandKind::CreateImport || c.command.kind == CommandKind::CreateCanvas;
    // The four texts hold a line break, the byte 1 alone, a tab and the byte 127, so both the
    // range below the space and the delete character are tried, within a word and at its end.
    for (const char* bad : {"a\nb", "\x01", "tab\there", "del\x7f"}) {
      Command command = c.command;
      (file ? command.fileName : command.name) = bad;
      e->lastError.clear();
      EXPECT_EQ(submit(command), DK_STATUS_INVALID_ARGUMENT) << int(command.kind);
      EXPECT_STREQ(dk_engine_last_error(e), "a name cannot hold control characters") << int(command.kind);
    }
  }
  EXPECT_EQ(d().revision, revision);
  EXPECT_TRUE(drain().empty());
  // Bytes of UTF-8 text above 127 are no control characters.
  EXPECT_EQ(submit(onPart(CommandKind::RenamePart, kDefaultPartId, "Teil \xc3\xa9")), DK_STATUS_OK);
  // The two bytes C3 A9 come back unchanged. Where char is signed they are negative numbers, so a
  // check that compared them with 32 without a cast to unsigned would refuse them.
  EXPECT_EQ(d().parts[0].name, "Teil \xc3\xa9");
}

// What the document stores goes into the saved JSON as it is: a text that is not UTF-8 and a
// value that is not finite are refused, and the save stays what it was.
TEST_F(SubmitTest, TextThatIsNotUtf8AndAnInfiniteValueChangeNothing) {
  const Id sketch = squareSketch();
  // The text case below needs a point to sit on. The result struct gives the new point's id
  // without a search through the sketch.
  DkSubmitResult made{};
  ASSERT_EQ(dk_engine_submit(e, dk_cmd_sketch_add_point(sketch, 20, 20), &made), DK_STATUS_OK);
  const Id anchor = made.id;
  drain();
  // The first save has no buffer and only reports the length; the second writes into a buffer one
  // byte longer, for the terminator, which the resize cuts off again. The checks are EXPECT
  // because ASSERT returns without a value and cannot stand in a lambda that returns a string.
  auto saved = [&] {
    std::size_t length = 0;
    EXPECT_EQ(dk_engine_save(e, nullptr, 0, &length), DK_STATUS_OK);
    std::string text(length + 1, '\0');
    EXPECT_EQ(dk_engine_save(e, text.data(), text.size(), &length), DK_STATUS_OK);
    text.resize(length);
    return text;
  };
  const std::string before = saved();
  // Byte positions in the message count from 1: in "pl\xC3" the bad byte comes after two good ones
  // and is reported as byte 3.
  const std::string notUtf8 = " is not UTF-8 text: byte ";
  struct Case {
    DkCommand* command;
    int status;
    std::string told;
  };
  // The messages show a bad byte as a written escape, so they stay plain text themselves. The
  // literal before "B" is split because a hex escape takes in every hex digit that follows, and B
  // is one. 1e400 and 1e999 exceed the largest double, about 1.8e308, so they come out infinite.
  const Case cases[] = {
      {dk_cmd_rename_body(sketch, "pl\xC3"), DK_STATUS_INVALID_ARGUMENT,
       "the body name 'pl\\xC3'" + notUtf8 + "3 (\\xC3) begins no character — write the text in UTF-8"},
      {dk_cmd_set_body_material(sketch, "St\xE4hl", 0x808080), DK_STATUS_INVALID_ARGUMENT,
       "the material name 'St\\xE4hl'" + notUtf8 + "3 (\\xE4) begins no character — write the text in UTF-8"},
      {dk_cmd_sketch_add_text(sketch, anchor, "A\xFF\xFE" "B", "inter", 0, "5", "0", 0), DK_STATUS_INVALID_ARGUMENT,
       "the text 'A\\xFF\\xFEB'" + notUtf8 + "2 (\\xFF) begins no character — write the text in UTF-8"},
      {dk_cmd_create_parameter("h", "1e400", DK_UNIT_LENGTH), DK_STATUS_EXPR_DOMAIN, "result is not a finite number"},
      {dk_cmd_create_parameter("h", "-1e999 mm", DK_UNIT_LENGTH), DK_STATUS_EXPR_DOMAIN,
       "result is not a finite number"},
  };
  // Each command is submitted once and not touched again, refused or not. Comparing the whole
  // saved text catches a partial change that a count of features or the revision could miss.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    EXPECT_EQ(dk_engine_submit(e, c.command, nullptr), c.status);
    EXPECT_STREQ(dk_engine_last_error(e), c.told.c_str());
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(saved(), before);
  }
}

TEST_F(SubmitTest, DocumentRefusalKeepsItsMessageAndQueuesNothing) {
  // The planted text shows that a refusal by the document writes its own message over whatever the
  // engine held before.
  e->lastError = "stale";
  EXPECT_EQ(submit(sketchOn(999)), DK_STATUS_INVALID_PLANE);
  EXPECT_STRNE(dk_engine_last_error(e), "stale");
  EXPECT_STRNE(dk_engine_last_error(e), "");
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(d().revision, 0u);
  EXPECT_EQ(d().features.size(), 0u);

  Command unknown;
  unknown.kind = static_cast<CommandKind>(200);
  EXPECT_EQ(submit(unknown), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "unknown command kind");
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(d().revision, 0u);
}

// An id that names nothing reads apart from a feature that is not a plane.
TEST_F(SubmitTest, ASketchOnAPlaneThatIsNotThereNamesIt) {
  EXPECT_EQ(dk_engine_submit(e, dk_cmd_create_sketch(999), nullptr), DK_STATUS_INVALID_PLANE);
  EXPECT_STREQ(dk_engine_last_error(e),
               "there is no datum plane 999 — a sketch attaches to a part's origin plane (XY, XZ or YZ) or to a "
               "plane feature");
  ASSERT_EQ(dk_engine_submit(e, dk_cmd_create_sketch(kOriginPlaneXY), nullptr), DK_STATUS_OK);
  const Id sketch = d().features.back().id;
  // The sketch's id exists but belongs to no plane. The status is the same as for 999, so a caller
  // can tell the two apart only by the message.
  EXPECT_EQ(dk_engine_submit(e, dk_cmd_create_sketch(sketch), nullptr), DK_STATUS_INVALID_PLANE);
  EXPECT_STREQ(dk_engine_last_error(e), "a sketch attaches to a datum plane");
  EXPECT_EQ(d().features.size(), 1u);
}

// One command of each event kind: the applied event, the kind's event, and the history event
// outside a group; inside a group the history event waits for the end of the group.
TEST_F(SubmitTest, EventsByCommandKind) {
  // The lambdas below capture this by reference and read it when they are called. That lets one
  // table serve both passes, although each pass builds a new engine and a new sketch.
  Id sketch = kNoId;
  struct Case {
    std::function<Command()> make;
    int event;
  };
  // The cases run in this order on one document, so the sketch is suppressed only after the point
  // and the extrude have used it. Keep that in mind when adding or moving a row.
  const std::vector<Case> cases = {
      {[] { return doc::testing::createParameter("width", "3"); }, DK_EVENT_CHANGED},
      {[] { return doc::testing::createDimension("4"); }, DK_EVENT_DIMENSION},
      {[] { return sketchOn(kOriginPlaneXZ); }, DK_EVENT_FEATURE_ADDED},
      {[&] { return addPoint(sketch, 3, 4); }, DK_EVENT_FEATURE_CHANGED},
      {[&] { return extrudeOf(sketch); }, DK_EVENT_FEATURE_ADDED},
      {[&] { return onFeature(CommandKind::SetFeatureSuppressed, sketch, true); }, DK_EVENT_FEATURE_CHANGED},
      {[&] { return named(CommandKind::RenameFeature, sketch, "Base"); }, DK_EVENT_CHANGED},
      {[] { return Command(CommandKind::CreatePart); }, DK_EVENT_PARTS},
      {[] { return onPart(CommandKind::RenamePart, kDefaultPartId, "Main"); }, DK_EVENT_PARTS},
  };
  for (bool grouped : {false, true}) {
    // A new engine for each pass keeps the names, the parts and the suppressed sketch of the first
    // pass out of the second.
    dk_engine_destroy(e);
    ASSERT_EQ(dk_engine_create(&e), DK_STATUS_OK);
    sketch = squareSketch();
    if (grouped) {
      ASSERT_EQ(dk_engine_begin_group(e), DK_STATUS_OK);
    }
    std::vector<Ev> expected;
    for (const Case& c : cases) {
      DkSubmitResult r{};
      ASSERT_EQ(submit(c.make(), &r), DK_STATUS_OK) << dk_engine_last_error(e);
      // Order matters in the comparison: the applied event comes first, then the kind's own, then
      // the history event with subject 0. The nine cases give 27 events alone and 18 in a group.
      expected.push_back({DK_EVENT_APPLIED, r.seq, r.id});
      expected.push_back({c.event, r.seq, r.id});
      if (!grouped) {
        expected.push_back({DK_EVENT_HISTORY, r.seq, 0});
      }
    }
    EXPECT_EQ(drain(), expected) << (grouped ? "in a group" : "alone");
    if (grouped) {
      ASSERT_EQ(dk_engine_end_group(e), DK_STATUS_OK);
      // The single history event for the group has sequence 0, as it belongs to no one command.
      EXPECT_EQ(drain(), (std::vector<Ev>{{DK_EVENT_HISTORY, 0, 0}}));
    }
  }
}

TEST_F(SubmitTest, GroupsQueueOneHistoryEventWhenTheyApplied) {
  EXPECT_EQ(dk_engine_begin_group(e), DK_STATUS_OK);
  // The refused second opening leaves the first group open, which is why the end that follows
  // succeeds. That group applied nothing, so closing it queues no history event.
  EXPECT_EQ(dk_engine_begin_group(e), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "a command group is already open");
  EXPECT_EQ(dk_engine_end_group(e), DK_STATUS_OK);
  EXPECT_STREQ(dk_engine_last_error(e), "");
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(dk_engine_end_group(e), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "no command group is open");

  // A group is one undo step.
  ASSERT_EQ(dk_engine_begin_group(e), DK_STATUS_OK);
  squareSketch();
  apply(sketchOn(kOriginPlaneYZ));
  ASSERT_EQ(dk_engine_end_group(e), DK_STATUS_OK);
  // The group held several commands, the square's own and the second sketch, yet counts as one
  // step. After a single undo no feature is left.
  EXPECT_EQ(dk_engine_undo_depth(e), 1u);
  EXPECT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  EXPECT_TRUE(d().features.empty());
}

TEST_F(SubmitTest, AppliedEventCarriesTheMintedIdsWhileQueued) {
  DkSubmitResult r{};
  ASSERT_EQ(submit(sketchOn(kOriginPlaneXY), &r), DK_STATUS_OK);
  const doc::SketchPayload& s = *d().feature(r.id)->sketch();
  // The list is looked up by the sequence number of the applied event. For a sketch it starts with
  // the sketch's own id, which the result also reports, and includes its origin and x axis.
  const std::vector<Id>* ids = allocatedFor(*e, r.seq);
  ASSERT_NE(ids, nullptr);
  ASSERT_GE(ids->size(), 3u);
  EXPECT_EQ(ids->front(), r.id);
  EXPECT_NE(std::find(ids->begin(), ids->end(), s.origin), ids->end());
  EXPECT_NE(std::find(ids->begin(), ids->end(), s.xAxis), ids->end());
  // A sequence number with no queued event gives null, not an empty list.
  EXPECT_EQ(allocatedFor(*e, r.seq + 1), nullptr);

  DkEvent* event = nullptr;
  ASSERT_EQ(dk_engine_poll_event(e, &event), DK_STATUS_OK);
  ASSERT_EQ(dk_event_kind(event), DK_EVENT_APPLIED);
  ASSERT_EQ(dk_event_allocated_count(event), ids->size());
  EXPECT_EQ(dk_event_allocated_id(event, 0), r.id);
  // Asking for the id at the count itself, one past the last, gives 0 and no failure. This is also
  // the last use of the list's pointer: it must come before the event is freed, as the engine no
  // longer has a list for that sequence afterwards.
  EXPECT_EQ(dk_event_allocated_id(event, static_cast<uint32_t>(ids->size())), 0u);
  dk_event_free(event);
  EXPECT_EQ(allocatedFor(*e, r.seq), nullptr);
}

TEST_F(SubmitTest, DeleteReportsTheFeaturesItFailed) {
  Id sketch = squareSketch();
  Id extrude = apply(extrudeOf(sketch));
  Id other = apply(sketchOn(kOriginPlaneYZ));
  drain();
  DkSubmitResult r{};
  ASSERT_EQ(dk_engine_submit(e, dk_cmd_delete_feature(sketch), &r), DK_STATUS_OK) << dk_engine_last_error(e);
  // The extrude built on the sketch is not removed with it: it stays in the document and is
  // reported as changed, after the removal and under the same sequence number. The unrelated
  // sketch gets no event.
  EXPECT_EQ(drain(), (std::vector<Ev>{{DK_EVENT_APPLIED, r.seq, sketch},
                                      {DK_EVENT_FEATURE_REMOVED, r.seq, sketch},
                                      {DK_EVENT_FEATURE_CHANGED, r.seq, extrude},
                                      {DK_EVENT_HISTORY, r.seq, 0}}));
  EXPECT_EQ(d().feature(other)->state, doc::FeatureState::ok);
}

TEST_F(SubmitTest, DuplicatePartReportsEveryCopiedFeature) {
  Id sketch = squareSketch();
  apply(extrudeOf(sketch));
  apply(sketchOn(kOriginPlaneYZ));
  drain();
  DkSubmitResult r{};
  ASSERT_EQ(dk_engine_submit(e, dk_cmd_duplicate_part(kDefaultPartId), &r), DK_STATUS_OK) << dk_engine_last_error(e);
  std::vector<Ev> expected = {{DK_EVENT_APPLIED, r.seq, r.id}};
  // The result's id is the new part, so the filter picks out the copies. They are expected in the
  // order of the feature list, which is the order the events must have.
  for (const doc::Feature& f : d().features) {
    if (f.part == r.id) expected.push_back({DK_EVENT_FEATURE_ADDED, r.seq, f.id});
  }
  // One applied event and three copies, of the sketch, the extrude and the second sketch. Without
  // this check a filter that matched nothing would go unnoticed here.
  ASSERT_EQ(expected.size(), 4u);
  expected.push_back({DK_EVENT_PARTS, r.seq, r.id});
  expected.push_back({DK_EVENT_HISTORY, r.seq, 0});
  EXPECT_EQ(drain(), expected);
}

TEST_F(SubmitTest, UndoAndRedo) {
  e->lastError = "stale";
  EXPECT_EQ(dk_engine_undo(e), DK_STATUS_NOTHING_TO_UNDO);
  EXPECT_STREQ(dk_engine_last_error(e),
               "there is nothing to undo: no edit has been made since the document was created or loaded");
  EXPECT_EQ(dk_engine_redo(e), DK_STATUS_NOTHING_TO_REDO);
  EXPECT_STREQ(dk_engine_last_error(e),
               "there is nothing to redo: every step undone has been redone, or an edit since dropped them");

  Id sketch = apply(sketchOn(kOriginPlaneXY));
  drain();
  EXPECT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  EXPECT_EQ(d().feature(sketch), nullptr);
  EXPECT_EQ(dk_engine_undo_depth(e), 0u);
  EXPECT_EQ(dk_engine_redo_depth(e), 1u);
  EXPECT_EQ(dk_engine_redo(e), DK_STATUS_OK);
  EXPECT_NE(d().feature(sketch), nullptr);
  // Undo and redo each queue a single history event with sequence 0; no applied or feature event
  // goes with them.
  EXPECT_EQ(drain(), (std::vector<Ev>{{DK_EVENT_HISTORY, 0, 0}, {DK_EVENT_HISTORY, 0, 0}}));

  // With a group open the document refuses, even with nothing to redo.
  ASSERT_EQ(dk_engine_begin_group(e), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_undo(e), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "cannot undo while a group is open");
  EXPECT_EQ(dk_engine_redo(e), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "cannot redo while a group is open");
  EXPECT_TRUE(drain().empty());
}

// A host that undoes or redoes a step and then submits a pick made on the mesh still on screen:
// the pick on the body the step reshaped waits for the pump, and is taken after it.
TEST_F(SubmitTest, APickOnABodyAStepReshapedWaitsForThePump) {
  std::int32_t line = 0;
  ASSERT_EQ(dk_engine_run_script(e,
                                 "dcmd 1\nparam h = \"5\"\nsketch on XY -> $s\n"
                                 "rect $s at (0, 0) width \"10\" height \"10\"\n"
                                 "extrude profile ($s, 0) distance \"h\"\n!pump\n",
                                 &line),
            DK_STATUS_OK)
      << dk_engine_last_error(e);
  // This separate run gives h the value 20, a step of its own. Undoing and redoing it changes the
  // pad's height, so the body last built no longer matches the document.
  ASSERT_EQ(dk_engine_run_script(e, "dcmd 1\nparam h = \"20\"\n!pump\n", &line), DK_STATUS_OK);
  // The sketch is feature 0 and the pad is feature 1. The id is read once, as the undo and redo
  // below change the pad but keep its identity.
  const Id body = d().features.at(1).id;
  const std::string refused =
      "body " + std::to_string(body) + " is not built as it stands \xE2\x80\x94 an undo or redo changed it since the last pump; pump first, "
      "then pick again";
  const std::uint32_t edges[] = {0};
  const char* radii[] = {"1"};
  // A face pick and an edge pick are both tried, since each kind of command has to make the check.
  // The count of two features shows that neither left anything behind.
  auto refusedPicks = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(dk_engine_submit(e, dk_cmd_create_sketch_on_face(body, 5), nullptr), DK_STATUS_NOT_FOUND);
    EXPECT_EQ(dk_engine_last_error(e), refused);
    EXPECT_EQ(dk_engine_submit(e, dk_cmd_create_fillet(body, edges, radii, 1), nullptr), DK_STATUS_NOT_FOUND);
    EXPECT_EQ(dk_engine_last_error(e), refused);
    EXPECT_EQ(d().features.size(), 2u);
  };
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  refusedPicks("undo");
  // This pump builds the pad as the undo left it. Without it the refusal after the redo could
  // still be due to the undo, and the redo would go untested.
  dk_engine_pump(e);
  ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
  refusedPicks("redo");
  dk_engine_pump(e);
  ASSERT_EQ(dk_engine_submit(e, dk_cmd_create_sketch_on_face(body, 5), nullptr), DK_STATUS_OK) << dk_engine_last_error(e);
  // Taking the sketch back reaches no body: the pick stands.
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  // No pump runs between the undo and this pick. The undone step held only the sketch, so the body
  // is still built as it stands.
  EXPECT_EQ(dk_engine_submit(e, dk_cmd_create_sketch_on_face(body, 5), nullptr), DK_STATUS_OK) << dk_engine_last_error(e);
}

// A history of 100,000 steps undone and redone one by one through the C interface: points and the
// lines between them in a sketch under a pad. Each step costs what its own record does, whatever
// the length of the history (the undo-then-pump bench measures the time).
TEST_F(SubmitTest, AHundredThousandStepsUndoAndRedo) {
  const Id sketch = squareSketch();
  apply(extrudeOf(sketch));
  // The number has to be even, as each turn of the building loop submits two steps.
  constexpr int kSteps = 100000;
  const std::size_t pointsBefore = d().feature(sketch)->sketch()->points.size();
  const std::size_t linesBefore = d().feature(sketch)->sketch()->lines.size();
  Id last = kNoId;
  for (int i = 0; i < kSteps; i += 2) {
    ASSERT_EQ(submit(addPoint(sketch, i, 20)), DK_STATUS_OK);
    const Id point = d().feature(sketch)->sketch()->points.back().id;
    // The first turn has no earlier point to draw from, so it adds a second point to keep two
    // steps a turn. The later turns draw a line from the point before. In all that makes 50,001
    // points and 49,999 lines.
    ASSERT_EQ(submit(last == kNoId ? addPoint(sketch, 0, 30) : doc::testing::addLine(sketch, last, point)),
              DK_STATUS_OK);
    last = point;
    // Emptying the queue now and then keeps it from holding the events of the whole run. Since i
    // goes up by two, this happens once in 512 turns, or 1,024 steps.
    if (i % 1024 == 0) drain();
  }
  drain();
  // The three extra steps are those of the square sketch, which takes two, and the extrude. The
  // undo loop stops short of them, so the sketch and its pad are still there for the checks that
  // follow.
  ASSERT_EQ(dk_engine_undo_depth(e), static_cast<std::uint64_t>(kSteps) + 3);
  for (int i = 0; i < kSteps; ++i) {
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    if (i % 1024 == 0) drain();
  }
  EXPECT_EQ(d().feature(sketch)->sketch()->points.size(), pointsBefore);
  EXPECT_EQ(d().feature(sketch)->sketch()->lines.size(), linesBefore);
  // No pump runs during the undos, so marks kept once per step would pile up to many thousands
  // here.
  EXPECT_LE(d().dirtyFeatures.size(), 2u);  // the sketch and its pad
  for (int i = 0; i < kSteps; ++i) {
    ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
    if (i % 1024 == 0) drain();
  }
  drain();
  // Half of the steps are the points of each turn, and the one more is the extra point of the
  // first turn.
  EXPECT_EQ(d().feature(sketch)->sketch()->points.size(), pointsBefore + kSteps / 2 + 1);
  EXPECT_EQ(dk_engine_redo_depth(e), 0u);
}

class PasteTest : public EngineTest {
 protected:
  Id sketch = kNoId;
  Id extrude = kNoId;

  void SetUp() override {
    EngineTest::SetUp();
    sketch = squareSketch();
    // The extrude is in the document but has no body until a test calls pumpBody. The refusal test
    // depends on that state.
    extrude = apply(extrudeOf(sketch));
    drain();
  }

  // The extrude's body as the last pump left it.
  void pumpBody() {
    dk_engine_pump(e);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(e->cache.bodyShape(extrude), nullptr);
    drain();
  }

  // Gives null for a feature that is not an import. The id must name an existing feature, as the
  // lookup is dereferenced without a check.
  const doc::ImportPayload* pasted(Id id) { return std::get_if<doc::ImportPayload>(&d().feature(id)->payload); }
};

TEST_F(PasteTest, RefusesWhatIsNoStandingBody) {
  doc::TransformPayload move;
  move.bodies = {doc::wholeFeatureRef(extrude)};
  // The builder puts the move into the document without a submit. The move refers to the extrude's
  // body but is no body itself, which is what the refusal has to notice.
  Id moved = builder().feature(doc::FeatureKind::move, move);
  struct Case {
    Id subject;
    std::string label;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {999, "", DK_STATUS_NOT_FOUND, "no such body"},
      {moved, "", DK_STATUS_WRONG_FEATURE_KIND, "'Move1' is not a body"},
      {moved, "Shift", DK_STATUS_WRONG_FEATURE_KIND, "'Shift' is not a body"},
      {sketch, "", DK_STATUS_WRONG_FEATURE_KIND, "'Sketch1' is not a body"},
      {extrude, "",  DK_STATUS_NOT_FOUND,
       "'Extrude1' has no body as of the last pump — pump first, and paste a body that stands"},
  };
  const auto revision = d().revision;
  const auto count = d().features.size();
  for (const Case& c : cases) {
    // The label is written straight into the feature, so the revision does not change. The same
    // move is tried twice: without a label the message says 'Move1', with one it says 'Shift'. The
    // guard is for 999, which finds no feature.
    if (doc::Feature* f = d().findFeature(c.subject)) f->label = c.label;
    EXPECT_EQ(dk_engine_submit(e, dk_cmd_paste_body(c.subject), nullptr), c.status) << c.message;
    EXPECT_EQ(dk_engine_last_error(e), c.message);
  }
  EXPECT_EQ(d().revision, revision);
  EXPECT_EQ(d().features.size(), count);
  // A refused paste must not leave bytes in the store, where no feature would refer to them.
  EXPECT_EQ(e->assets.size(), 0u);
  EXPECT_TRUE(drain().empty());
}

TEST_F(PasteTest, SameBodyTwiceStoresOneAsset) {
  pumpBody();
  DkSubmitResult first{}, second{};
  ASSERT_EQ(dk_engine_submit(e, dk_cmd_paste_body(extrude), &first), DK_STATUS_OK) << dk_engine_last_error(e);
  ASSERT_EQ(dk_engine_submit(e, dk_cmd_paste_body(extrude), &second), DK_STATUS_OK) << dk_engine_last_error(e);
  ASSERT_NE(pasted(first.id), nullptr);
  ASSERT_NE(pasted(second.id), nullptr);
  const std::string digest = pasted(first.id)->shape;
  // Nothing changes the body between the two pastes, so it is written out to the same bytes both
  // times. The store files them under their SHA-256 digest, and equal bytes therefore share one
  // entry.
  EXPECT_EQ(pasted(second.id)->shape, digest);
  ASSERT_EQ(e->assets.size(), 1u);
  const std::string* bytes = e->assets.bytes(digest);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(sha256Hex(bytes->data(), bytes->size()), digest);
  // A paste is reported with the general changed event, not as an added feature, and each of the
  // two is a history step of its own.
  EXPECT_EQ(drain(), (std::vector<Ev>{{DK_EVENT_APPLIED, first.seq, first.id},
                                      {DK_EVENT_CHANGED, first.seq, first.id},
                                      {DK_EVENT_HISTORY, first.seq, 0},
                                      {DK_EVENT_APPLIED, second.seq, second.id},
                                      {DK_EVENT_CHANGED, second.seq, second.id},
                                      {DK_EVENT_HISTORY, second.seq, 0}}));
}

// A body pasted into a placed part is stored in that part's own axes, so that the part's frame
// puts it back where it stood.
TEST_F(PasteTest, StoresTheBodyInTheActivePartsAxes) {
  pumpBody();
  Id part = apply(Command(CommandKind::CreatePart));
  apply(doc::testing::partFrame(part, {"100", "0", "0", "0", "0", "90"}));
  // The part becomes active after its frame is set, and the paste then goes into it. The extrude
  // stays in the default part, so source and target have different axes.
  apply(onPart(CommandKind::ActivatePart, part));
  DkSubmitResult r{};
  ASSERT_EQ(dk_engine_submit(e, dk_cmd_paste_body(extrude), &r), DK_STATUS_OK) << dk_engine_last_error(e);
  auto shape = geom::readBrep(*e->assets.bytes(pasted(r.id)->shape), r.id);
  ASSERT_TRUE(shape.ok());
  auto b = geom::bounds(*shape);
  ASSERT_TRUE(b.ok());
  // The world box [0,10]x[0,10]x[0,5] seen from a frame at x = 100 turned 90 degrees about z.
  const std::array<double, 6> expected = {0, 90, 0, 10, 100, 5};
  // The box is given as the three minima, then the three maxima. To reach the part's axes, take
  // 100 from x and turn back by 90 degrees, which sends (x, y) to (y, -x). The corner (10, 10, 5)
  // becomes (-90, 10, 5) and then (10, 90, 5); the corner (0, 0, 0) becomes (0, 100, 0).
  for (int i = 0; i < 6; ++i) EXPECT_NEAR((*b)[i], expected[i], 1e-6) << i;

  // Rebuilt in that part, the copy stands where the original stood.
  dk_engine_pump(e);
  // The cached shape is in world axes, with the part's frame applied: the stored corner (0, 100,
  // 0) turns to (-100, 0, 0) and moves by 100 back to the origin. A body stored in world axes
  // would end up displaced here.
  auto world = geom::bounds(e->cache.bodyShape(r.id));
  ASSERT_TRUE(world.ok()) << d().feature(r.id)->failure;
  const std::array<double, 6> original = {0, 0, 0, 10, 10, 5};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR((*world)[i], original[i], 1e-6) << i;
}

}  // namespace
}  // namespace dulko::capi::testing
