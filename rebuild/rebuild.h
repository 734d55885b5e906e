#pragma once
// The regeneration walk: replays the document's timeline into bodies and meshes.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/result.h"
#include "doc/model/document.h"
#include "geom/types.h"
#include "rebuild/rebuild_records.h"

namespace dulko::rebuild {

// Walks the timeline once, in order: settles rollbacks and suppressions, checks every feature's
// references, replays clean cached features and builds the others. Writes each feature's state
// and failure text (and re-solves sketches in place), empties the dirty list, clears the
// re-evaluate flag, and leaves the live bodies in the cache. Failures are recorded on the
// features; the walk always goes on to the end.
Report run(doc::Document& document, Cache& cache, geom::Deflection deflection);

// How far the extrude's target bodies, as the first `asOf` features leave them, reach beyond the
// plane of its first profile's sketch: along the sketch normal and against it.
Result<doc::Document::ExtrudeReach, Error> extrudeReach(const doc::Document& document, const Cache& cache,
                                                        const doc::ExtrudePayload& extrude, std::uint64_t asOf);

// Those of `bodies`, as the last regeneration left them, that the extrusion of `profiles` over
// the span would meet, in the order given.
Result<std::vector<Id>, Error> extrudeBodiesMet(const doc::Document& document, const Cache& cache,
                                                const std::vector<doc::Ref>& profiles,
                                                const doc::Document::ExtrudeSpan& span, const std::vector<Id>& bodies);

// Previews of commands not made yet, built from the document and the last regeneration without
// changing either. The body as a fillet (or chamfer) of `size` on its numbered edges would leave it.
Result<std::shared_ptr<MeshData const>, Error> bevelPreview(const doc::Document& document, const Cache& cache,
                                                            Id body, const std::vector<std::uint32_t>& edges,
                                                            double size, bool chamfer, geom::Deflection deflection);

// Copies at each placement of the seed bodies (`bodies`) or of the seed features' tool solids,
// in one mesh; fillet and chamfer seeds add nothing.
Result<std::shared_ptr<MeshData const>, Error> patternPreview(const doc::Document& document, const Cache& cache,
                                                              const std::vector<Id>& seeds, bool bodies,
                                                              const std::vector<Frame>& placements,
                                                              geom::Deflection deflection);

// The solid a sweep of the profiles along the path would make.
Result<std::shared_ptr<MeshData const>, Error> sweepPreview(const doc::Document& document, const Cache& cache,
                                                            const std::vector<doc::Ref>& profiles,
                                                            const doc::Ref& path, geom::Deflection deflection);

}  // namespace dulko::rebuild
