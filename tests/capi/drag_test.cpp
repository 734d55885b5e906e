// Point dragging: sequences of begin, move, cancel and end with what each leaves in the sketch,
// the history and the event queue, and the refusals of each step.
#include <string>
#include <vector>

#include "tests/capi/capi_fixtures.h"

namespace dulko::capi::testing {
namespace {

using doc::testing::addPoint;

// Drives the drag calls of the C API against a square sketch with one extra free point, and
// compares point positions, undo depth, document revision and queued events before and after. The
// fixture drains the queue at the end of its setup, so events seen later come from the test's own
// calls. Positions are read straight from the document's sketch into Placed values, which compare
// as whole lists and print readably when a check fails. Some tests write to the engine's drag
// record or to the sketch itself, to stage a sketch or points that vanish in the middle of a drag.
struct Placed {
  Id id;
  double u, v;
  friend bool operator==(const Placed&, const Placed&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << p.id << "@(" << p.u << ", " << p.v << ")";
  }
};

class DragTest : public EngineTest {
 protected:
  Id sketch = kNoId;
  Id point = kNoId;  // free, at (3, 4)

  // The base setup has to run first, since the sketch is built in its engine. The new point is
  // taken from the back of the list, which relies on points being appended. The drain comes last,
  // so that setup events don't reach the emptiness checks.
  void SetUp() override {
    EngineTest::SetUp();
    sketch = squareSketch();
    apply(addPoint(sketch, 3, 4));
    point = sk().points.back().id;
    drain();
  }

  // Looks the feature up afresh on each call, so no pointer is held across a submit or an undo.
  // The id must name an existing sketch: neither lookup is checked before it is dereferenced.
  doc::Sketch& sk() { return *d().findFeature(sketch)->sketch(); }

  // Returns copies, so a list taken before a drag keeps its values while moves write to the sketch
  // in place.
  std::vector<Placed> placed() {
    std::vector<Placed> out;
    for (const doc::SketchPoint& p : sk().points) out.push_back({p.id, p.u, p.v});
    return out;
  }

