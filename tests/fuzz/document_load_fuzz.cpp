// Any text given to the engine's loader is a document or a refusal that leaves the engine as it
// was; a loaded document saves, loads and saves again to the same bytes, and regenerates.
#include <cstddef>
#include <cstdint>
#include <string>

#include "capi/dulko.h"

namespace {

std::string saved(DkEngine* engine) {
  std::size_t length = 0;
  if (dk_engine_save(engine, nullptr, 0, &length) != DK_STATUS_OK) __builtin_trap();
  std::string text(length + 1, '\0');
  if (dk_engine_save(engine, text.data(), text.size(), &length) != DK_STATUS_OK) __builtin_trap();
  text.resize(length);
  return text;
}

}  // namespace

extern "C" int dulkoDocumentLoadFuzz(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  DkEngine* engine = nullptr;
  if (dk_engine_create(&engine) != DK_STATUS_OK) __builtin_trap();
  const std::string fresh = saved(engine);
  const int status = dk_engine_load(engine, text.c_str());
  if (status != DK_STATUS_OK) {
    // A refusal names itself and changes nothing.
    const char* message = dk_engine_last_error(engine);
    if (message == nullptr || *message == '\0' || saved(engine) != fresh) __builtin_trap();
  } else {
    const std::string first = saved(engine);
    DkEngine* again = nullptr;
    if (dk_engine_create(&again) != DK_STATUS_OK) __builtin_trap();
    if (dk_engine_load(again, first.c_str()) != DK_STATUS_OK || saved(again) != first) __builtin_trap();
    dk_engine_destroy(again);
    dk_engine_pump(engine);
    for (DkEvent* event = nullptr; dk_engine_poll_event(engine, &event) == DK_STATUS_OK && event != nullptr;) {
      dk_event_free(event);
    }
  }
  dk_engine_destroy(engine);
  return 0;
}

#ifdef DULKO_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return dulkoDocumentLoadFuzz(data, size);
}
#endif
