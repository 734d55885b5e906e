#pragma once
#include <cstdint>

namespace dulko::text {

// Horizontal alignment of each line of a text; any other stored value reads as Left.
enum class TextAlign : std::uint8_t { Left = 0, Centre = 1, Right = 2 };

}  // namespace dulko::text
