/*
 * Builds small sketches for the tests and measures what comes out of solving them. The constructor
 * lays down the datum frame, the helpers append records and hand back their ids, and solve() runs
 * the solver on the sketch and symbol table together. Ids come from one counter, except that a
 * distance or angle is keyed by its symbol's id from the table. The ids passed in go unchecked, so
 * a test can build a broken sketch on purpose.
 */
#pragma once
// A sketch with its datum frame and the symbol table its dimensions live in, for the tests of
// solving, dragging and solving by parts.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "core/result.h"
#include "doc/records/sketch.h"
#include "expr/symbol_table.h"
#include "sketch/solve.h"

namespace dulko::sketch::testing {

// A sketch with its datum frame (origin 1, axis ends 2 and 3, axis lines 4 and 5) and the
// symbol table its dimensions live in.
struct SolveFixture {
  doc::Sketch s;
  expr::SymbolTable symbols;
  // Starts clear of the datum ids 1 to 5.
  Id next = 10;

  SolveFixture() {
    s.origin = 1;
    s.xAxis = 4;
    s.yAxis = 5;
    s.points = {{1, 0, 0, true, true}, {2, 1, 0, true, true}, {3, 0, 1, true, true}};
    s.lines = {{4, 1, 2, true, true}, {5, 1, 3, true, true}};
  }
  Id point(double u, double v) {
    s.points.push_back({next, u, v, false, false});
    return next++;
  }
  Id line(Id a, Id b) {
    s.lines.push_back({next, a, b, false, false});
    return next++;
  }
  Id arc(Id c, Id a, Id b) {
    s.arcs.push_back({next, c, a, b, false});
    return next++;
  }
  // With radiusDim the dimension drives the radius and radiusMm is just the drawn value; kNoId
  // leaves the radius free.
  Id circle(Id c, double radiusMm, const char* radiusDim = nullptr) {
    s.circles.push_back({next, c, radiusDim ? dim(radiusDim) : kNoId, radiusMm, false});
    return next++;
  }
  Id constrain(doc::ConstraintKind kind, Id a, Id b = kNoId, Id c = kNoId) {
    s.constraints.push_back({next, kind, a, b, c});
    return next++;
  }
  Id dim(const char* text) {
    // Text containing "deg" makes an angle, so "90 deg" is an angle and "30" a length.
    auto id = symbols.addDimension(text, std::string(text).find("deg") != std::string::npos ? expr::Unit::Angle
                                                                                           : expr::Unit::Length);
    EXPECT_TRUE(id.ok()) << text;
    return id.ok() ? *id : kNoId;
  }
  Id distance(Id a, Id b, const char* text) {
    Id d = dim(text);
    s.distances.push_back({d, a, b});
    return d;
  }
  Id angle(Id a, Id b, const char* text) {
    Id d = dim(text);
    s.angles.push_back({d, a, b});
    return d;
  }
  const doc::SketchPoint& pt(Id id) const {
    for (const auto& p : s.points)
      if (p.id == id) return p;
    // An unknown id reads as a default point; static, because the returned reference must outlive
    // the call.
    static doc::SketchPoint none;
    return none;
  }
  double sweep(Id arcId) const {
    for (const auto& a : s.arcs) {
      if (a.id != arcId) continue;
      const auto &c = pt(a.centre), &st = pt(a.start), &e = pt(a.end);
      // Counter-clockwise from start to end, folded into (0, 360]: a start at 0 and an end at -90
      // degrees give 270, and equal directions give 360, not 0.
      double d = (std::atan2(e.v - c.v, e.u - c.u) - std::atan2(st.v - c.v, st.u - c.u)) * 180 / kPi;
      while (d <= 0) d += 360;
      while (d > 360) d -= 360;
      return d;
    }
    return -1;
  }
  Result<Done, Error> solve() { return sketch::solve(s, symbols); }
};

}  // namespace dulko::sketch::testing
