#pragma once
// The built-in font families and the small font-reading interface over stb_truetype.
#include <cstdint>
#include <string_view>
#include <vector>

struct stbtt_fontinfo;

namespace dulko::text {

namespace stb {

// The parsed state of one font file: room for stb_truetype's font-info record. It refers
// to the font bytes and does not copy them.
struct Font {
  alignas(16) unsigned char storage[256] = {};
};

// One step of a glyph outline in font units (y upwards).
struct Vertex {
  std::uint8_t kind = 0;  // 0 move, 1 line, 2 quadratic (cx, cy), 3 cubic (cx, cy), (cx1, cy1)
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  std::int32_t cx1 = 0;
  std::int32_t cy1 = 0;
};

bool init(Font& font, unsigned char const* data, unsigned long size);
stbtt_fontinfo const& infoOf(Font const& font);
int glyphIndex(Font const& font, int codepoint);
void verticalMetrics(Font const& font, int& ascent, int& descent, int& lineGap);
int advance(Font const& font, int glyph);
int kern(Font const& font, int first, int second);
bool glyphBox(Font const& font, int glyph, int& x0, int& y0, int& x1, int& y1);
std::vector<Vertex> shape(Font const& font, int glyph);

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
