// Measuring picked faces and edges of the built bodies: one edge gives its length, two faces or
// two edges their distance, or their angle when they are not parallel.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "capi/engine.h"
#include "geom/measure.h"
#include "geom/numbering.h"

namespace dulko::capi {

namespace {

// Angles this close to 0 (or to 180 between faces) count as parallel.
constexpr double kParallel = 0.001;

// Starts as a distance of zero between two zero points. The helpers below overwrite it, and `kind`
// only moves away from distance for a single edge or a pair that is not parallel.
struct Measured {
  std::int32_t kind = DK_MEASURE_DISTANCE;
  double value = 0;
  double a[3] = {0, 0, 0};
  double b[3] = {0, 0, 0};
};

// One `DkRef` after `measure` has looked up its body. `face` false means an edge, since `measure`
// refuses every other kind of pick before filling this in.
struct Pick {
  geom::ShapePtr shape;
  unsigned int index = 0;
  bool face = false;
};

int cannot(DkEngine& engine, std::string message) {
  return refuse(engine, DK_STATUS_INVALID_ARGUMENT, std::move(message));
}

// Copies the distance and both points of a separation but leaves `kind` alone, so the caller can
// still turn the result into an angle afterwards.
void take(Measured& m, const geom::Separation& s) {
  m.value = s.distance;
  std::memcpy(m.a, s.pointA, sizeof m.a);
  std::memcpy(m.b, s.pointB, sizeof m.b);
}

// Both edges are looked up before anything is measured, so a pick that fails the lookup is refused
// first. The angle stays 0 unless both edges are straight, which makes any pair with a curved edge
// come out as a distance.
int twoEdges(DkEngine& engine, const Pick& p, const Pick& q, Measured& m) {
  auto first = geom::edgeAt(p.shape, p.index);
  if (!first) return refuse(engine, *first.error);
  auto second = geom::edgeAt(q.shape, q.index);
  if (!second) return refuse(engine, *second.error);
  double angle = 0;
  if (first->straight && second->straight) {
    auto measured = geom::edgeAngle(p.shape, p.index, q.shape, q.index);
    if (!measured) return refuse(engine, *measured.error);
    angle = *measured;
  }
  // The separation is needed even when an angle will be reported, because the two points come from
  // it. If it fails, the whole measurement is refused, angle included.
  auto separation = geom::edgeDistance(p.shape, p.index, q.shape, q.index);
  if (!separation) return refuse(engine, *separation.error);
  take(m, *separation);
  // An angle of 0.0005 leaves the distance in place, while 30 replaces it. The points taken above
  // stay as they are in both cases.
  if (angle > kParallel) {
    m.kind = DK_MEASURE_ANGLE;
    m.value = angle;
  }
  return DK_STATUS_OK;
}

int twoFaces(DkEngine& engine, const Pick& p, const Pick& q, Measured& m) {
  auto first = geom::faceAt(p.shape, p.index);
  if (!first) return refuse(engine, *first.error);
  auto second = geom::faceAt(q.shape, q.index);
  if (!second) return refuse(engine, *second.error);
  double angle = 0;
  // Only two planar faces have an angle to compare. With a curved face the angle stays 0, which
  // fails the test further down and keeps the distance.
  if (first->planar && second->planar) {
    auto measured = geom::faceAngle(p.shape, p.index, q.shape, q.index);
    if (!measured) return refuse(engine, *measured.error);
    angle = *measured;
  }
  auto separation = geom::faceDistance(p.shape, p.index, q.shape, q.index);
  if (!separation) return refuse(engine, *separation.error);
  take(m, *separation);
  // Faces looking away from each other (0) or the same way (180) are parallel alike.
  if (angle > kParallel && angle < 180 - kParallel) {
    m.kind = DK_MEASURE_ANGLE;
    m.value = angle;
  }
  return DK_STATUS_OK;
}

int oneEdge(DkEngine& engine, const Pick& p, Measured& m) {
  auto edge = geom::edgeAt(p.shape, p.index);
  if (!edge) return refuse(engine, *edge.error);
  m.kind = DK_MEASURE_LENGTH;
  m.value = edge->length;
  const std::vector<double>& polyline = edge->polyline;
  // The polyline is flat x, y, z values, so two points need at least 6. With 12 values there are 4
  // points and the last one starts at (4 - 1) * 3 = 9. A shorter polyline still gives the length,
  // with both points left at zero.
  if (polyline.size() >= 6) {
    std::memcpy(m.a, polyline.data(), sizeof m.a);
    std::memcpy(m.b, polyline.data() + (polyline.size() / 3 - 1) * 3, sizeof m.b);
  }
  return DK_STATUS_OK;
}

int measure(DkEngine& engine, const DkRef* picks, std::uint32_t count, Measured& m) {
  engine.lastError.clear();
  // A NULL `picks` with a count of 0 passes here and is refused by the count check below.
  if (picks == nullptr && count > 0) return cannot(engine, missing("dk_engine_measure", "the picks it counts"));
  if (count < 1 || count > 2) {
    return cannot(engine, "measuring takes one or two picks, and " + std::to_string(count) +
                              " were given — pass one face or edge to measure it, or two for the distance "
                              "between them");
  }
  Pick resolved[2];
  for (std::uint32_t i = 0; i < count; ++i) {
    const DkRef& pick = picks[i];
    if (pick.kind != DK_REF_FEATURE || (pick.sub != DK_REF_SUB_FACE && pick.sub != DK_REF_SUB_EDGE)) {
      return cannot(engine, "only a face or an edge of a body can be measured");
    }
    // The shape comes from the engine's cache, which the pump fills, so the measurement sees the
    // bodies as last regenerated and not edits still waiting for a pump.
    resolved[i] = Pick{engine.cache.bodyShape(pick.id), pick.index, pick.sub == DK_REF_SUB_FACE};
    if (!resolved[i].shape) return refuse(engine, DK_STATUS_NOT_FOUND, noBodyAfterPump(engine, pick.id));
  }
  if (count == 2) {
    if (resolved[0].face != resolved[1].face) {
      return cannot(engine, "a face and an edge cannot be measured against each other");
    }
    return resolved[0].face ? twoFaces(engine, resolved[0], resolved[1], m)
                            : twoEdges(engine, resolved[0], resolved[1], m);
  }
  if (resolved[0].face) return cannot(engine, "pick a second face to measure the distance between them");
  return oneEdge(engine, resolved[0], m);
}

}  // namespace

}  // namespace dulko::capi

extern "C" {

// Each out-pointer may be NULL when the caller does not want that value. On a refusal none of them
// is written, because the result is built in a local first.
DkStatus dk_engine_measure(DkEngine* engine, const DkRef* picks, uint32_t count, int32_t* kind, double* value,
                           double* pointA, double* pointB) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  try {
    dulko::capi::Measured m;
    if (int status = dulko::capi::measure(*engine, picks, count, m); status != DK_STATUS_OK) return status;
    if (kind != nullptr) *kind = m.kind;
    if (value != nullptr) *value = m.value;
    // Copies three doubles, so a `pointA` or `pointB` that is passed must have room for three.
    if (pointA != nullptr) std::memcpy(pointA, m.a, sizeof m.a);
    if (pointB != nullptr) std::memcpy(pointB, m.b, sizeof m.b);
    return DK_STATUS_OK;
  } catch (...) {
    return dulko::capi::told(*engine, writes, DK_STATUS_INTERNAL, "dk_engine_measure");
  }
}

}  // extern "C"
