#pragma once
// Mathematical constants shared by every subsystem, defined once.
#include <numbers>

namespace dulko {

inline constexpr double kPi = std::numbers::pi;

}  // namespace dulko
