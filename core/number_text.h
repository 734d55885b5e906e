#pragma once
#include <cstddef>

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

}  // namespace dulko
