// Text in a sketch: one glyph id per character, so that each character's outline can be named
// as a region. The commands check the font and the length only; regeneration lays text out.
#include <cstddef>
#include <string>
#include <string_view>

#include "doc/commands/interpreter.h"
#include "doc/model/sketch_items.h"
#include "doc/commands/sketch_kinds.h"
#include "text/fonts.h"
#include "text/layout.h"

namespace dulko::doc::sketch_kinds {

namespace {

constexpr std::size_t kMaxCharacters = 256;

// The number of characters, or some number above the limit for a text that has more. A
// character takes at most four bytes and a carriage return counts for none, so a text with more
// other bytes than that is too long without being decoded.
std::size_t characterCount(std::string_view text) {
  std::size_t bytes = 0;
  for (char b : text) bytes += b != '\r' ? 1 : 0;
  if (bytes > 4 * kMaxCharacters) return kMaxCharacters + 1;
  return text::decodeUtf8(text).size();
}

Error invalid(const char* message) { return makeError(ErrorCode::InvalidArgument, message); }

Error tooLong() { return invalid("a text is at most 256 characters"); }

Error unknownFont(const std::string& font) {
  return makeError(ErrorCode::NotFound, "no bundled font called '" + font + "'");
}

}  // namespace

Result<Done, Error> addText(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  if (findItem((*found)->points, c.entity) == nullptr) {
    return Document::notFound("point — a text sits on an existing point");
  }
  const std::size_t characters = characterCount(c.textContent);
  if (characters == 0) return invalid("a text needs at least one character");
  if (characters > kMaxCharacters) return tooLong();
  if (text::openBundled(c.font, false) == nullptr) return unknownFont(c.font);
  if (c.bold != 0 && c.bold != 1) return invalid("a text is bold or it is not");
  if (c.align < 0 || c.align > 2) return invalid("a text is aligned left, centre or right");

  // The dimensions come first; the text and its glyphs follow them.
  std::string heightName, angleName;
  auto height = d.makeDimension(c.expression, expr::Unit::Length, kNoId, nullptr, heightName);
  if (!height) return *height.error;
  auto angle = d.makeDimension(c.expression2, expr::Unit::Angle, kNoId, nullptr, angleName);
  if (!angle) {
    (void)d.symbols.remove(*height);
    return *angle.error;
  }
  auto dropDimensions = [&] {
    (void)d.symbols.remove(*angle);
    (void)d.symbols.remove(*height);
  };
  auto id = d.mintId();
  if (!id) {
    dropDimensions();
    return *id.error;
  }
  SketchText t;
  t.id = *id;
  t.anchor = c.entity;
  t.text = c.textContent;
  t.font = c.font;
  t.bold = c.bold == 1;
  t.height = *height;
  t.angle = *angle;
  t.align = static_cast<text::TextAlign>(c.align);
  t.glyphs.reserve(characters);
  for (std::size_t k = 0; k < characters; ++k) {
    auto glyph = d.mintId();
    if (!glyph) {
      dropDimensions();
      return *glyph.error;
    }
    t.glyphs.push_back(*glyph);
  }

  out.subject = c.subject;
  out.mintedIds = {t.id, *height, *angle};
  out.mintedIds.insert(out.mintedIds.end(), t.glyphs.begin(), t.glyphs.end());
  out.mintedSymbolNames = {heightName, angleName};
  out.inverse.kind = InverseKind::RemoveSketchItems;
  out.inverse.subject = c.subject;
  out.inverse.createdItems = {t.id};
  out.inverse.createdItems.insert(out.inverse.createdItems.end(), t.glyphs.begin(), t.glyphs.end());
  out.inverse.createdSymbols = {*angle, *height};
  (*found)->texts.push_back(std::move(t));
  return Done{};
}

Result<Done, Error> setText(Document& d, const Command& c, Out& out) {
  auto found = d.commandSketch(c.subject);
  if (!found) return *found.error;
  SketchText* stored = findItem((*found)->texts, c.entity);
  if (stored == nullptr) return Document::notFound("text — not in this sketch");

  SketchText changed = *stored;
  if (!c.textContent.empty()) changed.text = c.textContent;
  if (!c.font.empty()) changed.font = c.font;
  if (c.bold >= 0) changed.bold = c.bold == 1;
  if (c.align >= 0) changed.align = static_cast<text::TextAlign>(c.align);
  const std::size_t characters = characterCount(changed.text);
  if (characters > kMaxCharacters) return tooLong();
  if (text::openBundled(changed.font, false) == nullptr) return unknownFont(changed.font);
  if (c.bold > 1) return invalid("a text is bold or it is not");
  if (c.align > 2) return invalid("a text is aligned left, centre or right");

  // Glyph ids are never taken away, so a character that comes back keeps its id.
  while (changed.glyphs.size() < characters) {
    auto glyph = d.mintNext(out);
    if (!glyph) return *glyph.error;
    changed.glyphs.push_back(*glyph);
  }
  out.inverse.kind = InverseKind::RestoreText;
  out.inverse.subject = c.subject;
  out.inverse.sketchItems.texts.push_back({0, *stored});
  *stored = std::move(changed);
  out.subject = c.subject;
  return Done{};
}

}  // namespace dulko::doc::sketch_kinds
