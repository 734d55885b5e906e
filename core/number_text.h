#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dulko {

// Numbers are read as the C library's strtod reads them in the "C" locale, whatever locale the
// host process sets; strtod itself follows the process locale and must not be used on texts.

// The longest unsigned number at `begin`: decimal digits with fraction and exponent, or
// hexadecimal after "0x". No white space, sign, infinity or not-a-number. Gives the number of
// bytes read, 0 when none.
std::size_t readUnsignedNumber(const char* begin, const char* end, double& value);

// The longest number at `begin` exactly as strtod takes it: leading white space, an optional
// sign, then an unsigned number, "inf", "infinity", "nan" or "nan(" letters, digits and "_" ")"
// (the words in any case). Gives the number of bytes read, 0 when none.
std::size_t readNumber(const char* begin, const char* end, double& value);

// How many numbered things there are, as refusals of a number past the last say it: "no faces",
// "1 face, numbered 0", "6 faces, numbered 0 to 5".
std::string numberedFrom0(std::uint64_t count, std::string_view one, std::string_view many);

}  // namespace dulko
