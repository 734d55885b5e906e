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
  try {
    auto transcript = std::make_unique<dulko::serial::Transcript>();
    transcript->seed(engine->document);
    engine->transcript = std::move(transcript);
    return DK_STATUS_OK;
  } catch (...) {
    return DK_STATUS_INTERNAL;
  }
}

int dk_engine_recording(DkEngine* engine) { return engine != nullptr && engine->transcript ? 1 : 0; }

DkStatus dk_engine_transcript(DkEngine* engine, char* buffer, size_t capacity, size_t* length) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  try {
    if (!engine->transcript) return dulko::capi::copyOut("", buffer, capacity, length);
    return dulko::capi::copyOut(engine->transcript->text(), buffer, capacity, length);
  } catch (...) {
    return DK_STATUS_INTERNAL;
  }
}

}  // extern "C"
