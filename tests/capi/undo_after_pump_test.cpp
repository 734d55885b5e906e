// Undo after a change that a pump solved: the sketch goes back to the positions it had before the
// change, so that undo and pump save the text saved before it, redo and pump the text saved after
// it, and cycles of both do not walk away.
#include <functional>
#include <regex>
#include <string>

#include "tests/capi/capi_fixtures.h"

namespace dulko::capi::testing {
namespace {

using doc::CommandKind;

class UndoAfterPump : public EngineTest {
 protected:
  Id width = kNoId;   // parameter w, 10
  Id sketch = kNoId;  // a w x 10 rectangle with its corner at (1, 1)
  Id height = kNoId;  // the rectangle's height dimension
  Id corner = kNoId;  // its second point, at (1 + w, 1)

  void SetUp() override {
    EngineTest::SetUp();
    doc::Command w(CommandKind::CreateParameter);
    w.name = "w";
    w.expression = "10";
    w.unit = expr::Unit::Number;
    width = apply(w);
    sketch = apply(doc::testing::sketchOn(kOriginPlaneXY));
    apply(doc::testing::addRectangle(sketch, 1, 1, "w", "10"));
    const doc::Sketch& s = *d().findFeature(sketch)->sketch();
    height = s.distances.back().dimension;
    corner = s.points[s.points.size() - 3].id;
    dk_engine_pump(e);
  }

  void submitted(DkCommand* command) {
    ASSERT_EQ(dk_engine_submit(e, command, nullptr), DK_STATUS_OK) << dk_engine_last_error(e);
  }

  // The saved document without its revision, which every step raises, and without the id and
  // name counters, which an undo never lowers (a change that mints ids keeps them spent).
  std::string saved() {
    const std::string text =
        copied([this](char* b, std::size_t c, std::size_t* l) { return dk_engine_save(e, b, c, l); });
    static const std::regex kCounters("\"revision\": [0-9]+|\"nextId\": [0-9]+|\"counters\": \\{[^}]*\\}");
    return std::regex_replace(text, kCounters, "_");
  }

