#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace dulko::expr {

enum class TokenKind : std::uint8_t {
  Number = 0,
  Identifier = 1,
  Plus = 2,
  Minus = 3,
  Star = 4,
  Slash = 5,
  Caret = 6,
  LeftParen = 7,
  RightParen = 8,
  Comma = 9,
  End = 10,
};

struct Token {
  TokenKind kind = TokenKind::End;
  double number = 0.0;      // Number tokens only
  std::string text;         // Identifier tokens only
  std::uint32_t position = 0;  // byte offset; the text's length for End
};

// Longest text accepted; positions must fit an Error's signed 32-bit offset.
inline constexpr std::size_t kMaxExpressionLength = 0x7FFFFFFF;

// The tokens of `text`, always ending with one End token. Numbers are read as the "C" locale
// reads them whatever the process locale is.
Result<std::vector<Token>, Error> tokenize(std::string_view text);

}  // namespace dulko::expr
