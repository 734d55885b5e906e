#pragma once
// The small font-reading interface over stb_truetype, internal to the text layout: metrics,
// kerning and glyph outlines of a parsed font, in font units.
#include <cstdint>
#include <vector>

struct stbtt_fontinfo;

namespace dulko::text::stb {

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

}  // namespace dulko::text::stb
