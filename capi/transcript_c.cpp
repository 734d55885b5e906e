// Recording: the transcript an engine keeps of its document's changes while recording is on.
#include <memory>
#include <string>

#include "capi/engine.h"

extern "C" {

DkStatus dk_engine_set_recording(DkEngine* engine, int on) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  if (on == 0) {
    engine->transcript.reset();
    return DK_STATUS_OK;
  }
  // Recording that runs keeps its lines: it is not seeded again.
  if (engine->transcript) return DK_STATUS_OK;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    auto transcript = std::make_unique<dulko::serial::Transcript>();
    transcript->seed(engine->document);
    engine->transcript = std::move(transcript);
    return DK_STATUS_OK;
  } catch (...) {
    return dulko::capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_set_recording");
  }
}

int dk_engine_recording(DkEngine* engine) { return engine != nullptr && engine->transcript ? 1 : 0; }

DkStatus dk_engine_transcript(DkEngine* engine, char* buffer, size_t capacity, size_t* length) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    if (!engine->transcript) return dulko::capi::copyOut(*engine, "", buffer, capacity, length);
    return dulko::capi::copyOut(*engine, engine->transcript->text(), buffer, capacity, length);
  } catch (...) {
    return dulko::capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_transcript");
  }
}

}  // extern "C"
