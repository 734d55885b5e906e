#pragma once
// Plans the trim of a sketch line, arc or circle: the piece between the two crossings nearest to
// the pick goes. Reads the sketch only; the trim command and the trim preview apply the plan.
#include <cstdint>

#include "core/error.h"
#include "core/result.h"
#include "doc/records/sketch.h"
#include "sketch/uv.h"

namespace dulko::sketch {

enum class TrimShape : std::uint8_t { line = 0, arc = 1, circle = 2 };

// "Before" and "after" follow the curve's own direction: a line from its first point to its
// second, arcs and circles counter-clockwise.
struct TrimPlan {
  TrimShape shape = TrimShape::line;
  bool cutBefore = false;  // the curve survives before the removed piece
  bool cutAfter = false;   // the curve survives after it
  Uv before;               // (0, 0) unless cutBefore
  Uv after;                // (0, 0) unless cutAfter
  std::uint8_t pieceKind = 0;  // 0 straight segment, 1 arc running counter-clockwise from -> to
  Uv from;                 // before, or the curve's start
  Uv to;                   // after, or the curve's end
  Uv centre;               // arc pieces only

  friend bool operator==(const TrimPlan&, const TrimPlan&) = default;
};

// The plan for trimming the line, arc or circle `curve` at the pick point (u, v).
Result<TrimPlan, Error> planTrim(const doc::Sketch& sketch, std::uint64_t curve, double u, double v);

}  // namespace dulko::sketch
