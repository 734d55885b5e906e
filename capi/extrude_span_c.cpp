// Where an extrude would reach and which bodies it would meet, answered before the command
// exists so that a client can offer the right operation and targets. Reads only.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capi/engine.h"
#include "rebuild/rebuild.h"

namespace dulko::capi {

namespace {

using Span = doc::Document::ExtrudeSpan;
using Reach = doc::Document::ExtrudeReach;

// A through-all side reaching no further than this finds no body.
constexpr double kNoReach = 1e-6;

// Either a value or the status of the refusal.
template <class T>
struct Answer {
  // Refusals are returned as {status}, which leaves `value` at its default, so a caller has to
  // check the status before it reads the value.
  int status = DK_STATUS_OK;
  T value{};
};

// The argument a span query misses, or null when it has them all.
const char* spanArgumentMissing(const DkRef* profiles, std::uint32_t profileCount, std::int32_t direction,
                                const DkExtrudeSide* side1, const DkExtrudeSide* side2) {
  // The words returned finish the sentence refuseNull builds. Passing this check is what lets
  // SpanQuery::span dereference side2 for an extrude to two sides; for the other directions side2
  // may be null and is not read.
  if (profiles == nullptr || profileCount == 0) return "at least one profile";
  if (side1 == nullptr) return "its first side";
  if (direction == DK_DIRECTION_TWO_SIDES && side2 == nullptr) return "a second side for an extrude to two sides";
  return nullptr;
}

doc::ExtrudeDirection directionOf(std::int32_t direction) {
  // Only the two known codes are cast; any other number becomes oneSide, so no value outside the
  // enum reaches the payload.
  return direction == DK_DIRECTION_TWO_SIDES || direction == DK_DIRECTION_SYMMETRIC
             ? static_cast<doc::ExtrudeDirection>(direction)
             : doc::ExtrudeDirection::oneSide;
}

// One span computation; the sketch frame and the reach are worked out at most once, when a side
// needs them.
class SpanQuery {
 public:
  // asOf_ is the number of features now in the document, which puts the scratch extrude after all
  // of them.
  SpanQuery(DkEngine& engine, doc::ExtrudePayload scratch)
      : engine_(engine), scratch_(std::move(scratch)), asOf_(engine.document.features.size()) {}

  // Each side is first turned into a plain distance, and composeExtrudeSpan then makes start and
  // length from the distances. The first refusal ends the work, so its message is the one kept.
  Answer<Span> span(const DkExtrudeSide& side1, const DkExtrudeSide* side2) {
    const doc::ExtrudeDirection direction = scratch_.direction;
    if (direction == doc::ExtrudeDirection::twoSides) {
      // The first side runs along the sketch normal and the second against it; the reversed flag
      // plays no part with two sides.
      auto d1 = distance(side1, true);
      if (d1.status != DK_STATUS_OK) return {d1.status};
      auto d2 = distance(*side2, false);
      if (d2.status != DK_STATUS_OK) return {d2.status};
      return {DK_STATUS_OK, doc::Document::composeExtrudeSpan(direction, false, d1.value, d2.value)};
    }
    // `along` and `flip` stay opposites: one tells distance() which way to measure, the other
    // tells composeExtrudeSpan which way to lay the result. If only one were changed, the span
    // would be measured one way and placed the other.
    bool along = !scratch_.reversed;
    bool flip = scratch_.reversed;
    if (side1.extent == DK_EXTENT_ALL) {
      // Bodies on one side only decide the way, whatever the reversed flag says.
      const Reach* r = reach();
      if (r == nullptr) return {reachStatus_};
      along = doc::Document::allSideAlong(scratch_.reversed, *r);
      flip = !along;
    }
    auto d = distance(side1, along);
    if (d.status != DK_STATUS_OK) return {d.status};
    return {DK_STATUS_OK, doc::Document::composeExtrudeSpan(direction, flip, d.value, 0)};
  }

