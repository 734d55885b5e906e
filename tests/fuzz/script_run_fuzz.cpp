// Any script run in a fresh engine ends with a status and, on a failure, a message and a line of
// the script; whatever it left saves, loads and saves again to the same bytes, and regenerates.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "capi/dulko.h"

namespace {

std::string savedText(DkEngine* engine) {
  std::size_t length = 0;
  if (dk_engine_save(engine, nullptr, 0, &length) != DK_STATUS_OK) __builtin_trap();
  std::string text(length + 1, '\0');
  if (dk_engine_save(engine, text.data(), text.size(), &length) != DK_STATUS_OK) __builtin_trap();
  text.resize(length);
  return text;
}

void drain(DkEngine* engine) {
  for (DkEvent* event = nullptr; dk_engine_poll_event(engine, &event) == DK_STATUS_OK && event != nullptr;) {
    dk_event_free(event);
  }
}

}  // namespace

extern "C" int dulkoScriptRunFuzz(const std::uint8_t* data, std::size_t size) {
  // The C text ends at the first NUL, as a client's would.
  const std::string text(reinterpret_cast<const char*>(data), size);
  DkEngine* engine = nullptr;
  if (dk_engine_create(&engine) != DK_STATUS_OK) __builtin_trap();
  std::int32_t line = -1;
  const int status = dk_engine_run_script(engine, text.c_str(), &line);
  const char* message = dk_engine_last_error(engine);
  if (status == DK_STATUS_OK) {
    if (line != 0 || message == nullptr || *message != '\0') __builtin_trap();
  } else {
    const auto lines = 1 + static_cast<std::int32_t>(std::count(text.c_str(), text.c_str() + std::strlen(text.c_str()), '\n'));
    if (line < 0 || line > lines || message == nullptr || *message == '\0') __builtin_trap();
  }
  const std::string first = savedText(engine);
  DkEngine* again = nullptr;
  if (dk_engine_create(&again) != DK_STATUS_OK) __builtin_trap();
  if (dk_engine_load(again, first.c_str()) != DK_STATUS_OK || savedText(again) != first) __builtin_trap();
  dk_engine_destroy(again);
  dk_engine_pump(engine);
  drain(engine);
  dk_engine_destroy(engine);
  return 0;
}

#ifdef DULKO_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return dulkoScriptRunFuzz(data, size);
}
#endif
