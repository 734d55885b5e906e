// The engine handle: creation and destruction, the settings an engine keeps, the last error.
#include <cmath>
#include <new>
#include <string>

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
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    if (!(linear > 0) || !std::isfinite(linear)) {
      return dulko::capi::refuse(*engine, DK_STATUS_INVALID_ARGUMENT,
                                 "a deflection is a finite number of millimetres above 0, such as 0.1");
    }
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
    return dulko::capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_set_deflection");
  }
  engine->deflection = dulko::geom::Deflection{linear, false};
  return DK_STATUS_OK;
}

int64_t dk_engine_last_pump_micros(DkEngine* engine) { return engine != nullptr ? engine->lastPumpMicros : 0; }

DkStatus dk_engine_set_document_mode(DkEngine* engine, uint32_t mode) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  if (mode > DK_DOCUMENT_MODE_AGENT) {
    try {
      engine->lastError = "document mode " + std::to_string(mode) +
                          " is none; pass DK_DOCUMENT_MODE_MANUAL (0) or DK_DOCUMENT_MODE_AGENT (1)";
    } catch (...) {
      engine->lastError.clear();
    }
    return DK_STATUS_INVALID_ARGUMENT;
  }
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
