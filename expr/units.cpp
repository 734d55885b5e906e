/*
 * Gives the unit that results from each arithmetic operation and decides which words may serve as
 * names. The combine functions return nullopt where an operation has no meaning for its units, and
 * unitMismatch words an error from two units. Number is the neutral unit: in a sum it takes on the
 * other operand's unit, and it may be assigned to every target.
 */
#include "expr/units.h"

namespace dulko::expr {

namespace {

bool isDimensionless(Unit u) { return u == Unit::Number || u == Unit::Ratio; }

// Ratio wins over Number, so a ratio times 2 is still a ratio.
Unit dimensionlessResult(Unit a, Unit b) {
  return (a == Unit::Ratio || b == Unit::Ratio) ? Unit::Ratio : Unit::Number;
}

// Guards against values cast from outside the enum; without it, two equal unknown units would pass
// the a == b tests below.
bool isKnown(Unit u) { return static_cast<std::uint8_t>(u) <= 3; }

// ASCII only: the classes must not follow the process locale.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const char* unitName(Unit unit) {
  switch (unit) {
    case Unit::Number: return "number";
    case Unit::Ratio: return "ratio";
    case Unit::Length: return "length";
    case Unit::Angle: return "angle";
  }
  return "?";
}

std::string withArticle(Unit unit) { return (unit == Unit::Angle ? "an " : "a ") + std::string(unitName(unit)); }

// Not symmetric: a Number fits a Length target, but a Length or a Ratio does not fit a Number
// target.
bool isAssignable(Unit value, Unit target) { return value == target || value == Unit::Number; }

std::optional<Unit> combineAdditive(Unit a, Unit b) {
  if (!isKnown(a) || !isKnown(b)) return std::nullopt;
  if (a == b) return a;
  if (a == Unit::Number) return b;
  if (b == Unit::Number) return a;
  return std::nullopt;
}

std::optional<Unit> combineMultiply(Unit a, Unit b) {
  if (!isKnown(a) || !isKnown(b)) return std::nullopt;
  if (isDimensionless(a) && isDimensionless(b)) return dimensionlessResult(a, b);
  if (isDimensionless(a)) return b;
  if (isDimensionless(b)) return a;
  return std::nullopt;  // no areas
}

std::optional<Unit> combineDivide(Unit a, Unit b) {
  if (!isKnown(a) || !isKnown(b)) return std::nullopt;
  // A length divided by a number stays a length, but a number divided by a length has no unit here
  // and gives nullopt.
  if (isDimensionless(b)) return isDimensionless(a) ? dimensionlessResult(a, b) : a;
  if (a == b) return Unit::Ratio;  // length / length, angle / angle
  return std::nullopt;
}

std::optional<Unit> combinePower(Unit a, Unit b) {
  if (!isKnown(a) || !isKnown(b)) return std::nullopt;
  // Even a length to the power 2 is refused, as there is no unit for areas.
  if (isDimensionless(a) && isDimensionless(b)) return dimensionlessResult(a, b);
  return std::nullopt;
}

Error unitMismatch(std::string_view prefix, Unit a, Unit b, std::int32_t position) {
  std::string message(prefix);
  message += ' ';
  message += unitName(a);
  message += " and ";
  message += unitName(b);
  return makeError(ErrorCode::ExprUnitMismatch, std::move(message), position);
}

bool isReservedWord(std::string_view word) { return word == "mm" || word == "pi" || word == "deg"; }

// Accepts "d1" and "d01" with no limit on the digits; "d", "D1" and "d1a" are refused.
bool isDimensionName(std::string_view word) {
  if (word.size() < 2 || word[0] != 'd') return false;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (!isAsciiDigit(word[i])) return false;
  }
  return true;
}

bool isValidParameterName(std::string_view word) {
  if (word.empty()) return false;
  if (!isAsciiLetter(word[0]) && word[0] != '_') return false;
  for (char c : word) {
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_') return false;
  }
  // Keeps parameters off the names that addDimension mints: "d12" is refused, while "d12a" and
  // "_d12" are allowed.
  return !isReservedWord(word) && !isDimensionName(word);
}

}  // namespace dulko::expr
