#pragma once
// Checks the engine's fuzz entry points share; a broken promise stops the program at once.
#include <string>

#include "capi/dulko.h"

namespace dulko::fuzz {

inline std::string savedText(DkEngine* engine) {
  std::size_t length = 0;
  if (dk_engine_save(engine, nullptr, 0, &length) != DK_STATUS_OK) __builtin_trap();
  std::string text(length + 1, '\0');
  if (dk_engine_save(engine, text.data(), text.size(), &length) != DK_STATUS_OK) __builtin_trap();
  text.resize(length);
  return text;
}

// A saved text loads into a new engine, which saves it again to the same bytes.
inline void expectReloads(const std::string& text) {
  DkEngine* again = nullptr;
  if (dk_engine_create(&again) != DK_STATUS_OK) __builtin_trap();
  if (dk_engine_load(again, text.c_str()) != DK_STATUS_OK || savedText(again) != text) __builtin_trap();
  dk_engine_destroy(again);
}

// What an engine holds reloads as saved and regenerates; then the engine and its events go.
inline void reloadRegenerateAndClose(DkEngine* engine) {
  expectReloads(savedText(engine));
  dk_engine_pump(engine);
  for (DkEvent* event = nullptr; dk_engine_poll_event(engine, &event) == DK_STATUS_OK && event != nullptr;) {
    dk_event_free(event);
  }
  dk_engine_destroy(engine);
}

}  // namespace dulko::fuzz
