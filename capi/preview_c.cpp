// Previews of pattern, mirror, fillet, chamfer and sweep commands not submitted yet: the document
// checks the arguments and places the copies, the regeneration builds the mesh from the current
// cache, and the caller gets a mesh handle of its own. Nothing in the engine changes.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "capi/engine.h"
#include "rebuild/rebuild.h"

namespace dulko::capi {

namespace {

using MeshResult = Result<rebuild::MeshPtr, Error>;

// Hands a built preview to the caller as a new handle with one reference.
int handOut(DkEngine& engine, MeshResult built, DkMesh** out) {
  // A failed build returns before `out` is written, so the caller's pointer keeps its old value.
  if (!built) return refuse(engine, *built.error);
  // The preview is not a body of the document, so its handle carries `kNoId` in place of a body
  // id.
  DkMesh* mesh = newMesh(std::move(*built.value), kNoId);
  if (mesh == nullptr) return refuse(engine, DK_STATUS_INTERNAL, "memory ran out handing out the preview's mesh");
  *out = mesh;
  return DK_STATUS_OK;
}

// Runs one preview: `bad` (when not null) is the argument the caller found missing; anything
// thrown is "internal".
template <class Build>
int preview(DkEngine* engine, DkMesh** out, const char* bad, Build&& build,
            const char* call = __builtin_FUNCTION()) noexcept {
  // The place for the result and the arguments are checked before `build` runs, so the lambdas may
  // use their pointers without testing them again. The engine is tested last, which means
  // `refuseNull` can be handed a NULL engine.
  if (out == nullptr) return refuseNull(engine, call, "a place for the preview's mesh handle");
  if (bad != nullptr) return refuseNull(engine, call, bad);
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  // Taken before the build so that `told` can see whether a message was stored during this call,
  // and supply one naming `call` if a refusal left none.
  const std::uint64_t writes = engine->lastError.writes();
  int status = DK_STATUS_INTERNAL;
  try {
    status = build(*engine);
  } catch (...) {
    status = DK_STATUS_INTERNAL;
  }
  return told(*engine, writes, status, call);
}

// A NULL list is accepted when the count is 0; what an empty list means is left to the document.
bool seedsOk(const std::uint64_t* seeds, std::uint32_t count) { return seeds != nullptr || count == 0; }

// With a count of 0 the pointer is never used, as it may be NULL. Otherwise the ids are copied, so
// the list no longer depends on the caller's array.
std::vector<Id> seedList(const std::uint64_t* seeds, std::uint32_t count) {
  return count == 0 ? std::vector<Id>{} : std::vector<Id>(seeds, seeds + count);
}

constexpr const char* kFeatureIds = "take feature ids from dk_engine_feature_at or a submit's events";

// A seed id that names no feature, told by its id rather than left to the document's checks.
int missingSeed(DkEngine& engine, const std::vector<Id>& seeds) {
  // Stops at the first unknown id, so a list with several of them reports just that one.
  for (Id seed : seeds) {
    if (engine.document.feature(seed) == nullptr) {
      return refuse(engine, DK_STATUS_NOT_FOUND, noSuch("feature", seed, kFeatureIds));
    }
  }
  return DK_STATUS_OK;
}

// The seeds at the placements, or the refusal of the placements.
int patternAt(DkEngine& engine, const std::vector<Id>& seeds, bool bodies, Result<std::vector<Frame>, Error> placed,
              DkMesh** out) {
  // The placements arrive as a result already computed by the document, so its refusal of an
  // expression or a reference is passed on here before any mesh is built.
  if (!placed) return refuse(engine, *placed.error);
  return handOut(engine,
                 rebuild::patternPreview(engine.document, engine.cache, seeds, bodies, *placed, engine.deflection),
                 out);
}

// A fillet or chamfer shows one size: every text must be the first one, byte for byte.
int bevel(DkEngine* engine, std::uint64_t body, const std::uint32_t* edges, const char* const* sizes,
          std::uint32_t count, bool chamfer, DkMesh** out, const char* call) {
  // These checks run ahead of the lambda, which reads `sizes[0]` and copies `edges`. A count of 0
  // is refused here, so the first size exists by then.
  const char* bad = count == 0 || edges == nullptr ? "at least one edge number"
                    : sizes == nullptr             ? "a size text for each edge"
                                                   : nullptr;
  return preview(
      engine, out, bad,
      [&](DkEngine& e) {
        // Starting at 0 matters: a NULL first size is caught by the left half of the test before
        // `strcmp` can read it, so later rounds compare against a real text. The comparison is of
        // text, not value: "2", "2", "2.0" is refused at size 2.
        for (std::uint32_t i = 0; i < count; ++i) {
          if (sizes[i] == nullptr || std::strcmp(sizes[i], sizes[0]) != 0) {
            return refuse(e, DK_STATUS_INVALID_ARGUMENT,
                          std::string(call) + ": a preview shows one size, and size " + std::to_string(i) +
                              (sizes[i] == nullptr ? " is NULL" : " differs from the first") +
                              "; pass the same size text for every edge");
          }
        }
        const std::vector<std::uint32_t> numbers(edges, edges + count);
        // The document turns the size text into the checked size the mesh builder takes, so a bad
        // expression is refused before any geometry work.
        auto size = e.document.bevelPreview(body, numbers, sizes[0], chamfer);
        if (!size) return refuse(e, *size.error);
        return handOut(e, rebuild::bevelPreview(e.document, e.cache, body, numbers, *size, chamfer, e.deflection), out);
      },
      call);
}

}  // namespace

}  // namespace dulko::capi

