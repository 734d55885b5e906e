// The engine handle: creation and destruction, the settings an engine keeps, the last error.
#include <cmath>
#include <new>

#include "capi/engine.h"
#include "geom/tessellate.h"

DkEngine::DkEngine() {
  document.faceOracle = &faceOracle;
  document.assets = &assets;
}

DkEngine::~DkEngine() {
  for (DkEvent* event : events) delete event;
  events.clear();
}

extern "C" {

DkStatus dk_engine_create(DkEngine** out) {
  if (out == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  *out = nullptr;
  void* memory = ::operator new(sizeof(DkEngine), std::nothrow);
  if (memory == nullptr) return DK_STATUS_OUT_OF_MEMORY;
  try {
    *out = new (memory) DkEngine();
  } catch (...) {
    // The members built so far were destroyed by the unwinding; only the storage is left.
    ::operator delete(memory);
    return DK_STATUS_INTERNAL;
  }
  return DK_STATUS_OK;
}

void dk_engine_destroy(DkEngine* engine) { delete engine; }

const char* dk_engine_last_error(DkEngine* engine) { return engine != nullptr ? engine->lastError.c_str() : ""; }

DkStatus dk_engine_set_deflection(DkEngine* engine, double linear) {
  // A non-finite tolerance would fail every later tessellation.
  if (engine == nullptr || !(linear > 0) || !std::isfinite(linear)) return DK_STATUS_INVALID_ARGUMENT;
  try {
    // Finer than the bodies on show can be meshed at is refused, naming the body that bounds it;
    // bodies built later are meshed at their own floor when the value is finer.
    double finest = dulko::geom::finestDeflection(nullptr);
    dulko::Id bounding = dulko::kNoId;
    for (dulko::Id body : engine->lastPumpBodies) {
      const double floor = dulko::geom::finestDeflection(engine->cache.bodyShape(body));
      if (floor > finest) {
        finest = floor;
        bounding = body;
      }
    }
    if (linear < finest) {
      engine->lastError = dulko::geom::tooFineMessage(
          linear, bounding != dulko::kNoId ? dulko::capi::bodyName(*engine, bounding) : std::string("any body"), finest);
      return DK_STATUS_INVALID_ARGUMENT;
    }
  } catch (...) {
    return DK_STATUS_INTERNAL;
  }
  engine->deflection = dulko::geom::Deflection{linear, false};
  return DK_STATUS_OK;
}

int64_t dk_engine_last_pump_micros(DkEngine* engine) { return engine != nullptr ? engine->lastPumpMicros : 0; }

DkStatus dk_engine_set_document_mode(DkEngine* engine, uint32_t mode) {
  if (engine == nullptr || mode > DK_DOCUMENT_MODE_AGENT) return DK_STATUS_INVALID_ARGUMENT;
  engine->lastError.clear();
  const auto wanted = static_cast<dulko::doc::DocumentMode>(mode);
  if (engine->document.mode != wanted) {
    engine->document.mode = wanted;
    ++engine->document.revision;
  }
  return DK_STATUS_OK;
}

int dk_engine_document_mode(DkEngine* engine) {
  return engine != nullptr && engine->document.mode == dulko::doc::DocumentMode::ai ? 1 : 0;
}

uint64_t dk_engine_document_revision(DkEngine* engine) {
  return engine != nullptr ? engine->document.revision : 0;
}

}  // extern "C"
