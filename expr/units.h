#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace dulko::expr {

// The four units a value can carry. Lengths are millimetres and angles degrees; there are no
// conversion factors. The byte values are stored in documents.
enum class Unit : std::uint8_t {
  Number = 0,
  Ratio = 1,
  Length = 2,
  Angle = 3,
};

// A value with its unit.
struct Quantity {
  double value = 0.0;
  Unit unit = Unit::Number;

  friend bool operator==(const Quantity&, const Quantity&) = default;
};

// "number", "ratio", "length", "angle"; "?" for any other byte.
const char* unitName(Unit unit);
// The unit's name after its article: "a length", "an angle".
std::string withArticle(Unit unit);

// True when a value of unit `value` may stand where `target` is declared: the same unit, or a
// plain number.
bool isAssignable(Unit value, Unit target);

// The unit of a + b (also a - b, min, max), a * b, a / b and a ^ b; none when they do not combine.
std::optional<Unit> combineAdditive(Unit a, Unit b);
std::optional<Unit> combineMultiply(Unit a, Unit b);
std::optional<Unit> combineDivide(Unit a, Unit b);
std::optional<Unit> combinePower(Unit a, Unit b);

// ExprUnitMismatch at `position`: prefix + " " + unitName(a) + " and " + unitName(b).
Error unitMismatch(std::string_view prefix, Unit a, Unit b, std::int32_t position);

// Name words.
bool isReservedWord(std::string_view word);        // "mm", "pi", "deg"
bool isDimensionName(std::string_view word);       // "d" and one or more decimal digits
bool isValidParameterName(std::string_view word);  // identifier, not reserved, not dimension form

}  // namespace dulko::expr
