/*
 * Turns a list of meshes into one binary STL held in a string: an 80-byte header, a 32-bit facet
 * count, then 50 bytes per triangle. The string is sized for every triangle up front and a cursor
 * fills it. Null meshes, triangles with a vertex number out of range and triangles without area
 * are skipped, so the count is known only after the loop; it is stored then and the unused tail
 * cut off.
 */
#include "serial/document/stl.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dulko::serial {

namespace {

// Must stay within 80 bytes, and should not begin with "solid", which many readers take as the
// mark of a text STL.
constexpr char kHeaderText[] = "Dulko 3D binary STL - millimetres";
constexpr std::size_t kHeaderSize = 80;
constexpr std::size_t kFacetSize = 50;

static_assert(std::endian::native == std::endian::little, "facets are copied as little-endian bytes");

void storeU32(char* at, std::uint32_t value) {
  // Shifting puts the low byte first on any host: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

void putU32(std::string& out, std::uint32_t value) {
  char bytes[4];
  storeU32(bytes, value);
  out.append(bytes, 4);
}

std::string writeBinaryStl(const std::vector<const MeshData*>& meshes) {
  std::size_t most = 0;
  for (const MeshData* mesh : meshes) {
    if (mesh != nullptr) most += mesh->indices.size() / 3;
  }
  // Room for every facet at once; the string is cut back to what was written at the end.
  std::string out(kHeaderSize + 4 + kFacetSize * most, '\0');
  // The terminating NUL is not copied; the rest of the header is zero from the fill above.
  std::memcpy(out.data(), kHeaderText, sizeof kHeaderText - 1);
  char* facet = out.data() + kHeaderSize + 4;
  std::uint32_t count = 0;
  for (const MeshData* mesh : meshes) {
    if (mesh == nullptr || mesh->indices.size() < 3) continue;
    const float* positions = mesh->positions.data();
    const std::uint64_t floats = mesh->positions.size();
    const std::uint32_t* index = mesh->indices.data();
    const std::size_t triangles = mesh->indices.size() / 3;
    // The count is 32-bit: a file stops at 2^32 - 1 facets (some 200 GB).
    for (std::size_t t = 0; t < triangles && count < UINT32_MAX; ++t, index += 3) {
      // In 64 bits, so no vertex number wraps past the test.
      if (3 * std::uint64_t{index[0]} + 2 >= floats || 3 * std::uint64_t{index[1]} + 2 >= floats ||
          3 * std::uint64_t{index[2]} + 2 >= floats) {
        continue;
      }
      const float* a = positions + 3 * std::size_t{index[0]};
      const float* b = positions + 3 * std::size_t{index[1]};
      const float* c = positions + 3 * std::size_t{index[2]};
      const double ab[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
      const double ac[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
      // The cross product follows the winding: (0,0,0), (1,0,0), (0,1,0) gives +z.
      const double n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                           ab[0] * ac[1] - ab[1] * ac[0]};
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (!(length > 0)) continue;  // also NaN
      const float normal[3] = {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                               static_cast<float>(n[2] / length)};
      std::memcpy(facet, normal, 12);
      std::memcpy(facet + 12, a, 12);
      std::memcpy(facet + 24, b, 12);
      std::memcpy(facet + 36, c, 12);
      // The two attribute bytes that close each facet.
      facet[48] = 0;
      facet[49] = 0;
      facet += kFacetSize;
      ++count;
    }
  }
  storeU32(out.data() + kHeaderSize, count);
  // For 12 triangles with 2 skipped, 684 bytes shrink to 584.
  out.resize(kHeaderSize + 4 + kFacetSize * std::size_t{count});
  return out;
}

}  // namespace dulko::serial
