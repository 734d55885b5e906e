// The closed-mesh test of exported STL and the id lists of the harness messages.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tool/replay.h"

namespace dulko::harness {
namespace {

using Point = std::array<float, 3>;
using Facet = std::array<Point, 3>;

std::string stl(const std::vector<Facet>& facets) {
  std::string bytes(80, 'h');
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto putFloat = [&](float f) {
    std::uint32_t raw;
    std::memcpy(&raw, &f, sizeof raw);
    put32(raw);
  };
  put32(static_cast<std::uint32_t>(facets.size()));
  for (const Facet& facet : facets) {
    for (int k = 0; k < 3; ++k) putFloat(9.0f);  // the normal is not read
    for (const Point& p : facet) {
      for (float c : p) putFloat(c);
    }
    bytes.append(2, '\0');
  }
  return bytes;
}

const Point kA{0, 0, 0}, kB{1, 0, 0}, kC{0, 1, 0}, kD{0, 0, 1};

TEST(StlIsClosed, JudgesFacetSets) {
  struct Case {
    const char* what;
    std::string bytes;
    bool closed;
    const char* reason;
  };
  const float nudge = 0.00002f;  // below half the 1e-4 grid
  const Point bNear{1 + nudge, -nudge, 0};
  const std::vector<Case> cases{
      {"fewer than 84 bytes", std::string(83, '\0'), false, "it has no facets"},
      {"no facets", stl({}), false, "it has no facets"},
      {"one triangle", stl({{kA, kB, kC}}), false, "an edge is shared by 1 facets, not 2"},
      {"a tetrahedron", stl({{kA, kC, kB}, {kA, kB, kD}, {kA, kD, kC}, {kB, kC, kD}}), true, ""},
      {"a tetrahedron whose shared edges meet only after rounding",
       stl({{kA, kC, kB}, {kA, bNear, kD}, {kA, kD, kC}, {bNear, kC, kD}}), true, ""},
      {"an edge of three facets", stl({{kA, kB, kC}, {kA, kB, kD}, {kB, kA, {0, -1, 0}}}), false,
       "an edge is shared by 1 facets, not 2"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(Replay::stlIsClosed(c.bytes, reason), c.closed) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

TEST(StlIsClosed, ReportsTheFirstEdgeInKeyOrder) {
  // Two copies of one triangle plus a stray facet whose edges sort before theirs.
  const Point below{-1, -1, -1};
  std::string reason;
  EXPECT_FALSE(Replay::stlIsClosed(stl({{kA, kB, kC}, {kA, kB, kC}, {kA, kB, kC}, {below, kA, kB}}), reason));
  EXPECT_EQ(reason, "an edge is shared by 1 facets, not 2");
  EXPECT_FALSE(Replay::stlIsClosed(stl({{kA, kB, kC}, {kA, kB, kC}, {kA, kB, kC}}), reason));
  EXPECT_EQ(reason, "an edge is shared by 3 facets, not 2");
}

TEST(IdList, JoinsWithCommas) {
  EXPECT_EQ(Replay::idList({}), "");
  EXPECT_EQ(Replay::idList({7}), "7");
  EXPECT_EQ(Replay::idList({3, 18446744073709551615ull, 12}), "3, 18446744073709551615, 12");
}

}  // namespace
}  // namespace dulko::harness
