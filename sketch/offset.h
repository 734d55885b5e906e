#pragma once
// Plans a sketch offset: the named lines and arcs ordered into one chain, then its copy at a
// clearance on the side a witness point shows, with every corner extended or trimmed until the
// neighbouring copies meet. Reads the sketch only.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/result.h"
#include "doc/records/sketch.h"
#include "sketch/uv.h"

namespace dulko::sketch {

struct OffsetStep {
  std::uint64_t entity = 0;  // the sketch line or arc
  bool arc = false;
  bool forward = false;      // walked from its own first point to its own second
  std::uint64_t from = 0;    // point where the chain enters the curve
  std::uint64_t to = 0;      // point where it leaves; the next step's from

  friend bool operator==(const OffsetStep&, const OffsetStep&) = default;
};

struct OffsetChain {
  std::vector<OffsetStep> steps;  // chain order
  bool closed = false;            // the last step's to is the first step's from

  friend bool operator==(const OffsetChain&, const OffsetChain&) = default;
};

// The copy of one step; members of the other kind stay zero.
struct OffsetCurve {
  bool arc = false;
  Uv shift;      // line: carries the line onto its copy
  Uv direction;  // line: unit vector from its own a to its own b
  Uv centre;     // arc: kept by the copy
  double radius = 0;          // arc: the copy's radius
  double originalRadius = 0;  // arc: |start - centre|
  bool towardCentre = false;  // arc: the copy lies on the centre side

  friend bool operator==(const OffsetCurve&, const OffsetCurve&) = default;
};

struct OffsetPlacement {
  std::vector<OffsetCurve> curves;  // one per step, in step order
  // Open chain: the inner corners in chain order, then the first point, then the last.
  // Closed chain: the `to` of every step in chain order.
  std::vector<std::pair<std::uint64_t, Uv>> points;

  friend bool operator==(const OffsetPlacement&, const OffsetPlacement&) = default;
};

// Orders the listed lines and arcs into one open or closed chain; every id is exactly one step.
Result<OffsetChain, Error> planOffsetChain(const doc::Sketch& sketch, const std::vector<std::uint64_t>& ids);

// Places the copy of `chain` (from planOffsetChain on the same sketch) at `clearance` on the
// witness's side.
Result<OffsetPlacement, Error> planOffsetPlacement(const doc::Sketch& sketch, const OffsetChain& chain,
                                                   double clearance, const Uv& witness);

// The copy's position of a chain point; (0, 0) for a point the placement does not hold.
Uv placedPoint(const OffsetPlacement& placement, std::uint64_t pointId);

}  // namespace dulko::sketch
