// Dragging a sketch point: moves re-solve the sketch in place without commands, so a drag
// floods neither the history nor the event queue; its end submits the final positions as one
// undoable command, applied to the positions from before the drag.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "capi/engine.h"
#include "sketch/solve.h"

namespace dulko::capi {

namespace {

constexpr const char* kAgentLock =
    "the document is in AI mode: an agent session owns it and manual edits are refused — switch back to manual "
    "mode to edit by hand";

// The dragged sketch; null when the feature is gone or is no longer a sketch.
doc::Sketch* draggedSketch(DkEngine& engine) {
  doc::Feature* feature = engine.document.findFeature(engine.drag.sketch);
  return feature != nullptr ? feature->sketch() : nullptr;
}

// The item with id `ids[i]`: items keep their places unless another command removed some; look
// further only then.
template <class T>
T* itemAt(std::vector<T>& items, const std::vector<Id>& ids, std::size_t i) {
  if (i < items.size() && items[i].id == ids[i]) return &items[i];
  auto at = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == ids[i]; });
  return at != items.end() ? &*at : nullptr;
}

// Puts the snapshot's points back; points added since are left, points removed since are skipped.
void restorePoints(const DragState& drag, doc::Sketch& sketch) {
  for (std::size_t i = 0; i < drag.pointIds.size(); ++i) {
    doc::SketchPoint* point = itemAt(sketch.points, drag.pointIds, i);
    if (point == nullptr) continue;
    point->u = drag.positions[2 * i];
    point->v = drag.positions[2 * i + 1];
  }
}

// The radii the drag changed, as the snapshot holds them, by ascending circle id.
doc::SettledSketch changedRadii(const DragState& drag, doc::Sketch& sketch) {
  doc::SettledSketch changed{drag.sketch, {}, {}};
  for (std::size_t i = 0; i < drag.circleIds.size(); ++i) {
    const doc::SketchCircle* circle = itemAt(sketch.circles, drag.circleIds, i);
    if (circle != nullptr && circle->radiusMm != drag.radii[i]) changed.radii.push_back({circle->id, drag.radii[i]});
  }
  std::sort(changed.radii.begin(), changed.radii.end(),
            [](const doc::SettledRadius& a, const doc::SettledRadius& b) { return a.circle < b.circle; });
  return changed;
}

void restoreRadii(const DragState& drag, doc::Sketch& sketch) {
  for (std::size_t i = 0; i < drag.circleIds.size(); ++i) {
    if (doc::SketchCircle* circle = itemAt(sketch.circles, drag.circleIds, i)) circle->radiusMm = drag.radii[i];
  }
}

constexpr const char* kNoDrag = "no drag is in progress; begin one with dk_engine_drag_begin";
constexpr const char* kSketchGone = "the dragged sketch is gone; begin a new drag";

int begin(DkEngine& engine, Id sketchId, Id pointId) {
  if (engine.drag.active) {
    return refuse(engine, DK_STATUS_INVALID_ARGUMENT,
                  "a drag is already in progress; end or cancel it before beginning another");
  }
  engine.lastError.clear();
  if (engine.document.mode == doc::DocumentMode::ai && !engine.scriptSession) {
    engine.lastError = kAgentLock;
    return DK_STATUS_DOCUMENT_LOCKED;
  }
  if (refusedAsRolledBack(engine, nullptr)) return DK_STATUS_ROLLED_BACK;
  const doc::Feature* feature = engine.document.feature(sketchId);
  const doc::Sketch* sketch = feature != nullptr ? feature->sketch() : nullptr;
  if (sketch == nullptr) {
    return refuse(engine, DK_STATUS_NOT_FOUND,
                  noSuch("sketch", sketchId, "take sketch ids from dk_engine_feature_at or a submit's events"));
  }
  bool found = false;
  for (const doc::SketchPoint& point : sketch->points) found = found || point.id == pointId;
  if (!found) {
    return refuse(engine, DK_STATUS_NOT_FOUND,
                  "sketch " + std::to_string(sketchId) + " has no point " + std::to_string(pointId) +
                      "; take point ids from dk_engine_sketch_point_at");
  }

  // The snapshot is built aside so that running out of memory leaves no half-begun drag.
  DragState drag;
  drag.sketch = sketchId;
  drag.point = pointId;
  drag.pointIds.reserve(sketch->points.size());
  drag.positions.reserve(2 * sketch->points.size());
  for (const doc::SketchPoint& point : sketch->points) {
    drag.pointIds.push_back(point.id);
    drag.positions.push_back(point.u);
    drag.positions.push_back(point.v);
  }
  drag.circleIds.reserve(sketch->circles.size());
  drag.radii.reserve(sketch->circles.size());
  for (const doc::SketchCircle& circle : sketch->circles) {
    drag.circleIds.push_back(circle.id);
    drag.radii.push_back(circle.radiusMm);
  }
  drag.active = true;
  engine.drag = std::move(drag);
  return DK_STATUS_OK;
}

