// Binary STL bytes of small meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "serial/document/stl.h"

namespace dulko::serial {
namespace {

std::uint32_t u32At(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  // Goes from the last byte to the first, so byte 0 ends up lowest. The unsigned cast matters:
  // where char is signed, a byte such as 0x80 would sign-extend and set all the higher bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

float floatAt(const std::string& bytes, std::size_t at) {
  float f;
  // Copied rather than read through a cast pointer because facet data need not be aligned: facet 1
  // starts at byte 134. The bytes are taken in the host's order, unlike in u32At.
  std::memcpy(&f, bytes.data() + at, 4);
  return f;
}

// 80 header bytes and a 4-byte count come first. Each facet then takes 12 floats plus 2 bytes, so
// facet 2 starts at 184.
std::size_t facetAt(int k) { return 84 + 50 * static_cast<std::size_t>(k); }

// The unit right triangle in the XY plane, then whatever the test adds.
MeshData triangle() {
  MeshData m;
  m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  m.indices = {0, 1, 2};
  return m;
}

TEST(BinaryStl, EmptyInputsGiveTheBareHeader) {
  // A list holding only a null pointer must give the same bytes as an empty list.
  for (const auto& meshes : {std::vector<const MeshData*>{}, std::vector<const MeshData*>{nullptr}}) {
    const std::string bytes = writeBinaryStl(meshes);
    ASSERT_EQ(bytes.size(), 84u);
    EXPECT_EQ(bytes.substr(0, 33), "Dulko 3D binary STL - millimetres");
    // 33 characters of text and 47 zeros fill the 80 bytes before the count.
    EXPECT_EQ(bytes.substr(33, 47), std::string(47, '\0'));
    EXPECT_EQ(u32At(bytes, 80), 0u);
  }
}

TEST(BinaryStl, OneFacetWithItsNormalAndVertices) {
  MeshData m = triangle();
  std::string bytes = writeBinaryStl({&m});
  ASSERT_EQ(bytes.size(), 134u);
  EXPECT_EQ(u32At(bytes, 80), 1u);
  const float expected[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  // The normal comes first, then the three vertices in index order.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(floatAt(bytes, facetAt(0) + 4 * i), expected[i]) << i;
  EXPECT_EQ(bytes.substr(facetAt(0) + 48, 2), std::string(2, '\0'));

  // The normal follows the index order: (0,1,0) x (1,0,0) gives (0,0,-1).
  m.indices = {0, 2, 1};  // reversed winding
  bytes = writeBinaryStl({&m});
  EXPECT_EQ(floatAt(bytes, facetAt(0) + 8), -1.0f);
  EXPECT_EQ(floatAt(bytes, facetAt(0) + 24), 0.0f);  // second vertex is now (0, 1, 0)
  EXPECT_EQ(floatAt(bytes, facetAt(0) + 28), 1.0f);
}

TEST(BinaryStl, SkipsWhatItCannotWrite) {
  // Vertices 0-2 the unit triangle, 3 on the X axis, 4 with a NaN, then two floats of a vertex 5.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 17 floats: vertex 5 would need floats 15 to 17, and the last one here is 16.
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, nan, 0, 0, 0, 0};
  struct Case {
    const char* what;
    std::vector<std::uint32_t> indices;
    std::uint32_t facets;
  };
  // Where one facet is expected, the good triangle 0, 1, 2 must survive its bad neighbour or
  // leftover indices. The wrapping number is chosen so that 0x55555556 * 3 is 2 in 32 bits: floats
  // 2 to 4 read (0,1,0), which would pass as a valid second facet.
  const Case cases[] = {
      {"equal indices", {1, 1, 1}, 0},
      {"collinear vertices", {0, 1, 3}, 0},
      {"NaN vertex", {0, 1, 4}, 0},
      {"vertex cut short", {0, 1, 5, 0, 1, 2}, 1},
      {"vertex beyond the positions", {0, 1, 6, 0, 1, 2}, 1},
      {"vertex number that wraps in 32 bits", {0, 1, 0x55555556u, 0, 1, 2}, 1},
      {"largest vertex number", {0xFFFFFFFFu, 1, 2, 0, 1, 2}, 1},
      {"four indices", {0, 1, 2, 0}, 1},
      {"five indices", {0, 1, 2, 0, 1}, 1},
      {"two indices", {0, 1}, 0},
  };
  for (const auto& c : cases) {
    MeshData m;
    m.positions = positions;
    m.indices = c.indices;
    const std::string bytes = writeBinaryStl({&m});
    EXPECT_EQ(u32At(bytes, 80), c.facets) << c.what;
    ASSERT_EQ(bytes.size(), 84 + 50 * std::size_t{c.facets}) << c.what;
    if (c.facets == 1) {
      EXPECT_EQ(floatAt(bytes, facetAt(0) + 8), 1.0f) << c.what;
    }
  }
}

TEST(BinaryStl, MeshesFollowEachOtherInListOrder) {
  MeshData first = triangle();
  MeshData second;
  // Vertex 3 is used by no index, so it must add nothing to the output.
  second.positions = {0, 0, 5, 0, 2, 5, 3, 0, 5, 9, 9, 9};
  second.indices = {0, 1, 2, 0, 2, 1};
  const std::string bytes = writeBinaryStl({&first, nullptr, &second});
  ASSERT_EQ(u32At(bytes, 80), 3u);
  ASSERT_EQ(bytes.size(), 84u + 150u);
  EXPECT_EQ(floatAt(bytes, facetAt(0) + 8), 1.0f);
  EXPECT_EQ(floatAt(bytes, facetAt(1) + 8), -1.0f);  // (0,2,0) x (3,0,0) points down
  // Skips the 12-byte normal to the first vertex's z. The 5 shows that indices count from the
  // start of their own mesh.
  EXPECT_EQ(floatAt(bytes, facetAt(1) + 12 + 8), 5.0f);
  EXPECT_EQ(floatAt(bytes, facetAt(2) + 8), 1.0f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bytes.substr(facetAt(k) + 48, 2), std::string(2, '\0'));
}

TEST(BinaryStl, VerticesBitExactNormalFromDoubles) {
  // Coordinates whose float differences lose digits: the normal must come from doubles.
  MeshData m;
  const float big = 16777216.0f;  // 2^24
  m.positions = {big, big, 0.1f, big + 2, big, 0.1f, big, big + 2, 0.3f};
  m.indices = {0, 1, 2};
  const std::string bytes = writeBinaryStl({&m});
  ASSERT_EQ(u32At(bytes, 80), 1u);
  // Compares all nine floats as raw bytes, which is stricter than ==, since that treats 0 and -0
  // as equal.
  EXPECT_EQ(std::memcmp(bytes.data() + facetAt(0) + 12, m.positions.data(), 36), 0);
  const double ab[3] = {2, 0, 0};
  const double ac[3] = {0, 2, double(0.3f) - double(0.1f)};
  const double n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Rounds to float only once, after the division. The normal is about (0, -0.0995, 0.995).
  for (int i = 0; i < 3; ++i) EXPECT_EQ(floatAt(bytes, facetAt(0) + 4 * i), static_cast<float>(n[i] / length)) << i;
}

TEST(BinaryStl, PutU32IsLittleEndian) {
  // The leading character shows that putU32 appends and keeps what was there.
  std::string out = "x";
  putU32(out, 0x01020304u);
  EXPECT_EQ(out, std::string("x\x04\x03\x02\x01"));
}

}  // namespace
}  // namespace dulko::serial
