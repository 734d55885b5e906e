#include "core/length_range.h"

#include <charconv>
#include <cmath>

namespace dulko {

namespace {

// Which side of each bound a magnitude lies on.
int sides(double value) {
  const double m = std::abs(value);
  return (m < kMinLength ? 1 : 0) | (m > kMaxLength ? 2 : 0);
}

// Locale-free and short (1e+200, 3e-08, 0.0001): seven digits, or as many more as it takes to
// keep a value just outside the range from reading as its bound (1000000.4, not 1000000).
std::string shortNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[32];
  std::to_chars_result made{};
  for (int digits = 7; digits <= 17; ++digits) {
    made = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    if (made.ec != std::errc()) return "?";
    double back = 0;
    std::from_chars(text, made.ptr, back);
    if (sides(back) == sides(value)) break;
  }
  return std::string(text, made.ptr);
}

}  // namespace

std::string lengthRangeText() { return shortNumber(kMinLength) + " mm to " + shortNumber(kMaxLength) + " mm"; }

std::string sizeOutOfRange(std::string_view what, double value, std::string_view hint) {
  std::string out(what);
  out += " of " + shortNumber(value) + " mm is outside the working range of sizes, " + lengthRangeText() + " — ";
  out += hint;
  return out;
}

std::string positionOutOfRange(std::string_view what, double value) {
  std::string out(what);
  out += " at " + shortNumber(value) + " mm lies outside the working range, " + shortNumber(kMaxLength) +
         " mm each way from the origin — keep the model within that range";
  return out;
}

}  // namespace dulko