int move(DkEngine& engine, double u, double v) {
  if (!engine.drag.active) return refuse(engine, DK_STATUS_INVALID_ARGUMENT, kNoDrag);
  doc::Sketch* sketch = draggedSketch(engine);
  if (sketch == nullptr) return refuse(engine, DK_STATUS_NOT_FOUND, kSketchGone);
  engine.lastError.clear();
  auto dragged = sketch::dragSolve(*sketch, engine.document.symbols, engine.drag.point, u, v);
  if (!dragged) return refuse(engine, *dragged.error);
  return DK_STATUS_OK;
}

int cancel(DkEngine& engine) {
  if (!engine.drag.active) return refuse(engine, DK_STATUS_INVALID_ARGUMENT, kNoDrag);
  engine.drag.active = false;
  if (doc::Sketch* sketch = draggedSketch(engine)) {
    restorePoints(engine.drag, *sketch);
    restoreRadii(engine.drag, *sketch);
  }
  return DK_STATUS_OK;
}

int end(DkEngine& engine) {
  if (!engine.drag.active) return refuse(engine, DK_STATUS_INVALID_ARGUMENT, kNoDrag);
  engine.drag.active = false;
  doc::Sketch* sketch = draggedSketch(engine);
  if (sketch == nullptr) return refuse(engine, DK_STATUS_NOT_FOUND, kSketchGone);
  std::vector<Id> ids;
  std::vector<double> coordinates;
  ids.reserve(sketch->points.size());
  coordinates.reserve(2 * sketch->points.size());
  for (const doc::SketchPoint& point : sketch->points) {
    ids.push_back(point.id);
    coordinates.push_back(point.u);
    coordinates.push_back(point.v);
  }
  // Exact comparison: a point moved back to where it stood is no edit.
  if (ids == engine.drag.pointIds && coordinates == engine.drag.positions) {
    restoreRadii(engine.drag, *sketch);
    return DK_STATUS_OK;
  }
  restorePoints(engine.drag, *sketch);
  // Only another command can have emptied the sketch; there is nothing left to position.
  if (ids.empty()) {
    return refuse(engine, DK_STATUS_NOT_FOUND, "the dragged sketch has no points left to place; begin a new drag");
  }
  // The command carries the points; the radii the drag settled stay, and its undo record is
  // given their old values, so that an undo puts them back too.
  doc::SettledSketch radii = changedRadii(engine.drag, *sketch);
  DkCommand* command = dk_cmd_sketch_set_positions(engine.drag.sketch, ids.data(), coordinates.data(),
                                                   static_cast<std::uint32_t>(ids.size()));
  if (command == nullptr) {
    return refuse(engine, DK_STATUS_OUT_OF_MEMORY, "memory ran out placing the dragged points; the drag is undone");
  }
  const int status = dk_engine_submit(&engine, command, nullptr);
  if (status == DK_STATUS_OK) {
    engine.document.keepSettled({radii});
  } else {
    restoreRadii(engine.drag, *sketch);
  }
  return status;
}

template <class Step>
int guarded(DkEngine* engine, Step&& step, const char* call = __builtin_FUNCTION()) noexcept {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  int status = DK_STATUS_INTERNAL;
  try {
    status = step(*engine);
  } catch (...) {
    status = DK_STATUS_INTERNAL;
  }
  return told(*engine, writes, status, call);
}

}  // namespace

}  // namespace dulko::capi

extern "C" {

namespace capi = dulko::capi;

DkStatus dk_engine_drag_begin(DkEngine* engine, uint64_t sketch, uint64_t point) {
  return capi::guarded(engine, [&](DkEngine& e) { return capi::begin(e, sketch, point); });
}

DkStatus dk_engine_drag_move(DkEngine* engine, double u, double v) {
  return capi::guarded(engine, [&](DkEngine& e) { return capi::move(e, u, v); });
}

DkStatus dk_engine_drag_cancel(DkEngine* engine) { return capi::guarded(engine, capi::cancel); }

DkStatus dk_engine_drag_end(DkEngine* engine) { return capi::guarded(engine, capi::end); }

}  // extern "C"
