// Any script run in a fresh engine ends with a status and, on a failure, a message and a line of
// the script; whatever it left saves, loads and saves again to the same bytes, and regenerates.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fuzz/engine_checks.h"

extern "C" int dulkoScriptRunFuzz(const std::uint8_t* data, std::size_t size) {
  using namespace dulko::fuzz;
  // The C text ends at the first NUL, as a client's would.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const char* text = bytes.c_str();
  DkEngine* engine = nullptr;
  if (dk_engine_create(&engine) != DK_STATUS_OK) __builtin_trap();
  std::int32_t line = -1;
  const int status = dk_engine_run_script(engine, text, &line);
  const char* message = dk_engine_last_error(engine);
  if (status == DK_STATUS_OK) {
    if (line != 0 || message == nullptr || *message != '\0') __builtin_trap();
  } else {
    const auto lines = 1 + static_cast<std::int32_t>(std::count(text, text + std::strlen(text), '\n'));
    // Undo and redo past the ends are refused without a message, and so is the run they end.
    const bool silent = status == DK_STATUS_NOTHING_TO_UNDO || status == DK_STATUS_NOTHING_TO_REDO;
    if (line < 0 || line > lines || message == nullptr || (*message == '\0' && !silent)) __builtin_trap();
  }
  reloadRegenerateAndClose(engine);
  return 0;
}

#ifdef DULKO_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return dulkoScriptRunFuzz(data, size);
}
#endif
