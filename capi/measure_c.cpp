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

struct Measured {
  std::int32_t kind = DK_MEASURE_DISTANCE;
  double value = 0;
  double a[3] = {0, 0, 0};
  double b[3] = {0, 0, 0};
};

struct Pick {
  geom::ShapePtr shape;
  unsigned int index = 0;
  bool face = false;
};

int refuse(DkEngine& engine, std::string message) {
  engine.lastError = std::move(message);
  return DK_STATUS_INVALID_ARGUMENT;
}

int refuse(DkEngine& engine, const Error& error) {
  engine.lastError = errorDetail(error);
  return statusFor(error);
}

void take(Measured& m, const geom::Separation& s) {
  m.value = s.distance;
  std::memcpy(m.a, s.pointA, sizeof m.a);
  std::memcpy(m.b, s.pointB, sizeof m.b);
}

// Only the refusals of the distance and angle calls carry a message; a pick that cannot be
// described gives its status alone.
int twoEdges(DkEngine& engine, const Pick& p, const Pick& q, Measured& m) {
  auto first = geom::edgeAt(p.shape, p.index);
  if (!first) return statusFor(*first.error);
  auto second = geom::edgeAt(q.shape, q.index);
  if (!second) return statusFor(*second.error);
  double angle = 0;
  if (first->straight && second->straight) {
    auto measured = geom::edgeAngle(p.shape, p.index, q.shape, q.index);
    if (!measured) return refuse(engine, *measured.error);
    angle = *measured;
  }
  auto separation = geom::edgeDistance(p.shape, p.index, q.shape, q.index);
  if (!separation) return refuse(engine, *separation.error);
  take(m, *separation);
  if (angle > kParallel) {
    m.kind = DK_MEASURE_ANGLE;
    m.value = angle;
  }
  return DK_STATUS_OK;
}

int twoFaces(DkEngine& engine, const Pick& p, const Pick& q, Measured& m) {
  auto first = geom::faceAt(p.shape, p.index);
  if (!first) return statusFor(*first.error);
  auto second = geom::faceAt(q.shape, q.index);
  if (!second) return statusFor(*second.error);
  double angle = 0;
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

int oneEdge(const Pick& p, Measured& m) {
  auto edge = geom::edgeAt(p.shape, p.index);
  if (!edge) return statusFor(*edge.error);
  m.kind = DK_MEASURE_LENGTH;
  m.value = edge->length;
  const std::vector<double>& polyline = edge->polyline;
  if (polyline.size() >= 6) {
    std::memcpy(m.a, polyline.data(), sizeof m.a);
    std::memcpy(m.b, polyline.data() + (polyline.size() / 3 - 1) * 3, sizeof m.b);
  }
  return DK_STATUS_OK;
}

int measure(DkEngine& engine, const DkRef* picks, std::uint32_t count, Measured& m) {
  engine.lastError.clear();
  if (picks == nullptr || count < 1 || count > 2) return refuse(engine, "measuring takes one or two picks");
  Pick resolved[2];
  for (std::uint32_t i = 0; i < count; ++i) {
    const DkRef& pick = picks[i];
    if (pick.kind != DK_REF_FEATURE || (pick.sub != DK_REF_SUB_FACE && pick.sub != DK_REF_SUB_EDGE)) {
      return refuse(engine, "only a face or an edge of a body can be measured");
    }
    resolved[i] = Pick{engine.cache.bodyShape(pick.id), pick.index, pick.sub == DK_REF_SUB_FACE};
    if (!resolved[i].shape) return DK_STATUS_NOT_FOUND;
  }
  if (count == 2) {
    if (resolved[0].face != resolved[1].face) {
      return refuse(engine, "a face and an edge cannot be measured against each other");
    }
    return resolved[0].face ? twoFaces(engine, resolved[0], resolved[1], m)
                            : twoEdges(engine, resolved[0], resolved[1], m);
  }
  if (resolved[0].face) return refuse(engine, "pick a second face to measure the distance between them");
  return oneEdge(resolved[0], m);
}

}  // namespace

}  // namespace dulko::capi

extern "C" {

DkStatus dk_engine_measure(DkEngine* engine, const DkRef* picks, uint32_t count, int32_t* kind, double* value,
                           double* pointA, double* pointB) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  try {
    dulko::capi::Measured m;
    if (int status = dulko::capi::measure(*engine, picks, count, m); status != DK_STATUS_OK) return status;
    if (kind != nullptr) *kind = m.kind;
    if (value != nullptr) *value = m.value;
    if (pointA != nullptr) std::memcpy(pointA, m.a, sizeof m.a);
    if (pointB != nullptr) std::memcpy(pointB, m.b, sizeof m.b);
    return DK_STATUS_OK;
  } catch (...) {
    return DK_STATUS_INTERNAL;
  }
}

}  // extern "C"
