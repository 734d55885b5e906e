// Edge lengths and polyline midpoints: the middle point of an odd polyline, the mean of the two
// middle points of an even one.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "tests/tool/tool_fixtures.h"

namespace dulko::harness {
namespace {

using testing::makeReplay;
using testing::play;

std::string exact(double v) {
  std::array<char, 64> text{};
  auto end = std::to_chars(text.data(), text.data() + text.size(), v).ptr;
  return std::string(text.data(), end);
}

std::vector<double> polyline(DkEngine* engine, std::uint64_t body, std::uint32_t edge) {
  std::int32_t straight = 0, named = 0;
  double length = 0.0;
  std::uint32_t count = 0;
  EXPECT_EQ(dk_engine_body_edge_at(engine, body, edge, &straight, &length, nullptr, &count, &named), DK_STATUS_OK);
  std::vector<double> points(std::size_t{count} * 3);
  EXPECT_EQ(dk_engine_body_edge_at(engine, body, edge, &straight, &length, points.data(), &count, &named),
            DK_STATUS_OK);
  return points;
}

std::string midpointLine(std::uint32_t edge, const std::array<double, 3>& p, const char* tol) {
  return "!assert edge $b " + std::to_string(edge) + " midpoint ~= (" + exact(p[0]) + ", " + exact(p[1]) + ", " +
         exact(p[2]) + ") tol " + tol + "\n";
}

// A cylinder of radius 5 and height 10: edge 0 is its seam (a two-point polyline), edge 1 a
// circle drawn as a closed polyline of an odd number of points.
TEST(EdgeAssertions, LengthsAndMidpoints) {
  auto replay = makeReplay();
  ASSERT_TRUE(play(*replay, "sketch on XY -> $s\ncircle $s at (0, 0) radius \"5\" -> $c\n"
                            "extrude profile ($s, 0) distance \"10\" -> $b\n!pump\n"))
      << replay->error;
  const std::uint64_t body = replay->builder.names.at("b");

  const std::vector<double> seam = polyline(replay->engine, body, 0);
  ASSERT_EQ(seam.size(), 6u);
  const std::array<double, 3> seamMid{(seam[0] + seam[3]) / 2, (seam[1] + seam[4]) / 2, (seam[2] + seam[5]) / 2};
  EXPECT_TRUE(play(*replay, midpointLine(0, seamMid, "1e-9"))) << replay->error;
  EXPECT_TRUE(play(*replay, "!assert edge $b 0 length ~= 10\n!assert edge $b 1 length ~= 31.4159 tol 0.001\n"))
      << replay->error;
  EXPECT_FALSE(play(*replay, "!assert edge $b 0 length ~= 11\n"));
  EXPECT_EQ(replay->error, "expected edge 0 length 11 (tol 0.0001), got 10");

  const std::vector<double> circle = polyline(replay->engine, body, 1);
  const std::size_t n = circle.size() / 3;
  ASSERT_EQ(n % 2, 1u) << n;
  ASSERT_GE(n, 3u);
  const std::array<double, 3> middle{circle[n / 2 * 3], circle[n / 2 * 3 + 1], circle[n / 2 * 3 + 2]};
  EXPECT_TRUE(play(*replay, midpointLine(1, middle, "1e-9"))) << replay->error;
  // The mean of the two points around the middle is not what an odd polyline answers.
  std::array<double, 3> around{};
  for (int k = 0; k < 3; ++k) around[k] = (circle[(n / 2 - 1) * 3 + k] + circle[n / 2 * 3 + k]) / 2;
  EXPECT_FALSE(play(*replay, midpointLine(1, around, "1e-9")));
  EXPECT_EQ(replay->error.rfind("expected edge 1 midpoint (", 0), 0u) << replay->error;

  EXPECT_FALSE(play(*replay, "!assert edge $b 0 midpoint ~= (1, 2, 3)\n"));
  EXPECT_EQ(replay->error, "expected edge 0 midpoint (1, 2, 3) (tol 0.0001), got (5, 0, 5)");
}

}  // namespace
}  // namespace dulko::harness
