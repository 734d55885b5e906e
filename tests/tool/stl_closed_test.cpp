// The closed-mesh test of exported STL and the id lists of the harness messages.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tool/tool_fixtures.h"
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
    EXPECT_EQ(Replay::stlIsClosed(c.bytes, 0.05, reason), c.closed) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
}

TEST(StlIsClosed, ReportsTheFirstEdgeInKeyOrder) {
  // Two copies of one triangle plus a stray facet whose edges sort before theirs.
  const Point below{-1, -1, -1};
  std::string reason;
  EXPECT_FALSE(Replay::stlIsClosed(stl({{kA, kB, kC}, {kA, kB, kC}, {kA, kB, kC}, {below, kA, kB}}), 0.05, reason));
  EXPECT_EQ(reason, "an edge is shared by 1 facets, not 2");
  EXPECT_FALSE(Replay::stlIsClosed(stl({{kA, kB, kC}, {kA, kB, kC}, {kA, kB, kC}}), 0.05, reason));
  EXPECT_EQ(reason, "an edge is shared by 3 facets, not 2");
}

TEST(StlIsClosed, WeldsAtATenthOfAFineDeflection) {
  // A tetrahedron 3e-5 mm across: its corners all fall on one point of a 1e-4 mm grid.
  const float s = 3e-5f;
  const Point a{0, 0, 0}, b{s, 0, 0}, c{0, s, 0}, d{0, 0, s};
  const Point bNear{s + 3e-8f, 0, 0};  // within half a tenth of 1e-6 mm of b
  const Point bApart{s + 3e-7f, 0, 0};  // further than that
  std::string reason;
  EXPECT_EQ(Replay::weldGrid(0.05), 1e-4);
  EXPECT_EQ(Replay::weldGrid(1e-3), 1e-4);
  EXPECT_EQ(Replay::weldGrid(1e-6), 1e-7);
  EXPECT_TRUE(Replay::stlIsClosed(stl({{a, c, b}, {a, b, d}, {a, d, c}, {b, c, d}}), 1e-6, reason)) << reason;
  EXPECT_TRUE(Replay::stlIsClosed(stl({{a, c, b}, {a, bNear, d}, {a, d, c}, {bNear, c, d}}), 1e-6, reason)) << reason;
  EXPECT_FALSE(Replay::stlIsClosed(stl({{a, c, b}, {a, bApart, d}, {a, d, c}, {bApart, c, d}}), 1e-6, reason));
  EXPECT_EQ(reason, "an edge is shared by 1 facets, not 2");
  // A tetrahedron without a facet stays open however fine the weld.
  EXPECT_FALSE(Replay::stlIsClosed(stl({{a, c, b}, {a, b, d}, {a, d, c}}), 1e-6, reason));
  // At the coarse grid the tiny tetrahedron collapses: every edge lies on one grid point.
  EXPECT_FALSE(Replay::stlIsClosed(stl({{a, c, b}, {a, b, d}, {a, d, c}, {b, c, d}}), 0.05, reason));
  EXPECT_EQ(reason, "an edge is shared by 12 facets, not 2");
}

TEST(StlIsClosed, AMicrometreCylinderAtTheFinestDeflection) {
  // A cylinder of the smallest radius the working range takes, 2 um across and 1 um long,
  // exported at 1e-6 mm: its mesh points lie some 9e-5 mm apart, closer than the 1e-4 mm weld of
  // coarser meshes.
  auto replay = testing::makeReplay();
  EXPECT_TRUE(testing::play(*replay,
                            "sketch on XY -> $s\n"
                            "circle $s at (0, 0) radius \"0.001\"\n"
                            "extrude profile ($s, 0) distance \"0.001\" -> $b\n"
                            "!pump\n"
                            "!assert stl closed at 0.000001\n"))
      << replay->error;
  // Without its last facet the same mesh is open.
  std::string bytes;
  ASSERT_TRUE(replay->exportStl(1e-6, -1, bytes)) << replay->error;
  std::string reason;
  ASSERT_TRUE(Replay::stlIsClosed(bytes, 1e-6, reason)) << reason;
  // Welded at 1e-4 mm, its points fall together and the closed mesh looks open.
  EXPECT_FALSE(Replay::stlIsClosed(bytes, 0.05, reason));
  std::uint32_t facets = 0;
  for (int i = 0; i < 4; ++i) facets |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[80 + i])) << (8 * i);
  std::string open = bytes.substr(0, 84 + 50 * (facets - 1));
  for (int i = 0; i < 4; ++i) open[80 + i] = static_cast<char>(((facets - 1) >> (8 * i)) & 0xFF);
  EXPECT_FALSE(Replay::stlIsClosed(open, 1e-6, reason));
  EXPECT_EQ(reason, "an edge is shared by 1 facets, not 2");
}

TEST(IdList, JoinsWithCommas) {
  EXPECT_EQ(Replay::idList({}), "");
  EXPECT_EQ(Replay::idList({7}), "7");
  EXPECT_EQ(Replay::idList({3, 18446744073709551615ull, 12}), "3, 18446744073709551615, 12");
}

}  // namespace
}  // namespace dulko::harness
