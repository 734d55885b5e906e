#pragma once
// What the files of the dcmd reader share. The reader is split by job:
//   dcmd_parser.cpp      lines: the header, "!load" blocks, and each line to its statement kind
//   dcmd_tokens.cpp      the tokens of a line and the cursor (LineParser) that reads them
//   dcmd_clauses.cpp     clauses shared by the command forms and the directives
//   dcmd_directives.cpp  "!" directives and "!assert" lines
//   dcmd_commands.cpp    the command forms, one reader per command word
// Internal to serial/script/.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "serial/script/dcmd_parser.h"

namespace dulko::serial::detail {

// Joins text by appending; g++ 12 warns falsely on chains of "literal" + std::string.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string s;
  (s += ... += parts);
  return s;
}

// Columns and line numbers of texts beyond 2 GiB saturate rather than wrap.
inline std::int32_t toInt32(std::uint64_t n) {
  return n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(n);
}

inline std::uint32_t toColumn(std::size_t offset) {
  const std::uint64_t column = static_cast<std::uint64_t>(offset) + 1;
  return column > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(column);
}

inline ParseError errorAt(std::string message, std::int32_t line, std::int64_t column) {
  return ParseError{std::move(message), line, toInt32(static_cast<std::uint64_t>(column))};
}

inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes that end a word.
inline bool endsWord(char c) {
  return isBlank(c) || c == '"' || c == '#' || c == '(' || c == ')' || c == ',' || c == '=';
}

inline bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

inline constexpr const char* kZeroDirection = "a face's direction cannot be (0, 0, 0)";

inline bool isZero(const std::array<double, 3>& v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0; }

// An index or ordinal slot of 32 bits keeps the low bits of the number.
bool ordinal(LineParser& p, std::uint32_t& out);

// One directive line, its "!" word included.
bool parseDirective(LineParser& p, Directive& d);

}  // namespace dulko::serial::detail