  void drag(bool pumpBetween) {
    ASSERT_EQ(dk_engine_drag_begin(e, sketch, corner), DK_STATUS_OK);
    ASSERT_EQ(dk_engine_drag_move(e, 12.345678901234567, 0.7071067811865476), DK_STATUS_OK);
    if (pumpBetween) dk_engine_pump(e);
    ASSERT_EQ(dk_engine_drag_move(e, 13.1 / 3, 1.0 / 7), DK_STATUS_OK) << dk_engine_last_error(e);
    ASSERT_EQ(dk_engine_drag_end(e), DK_STATUS_OK) << dk_engine_last_error(e);
  }
};

TEST_F(UndoAfterPump, GivesBackTheSavedTextAndRedoTheChangedOne) {
  struct Case {
    const char* name;
    std::function<void()> change;
  } const cases[] = {
      {"parameter", [this] { submitted(dk_cmd_set_parameter_expression(width, "7")); }},
      {"dimension", [this] { submitted(dk_cmd_set_dimension_expression(height, "2.2")); }},
      {"new dimension",
       [this] {
         const doc::Sketch& s = *d().findFeature(sketch)->sketch();
         apply(doc::testing::addDimension(sketch, s.origin, s.points[s.points.size() - 4].id, "1.3"));
       }},
      {"drag", [this] { drag(false); }},
      {"drag pumped while dragging", [this] { drag(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const std::string before = saved();
    c.change();
    dk_engine_pump(e);
    const std::string after = saved();
    ASSERT_NE(after, before);
    for (int cycle = 0; cycle < 3; ++cycle) {
      ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
      dk_engine_pump(e);
      EXPECT_EQ(saved(), before) << "cycle " << cycle;
      ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
      dk_engine_pump(e);
      EXPECT_EQ(saved(), after) << "cycle " << cycle;
    }
  }
}

// Two steps pumped one after the other are taken back one at a time, each to its own text. Of
// two commands pumped together, the undo of the later one gives back the document as it stood
// between them, unsolved.
TEST_F(UndoAfterPump, EachStepGivesBackItsOwnText) {
  const std::string first = saved();
  submitted(dk_cmd_set_parameter_expression(width, "7"));
  dk_engine_pump(e);
  const std::string second = saved();
  submitted(dk_cmd_set_dimension_expression(height, "3.3"));
  const std::string between = saved();
  submitted(dk_cmd_set_parameter_expression(width, "8.1"));
  dk_engine_pump(e);

  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  EXPECT_EQ(saved(), between);
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  dk_engine_pump(e);
  EXPECT_EQ(saved(), second);
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  dk_engine_pump(e);
  EXPECT_EQ(saved(), first);
}

// Two changes pumped together, of which the undo takes back the later one: the pump after it
// solves the earlier one. Undoing again right after the redo gives back that solved document,
// not the unsolved one the first undo left.
TEST_F(UndoAfterPump, AnUndoAfterARedoGivesBackTheDocumentTheRedoFound) {
  struct Case {
    const char* name;
    std::function<void()> earlier, later;
  } const cases[] = {
      {"dimension, then parameter", [this] { submitted(dk_cmd_set_dimension_expression(height, "2.2")); },
       [this] { submitted(dk_cmd_set_parameter_expression(width, "7")); }},
      {"parameter, then dimension", [this] { submitted(dk_cmd_set_parameter_expression(width, "7")); },
       [this] { submitted(dk_cmd_set_dimension_expression(height, "2.2")); }},
      {"drag, then dimension", [this] { drag(false); },
       [this] { submitted(dk_cmd_set_dimension_expression(height, "2.2")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.earlier();
    c.later();
    dk_engine_pump(e);
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    dk_engine_pump(e);
    for (int cycle = 0; cycle < 2; ++cycle) {
      const std::string found = saved();
      ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK) << dk_engine_last_error(e);
      if (cycle == 1) dk_engine_pump(e);
      ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
      EXPECT_EQ(saved(), found) << "cycle " << cycle;
      dk_engine_pump(e);
      EXPECT_EQ(saved(), found) << "cycle " << cycle << ", pumped";
    }
  }
}

// An undo and a redo with no pump between give back the document the last pump built: the next
// pump has nothing to rebuild, and no body is meshed again.
TEST_F(UndoAfterPump, ARedoRightAfterItsUndoLeavesNothingToRebuild) {
  apply(extrudeOf(sketch));
  dk_engine_pump(e);
  submitted(dk_cmd_set_dimension_expression(height, "2.2"));
  ASSERT_GT(dk_engine_pump(e), 0u);
  for (int steps = 1; steps <= 2; ++steps) {
    SCOPED_TRACE(steps);
    for (int k = 0; k < steps; ++k) ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
    for (int k = 0; k < steps; ++k) ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK) << dk_engine_last_error(e);
    drain();
    EXPECT_EQ(dk_engine_pump(e), 0u);
    for (const Ev& event : drain()) EXPECT_NE(event.kind, DK_EVENT_MESH) << event;
  }
  // With a pump between, the redo does not go by the marks the undo found.
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  ASSERT_GT(dk_engine_pump(e), 0u);
  ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
  EXPECT_GT(dk_engine_pump(e), 0u);
}

// A drag re-solves free radii as well as points: a cancel gives them back, and so does the undo
// of its end.
TEST_F(EngineTest, ADragGivesBackTheRadiiItMoved) {
  using doc::ConstraintKind;
  const Id sketch = apply(doc::testing::sketchOn(kOriginPlaneXY));
  auto sk = [&]() -> const doc::Sketch& { return *d().findFeature(sketch)->sketch(); };
  apply(doc::testing::addCircleFree(sketch, 0, 0, 5));
  const Id circle = sk().circles.back().id;
  const Id centre = sk().circles.back().centre;
  apply(doc::testing::addPoint(sketch, 5, 0));
  const Id rim = sk().points.back().id;
  apply(doc::testing::addConstraint(sketch, ConstraintKind::fixed, centre));
  apply(doc::testing::addConstraint(sketch, ConstraintKind::coincident, rim, circle));
  dk_engine_pump(e);
  const doc::Sketch before = sk();

  ASSERT_EQ(dk_engine_drag_begin(e, sketch, rim), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_drag_move(e, 8.5, 0.25), DK_STATUS_OK) << dk_engine_last_error(e);
  ASSERT_NE(sk().circles.back().radiusMm, before.circles.back().radiusMm);
  ASSERT_EQ(dk_engine_drag_cancel(e), DK_STATUS_OK);
  EXPECT_EQ(sk().circles, before.circles);
  EXPECT_EQ(sk().points, before.points);

  ASSERT_EQ(dk_engine_drag_begin(e, sketch, rim), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_drag_move(e, 8.5, 0.25), DK_STATUS_OK);
  const double dragged = sk().circles.back().radiusMm;
  ASSERT_EQ(dk_engine_drag_end(e), DK_STATUS_OK);
  dk_engine_pump(e);
  EXPECT_NEAR(sk().circles.back().radiusMm, dragged, 1e-9);  // the drag's radius stays
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  dk_engine_pump(e);
  EXPECT_EQ(sk().circles, before.circles);
  EXPECT_EQ(sk().points, before.points);
}

}  // namespace
}  // namespace dulko::capi::testing
