// Loading a document from its JSON text and saving it as such.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "capi/engine.h"
#include "serial/document/document_json.h"

namespace dulko::capi {

namespace {

int load(DkEngine& engine, const char* text) {
  engine.lastError.clear();
  auto loaded = serial::readDocument(std::string_view(text));
  if (!loaded) {
    engine.lastError = errorDetail(*loaded.error);
    return statusFor(*loaded.error);
  }
  auto replaced = engine.document.load(std::move(*loaded));
  if (!replaced) {
    // The document kept its content, so its bodies, meshes and exports stay valid as they are.
    engine.lastError = errorDetail(*replaced.error);
    return statusFor(*replaced.error);
  }
  // The drag's snapshot belongs to the document that is gone.
  engine.drag.active = false;
  engine.cache.clear();
  engine.lastPumpBodies.clear();
  for (DkEvent* event : engine.events) delete event;
  engine.events.clear();
  // A recording restarts from the loaded document; what was recorded before no longer applies.
  if (engine.transcript) {
    auto restarted = std::make_unique<serial::Transcript>();
    restarted->seed(engine.document);
    engine.transcript = std::move(restarted);
  }
  engine.push(DK_EVENT_HISTORY, 0, 0);
  ++engine.generation;
  return DK_STATUS_OK;
}

}  // namespace

}  // namespace dulko::capi

extern "C" {

DkStatus dk_engine_load(DkEngine* engine, const char* text) {
  if (text == nullptr) return dulko::capi::refuseNull(engine, "dk_engine_load", "the document's text");
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    return dulko::capi::load(*engine, text);
  } catch (...) {
    return dulko::capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_load");
  }
}

DkStatus dk_engine_save(DkEngine* engine, char* buffer, size_t capacity, size_t* length) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    return dulko::capi::copyOut(*engine, dulko::serial::writeDocument(engine->document), buffer, capacity, length);
  } catch (...) {
    return dulko::capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_save");
  }
}

}  // extern "C"