extern "C" {

namespace capi = dulko::capi;

// Copies the seeds along two directions, each with its own count and step expressions. All eight
// texts must be present, even for a pattern meant to run in one direction.
DkStatus dk_engine_pattern_preview_grid(DkEngine* engine, const uint64_t* seeds, uint32_t seedCount, int32_t bodies,
                                        const char* count, const char* stepX, const char* stepY, const char* stepZ,
                                        const char* countV, const char* stepVX, const char* stepVY,
                                        const char* stepVZ, DkMesh** out) {
  const char* bad = nullptr;
  for (const char* text : {count, stepX, stepY, stepZ, countV, stepVX, stepVY, stepVZ}) {
    if (text == nullptr) bad = "all eight count and step expressions";
  }
  // Comes after the loop and overwrites its finding, so when both a text and the seeds are missing
  // the message names the seeds.
  if (!capi::seedsOk(seeds, seedCount)) bad = "the seed ids it counts";
  // The call's name is left out because the default argument is evaluated here, giving this C
  // function's name. Capturing by reference is fine since `preview` runs the lambda before it
  // returns.
  return capi::preview(engine, out, bad, [&](DkEngine& e) {
    const std::vector<dulko::Id> list = capi::seedList(seeds, seedCount);
    // Must come before the document places the copies, so that an unknown seed is answered with
    // not found and its id.
    if (const int missing = capi::missingSeed(e, list); missing != DK_STATUS_OK) return missing;
    return capi::patternAt(
        e, list, bodies != 0,
        e.document.patternPreviewGrid(list, bodies != 0, count, stepX, stepY, stepZ, countV, stepVX, stepVY, stepVZ),
        out);
  });
}

DkStatus dk_engine_pattern_preview_circular(DkEngine* engine, const uint64_t* seeds, uint32_t seedCount,
                                            int32_t bodies, const char* count, const char* angle, DkRef axis,
                                            DkMesh** out) {
  // Here a missing expression is named ahead of missing seeds, the other way round from the grid
  // preview.
  const char* bad = count == nullptr || angle == nullptr ? "a count and an angle expression"
                    : !capi::seedsOk(seeds, seedCount)   ? "the seed ids it counts"
                                                         : nullptr;
  return capi::preview(engine, out, bad, [&](DkEngine& e) {
    const std::vector<dulko::Id> list = capi::seedList(seeds, seedCount);
    if (const int missing = capi::missingSeed(e, list); missing != DK_STATUS_OK) return missing;
    return capi::patternAt(e, list, bodies != 0,
                           e.document.patternPreviewCircular(list, bodies != 0, count, capi::refFor(axis), angle), out);
  });
}

// Takes the same path as the patterns: `mirrorPreview` yields placements like they do, and
// `patternAt` builds the mesh from them.
DkStatus dk_engine_mirror_preview(DkEngine* engine, const uint64_t* seeds, uint32_t seedCount, int32_t bodies,
                                  DkRef plane, DkMesh** out) {
  const char* bad = capi::seedsOk(seeds, seedCount) ? nullptr : "the seed ids it counts";
  return capi::preview(engine, out, bad, [&](DkEngine& e) {
    const std::vector<dulko::Id> list = capi::seedList(seeds, seedCount);
    if (const int missing = capi::missingSeed(e, list); missing != DK_STATUS_OK) return missing;
    return capi::patternAt(e, list, bodies != 0, e.document.mirrorPreview(list, bodies != 0, capi::refFor(plane)),
                           out);
  });
}

DkStatus dk_engine_fillet_preview(DkEngine* engine, uint64_t body, const uint32_t* edges, const char* const* radii,
                                  uint32_t count, DkMesh** out) {
  // The name is passed by hand because `bevel` sits in between; the default argument in `preview`
  // would report `bevel` instead of this function.
  return capi::bevel(engine, body, edges, radii, count, false, out, "dk_engine_fillet_preview");
}

DkStatus dk_engine_chamfer_preview(DkEngine* engine, uint64_t body, const uint32_t* edges,
                                   const char* const* distances, uint32_t count, DkMesh** out) {
  // Differs from the fillet call only in the `true` that selects a chamfer and in the name used
  // for messages.
  return capi::bevel(engine, body, edges, distances, count, true, out, "dk_engine_chamfer_preview");
}

DkStatus dk_engine_sweep_preview(DkEngine* engine, const DkRef* profiles, uint32_t count, DkRef path, DkMesh** out) {
  // A NULL list with a count of 0 gets through, and the empty list is then left to `checkSweep`.
  const char* bad = profiles == nullptr && count != 0 ? "the profile references it counts" : nullptr;
  return capi::preview(engine, out, bad, [&](DkEngine& e) {
    std::vector<dulko::doc::Ref> refs;
    refs.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      // A profile of a sketch that is gone is told by the sketch's id.
      if (profiles[i].kind == DK_REF_FEATURE && e.document.feature(profiles[i].id) == nullptr) {
        return capi::refuse(
            e, DK_STATUS_LOST_REFERENCE,
            capi::noSuch("sketch", profiles[i].id, "take sketch ids from dk_engine_feature_at or a submit's events"));
      }
      // Profiles of other kinds skip the lookup above and are converted as they are; `checkSweep`
      // judges them together with the path.
      refs.push_back(capi::refFor(profiles[i]));
    }
    const dulko::doc::Ref along = capi::refFor(path);
    // The document must accept the profiles and path before the mesh is built, so a refusal
    // carries its error rather than one from the geometry.
    auto checked = e.document.checkSweep(refs, along);
    if (!checked) return capi::refuse(e, *checked.error);
    return capi::handOut(e, dulko::rebuild::sweepPreview(e.document, e.cache, refs, along, e.deflection), out);
  });
}

}  // extern "C"
