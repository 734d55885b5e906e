#include "core/number_text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

namespace dulko {

namespace {

// ASCII classes of the "C" locale; the C library's versions follow the process locale.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether [begin, end) starts with `word`, compared without regard to case.
bool startsWithWord(const char* begin, const char* end, std::string_view word) {
  if (static_cast<std::size_t>(end - begin) < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(begin[i]) != word[i]) return false;
  }
  return true;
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

}  // namespace

std::size_t readUnsignedNumber(const char* begin, const char* end, double& value) {
  if (begin >= end || !(isDigit(*begin) || *begin == '.')) return 0;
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

std::size_t readNumber(const char* begin, const char* end, double& value) {
  const char* p = begin;
  while (p < end && isSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  double magnitude = 0.0;
  std::size_t used = 0;
  if (startsWithWord(p, end, "infinity")) {
    magnitude = std::numeric_limits<double>::infinity();
    used = 8;
  } else if (startsWithWord(p, end, "inf")) {
    magnitude = std::numeric_limits<double>::infinity();
    used = 3;
  } else if (startsWithWord(p, end, "nan")) {
    magnitude = std::numeric_limits<double>::quiet_NaN();
    used = 3;
    // "nan(chars)" is taken whole only with its closing parenthesis.
    const char* q = p + 3;
    if (q < end && *q == '(') {
      ++q;
      while (q < end && (isDigit(*q) || (lower(*q) >= 'a' && lower(*q) <= 'z') || *q == '_')) ++q;
      if (q < end && *q == ')') used = static_cast<std::size_t>(q + 1 - p);
    }
  } else {
    used = readUnsignedNumber(p, end, magnitude);
  }
  if (used == 0) return 0;
  value = negative ? -magnitude : magnitude;
  return static_cast<std::size_t>(p - begin) + used;
}

std::string numberedFrom0(std::uint64_t count, std::string_view one, std::string_view many) {
  if (count == 0) return "no " + std::string(many);
  if (count == 1) return "1 " + std::string(one) + ", numbered 0";
  return std::to_string(count) + " " + std::string(many) + ", numbered 0 to " + std::to_string(count - 1);
}

}  // namespace dulko
