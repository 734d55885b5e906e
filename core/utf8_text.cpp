/*
 * Each byte position is judged by one helper, which gives the length of the well-formed character
 * starting there or 0. The validity scan stops at the first 0. The two rewriting functions share a
 * loop that copies good characters whole and passes each stray byte to a callback, then resumes at
 * the very next byte.
 */
#include "core/utf8_text.h"

#include <cstdint>
#include <string>

namespace dulko {
namespace {

// The length of the well-formed character at `i`, 0 when the bytes there do not make one.
std::size_t characterAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range the second byte must lie in
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // Subtracting keeps the test free of overflow, since i is below the size. A character cut off by
  // the end of the text counts as stray from its lead byte on.
  if (text.size() - i < length) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// `text` with its well-formed characters as they are and every other byte handed to `stray`.
template <class Stray>
std::string rewriteStrays(std::string_view text, Stray stray) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = characterAt(text, i);
    if (length > 0) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    // Only one byte is consumed, so a good character right after a broken lead survives: C3 41
    // gives one stray byte and then "A".
    stray(out, static_cast<unsigned char>(text[i++]));
  }
  return out;
}

}  // namespace

std::size_t firstInvalidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = characterAt(text, i);
    if (length == 0) return i;
    i += length;
  }
  return text.size();
}

std::string escapedUtf8(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return rewriteStrays(text, [](std::string& out, unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  });
}

std::string latin1Strays(std::string_view text) {
  return rewriteStrays(text, [](std::string& out, unsigned char b) {
    // Two bytes hold the value's top two and low six bits: 0xE4 becomes 0xC0 | 3 = 0xC3, then 0x80
    // | 0x24 = 0xA4.
    out += static_cast<char>(0xC0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3F));
  });
}

std::string notUtf8(std::string_view text) {
  const std::size_t at = firstInvalidUtf8(text);
  // The scan's offset counts from 0 and the message from 1.
  return "'" + escapedUtf8(text) + "' is not UTF-8 text: byte " + std::to_string(at + 1) + " (" +
         escapedUtf8(text.substr(at, 1)) + ") begins no character";
}

}  // namespace dulko
