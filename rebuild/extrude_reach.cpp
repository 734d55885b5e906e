// What an extrude needs to know of the bodies before its solid exists: how far they reach
// beyond its sketch plane, and which of them its extrusion would meet.
#include <algorithm>

#include "geom/boolean.h"
#include "geom/measure.h"
#include "geom/profile.h"
#include "rebuild/face_query.h"
#include "rebuild/rebuild.h"
#include "rebuild/tool_solid.h"

namespace dulko::rebuild {

namespace {

// Extents that overlap the swept interval by no more than this only touch it.
constexpr double kTouch = 1e-4;

}  // namespace

// Folds the extents of the targets into one reach, measured from the sketch frame of the first
// profile's anchor. Each side keeps its largest value, and the first target that cannot be
// resolved or measured ends the whole query with its error, so a partial reach is never returned.
Result<doc::Document::ExtrudeReach, Error> extrudeReach(const doc::Document& document, const Cache& cache,
                                                        const doc::ExtrudePayload& extrude, std::uint64_t asOf) {
  if (extrude.profiles.empty()) return makeError(ErrorCode::LostReference, "the extrude has no profile");
  auto frame = document.sketchFrame(extrude.profiles.front().anchor);
  if (!frame) return *frame.error;
  if (extrude.targets.empty()) return makeError(ErrorCode::InvalidArgument, "an extrude through all bodies needs bodies");
  doc::Document::ExtrudeReach reach;
  bool first = true;
  for (const doc::Ref& target : extrude.targets) {
    const doc::Feature* maker = document.feature(target.anchor);
    if (maker == nullptr) return makeError(ErrorCode::LostReference, "a body the extrude sweeps through is gone");
    geom::ShapePtr shape = bodyShapeAt(document, cache, asOf, target.anchor);
    if (!shape) {
      return makeError(ErrorCode::LostReference,
                       "'" + maker->displayName() + "' has no shape here for the extrude to sweep through");
    }
    auto extent = geom::reachAlong(shape, frame->origin, frame->normal);
    if (!extent) return *extent.error;
    // The extent is a lower and an upper bound along the normal, so negating the lower one gives
    // the distance behind the plane. A body from -3 to 12 gives along 12 and against 3; one from 2
    // to 9 gives against -2.
    const double along = (*extent)[1], against = -(*extent)[0];
    // The first target sets both values outright, so a negative reach survives instead of losing
    // to whatever the struct started with.
    reach.along = first ? along : std::max(reach.along, along);
    reach.against = first ? against : std::max(reach.against, against);
    first = false;
  }
  return reach;
}

// Works in two passes, a cheap interval test and then a real overlap test against the extruded
// solid. The result keeps the order of `bodies`, and a body without a cached shape is skipped, not
// reported.
Result<std::vector<Id>, Error> extrudeBodiesMet(const doc::Document& document, const Cache& cache,
                                                const std::vector<doc::Ref>& profiles,
                                                const doc::Document::ExtrudeSpan& span, const std::vector<Id>& bodies) {
  std::vector<Id> met;
  if (bodies.empty()) return met;
  auto inputs = resolveProfiles(document, cache, profiles);
  if (!inputs) return *inputs.error;
  if (inputs->empty()) return makeError(ErrorCode::InvalidArgument, "an extrude needs a profile");
  const Frame& frame = inputs->front().frame;
  // A negative length sweeps against the normal: start 5 with length -8 gives lo -3 and hi 5.
  const double lo = std::min(span.start, span.start + span.length);
  const double hi = std::max(span.start, span.start + span.length);

  // Boxes first: only bodies whose extent overlaps the swept interval are worth a solid.
  std::vector<std::pair<Id, geom::ShapePtr>> candidates;
  for (Id body : bodies) {
    geom::ShapePtr shape = cache.bodyShape(body);
    if (!shape) continue;
    auto extent = geom::reachAlong(shape, frame.origin, frame.normal);
    if (!extent) return *extent.error;
    // With lo 0 and hi 10, a body from 10 to 20 is dropped because 10 is not below 9.9999.
    if ((*extent)[1] > lo + kTouch && (*extent)[0] < hi - kTouch) candidates.emplace_back(body, std::move(shape));
  }
  if (candidates.empty()) return met;

  ToolFold fold;
  for (const ProfileInput& input : *inputs) {
    auto solid = geom::extrude(input.face, input.frame, span.start, span.length, 0);
    if (!solid) return *solid.error;
    if (auto added = fold.add(std::move(*solid)); !added) return *added.error;
  }
  auto tool = fold.finish();
  if (!tool) return *tool.error;
  for (auto& [body, shape] : candidates) {
    auto meets = geom::overlaps(*tool, shape);
    if (!meets) return *meets.error;
    if (*meets) met.push_back(body);
  }
  return met;
}

}  // namespace dulko::rebuild
