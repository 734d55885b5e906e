#pragma once
// The regeneration walk: replays the document's timeline into bodies and meshes.
#include "doc/document.h"
#include "geom/types.h"
#include "rebuild/rebuild_records.h"

namespace dulko::rebuild {

// Walks the timeline once, in order: settles rollbacks and suppressions, checks every feature's
// references, replays clean cached features and builds the others. Writes each feature's state
// and failure text (and re-solves sketches in place), empties the dirty list, clears the
// re-evaluate flag, and leaves the live bodies in the cache. Failures are recorded on the
// features; the walk always goes on to the end.
Report run(doc::Document& document, Cache& cache, geom::Deflection deflection);

}  // namespace dulko::rebuild
