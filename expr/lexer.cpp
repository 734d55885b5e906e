#include "expr/lexer.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace dulko::expr {

namespace {

// ASCII classes of the "C" locale; the C library's versions follow the process locale.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// from_chars leaves the value alone when it is out of range, where strtod gives infinity for an
// overflow and zero for an underflow. Tell the two apart by the order of magnitude of the text
// read (`digits` is the mantissa and exponent, without any "0x").
double outOfRangeValue(std::string_view digits, bool hex) {
  auto isMantissaDigit = [hex](char c) { return hex ? isHexDigit(c) : isDigit(c); };
  std::int64_t magnitude = 0;  // in digits of the mantissa's base
  bool seenNonZero = false;
  bool afterPoint = false;
  std::size_t i = 0;
  for (; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    if (!isMantissaDigit(c)) break;
    if (!seenNonZero) {
      if (c != '0') {
        seenNonZero = true;
        if (!afterPoint) magnitude = 1;
      } else if (afterPoint) {
        --magnitude;
      }
    } else if (!afterPoint && magnitude < (std::int64_t{1} << 40)) {
      ++magnitude;
    }
  }
  if (!seenNonZero) return 0.0;
  std::int64_t exponent = 0;
  if (i < digits.size()) {
    ++i;  // 'e' or 'p'
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    for (; i < digits.size() && isDigit(digits[i]); ++i) {
      if (exponent < (std::int64_t{1} << 40)) exponent = exponent * 10 + (digits[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  const std::int64_t scale = hex ? magnitude * 4 + exponent : magnitude + exponent;
  return scale > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Reads the longest number at `begin` as strtod in the "C" locale would: decimal with fraction
// and exponent, or hexadecimal after "0x". Gives the number of bytes read, 0 when none.
std::size_t readNumber(const char* begin, const char* end, double& value) {
  // from_chars would also take a sign or "inf" here; strtod takes neither after "0x".
  if (end - begin >= 3 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X') &&
      (isHexDigit(begin[2]) || begin[2] == '.')) {
    const char* digits = begin + 2;
    // libstdc++ reads "1p+-1" as 1p-1; strtod stops before the "p". Hand from_chars only the
    // longest prefix strtod would take: mantissa, then "p" with an optional sign and digits.
    const char* limit = digits;
    while (limit < end && isHexDigit(*limit)) ++limit;
    if (limit < end && *limit == '.') {
      ++limit;
      while (limit < end && isHexDigit(*limit)) ++limit;
    }
    if (limit < end && (*limit == 'p' || *limit == 'P')) {
      const char* exponent = limit + 1;
      if (exponent < end && (*exponent == '+' || *exponent == '-')) ++exponent;
      if (exponent < end && isDigit(*exponent)) {
        while (exponent < end && isDigit(*exponent)) ++exponent;
        limit = exponent;
      }
    }
    double v = 0.0;
    const auto r = std::from_chars(digits, limit, v, std::chars_format::hex);
    if (r.ec == std::errc() || r.ec == std::errc::result_out_of_range) {
      if (r.ec == std::errc::result_out_of_range) {
        v = outOfRangeValue(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)), true);
      }
      value = v;
      return static_cast<std::size_t>(r.ptr - begin);
    }
    // "0x" with no hexadecimal digits: strtod reads the "0" alone.
  }
  double v = 0.0;
  const auto r = std::from_chars(begin, end, v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return 0;
  if (r.ec == std::errc::result_out_of_range) {
    v = outOfRangeValue(std::string_view(begin, static_cast<std::size_t>(r.ptr - begin)), false);
  }
  value = v;
  return static_cast<std::size_t>(r.ptr - begin);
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
    if (isDigit(c) || c == '.') {
      double value = 0.0;
      const std::size_t used = readNumber(base + i, base + size, value);
      if (used == 0) {
        return makeError(ErrorCode::ExprSyntax, "not a number", static_cast<std::int32_t>(position));
      }
      Token t;
      t.kind = TokenKind::Number;
      t.number = value;
      t.position = position;
      tokens.push_back(std::move(t));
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
      std::string message = "unexpected character '";
      message += c;
      message += '\'';
      return makeError(ErrorCode::ExprSyntax, std::move(message), static_cast<std::int32_t>(position));
    }
    Token t;
    t.kind = kind;
    t.position = position;
    tokens.push_back(std::move(t));
    ++i;
  }
  Token end;
  end.kind = TokenKind::End;
  end.position = static_cast<std::uint32_t>(size);
  tokens.push_back(std::move(end));
  return tokens;
}

}  // namespace dulko::expr
