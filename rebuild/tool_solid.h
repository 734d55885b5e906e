#pragma once
// The tool solids of extrudes, revolves and sweeps: profiles found again in their sketches'
// built faces, sweep paths chained from sketch curves, revolve axes with their straddle test,
// and the fold that fuses touching solids and gathers apart ones. Internal to the regeneration
// (the walk, the patterns and the previews share it).
#include <array>
#include <cstdint>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/result.h"
#include "doc/model/document.h"
#include "geom/shape.h"
#include "geom/types.h"
#include "rebuild/rebuild_records.h"

namespace dulko::rebuild {

// The open chain of same-kind sketch curves joined end to end with `path`, as segments in the
// sketch's coordinates, each starting where the one before ends.
Result<std::vector<geom::PathSegment>, Error> pathIn(const doc::Sketch& sketch, Id path);

// One profile: the face its sketch's regeneration built for the region, with the sketch frame.
struct ProfileInput {
  const doc::Sketch* sketch = nullptr;
  geom::ShapePtr face;
  Frame frame;
  std::uint64_t region = 0;
};

// A revolve axis in sketch coordinates: the end points of the axis line.
struct Axis2d {
  double a[2] = {0, 0};
  double b[2] = {0, 0};
};

// One input per reference, in order, or the first failure.
Result<std::vector<ProfileInput>, Error> resolveProfiles(const doc::Document& document, const Cache& cache,
                                                         const std::vector<doc::Ref>& profiles);

// The folded solid of an extrude, revolve or sweep, its faces named for `maker` (the feature's id
// unless given; 0 builds unnamed solids for measuring and showing). Null when the feature has
// no profiles.
Result<geom::ShapePtr, Error> sweepToolShape(const doc::Document& document, const Cache& cache,
                                             const doc::Feature& feature);
Result<geom::ShapePtr, Error> sweepToolShape(const doc::Document& document, const Cache& cache,
                                             const doc::Feature& feature, std::uint64_t maker);

// Whether the region lies on both sides of the axis line.
bool straddles(const geom::Profile2d& region, const Axis2d& axis);

// Collects solids: one whose box meets the box of a lump already held is fused into it, and
// lumps that stay apart are gathered into one compound, with no Boolean, at the end.
class ToolFold {
 public:
  struct Lump {
    geom::ShapePtr shape;
    std::array<double, 6> box{};  // min x, y, z, max x, y, z
  };

  Result<Done, Error> add(geom::ShapePtr solid);
  Result<geom::ShapePtr, Error> finish() const;
  const std::vector<Lump>& lumps() const { return lumps_; }

 private:
  std::vector<Lump> lumps_;
};

}  // namespace dulko::rebuild
