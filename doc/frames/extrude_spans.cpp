// How far an extrude reaches along its sketch normal on each side.
#include <cmath>
#include <optional>
#include <string>

#include "core/length_range.h"
#include "doc/model/document.h"
#include "doc/frames/frame_session.h"
#include "doc/model/vec3.h"

namespace dulko::doc {

namespace {

constexpr double kReachTolerance = 1e-6;  // a reach no larger than this means no body there

}  // namespace

// Signed distance from the sketch origin to the object's plane, measured along the sketch normal.
// With the sketch at z = 0 facing +z and the object at z = 5, an object normal of +z gives 5 / 1
// and one of -z gives -5 / -1, so the result is 5 whichever way the object faces.
Result<double> Document::extentToObject(const Frame& sketch, const Ref& object, std::uint64_t asOf) const {
  SessionScope scope(*this);
  auto p = planeSideFrame(object, asOf, PlaneSideUse::ExtrudeObject);
  if (!p) return *p.error;
  const double e = dot(vec(sketch.normal), vec(p->normal));
  // Written as a negated comparison so that a NaN is refused as well as a near-zero divisor.
  if (!(std::fabs(e) >= 1e-9)) {
    return degenerate("the extrude's normal never meets that object — it lies along the sketch plane");
  }
  return dot(vec(p->origin) - vec(sketch.origin), vec(p->normal)) / e;
}

// The span is a start offset and a signed length, both along the sketch normal. Without a reach,
// an extent of all is refused, because only the bodies swept through can set it.
Result<Document::ExtrudeSpan> Document::extrudeSpan(const ExtrudePayload& extrude, std::uint64_t asOf,
                                                     const ExtrudeReach* reach) const {
  SessionScope scope(*this);
  // The sketch frame, computed once and shared by both sides when an object is involved.
  std::optional<Result<Frame>> sketchPlane;
  auto sideDistance = [&](ExtrudeExtent extent, Id distance, const Ref& object, bool along,
                          const char* word) -> Result<double> {
    switch (extent) {
      case ExtrudeExtent::distance: {
        // Zero keeps its own refusal where the extrude is built.
        auto d = dimensionValue(*this, distance);
        if (d && *d != 0 && !sizeInRange(*d)) return invalidArgument(sizeOutOfRange("an extrude's distance", *d));
        return d;
      }
      case ExtrudeExtent::toObject: {
        // A failed sketch frame is kept as well, so the second side reports the same error without
        // computing it again.
        if (!sketchPlane) {
          if (extrude.profiles.empty()) {
            sketchPlane.emplace(lostReference("the extrude has no profile"));
          } else {
            sketchPlane.emplace(sketchFrame(extrude.profiles.front().anchor));
          }
        }
        if (!*sketchPlane) return *sketchPlane->error;
        auto d = extentToObject(**sketchPlane, object, asOf);
        if (!d) return d;
        // The distance is positive along the normal, so the side against it negates: an object at
        // -4 is 4 away on that side.
        return along ? *d : -*d;
      }
      case ExtrudeExtent::all: {
        if (!reach) {
          return invalidArgument(
              "that cap's plane is set by the bodies the extrude sweeps through, not by the recipe — host the "
              "sketch on a face the extrude reached instead");
        }
        const double x = along ? reach->along : reach->against;
        if (x > kReachTolerance) return x;
        const char* side = extrude.direction == ExtrudeDirection::oneSide ? "either way" : word;
        return degenerate(std::string("no body lies ") + side + " — nothing for the extrude to sweep through");
      }
    }
    return invalidArgument("unknown extent");
  };

  switch (extrude.direction) {
    case ExtrudeDirection::twoSides: {
      auto s1 = sideDistance(extrude.extent, extrude.distance, extrude.to, true, "along the sketch normal");
      if (!s1) return *s1.error;
      auto s2 = sideDistance(extrude.extent2, extrude.distance2, extrude.to2, false, "against the sketch normal");
      if (!s2) return *s2.error;
      // Distances of 10 along and 4 against give a start of -4 and a length of 14.
      return ExtrudeSpan{-*s2, *s1 + *s2};
    }
    case ExtrudeDirection::symmetric: {
      auto s = sideDistance(extrude.extent, extrude.distance, extrude.to, true, "either way");
      if (!s) return *s.error;
      // The distance is per side: 5 gives a start of -5 and a length of 10.
      return ExtrudeSpan{-*s, 2 * *s};
    }
    case ExtrudeDirection::oneSide: {
      // The two flags stay opposites: along picks which side is measured, flip turns that measure
      // back into a signed length. For a reversed extrude to an object at +5 the side measures -5
      // and the flip restores 5, so the object wins over the direction.
      bool along = !extrude.reversed;
      bool flip = extrude.reversed;
      if (extrude.extent == ExtrudeExtent::all && reach) {
        const bool ahead = reach->along > kReachTolerance;
        const bool behind = reach->against > kReachTolerance;
        // Bodies on one side only: the extrude goes there, whichever way it was set.
        if (ahead != behind) {
          // With bodies on both sides or on neither, the direction as set stands; on neither,
          // sideDistance then refuses.
          along = ahead;
          flip = !along;
        }
      }
      auto s = sideDistance(extrude.extent, extrude.distance, extrude.to, along,
                            along ? "along the sketch normal" : "against the sketch normal");
      if (!s) return *s.error;
      return ExtrudeSpan{0, flip ? -*s : *s};
    }
  }
  return ExtrudeSpan{0, 0};
}

// Same start and length layout as extrudeSpan, for side distances already known as numbers.
Document::ExtrudeSpan Document::composeExtrudeSpan(ExtrudeDirection direction, bool reversed, double d1, double d2) {
  switch (direction) {
    case ExtrudeDirection::twoSides: return {-d2, d1 + d2};
    case ExtrudeDirection::symmetric: return {-d1, 2 * d1};
    case ExtrudeDirection::oneSide: return {0, reversed ? -d1 : d1};
  }
  return {0, 0};
}

// Must make the same choice as the one-sided branch of extrudeSpan. A reach of 0 along and 3
// against gives false even when the extrude is not reversed.
bool Document::allSideAlong(bool reversed, const ExtrudeReach& reach) {
  const bool a = reach.along > kReachTolerance;
  const bool b = reach.against > kReachTolerance;
  return a != b ? a : !reversed;
}

}  // namespace dulko::doc
