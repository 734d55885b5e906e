#include "core/length_range.h"

#include <charconv>
#include <cmath>

namespace dulko {

namespace {

// Locale-free, short and exact enough to recognise the value given: 1e+200, 3e-08, 0.0001.
std::string shortNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7);
  return ec == std::errc() ? std::string(text, end) : std::string("?");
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
