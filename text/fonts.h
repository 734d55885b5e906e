#pragma once
// The built-in font families: the public list, and the parsed font of one family and style.
// Reading a parsed font (metrics, kerning, outlines) is the layout's business: text/stb_font.h.
#include <string_view>
#include <vector>

namespace dulko::text {

namespace stb {
struct Font;  // a parsed font, opaque outside the text layout
}  // namespace stb

// One built-in family as the public font list shows it.
struct BundledFont {
  char const* id = nullptr;      // the key a sketch text names its font by
  char const* family = nullptr;  // display name
  bool hasBold = false;
};

// The five families in their fixed order; made once, kept until exit.
std::vector<BundledFont> const& bundledFonts();

// The parsed font of the family `key` (exact bytes) in the asked style, or null. Bold asked
// of a family without bold gives the regular style. Each style is parsed at most once.
stb::Font const* openBundled(std::string_view key, bool bold);

}  // namespace dulko::text
