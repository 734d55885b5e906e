// The builds of the feature kinds that make or change bodies. Until each kind's build lands, a
// dirty or uncached feature of that kind fails with a reason; a clean feature with a cached
// output is replayed by the walk before it gets here. Each build below is replaced, in a source
// file of its own, by the kind's real build.
#include "rebuild/rebuild_walk.h"

namespace dulko::rebuild {

namespace {

std::string notYetBuilt(const doc::Feature& feature) {
  return "'" + feature.name + "' cannot be rebuilt: this kind of feature is not built yet";
}

}  // namespace

// --- Extrude, revolve, sweep: tool solid and body operation ---
void Walk::buildSolid(doc::Feature& feature) { fail(feature, notYetBuilt(feature)); }

// --- Fillet, chamfer ---
void Walk::buildBevel(doc::Feature& feature) { fail(feature, notYetBuilt(feature)); }

// --- Combine ---
void Walk::buildCombine(doc::Feature& feature) { fail(feature, notYetBuilt(feature)); }

// --- Shell ---
void Walk::buildShell(doc::Feature& feature) { fail(feature, notYetBuilt(feature)); }

// --- Move, copy ---
void Walk::buildTransform(doc::Feature& feature) { fail(feature, notYetBuilt(feature)); }

// --- Pattern, mirror ---
void Walk::buildInstances(doc::Feature& feature) { fail(feature, notYetBuilt(feature)); }

// --- Import, paste ---
void Walk::buildImport(doc::Feature& feature) { fail(feature, notYetBuilt(feature)); }

// --- Thread ---
void Walk::buildThread(doc::Feature& feature) { fail(feature, notYetBuilt(feature)); }

// --- Remove ---
void Walk::buildRemove(doc::Feature& feature) { fail(feature, notYetBuilt(feature)); }

}  // namespace dulko::rebuild