 private:
  // The distance one side runs, positive in its own direction.
  Answer<double> distance(const DkExtrudeSide& side, bool along) {
    const doc::Document& document = engine_.document;
    auto extent = extentOf(side.extent);
    if (!extent) return {refuse(engine_, *extent.error)};
    switch (*extent) {
      case doc::ExtrudeExtent::distance: {
        if (side.distance == nullptr) {
          return {refuse(engine_, DK_STATUS_INVALID_ARGUMENT,
                         "a side that runs a distance needs its distance expression, and it was NULL")};
        }
        // The text is evaluated against the document's symbols as a length, and its sign is passed
        // on as it comes.
        auto value = document.symbols.evaluateText(side.distance, expr::Unit::Length);
        if (!value) return {refuse(engine_, *value.error)};
        return {DK_STATUS_OK, value->value};
      }
      case doc::ExtrudeExtent::toObject: {
        auto object = document.checkExtrudeObject(refFor(side.target));
        if (!object) return {refuse(engine_, *object.error)};
        // The frame is kept even when it is a refusal, so two sides that both run to an object ask
        // for it once. The outer optional says whether it was asked for, the inner Result whether
        // it succeeded.
        if (!frame_) frame_.emplace(document.sketchFrame(scratch_.profiles.front().anchor));
        if (!*frame_) return {refuse(engine_, *(*frame_).error)};
        auto d = document.extentToObject(**frame_, *object, asOf_);
        if (!d) return {refuse(engine_, *d.error)};
        // The measured distance is signed along the normal, so the side running against it flips
        // the sign. An object at 12 gives 12 for the first side and -12 for the second, which
        // means it lies behind that side.
        return {DK_STATUS_OK, along ? *d : -*d};
      }
      case doc::ExtrudeExtent::all: {
        const Reach* r = reach();
        if (r == nullptr) return {reachStatus_};
        const double x = along ? r->along : r->against;
        // Written as a negated comparison so that a NaN reach is refused too.
        if (!(x > kNoReach)) {
          return {refuse(engine_, DK_STATUS_SOLVER_DEGENERATE,
                         "an extrude through all finds no body that way; extrude the other way or by a distance")};
        }
        return {DK_STATUS_OK, x};
      }
    }
    return {refuse(engine_, DK_STATUS_INVALID_ARGUMENT, "unknown extent")};
  }

  // Null when the regeneration refuses; reachStatus_ then holds its status.
  const Reach* reach() {
    // extrudeReach is the costly step, and span() and distance() both need it for a through-all
    // side, so its result is kept for the life of the query.
    if (!reach_) reach_.emplace(rebuild::extrudeReach(engine_.document, engine_.cache, scratch_, asOf_));
    if (!*reach_) {
      reachStatus_ = refuse(engine_, *(*reach_).error);
      return nullptr;
    }
    // The pointer leads into reach_, so it is good only while this SpanQuery lives.
    return &**reach_;
  }

  // Held by reference, so the engine must outlive the query; both callers use the query as a
  // temporary within one statement.
  DkEngine& engine_;
  doc::ExtrudePayload scratch_;
  std::uint64_t asOf_;
  std::optional<Result<Frame>> frame_;
  std::optional<Result<Reach>> reach_;
  int reachStatus_ = DK_STATUS_OK;
};

// The scratch extrude of the arguments: profiles, target bodies, direction and the flag.
doc::ExtrudePayload scratchOf(const DkRef* profiles, std::uint32_t profileCount, std::int32_t direction,
                              std::int32_t reversed, const std::vector<Id>& targets) {
  doc::ExtrudePayload scratch;
  scratch.profiles.reserve(profileCount);
  for (std::uint32_t i = 0; i < profileCount; ++i) scratch.profiles.push_back(refFor(profiles[i]));
  scratch.targets.reserve(targets.size());
  for (Id body : targets) scratch.targets.push_back(doc::wholeFeatureRef(body));
  scratch.direction = directionOf(direction);
  scratch.reversed = reversed != 0;
  return scratch;
}

constexpr const char* kNoBodyArray =
    "a count above 0 was given without an array for the bodies; pass a count of 0 to ask for the number";

// Works in three steps: gather the bodies of the profile's part, compute the span with them as
// targets, then ask which of them the span meets. `count` holds the capacity on entry and the
// number met on success.
int bodiesMet(DkEngine& engine, const DkRef* profiles, std::uint32_t profileCount, std::int32_t direction,
              const DkExtrudeSide& side1, const DkExtrudeSide* side2, std::int32_t reversed, std::uint64_t* bodies,
              std::uint32_t& count) {
  const doc::Document& document = engine.document;
  // The first profile alone decides the part; bodies of other parts are left out.
  const Id part = document.partOfAnchor(refFor(profiles[0]));
  std::vector<Id> candidates;
  for (Id body : engine.lastPumpBodies) {
    const doc::Feature* maker = document.feature(body);
    if (maker != nullptr && maker->part == part) candidates.push_back(body);
  }
  // With no candidates the answer is 0 and the sides are not evaluated, so a faulty distance
  // expression goes unreported here. The array argument is still checked, as it is on the full
  // path.
  if (candidates.empty()) {
    if (bodies == nullptr && count != 0) return refuse(engine, DK_STATUS_INVALID_ARGUMENT, kNoBodyArray);
    count = 0;
    return DK_STATUS_OK;
  }
  doc::ExtrudePayload scratch = scratchOf(profiles, profileCount, direction, reversed, candidates);
  // Copied before `scratch` is moved into the query, because extrudeBodiesMet needs the profiles
  // afterwards.
  std::vector<doc::Ref> profileRefs = scratch.profiles;
  auto span = SpanQuery(engine, std::move(scratch)).span(side1, side2);
  if (span.status != DK_STATUS_OK) return span.status;
  auto met = rebuild::extrudeBodiesMet(document, engine.cache, profileRefs, span.value, candidates);
  if (!met) return refuse(engine, *met.error);
  const std::size_t n = met->size();  // at most the candidates, themselves a uint32_t-sized list
  if (bodies == nullptr && count != 0) return refuse(engine, DK_STATUS_INVALID_ARGUMENT, kNoBodyArray);
  // Too small an array is refused whole and not filled in part: 3 bodies met with room for 2
  // writes nothing.
  if (bodies != nullptr && count < n) {
    return refuse(engine, DK_STATUS_INVALID_ARGUMENT,
                  "the extrude meets " + std::to_string(n) + " bodies and the array has room for " +
                      std::to_string(count) + "; ask for the count with a NULL array and a count of 0 first");
  }
  if (bodies != nullptr) std::copy(met->begin(), met->end(), bodies);
  count = static_cast<std::uint32_t>(n);
  return DK_STATUS_OK;
}

}  // namespace

}  // namespace dulko::capi

