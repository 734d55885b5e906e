/*
 * Folds a feature's output into the ordered list of live bodies, and looks up or empties what the
 * cache keeps between regenerations.
 */
#include "rebuild/rebuild_records.h"

#include <algorithm>

namespace dulko::rebuild {

void applyOutput(BodyList& bodies, const FeatureOutput& output) {
  // Removal comes first, so a body that is both removed and made again moves to the end of the
  // list.
  for (Id gone : output.removed) {
    std::erase_if(bodies, [gone](const auto& entry) { return entry.first == gone; });
  }
  for (const BodyOutput& made : output.bodies) {
    auto at = std::find_if(bodies.begin(), bodies.end(), [&](const auto& entry) { return entry.first == made.body; });
    if (at != bodies.end()) {
      at->second = BodyState{made.shape, made.mesh};
    } else {
      bodies.emplace_back(made.body, BodyState{made.shape, made.mesh});
    }
  }
}

geom::ShapePtr Cache::bodyShape(Id body) const {
  auto it = shapes.find(body);
  return it != shapes.end() ? it->second : nullptr;
}

void Cache::clear() {
  outputs.clear();
  meshes.clear();
  shapes.clear();
  assetShapes.clear();
  assetFrames.clear();
}

}  // namespace dulko::rebuild
