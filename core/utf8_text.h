#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace dulko {

// Where `text` stops being well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF), or the text's size when all of it is.
std::size_t firstInvalidUtf8(std::string_view text);

inline bool isUtf8(std::string_view text) { return firstInvalidUtf8(text) == text.size(); }

// `text` as a message may quote it: well-formed characters as they are, every other byte as
// "\x" and two upper-case hexadecimal digits, so that no message carries a stray byte.
std::string escapedUtf8(std::string_view text);

// `text` made well-formed: every byte that begins no character is read as the Latin-1 character
// of that value (0xE4 as "ä"), the encoding such bytes most often come from.
std::string latin1Strays(std::string_view text);

// Why `text`, which is not well-formed UTF-8, is refused, for a message to follow with its way
// out: "'pl\xC3' is not UTF-8 text: byte 3 (\xC3) begins no character".
std::string notUtf8(std::string_view text);

}  // namespace dulko
