#pragma once
// The document file's own strict JSON reader and its string escaper. Every parsed value keeps the
// byte offset where it begins, so the document reader can point each complaint at a byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace dulko::serial {

enum class JsonKind : std::uint8_t { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };

// One parsed value owning its subtree. Built only by parseJson.
struct JsonValue {
  JsonKind kind = JsonKind::null;
  bool boolean = false;
  double number = 0;
  std::string string;              // decoded bytes; may hold NUL and invalid UTF-8
  std::vector<std::string> keys;   // object member names, decoded, in text order
  std::vector<JsonValue> items;    // array elements, or the member values in the order of keys
  std::uint64_t offset = 0;        // byte offset of the value's first byte in the text

  // The member whose name equals `name` byte for byte; null when there is none or this is not an
  // object. Names are unique within an object.
  const JsonValue* member(std::string_view name) const;
};

// Nesting deeper than this many levels is refused: a value is read at depth at most kMaxJsonDepth.
inline constexpr int kMaxJsonDepth = 32;

// Positions are 32-bit: longer texts are refused before parsing.
inline constexpr std::size_t kMaxJsonTextSize = 2147483647;
// The refusal of a longer text, at byte 0; a caller that sees the size first refuses with it too.
inline constexpr const char* kTextTooLarge = "the document is too large to read";

// The whole text as one value, or the first fault (ErrorCode::DocumentInvalid with its byte
// position). Strict: no duplicate member names, no trailing text, no number beyond a double.
Result<JsonValue> parseJson(std::string_view text);

// Appends `text` as one JSON string literal, quotes included; parsing it gives `text` back.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace dulko::serial
