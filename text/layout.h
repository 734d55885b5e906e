#pragma once
// Layout of sketch text into per-character outlines in sketch coordinates.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/result.h"
#include "geom/types.h"
#include "text/align.h"

namespace dulko::text {

// What to lay out; the views must outlive the call.
struct TextSpec {
  std::string_view text;  // UTF-8
  std::string_view font;  // built-in family key
  bool bold = false;
  double height = 1;  // height of the capital H in millimetres, above 0
  double angle = 0;   // degrees, counter-clockwise about the anchor
  double x = 0;
  double y = 0;
  TextAlign align = TextAlign::Left;
};

// One laid-out character: its code-point index and its outline pieces (none for blanks).
struct PlacedGlyph {
  std::uint64_t index = 0;
  std::vector<geom::Profile2d> profiles;
};

// One glyph per decoded code point, in order. Recent layouts are kept per thread.
Result<std::vector<PlacedGlyph>, Error> layout(TextSpec const& spec);

// Whether this thread's layout cache holds an entry equal to the spec (a diagnostic).
bool layoutCached(TextSpec const& spec);

// Code points of UTF-8 text: malformed bytes give U+FFFD, carriage returns are dropped.
std::vector<std::uint32_t> decodeUtf8(std::string_view text);

}  // namespace dulko::text