extern "C" {

namespace capi = dulko::capi;

DkStatus dk_engine_extrude_span(DkEngine* engine, const DkRef* profiles, uint32_t profileCount, int32_t direction,
                                const DkExtrudeSide* side1, const DkExtrudeSide* side2, int32_t reversed,
                                const uint64_t* targets, uint32_t targetCount, double* start, double* length) {
  // The argument checks come before the engine check, so refuseNull is handed the pointer as it
  // came, null included.
  if (targets == nullptr && targetCount != 0) {
    return capi::refuseNull(engine, "dk_engine_extrude_span", "the target bodies it counts");
  }
  if (const char* bad = capi::spanArgumentMissing(profiles, profileCount, direction, side1, side2)) {
    return capi::refuseNull(engine, "dk_engine_extrude_span", bad);
  }
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    // Null targets get this far only with a count of 0, and a null pointer plus 0 makes an empty
    // range.
    std::vector<dulko::Id> bodies(targets, targets + targetCount);
    auto span = capi::SpanQuery(*engine, capi::scratchOf(profiles, profileCount, direction, reversed, bodies))
                    .span(*side1, side2);
    if (span.status != DK_STATUS_OK) return span.status;
    // Both results are optional and are written only after success, so a refusal leaves the
    // caller's values alone.
    if (start != nullptr) *start = span.value.start;
    if (length != nullptr) *length = span.value.length;
    return DK_STATUS_OK;
  } catch (...) {
    return capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_extrude_span");
  }
}

DkStatus dk_engine_extrude_bodies(DkEngine* engine, const DkRef* profiles, uint32_t profileCount, int32_t direction,
                                  const DkExtrudeSide* side1, const DkExtrudeSide* side2, int32_t reversed,
                                  uint64_t* bodies, uint32_t* count) {
  if (count == nullptr) return capi::refuseNull(engine, "dk_engine_extrude_bodies", "a count (the capacity in)");
  if (const char* bad = capi::spanArgumentMissing(profiles, profileCount, direction, side1, side2)) {
    return capi::refuseNull(engine, "dk_engine_extrude_bodies", bad);
  }
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    // The work is done on a copy, so after a refusal *count still holds the capacity the caller
    // passed in.
    uint32_t n = *count;
    int status = capi::bodiesMet(*engine, profiles, profileCount, direction, *side1, side2, reversed, bodies, n);
    if (status == DK_STATUS_OK) *count = n;
    return status;
  } catch (...) {
    return capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_extrude_bodies");
  }
}

}  // extern "C"