  // An id that isn't in the sketch gives kNoId at (0, 0), which differs from the expected point by
  // its id, so a lost point shows as a failed comparison.
  Placed at(Id id) {
    for (const Placed& p : placed()) {
      if (p.id == id) return p;
    }
    return {kNoId, 0, 0};
  }
};

// One step of a drag: 'b' begin on the free point, 'o' begin on the origin, 'm' move to (u, v),
// 'c' cancel, 'e' end; with the status it must give.
struct Step {
  char op;
  // Read for 'm' only; the other steps carry zeros.
  double u, v;
  int status;
};

TEST_F(DragTest, Sequences) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool submitted;
    // Only u and v count; the 0 given as id is replaced by the real point id when the check is
    // made.
    Placed after;  // the free point after the last step
  };
  const Case cases[] = {
      {"begin, move, end", {{'b', 0, 0, 0}, {'m', 6, 7, 0}, {'e', 0, 0, 0}}, true, {0, 6, 7}},
      {"end without a move", {{'b', 0, 0, 0}, {'e', 0, 0, 0}}, false, {0, 3, 4}},
      {"move back to the start", {{'b', 0, 0, 0}, {'m', 6, 7, 0}, {'m', 3, 4, 0}, {'e', 0, 0, 0}}, false, {0, 3, 4}},
      {"cancel", {{'b', 0, 0, 0}, {'m', 6, 7, 0}, {'c', 0, 0, 0}, {'e', 0, 0, 1}}, false, {0, 3, 4}},
      {"begin twice", {{'b', 0, 0, 0}, {'m', 6, 7, 0}, {'o', 0, 0, 1}, {'m', 8, 9, 0}, {'e', 0, 0, 0}}, true,
       {0, 8, 9}},
      {"steps without a drag", {{'m', 6, 7, 1}, {'c', 0, 0, 1}, {'e', 0, 0, 1}}, false, {0, 3, 4}},
      {"the origin is held", {{'o', 0, 0, 0}, {'m', 1, 1, DK_STATUS_SOLVER_UNSUPPORTED}, {'e', 0, 0, 0}}, false,
       {0, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one engine, so each has to leave the sketch as it found it. Start, depth and
    // revision are read again for each case, because earlier ones may have moved the history and
    // the revision on.
    const std::vector<Placed> start = placed();
    const auto depth = dk_engine_undo_depth(e);
    const auto revision = d().revision;
    for (const Step& s : c.steps) {
      // No step expects -1, so an op letter that the switch doesn't know fails the status check
      // below.
      int status = -1;
      switch (s.op) {
        case 'b': status = dk_engine_drag_begin(e, sketch, point); break;
        case 'o': status = dk_engine_drag_begin(e, sketch, sk().origin); break;
        case 'm': status = dk_engine_drag_move(e, s.u, s.v); break;
        case 'c': status = dk_engine_drag_cancel(e); break;
        case 'e': status = dk_engine_drag_end(e); break;
      }
      EXPECT_EQ(status, s.status) << s.op;
      if (s.op == 'm' && status == DK_STATUS_OK) {
        // A move writes the sketch in place and nothing else.
        EXPECT_EQ(at(point), (Placed{point, s.u, s.v}));
        EXPECT_TRUE(drain().empty());
        EXPECT_EQ(d().revision, revision);
      }
    }
    EXPECT_FALSE(e->drag.active);
    EXPECT_EQ(at(point), (Placed{point, c.after.u, c.after.v}));
    // One drag makes at most one history entry, however many moves it had. Moving to (6, 7) and
    // back to (3, 4) ends with status 0 but adds no entry, since the point is where it began.
    EXPECT_EQ(dk_engine_undo_depth(e), depth + (c.submitted ? 1 : 0));
    const std::vector<Ev> events = drain();
    if (c.submitted) {
      // Stops the test on any other count, because the lines below index into the list. The change
      // event must carry the same sequence number as the applied event before it.
      ASSERT_EQ(events.size(), 3u);
      EXPECT_EQ(events[0].kind, DK_EVENT_APPLIED);
      EXPECT_EQ(events[1], (Ev{DK_EVENT_FEATURE_CHANGED, events[0].seq, sketch}));
      // One undo puts every point back where it stood at begin.
      ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
      // Drops whatever the undo queued, or the next case would find it in its own emptiness
      // checks.
      drain();
    } else {
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(d().revision, revision);
    }
    // Compares all points in order, so a neighbour shifted by the drag would show as well as the
    // dragged point.
    EXPECT_EQ(placed(), start);
  }
}

TEST_F(DragTest, TheOriginMoveKeepsTheSketchEnginesWords) {
  ASSERT_EQ(dk_engine_drag_begin(e, sketch, sk().origin), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_drag_move(e, 1, 1), DK_STATUS_SOLVER_UNSUPPORTED);
  EXPECT_STRNE(dk_engine_last_error(e), "");
  // A refused move doesn't end the drag: the second move is refused by the solver again, not for
  // want of a drag, and the cancel still finds one to close.
  EXPECT_TRUE(e->drag.active);
  EXPECT_EQ(dk_engine_drag_move(e, 5, 5), DK_STATUS_SOLVER_UNSUPPORTED);
  EXPECT_EQ(dk_engine_drag_cancel(e), DK_STATUS_OK);
}

TEST_F(DragTest, BeginRefusals) {
  Id extrude = apply(extrudeOf(sketch));
  Id other = apply(doc::testing::sketchOn(kOriginPlaneXZ));
  // A real point id, but of another sketch: the lookup has to be confined to the sketch that was
  // named, not just find the id somewhere in the document.
  const Id otherOrigin = d().findFeature(other)->sketch()->origin;
  drain();
  struct Case {
    const char* what;
    Id sketch, point;
    int status;
    std::string told;
  };
  const std::string noSketch = " names no sketch; take sketch ids from dk_engine_feature_at or a submit's events";
  const std::string noPoint = " has no point ";
  const Case cases[] = {
      {"an extrude", extrude, point, DK_STATUS_NOT_FOUND, std::to_string(extrude) + noSketch},
      {"another sketch's point", sketch, otherOrigin, DK_STATUS_NOT_FOUND,
       "sketch " + std::to_string(sketch) + noPoint + std::to_string(otherOrigin) +
           "; take point ids from dk_engine_sketch_point_at"},
      {"no such feature", 999999, point, DK_STATUS_NOT_FOUND, "999999" + noSketch},
      {"no such point", sketch, 999999, DK_STATUS_NOT_FOUND,
       "sketch " + std::to_string(sketch) + noPoint + "999999; take point ids from dk_engine_sketch_point_at"},
  };
  for (const Case& c : cases) {
    // Resets the message, so each case has to write its own text and can't pass on the one left by
    // the case before.
    e->lastError = "before";
    EXPECT_EQ(dk_engine_drag_begin(e, c.sketch, c.point), c.status) << c.what;
    EXPECT_FALSE(e->drag.active) << c.what;
    EXPECT_EQ(dk_engine_last_error(e), c.told) << c.what;
  }
  EXPECT_EQ(dk_engine_drag_begin(nullptr, sketch, point), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_drag_move(nullptr, 1, 1), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_drag_cancel(nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_drag_end(nullptr), DK_STATUS_INVALID_ARGUMENT);

  // A second begin leaves the first drag alone and says why.
  ASSERT_EQ(dk_engine_drag_begin(e, sketch, point), DK_STATUS_OK);
  e->lastError = "kept";
  EXPECT_EQ(dk_engine_drag_begin(e, other, otherOrigin), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "a drag is already in progress; end or cancel it before beginning another");
  // The refused begin named another sketch and point, so these two checks would catch it
  // overwriting the record before refusing.
  EXPECT_EQ(e->drag.sketch, sketch);
  EXPECT_EQ(e->drag.point, point);
  EXPECT_EQ(dk_engine_drag_cancel(e), DK_STATUS_OK);
}

TEST_F(DragTest, LockedDocuments) {
  ASSERT_EQ(dk_engine_set_document_mode(e, DK_DOCUMENT_MODE_AGENT), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_drag_begin(e, sketch, point), DK_STATUS_DOCUMENT_LOCKED);
  EXPECT_STREQ(dk_engine_last_error(e), kAgentLock);
  EXPECT_FALSE(e->drag.active);
  // A script running inside the engine drags like any of its edits.
  e->scriptSession = true;
  EXPECT_EQ(dk_engine_drag_begin(e, sketch, point), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_drag_cancel(e), DK_STATUS_OK);
  e->scriptSession = false;
  ASSERT_EQ(dk_engine_set_document_mode(e, DK_DOCUMENT_MODE_MANUAL), DK_STATUS_OK);

  // Manual mode is back on by now, so the refusal can only come from the rollback marker, which is
  // set on the document directly.
  ASSERT_TRUE(d().setPartRollback(kDefaultPartId, sketch).ok());
  EXPECT_EQ(dk_engine_drag_begin(e, sketch, point), DK_STATUS_ROLLED_BACK);
  EXPECT_EQ(std::string(dk_engine_last_error(e)),
            "part 'Part 1' is rolled back before 'Sketch1' — clear the rollback marker before editing");
  EXPECT_FALSE(e->drag.active);
}

TEST_F(DragTest, AnEndThatTheSubmitRefusesLeavesTheSnapshot) {
  ASSERT_EQ(dk_engine_drag_begin(e, sketch, point), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_drag_move(e, 6, 7), DK_STATUS_OK);
  // The lock goes on after the begin and the move were accepted, so the end is the first call to
  // meet it. It must close the drag and put the point back from (6, 7) to (3, 4), with no history
  // entry.
  ASSERT_EQ(dk_engine_set_document_mode(e, DK_DOCUMENT_MODE_AGENT), DK_STATUS_OK);
  const auto depth = dk_engine_undo_depth(e);
  EXPECT_EQ(dk_engine_drag_end(e), DK_STATUS_DOCUMENT_LOCKED);
  EXPECT_STREQ(dk_engine_last_error(e), kAgentLock);
  EXPECT_FALSE(e->drag.active);
  EXPECT_EQ(at(point), (Placed{point, 3, 4}));
  EXPECT_EQ(dk_engine_undo_depth(e), depth);
}

TEST_F(DragTest, TheSketchChangingUnderADrag) {
  // Gone: moves refuse and the drag stays; the end reports it and ends the drag.
  ASSERT_EQ(dk_engine_drag_begin(e, sketch, point), DK_STATUS_OK);
  // Pointing the record at an id that names nothing stands for a sketch deleted during the drag.
  e->drag.sketch = 999999;
  EXPECT_EQ(dk_engine_drag_move(e, 6, 7), DK_STATUS_NOT_FOUND);
  EXPECT_TRUE(e->drag.active);
  EXPECT_EQ(dk_engine_drag_end(e), DK_STATUS_NOT_FOUND);
  EXPECT_FALSE(e->drag.active);
  // This begin also proves that the failed end left no drag behind. Unlike the end, a cancel
  // succeeds when the sketch is gone.
  ASSERT_EQ(dk_engine_drag_begin(e, sketch, point), DK_STATUS_OK);
  e->drag.sketch = 999999;
  EXPECT_EQ(dk_engine_drag_cancel(e), DK_STATUS_OK);

  // Every point removed (only another command could): the end has nothing to position and
  // submits nothing.
  const auto depth = dk_engine_undo_depth(e);
  ASSERT_EQ(dk_engine_drag_begin(e, sketch, point), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_drag_move(e, 6, 7), DK_STATUS_OK);
  // Empties the sketch behind the engine's back, without an event or a history entry. It comes
  // last because the fixture's point is gone afterwards.
  sk().points.clear();
  EXPECT_EQ(dk_engine_drag_end(e), DK_STATUS_NOT_FOUND);
  EXPECT_FALSE(e->drag.active);
  EXPECT_EQ(dk_engine_undo_depth(e), depth);
  EXPECT_TRUE(drain().empty());
}

}  // namespace
}  // namespace dulko::capi::testing
