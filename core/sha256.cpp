#include "core/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace dulko {

// libcrypto's digest is several times faster than a portable one, which matters for large
// imported shapes and canvas images. EVP_Digest keeps no state between calls, so it is safe on
// any thread.
std::string sha256Hex(const void* data, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  static const unsigned char kNothing = 0;
  if (EVP_Digest(data != nullptr ? data : &kNothing, size, digest, &length, EVP_sha256(), nullptr) != 1 ||
      length != 32) {
    // Only a failure inside libcrypto (out of memory) gets here; the C interface reports it as
    // an internal error rather than name an asset by a wrong digest.
    throw std::runtime_error("SHA-256 digest failed");
  }
  std::string hex(64, '0');
  for (unsigned i = 0; i < 32; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  return hex;
}

bool isDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace dulko
