/*
 * Cuts expression text into tokens in one pass from left to right, choosing the kind of each token
 * by its first byte. Spaces only separate tokens, and names are made of ASCII letters, digits and
 * underscores. The first byte that fits nothing ends the pass with an error at its offset, so a
 * caller gets either the whole list or no tokens.
 */
#include "expr/lexer.h"

#include <cstdint>

#include "core/number_text.h"
#include "core/utf8_text.h"

namespace dulko::expr {

namespace {

// ASCII classes of the "C" locale; the C library's versions follow the process locale.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

TokenKind punctuation(char c) {
  switch (c) {
    case '+': return TokenKind::Plus;
    case '-': return TokenKind::Minus;
    case '*': return TokenKind::Star;
    case '/': return TokenKind::Slash;
    case '^': return TokenKind::Caret;
    case '(': return TokenKind::LeftParen;
    case ')': return TokenKind::RightParen;
    case ',': return TokenKind::Comma;
    default: return TokenKind::End;  // not punctuation
  }
}

}  // namespace

Result<std::vector<Token>, Error> tokenize(std::string_view text) {
  // Checked before the loop, which narrows offsets to 32 bits.
  if (text.size() > kMaxExpressionLength) {
    return makeError(ErrorCode::ExprSyntax, "expression is too long", 0);
  }
  std::vector<Token> tokens;
  const char* const base = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = text[i];
    const auto position = static_cast<std::uint32_t>(i);
    if (isSpace(c)) {
      ++i;
      continue;
    }
    // A leading sign is not part of the number: -5 becomes Minus and then 5. A dot may start a
    // number, and if nothing can be read there the text is refused.
    if (isDigit(c) || c == '.') {
      double value = 0.0;
      const std::size_t used = readUnsignedNumber(base + i, base + size, value);
      if (used == 0) {
        return makeError(ErrorCode::ExprSyntax, "not a number", static_cast<std::int32_t>(position));
      }
      Token t;
      t.kind = TokenKind::Number;
      t.number = value;
      t.position = position;
      tokens.push_back(std::move(t));
      // used is above zero here, so the loop moves on.
      i += used;
      continue;
    }
    if (isLetter(c) || c == '_') {
      std::size_t j = i + 1;
      while (j < size && (isLetter(text[j]) || isDigit(text[j]) || text[j] == '_')) ++j;
      Token t;
      t.kind = TokenKind::Identifier;
      t.text = std::string(text.substr(i, j - i));
      t.position = position;
      tokens.push_back(std::move(t));
      i = j;
      continue;
    }
    const TokenKind kind = punctuation(c);
    if (kind == TokenKind::End) {
      // A character of several bytes is shown whole; a byte that begins none, escaped.
      std::size_t length = 1;
      while (length < 4 && i + length < size && !isUtf8(text.substr(i, length))) ++length;
      // The search stops at the shortest valid sequence, two bytes for é. If none is found within
      // four bytes or before the text ends, the first byte alone is shown.
      std::string message = "unexpected character '";
      message += escapedUtf8(isUtf8(text.substr(i, length)) ? text.substr(i, length) : text.substr(i, 1));
      message += '\'';
      return makeError(ErrorCode::ExprSyntax, std::move(message), static_cast<std::int32_t>(position));
    }
    Token t;
    t.kind = kind;
    t.position = position;
    tokens.push_back(std::move(t));
    ++i;
  }
  // Errors about a missing piece at the end point just past the last byte.
  Token end;
  end.kind = TokenKind::End;
  end.position = static_cast<std::uint32_t>(size);
  tokens.push_back(std::move(end));
  return tokens;
}

}  // namespace dulko::expr
