// Any text given to the engine's loader is a document or a refusal that leaves the engine as it
// was; a loaded document saves, loads and saves again to the same bytes, and regenerates.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/engine_checks.h"

extern "C" int dulkoDocumentLoadFuzz(const std::uint8_t* data, std::size_t size) {
  using namespace dulko::fuzz;
  const std::string text(reinterpret_cast<const char*>(data), size);
  DkEngine* engine = nullptr;
  if (dk_engine_create(&engine) != DK_STATUS_OK) __builtin_trap();
  const std::string fresh = savedText(engine);
  if (dk_engine_load(engine, text.c_str()) != DK_STATUS_OK) {
    // A refusal names itself and changes nothing.
    const char* message = dk_engine_last_error(engine);
    if (message == nullptr || *message == '\0' || savedText(engine) != fresh) __builtin_trap();
    dk_engine_destroy(engine);
    return 0;
  }
  reloadRegenerateAndClose(engine);
  return 0;
}

#ifdef DULKO_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return dulkoDocumentLoadFuzz(data, size);
}
#endif
