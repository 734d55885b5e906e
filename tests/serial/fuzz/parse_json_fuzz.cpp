// Fuzzing entry point of the JSON reader: libFuzzer calls it with arbitrary bytes, and the test
// suite replays the seed corpus through it. Any fault aborts: a crash, a refusal that points outside
// the text or carries another code, an offset beyond the text, or an escaper round trip that
// changes a string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "serial/document/json.h"

namespace {

using dulko::serial::JsonKind;
using dulko::serial::JsonValue;

void check(bool ok) {
  if (!ok) std::abort();
}

// Walks the tree with an explicit stack: offsets lie inside the text and point at the value's
// first byte; strings and names come back unchanged through the escaper.
void checkTree(const JsonValue& top, std::string_view text) {
  std::vector<const JsonValue*> stack = {&top};
  while (!stack.empty()) {
    const JsonValue* v = stack.back();
    stack.pop_back();
    check(v->offset < text.size());
    const char first = text[v->offset];
    switch (v->kind) {
      case JsonKind::null: check(first == 'n'); break;
      case JsonKind::boolean: check(first == (v->boolean ? 't' : 'f')); break;
      case JsonKind::number: check(first == '-' || (first >= '0' && first <= '9')); break;
      case JsonKind::string: check(first == '"'); break;
      case JsonKind::array: check(first == '[' && v->keys.empty()); break;
      case JsonKind::object: check(first == '{' && v->keys.size() == v->items.size()); break;
    }
    std::vector<std::string_view> texts(v->keys.begin(), v->keys.end());
    if (v->kind == JsonKind::string) texts.push_back(v->string);
    for (std::string_view s : texts) {
      std::string literal;
      dulko::serial::appendJsonString(literal, s);
      auto again = dulko::serial::parseJson(literal);
      check(again.ok() && again->kind == JsonKind::string && again->string == s);
    }
    for (const JsonValue& item : v->items) stack.push_back(&item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = dulko::serial::parseJson(text);
  if (!r.ok()) {
    check(r.error->code == dulko::ErrorCode::DocumentInvalid);
    check(r.error->position >= 0 && static_cast<std::size_t>(r.error->position) <= size);
    check(!r.error->message.empty());
    return 0;
  }
  checkTree(*r, text);
  return 0;
}
