/*
 * Appends points, lines, arcs, circles and cubics to one doc::Sketch, taking ids from a single
 * counter shared by all kinds. Shape calls return the ids of what they made, to be passed to later
 * calls as endpoints, centres or controls; these ids are not checked. The finished sketch is the
 * public field s.
 */
#pragma once
// Builds small sketches by hand for the sketch engine tests.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "doc/records/sketch.h"
#include "sketch/uv.h"

namespace dulko::sketch::testing {

constexpr double kTol = 1e-9;
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();

// The tolerance is absolute, and v is still checked when u fails.
inline void expectUv(Uv actual, double u, double v, const std::string& what) {
  EXPECT_NEAR(actual.u, u, kTol) << what;
  EXPECT_NEAR(actual.v, v, kTol) << what;
}

struct SketchBuilder {
  doc::Sketch s;
  std::uint64_t next = 2000;

  SketchBuilder() = default;
  explicit SketchBuilder(std::uint64_t firstId) : next(firstId) {}

  std::uint64_t point(double u, double v) {
    s.points.push_back({next, u, v, false, false});
    return next++;
  }
  std::uint64_t line(std::uint64_t a, std::uint64_t b, bool construction = false) {
    s.lines.push_back({next, a, b, construction, false});
    return next++;
  }
  // Makes its own endpoints, so a builder at 2000 uses 2000 and 2001 for the points and returns
  // 2002.
  std::uint64_t line(double u0, double v0, double u1, double v1, bool construction = false) {
    std::uint64_t a = point(u0, v0);
    std::uint64_t b = point(u1, v1);
    return line(a, b, construction);
  }
  std::uint64_t arc(std::uint64_t centre, std::uint64_t start, std::uint64_t end) {
    s.arcs.push_back({next, centre, start, end, false});
    return next++;
  }
  std::uint64_t circle(double u, double v, double radius, std::uint64_t dimension = 0) {
    std::uint64_t c = point(u, v);
    s.circles.push_back({next, c, dimension, radius, false});
    return next++;
  }
  // A closed chain of lines through the corners; returns the line ids.
  std::vector<std::uint64_t> polygon(std::vector<std::pair<double, double>> const& corners) {
    std::vector<std::uint64_t> pts, out;
    for (auto [u, v] : corners) pts.push_back(point(u, v));
    for (std::size_t i = 0; i < pts.size(); ++i) out.push_back(line(pts[i], pts[(i + 1) % pts.size()]));
    return out;
  }
  std::vector<std::uint64_t> rect(double u0, double v0, double u1, double v1) {
    return polygon({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
  }
  std::uint64_t cubic(std::uint64_t p0, std::uint64_t c0, std::uint64_t c1, std::uint64_t p1) {
    s.cubics.push_back({next, p0, c0, c1, p1, false});
    return next++;
  }
  // The datum origin, axis ends and axis lines every sketch starts with.
  void frame() {
    s.origin = next;
    s.points.push_back({next++, 0, 0, true, true});
    std::uint64_t x = next;
    s.points.push_back({next++, 1, 0, true, true});
    std::uint64_t y = next;
    s.points.push_back({next++, 0, 1, true, true});
    s.xAxis = next;
    s.lines.push_back({next++, s.origin, x, true, true});
    s.yAxis = next;
    s.lines.push_back({next++, s.origin, y, true, true});
  }
  doc::SketchPoint& at(std::uint64_t id) {
    for (auto& p : s.points)
      if (p.id == id) return p;
    // An id that matches no point yields the first one, so s.points must not be empty.
    return s.points.front();
  }
};

}  // namespace dulko::sketch::testing
