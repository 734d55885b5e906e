// The pump, the event queue and the event accessors.
#include <chrono>
#include <new>
#include <utility>

#include "capi/engine.h"
#include "rebuild/rebuild.h"

// Events are dropped silently when memory runs out, because this is also called while handling an
// exception and must not throw. A queued event belongs to the engine until it is polled.
void DkEngine::push(DkEventKind kind, std::uint64_t seq, std::uint64_t subject,
                    std::vector<dulko::Id> allocated) noexcept {
  DkEvent* event = new (std::nothrow) DkEvent;
  if (event == nullptr) return;
  event->kind = kind;
  event->seq = seq;
  event->subject = subject;
  event->allocated = std::move(allocated);
  try {
    events.push_back(event);
  } catch (...) {
    delete event;
  }
}

// Takes over the caller's reference to the mesh. Each failure path gives it back, so the caller
// must not release it after this call.
void DkEngine::pushMesh(dulko::Id body, DkMesh* mesh) noexcept {
  DkEvent* event = new (std::nothrow) DkEvent;
  if (event == nullptr) {
    dk_mesh_release(mesh);
    return;
  }
  event->kind = DK_EVENT_MESH;
  event->subject = body;
  event->mesh = mesh;
  try {
    events.push_back(event);
  } catch (...) {
    delete event;  // releases the mesh reference with it
  }
}

namespace {

// Queues one event per feature that carries only its id, so a client has to ask the engine for the
// state itself.
void pushStates(DkEngine& engine, const std::vector<dulko::Id>& features) {
  for (dulko::Id id : features) engine.push(DK_EVENT_FEATURE_CHANGED, 0, id);
}

}  // namespace

extern "C" {

// Regenerates what changed and queues the outcome between a begin and an end event: meshes first,
// then feature states, then relations.
uint32_t dk_engine_pump(DkEngine* engine) {
  if (engine == nullptr) return 0;
  // Every pump is a point at which a replay must have regenerated too, even one with nothing to do.
  if (engine->transcript) {
    try {
      engine->transcript->recordPump();
    } catch (...) {
      // Nothing has been regenerated yet, so the dirty features are still waiting for the next
      // pump.
      return 0;
    }
  }
  dulko::doc::Document& document = engine->document;
  // An idle pump returns before the begin event, so a client sees no begin and end pair for it.
  if (document.dirtyFeatures.empty() && !document.reevaluate) return 0;
  bool ended = false;
  try {
    const auto started = std::chrono::steady_clock::now();
    engine->push(DK_EVENT_PUMP_BEGIN, 0, 0);
    // Runs inside the `try`, after the begin event, so an exception from the hook still leads to
    // an end event.
    if (engine->beforeRegenerate != nullptr) engine->beforeRegenerate(*engine);
    dulko::rebuild::Report report = dulko::rebuild::run(document, engine->cache, engine->deflection);
    // The solves' moves belong to the newest applied command, so that its undo puts them back;
    // a sketch being dragged holds the drag's positions, which its end or cancel replaces.
    if (engine->drag.active) {
      std::erase_if(report.settled, [&](const dulko::doc::SettledSketch& s) { return s.sketch == engine->drag.sketch; });
    }
    document.keepSettled(report.settled);
    engine->lastPumpBodies = std::move(report.bodies);
    ++engine->generation;
    for (const dulko::rebuild::BodyMesh& changed : report.meshes) {
      if (!changed.mesh) continue;
      // If no handle can be made, that body's mesh event is skipped and the pump carries on with
      // the rest.
      DkMesh* mesh = dulko::capi::newMesh(changed.mesh, changed.body);
      if (mesh != nullptr) engine->pushMesh(changed.body, mesh);
    }
    pushStates(*engine, report.failed);
    pushStates(*engine, report.blocked);
    pushStates(*engine, report.suppressed);
    pushStates(*engine, report.rolledBack);
    for (dulko::Id relation : document.settleRelations()) engine->push(DK_EVENT_RELATION, 0, relation);
    engine->push(DK_EVENT_PUMP_END, 0, 0);
    ended = true;
    const auto elapsed = std::chrono::steady_clock::now() - started;
    engine->lastPumpMicros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    // Blocked, suppressed and rolled back features are not counted: 3 rebuilt, 1 failed and 2
    // blocked give 4. A result of 0 can also mean an idle pump or an exception.
    return static_cast<uint32_t>(report.rebuilt.size() + report.failed.size());
  } catch (...) {
    // A client waiting for the end of the pump still gets it.
    if (!ended) engine->push(DK_EVENT_PUMP_END, 0, 0);
    return 0;
  }
}

// An empty queue is a success with a NULL event, so a client polls until it gets NULL. A returned
// event has left the queue and belongs to the caller, who must free it.
DkStatus dk_engine_poll_event(DkEngine* engine, DkEvent** out) {
  if (out == nullptr) return dulko::capi::refuseNull(engine, "dk_engine_poll_event", "a place for the event");
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  if (engine->events.empty()) {
    *out = nullptr;
    return DK_STATUS_OK;
  }
  *out = engine->events.front();
  engine->events.pop_front();
  return DK_STATUS_OK;
}

// A NULL event reads as `DK_EVENT_APPLIED`, so the kind alone does not reveal it.
int dk_event_kind(const DkEvent* event) { return event != nullptr ? event->kind : DK_EVENT_APPLIED; }

uint64_t dk_event_seq(const DkEvent* event) { return event != nullptr ? event->seq : 0; }

uint64_t dk_event_subject(const DkEvent* event) { return event != nullptr ? event->subject : 0; }

size_t dk_event_allocated_count(const DkEvent* event) { return event != nullptr ? event->allocated.size() : 0; }

uint64_t dk_event_allocated_id(const DkEvent* event, uint32_t index) {
  if (event == nullptr || index >= event->allocated.size()) return 0;
  return event->allocated[index];
}

// Moves the mesh reference to the caller, who must release it; a second call gives NULL. A mesh
// that is not taken is released with the event.
DkMesh* dk_event_take_mesh(DkEvent* event) {
  if (event == nullptr) return nullptr;
  return std::exchange(event->mesh, nullptr);
}

void dk_event_free(DkEvent* event) { delete event; }

}  // extern "C"
