// Any bytes give a script or a failure with a message and a place, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "serial/script/dcmd_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = dulko::serial::parse(text);
  if (result.value.has_value() == result.error.has_value()) __builtin_trap();
  if (result.error) {
    const auto& e = *result.error;
    if (e.message.empty() || e.line < 1 || e.column < 0) __builtin_trap();
  } else {
    for (const auto& s : result.value->statements) {
      const int kinds = (s.groupMarker != 0) + (s.input.kind != dulko::serial::InputKind::None) + s.isDirective;
      if (kinds > 1 || s.line < 2) __builtin_trap();
    }
  }
  return 0;
}
