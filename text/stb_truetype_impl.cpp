// The one translation unit that compiles stb_truetype; the rest of the program reads fonts
// through the wrappers below.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <new>

#include "text/stb_font.h"

namespace dulko::text::stb {
namespace {

// The record lives in raw bytes so that the header needs no stb_truetype; a larger record breaks
// the build here instead of overrunning the buffer.
static_assert(sizeof(::stbtt_fontinfo) <= sizeof(Font::storage), "font storage too small for stbtt_fontinfo");
static_assert(alignof(::stbtt_fontinfo) <= 16, "font storage under-aligned");

::stbtt_fontinfo const* info(Font const& font) {
  // Valid only once init has constructed the record in the storage; launder gives access to that
  // object through the byte array's address.
  return std::launder(reinterpret_cast<::stbtt_fontinfo const*>(font.storage));
}

}  // namespace

bool init(Font& font, unsigned char const* data, unsigned long size) {
  if (data == nullptr || size == 0) return false;
  auto* record = new (font.storage)::stbtt_fontinfo{};
  // Index 0 selects the first font when the data is a collection.
  const int offset = stbtt_GetFontOffsetForIndex(data, 0);
  if (offset < 0 || static_cast<unsigned long>(offset) >= size) return false;
  return stbtt_InitFont(record, data, offset) != 0;
}

stbtt_fontinfo const& infoOf(Font const& font) { return *info(font); }

// Yields 0 for a code point the font lacks, which the layout checks for when it looks up the H.
int glyphIndex(Font const& font, int codepoint) { return stbtt_FindGlyphIndex(info(font), codepoint); }

void verticalMetrics(Font const& font, int& ascent, int& descent, int& lineGap) {
  stbtt_GetFontVMetrics(info(font), &ascent, &descent, &lineGap);
}

int advance(Font const& font, int glyph) {
  int width = 0;
  int bearing = 0;
  stbtt_GetGlyphHMetrics(info(font), glyph, &width, &bearing);
  return width;
}

int kern(Font const& font, int first, int second) { return stbtt_GetGlyphKernAdvance(info(font), first, second); }

bool glyphBox(Font const& font, int glyph, int& x0, int& y0, int& x1, int& y1) {
  // Glyph numbers are range-checked here, and the outputs stay untouched when the check fails.
  if (glyph < 0 || glyph >= info(font)->numGlyphs) return false;
  return stbtt_GetGlyphBox(info(font), glyph, &x0, &y0, &x1, &y1) != 0;
}

std::vector<Vertex> shape(Font const& font, int glyph) {
  std::vector<Vertex> out;
  if (glyph < 0 || glyph >= info(font)->numGlyphs) return out;
  ::stbtt_vertex* vertices = nullptr;
  // The library allocates the vertex array, so it is released below once copied.
  const int count = stbtt_GetGlyphShape(info(font), glyph, &vertices);
  out.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (int i = 0; i < count; ++i) {
    ::stbtt_vertex const& v = vertices[i];
    Vertex o;
    switch (v.type) {
      // These numbers must agree with Vertex::kind, which contoursOf switches on.
      case STBTT_vmove: o.kind = 0; break;
      case STBTT_vline: o.kind = 1; break;
      case STBTT_vcurve: o.kind = 2; break;
      case STBTT_vcubic: o.kind = 3; break;
      // Continues the for loop, so a step of another type is left out entirely.
      default: continue;
    }
    o.x = v.x;
    o.y = v.y;
    // Control points are copied only for the kinds that use them and stay zero otherwise.
    if (o.kind >= 2) {
      o.cx = v.cx;
      o.cy = v.cy;
    }
    if (o.kind == 3) {
      o.cx1 = v.cx1;
      o.cy1 = v.cy1;
    }
    out.push_back(o);
  }
  if (vertices != nullptr) stbtt_FreeShape(info(font), vertices);
  return out;
}

}  // namespace dulko::text::stb
