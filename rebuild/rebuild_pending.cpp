// The builds of patterns and mirrors. Until they land, a dirty or uncached pattern or mirror
// fails with a reason; a clean one with a cached output is replayed by the walk before it gets
// here. They build on applyBodyOperation and foldShape (rebuild_bodies.cpp).
#include "rebuild/rebuild_walk.h"

namespace dulko::rebuild {

namespace {

std::string notYetBuilt(const doc::Feature& feature) {
  return "'" + feature.name + "' cannot be rebuilt: this kind of feature is not built yet";
}

}  // namespace

// --- Pattern, mirror ---
void Walk::buildInstances(doc::Feature& feature) { fail(feature, notYetBuilt(feature)); }

}  // namespace dulko::rebuild
