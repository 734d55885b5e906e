#pragma once
#include <cstddef>
#include <string>

namespace dulko {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits; names stored assets.
std::string sha256Hex(const void* data, std::size_t size);

// True exactly for 64 lower-case hexadecimal digits.
bool isDigest(const std::string& text);

}  // namespace dulko
