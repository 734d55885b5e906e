// Body geometry queries: faces, edges, cylinders, outlines and sections of the bodies as the last
// pump left them. Each array rule below is part of the interface; every size is computed in
// size_t, so no capacity check can overflow, and a refused call writes nothing it says it won't.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "capi/body_faces.h"
#include "capi/engine.h"
#include "core/number_text.h"
#include "geom/measure.h"
#include "geom/numbering.h"
#include "geom/outline.h"
#include "geom/tessellate.h"
#include "geom/thread.h"

namespace dulko::capi {

namespace {

// Sections are capped finely, whatever the display tolerance.
constexpr double kCapDeflection = 0.02;

// A body's shape after the last pump; null when it has none.
geom::ShapePtr shapeOf(const DkEngine& engine, std::uint64_t body) { return engine.cache.bodyShape(body); }

// Both parts are needed: a zero maker or a role of none is enough to leave the face unnamed.
bool named(const FaceIdentity& face) { return face.maker != 0 && face.role != FaceRole::none; }

// An edge is named when both its faces are, and they are not one face's identity twice.
bool named(const EdgeIdentity& edge) { return named(edge.a) && named(edge.b) && !(edge.a == edge.b); }

// The reference to an array of three keeps the size in the type, so sizeof v is 24 bytes and not
// the size of a pointer. A null out means the caller does not want this value, and nothing is
// copied.
void put3(double* out, const double (&v)[3]) {
  if (out != nullptr) std::memcpy(out, v, sizeof v);
}

// Counts cross as uint32_t; anything larger cannot be told and is refused.
bool fits(std::size_t n) { return n <= std::numeric_limits<std::uint32_t>::max(); }

// Coordinates are packed as x, y, z, so 9 doubles are 3 points. The division rounds down, so a
// trailing partial point would not be counted.
std::size_t pointsIn(const std::vector<double>& polyline) { return polyline.size() / 3; }

// Polylines of 6 and 12 doubles give 2 + 4 = 6 points; no polylines give 0.
std::size_t totalPoints(const geom::Polylines& polylines) {
  std::size_t total = 0;
  for (const auto& polyline : polylines) total += pointsIn(polyline);
  return total;
}

// Writes every polyline's point count and the packed points; capacities are already checked.
void writePolylines(const geom::Polylines& polylines, std::uint32_t* pointCounts, double* points) {
  for (std::size_t i = 0; i < polylines.size(); ++i) {
    // The cast loses nothing, because copyPolylines has already checked that the total over all
    // polylines fits in 32 bits, and no single count can exceed the total.
    pointCounts[i] = static_cast<std::uint32_t>(pointsIn(polylines[i]));
    // The length comes from the whole points rather than from the vector's size, so the doubles
    // copied always agree with the count just written.
    const std::size_t doubles = pointsIn(polylines[i]) * 3;
    std::copy_n(polylines[i].data(), doubles, points);
    // Polylines are packed with no gap: after one of 2 points the next starts 6 doubles further
    // on. A reader finds each start by adding up the counts before it.
    points += doubles;
  }
}

// The polyline rule: without both arrays a size query; otherwise both counts are required and
// must hold every polyline and every point, or nothing is written.
int copyPolylines(const geom::Polylines& polylines, std::uint32_t* polylineCount, std::uint32_t* pointCounts,
                  std::uint32_t* total, double* points) {
  const std::size_t lines = polylines.size();
  const std::size_t pointTotal = totalPoints(polylines);
  // This comes before both the size query and the copy, so every cast to uint32_t below is exact.
  if (!fits(lines) || !fits(pointTotal)) return DK_STATUS_INTERNAL;
  // One missing array is enough to make this a size query, and the array that was passed is left
  // untouched. The incoming counts are not read here, so they may hold anything.
  if (pointCounts == nullptr || points == nullptr) {
    if (polylineCount != nullptr) *polylineCount = static_cast<std::uint32_t>(lines);
    if (total != nullptr) *total = static_cast<std::uint32_t>(pointTotal);
    return DK_STATUS_OK;
  }
  // The counts carry capacities in and sizes out. Two polylines of 5 and 3 points need
  // *polylineCount of at least 2 and *total of at least 8; the total is in points, so the points
  // array must hold 24 doubles. On refusal both counts keep the caller's values.
  if (polylineCount == nullptr || total == nullptr || *polylineCount < lines || *total < pointTotal) {
    return DK_STATUS_INVALID_ARGUMENT;
  }
  writePolylines(polylines, pointCounts, points);
  *polylineCount = static_cast<std::uint32_t>(lines);
  *total = static_cast<std::uint32_t>(pointTotal);
  return DK_STATUS_OK;
}

// The refusals the array rules give without a message of their own: a capacity too small (or the
// count it travels in missing), or a result too large to count in 32 bits.
int toldArrays(DkEngine& engine, std::uint64_t writes, int status, const char* call) noexcept {
  // A message stored during this call is more exact than the general ones below, so it stands.
  // Both tests matter: text alone could be left from an earlier call, and a changed write counter
  // alone could come from a clear, such as the one in onSection.
  if (engine.lastError.writes() != writes && !engine.lastError.empty()) return status;
  // Building the text can run out of memory, and an exception leaving a noexcept function would
  // end the process. The message is given up then, but the status still reaches the caller.
  try {
    if (status == DK_STATUS_INVALID_ARGUMENT) {
      engine.lastError = std::string(call) +
                         ": a count that carries a capacity is NULL, or a capacity is smaller than the result; ask "
                         "for the sizes first (arrays NULL) and pass arrays that hold them";
    } else if (status == DK_STATUS_INTERNAL) {
      engine.lastError = std::string(call) + ": the result holds more items than 32 bits can count";
    }
  } catch (...) {
    engine.lastError.clear();
  }
  return told(engine, writes, status, call);
}

// Runs a query on the body's shape: not found without one, the mapped status of a refusal, and
// "internal" for anything thrown; each with its message.
template <class Query>
int onBody(DkEngine* engine, std::uint64_t body, Query&& query, const char* call = __builtin_FUNCTION()) noexcept {
  // Without an engine there is nowhere to store a message, so the bare status is the whole answer.
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  // Taken before the query runs, so that toldArrays can tell a message written by this call from
  // an older one.
  const std::uint64_t writes = engine->lastError.writes();
  int status = DK_STATUS_INTERNAL;
  try {
    // The query runs only with a shape that is not null, so the lambdas passed in use it without a
    // check of their own.
    geom::ShapePtr shape = shapeOf(*engine, body);
    status = shape ? query(shape) : refuse(*engine, DK_STATUS_NOT_FOUND, noBodyAfterPump(*engine, body));
  } catch (...) {
    // Nothing may be thrown through the C interface, so whatever the lookup, the query or the
    // building of a message throws ends here as a status.
    status = DK_STATUS_INTERNAL;
  }
  // The default argument for call is evaluated where onBody is called, so messages carry the name
  // of the entry point, such as dk_engine_body_face_count, and not onBody. Calling through another
  // helper would change that name unless it is passed on.
  return toldArrays(*engine, writes, status, call);
}

// Section and section cap: they clear the last error after their own checks and store the
// geometry layer's message when it refuses.
template <class Query>
int onSection(DkEngine* engine, std::uint64_t body, const double* point, const double* normal, Query&& query,
              const char* call = __builtin_FUNCTION()) noexcept {
  // Both pointers are checked before the shape is looked up, so the query lambdas can hand them on
  // unchecked. When both are null, the point is the one reported.
  if (point == nullptr) return refuseNull(engine, call, "a point of three doubles on the plane");
  if (normal == nullptr) return refuseNull(engine, call, "the plane's normal as three doubles");
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  const std::uint64_t writes = engine->lastError.writes();
  int status = DK_STATUS_INTERNAL;
  try {
    // The clear follows the null checks, so it cannot wipe the message of a refused pointer, and
    // it precedes the query, so any text found afterwards belongs to this call.
    engine->lastError.clear();
    geom::ShapePtr shape = shapeOf(*engine, body);
    status = shape ? query(shape) : refuse(*engine, DK_STATUS_NOT_FOUND, noBodyAfterPump(*engine, body));
  } catch (...) {
    status = DK_STATUS_INTERNAL;
  }
  return toldArrays(*engine, writes, status, call);
}

// A face or edge number past the body's last: the geometry layer's message, then the numbers the
// body has and where to learn them.
int refusePart(DkEngine& engine, const Error& error, const geom::ShapePtr& shape, std::uint64_t body, bool face) {
  // Only a number that was not found is helped by the list of valid numbers; other errors keep
  // their own message.
  if (error.code != ErrorCode::NotFound) return refuse(engine, error);
  auto count = face ? geom::faceCount(shape) : geom::edgeCount(shape);
  // If even the count fails, the first error is reported, since that is the one the caller asked
  // about.
  if (!count) return refuse(engine, error);
  // The parts join as the geometry message, a colon, the body's name with its numbers counted from
  // 0, and then the function to ask. The face flag must match the kind of number refused, or the
  // text would name the wrong count.
  std::string message = error.message + ": " + bodyName(engine, body) + " has " +
                        (face ? numberedFrom0(*count, "face", "faces") : numberedFrom0(*count, "edge", "edges"));
  message += std::string("; ask ") + (face ? "dk_engine_body_face_count" : "dk_engine_body_edge_count") + " first";
  return refuse(engine, statusFor(error), std::move(message));
}

}  // namespace

// The vector out is replaced only on success; after any refusal it still holds what the caller had
// in it, so the status must be read first.
int bodyFacesAlong(DkEngine* engine, std::uint64_t body, const double* direction, double cosine,
                   std::vector<geom::FacingFace>& out) noexcept {
  return onBody(engine, body, [&](const geom::ShapePtr& shape) -> int {
    auto found = geom::planarFacesAlong(shape, direction, cosine);
    if (!found) return refuse(*engine, *found.error);
    out = std::move(*found);
    return DK_STATUS_OK;
  });
}

// This reads the document rather than the cached shape, so it does not go through onBody and an OK
// does not promise that the body has a shape. On OK the last error is left as it was; on not found
// it holds the reason.
int pickable(DkEngine* engine, std::uint64_t body) noexcept {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  try {
    const doc::Document& document = engine->document;
    if (!document.steppedSinceBuilt(body, document.features.size())) return DK_STATUS_OK;
    engine->lastError = rebuild::steppedSinceBuilt(document, body).message;
    return DK_STATUS_NOT_FOUND;
  } catch (...) {
    return DK_STATUS_INTERNAL;
  }
}

}  // namespace dulko::capi

extern "C" {

using dulko::geom::ShapePtr;
namespace capi = dulko::capi;
namespace geom = dulko::geom;

// With a null count the call still looks up the body and counts, so the status alone tells whether
// that works.
DkStatus dk_engine_body_face_count(DkEngine* engine, uint64_t body, uint32_t* count) {
  return capi::onBody(engine, body, [&](const ShapePtr& shape) -> int {
    auto n = geom::faceCount(shape);
    if (!n) return capi::refuse(*engine, *n.error);
    if (count != nullptr) *count = *n;
    return DK_STATUS_OK;
  });
}

// Follows the same rules as the face count. Edge numbers run from 0, so a count of 12 makes 11 the
// last valid one.
DkStatus dk_engine_body_edge_count(DkEngine* engine, uint64_t body, uint32_t* count) {
  return capi::onBody(engine, body, [&](const ShapePtr& shape) -> int {
    auto n = geom::edgeCount(shape);
    if (!n) return capi::refuse(*engine, *n.error);
    if (count != nullptr) *count = *n;
    return DK_STATUS_OK;
  });
}

DkStatus dk_engine_body_face_at_point(DkEngine* engine, uint64_t body, const double* point, double tolerance,
                                      uint32_t* face) {
  if (point == nullptr) return capi::refuseNull(engine, "dk_engine_body_face_at_point", "a point of three doubles");
  return capi::onBody(engine, body, [&](const ShapePtr& shape) -> int {
    auto found = geom::faceAtPoint(shape, point, tolerance);
    if (!found) return capi::refuse(*engine, *found.error);
    // Written only when a face was found; on a refusal *face keeps its old value and must not be
    // read as an answer.
    if (face != nullptr) *face = *found;
    return DK_STATUS_OK;
  });
}

DkStatus dk_engine_body_face_at(DkEngine* engine, uint64_t body, uint32_t face, int32_t* planar, double* origin,
                                double* normal, double* centroid, double* area, int32_t* named) {
  return capi::onBody(engine, body, [&](const ShapePtr& shape) -> int {
    auto info = geom::faceAt(shape, face);
    // The refusal comes before the first write, so a bad face number leaves all six outputs
    // untouched.
    if (!info) return capi::refusePart(*engine, *info.error, shape, body, true);
    // Each output may be null on its own. Origin and normal are copied whatever this flag says, so
    // a caller should read it before using them as a plane.
    if (planar != nullptr) *planar = info->planar ? 1 : 0;
    capi::put3(origin, info->origin);
    capi::put3(normal, info->normal);
    capi::put3(centroid, info->centroid);
    if (area != nullptr) *area = info->area;
    if (named != nullptr) *named = capi::named(info->identity) ? 1 : 0;
    return DK_STATUS_OK;
  });
}

DkStatus dk_engine_body_face_list(DkEngine* engine, uint64_t body, uint32_t* count, int32_t* planar,
                                  double* origins, double* normals, double* centroids, double* areas,
                                  int32_t* named) {
  // The count is required even when no array is passed, because it is then the only place for the
  // answer.
  if (count == nullptr) return capi::refuseNull(engine, "dk_engine_body_face_list", "a count (the capacity in)");
  return capi::onBody(engine, body, [&](const ShapePtr& shape) -> int {
    // With no arrays the incoming *count is ignored and only overwritten; with at least one array
    // it is read as the capacity of every array passed.
    if (planar == nullptr && origins == nullptr && normals == nullptr && centroids == nullptr && areas == nullptr &&
        named == nullptr) {
      // Counting needs no descriptions.
      auto n = geom::faceCount(shape);
      if (!n) return capi::refuse(*engine, *n.error);
      *count = *n;
      return DK_STATUS_OK;
    }
    auto faces = geom::faceList(shape);
    if (!faces) return capi::refuse(*engine, *faces.error);
    const std::size_t n = faces->size();
    if (!capi::fits(n)) return DK_STATUS_INTERNAL;
    // Checked before the loop, so a refusal fills no array and leaves *count alone. No message is
    // set here; toldArrays adds it from the status.
    if (*count < n) return DK_STATUS_INVALID_ARGUMENT;
    for (std::size_t i = 0; i < n; ++i) {
      const geom::FaceInfo& f = (*faces)[i];
      if (planar != nullptr) planar[i] = f.planar ? 1 : 0;
      // The null test must come before the offset: null plus 3 * i would no longer compare equal
      // to null, and put3 would write through it. Face 2 has its origin at origins[6] to
      // origins[8].
      capi::put3(origins != nullptr ? origins + 3 * i : nullptr, f.origin);
      capi::put3(normals != nullptr ? normals + 3 * i : nullptr, f.normal);
      capi::put3(centroids != nullptr ? centroids + 3 * i : nullptr, f.centroid);
      if (areas != nullptr) areas[i] = f.area;
      if (named != nullptr) named[i] = capi::named(f.identity) ? 1 : 0;
    }
    *count = static_cast<uint32_t>(n);
    return DK_STATUS_OK;
  });
}

DkStatus dk_engine_body_face_cylinder(DkEngine* engine, uint64_t body, uint32_t face, double* origin, double* axis,
                                      double* radius, double* length, int32_t* inner) {
  return capi::onBody(engine, body, [&](const ShapePtr& shape) -> int {
    auto cylinder = geom::faceCylinder(shape, face);
    // Passing true makes the added text count faces. The outputs below are written only once the
    // cylinder is known.
    if (!cylinder) return capi::refusePart(*engine, *cylinder.error, shape, body, true);
    capi::put3(origin, cylinder->origin);
    capi::put3(axis, cylinder->axis);
    if (radius != nullptr) *radius = cylinder->radius;
    if (length != nullptr) *length = cylinder->length;
    if (inner != nullptr) *inner = cylinder->inner ? 1 : 0;
    return DK_STATUS_OK;
  });
}

DkStatus dk_engine_body_edge_at(DkEngine* engine, uint64_t body, uint32_t edge, int32_t* straight, double* length,
                                double* points, uint32_t* pointCount, int32_t* named) {
  return capi::onBody(engine, body, [&](const ShapePtr& shape) -> int {
    auto info = geom::edgeAt(shape, edge);
    if (!info) return capi::refusePart(*engine, *info.error, shape, body, false);
    if (straight != nullptr) *straight = info->straight ? 1 : 0;
    if (length != nullptr) *length = info->length;
    if (named != nullptr) *named = capi::named(info->identity) ? 1 : 0;
    // Without a count there is no capacity to check, so no points are copied even if the array was
    // passed. The other outputs are already filled.
    if (pointCount == nullptr) return DK_STATUS_OK;
    const std::size_t n = capi::pointsIn(info->polyline);
    if (!capi::fits(n)) return DK_STATUS_INTERNAL;
    // A null points array makes this a size query for the polyline, and the incoming *pointCount
    // is not read.
    if (points != nullptr) {
      // For 5 points a capacity of 4 is refused and *pointCount stays 4, while straight, length
      // and named remain written. A capacity of 5 means room for 15 doubles.
      if (*pointCount < n) return DK_STATUS_INVALID_ARGUMENT;
      std::copy_n(info->polyline.data(), n * 3, points);
    }
    *pointCount = static_cast<uint32_t>(n);
    return DK_STATUS_OK;
  });
}

DkStatus dk_engine_body_edge_list(DkEngine* engine, uint64_t body, uint32_t* count, int32_t* straight,
                                  double* lengths, int32_t* named, uint32_t* pointCounts, uint32_t* totalPoints,
                                  double* points) {
  return capi::onBody(engine, body, [&](const ShapePtr& shape) -> int {
    // No outward normals pass out here, so no face is probed for one.
    auto edges = geom::edgeListWithoutNormals(shape);
    if (!edges) return capi::refuse(*engine, *edges.error);
    const std::size_t n = edges->size();
    std::size_t pointTotal = 0;
    // The total is needed before any write, both for the 32-bit check and for the capacity check
    // on the points.
    for (const geom::EdgeInfo& edge : *edges) pointTotal += capi::pointsIn(edge.polyline);
    if (!capi::fits(n) || !capi::fits(pointTotal)) return DK_STATUS_INTERNAL;

    if (straight != nullptr || lengths != nullptr || named != nullptr) {
      // For these arrays count is a capacity in edges, and it is required as soon as one of them
      // is passed. Being too small stops the call before anything is written.
      if (count == nullptr || *count < n) return DK_STATUS_INVALID_ARGUMENT;
      for (std::size_t i = 0; i < n; ++i) {
        const geom::EdgeInfo& edge = (*edges)[i];
        if (straight != nullptr) straight[i] = edge.straight ? 1 : 0;
        if (lengths != nullptr) lengths[i] = edge.length;
        if (named != nullptr) named[i] = capi::named(edge.identity) ? 1 : 0;
      }
    }
    // This is reached after the per-edge arrays are filled, so one call can fetch those and learn
    // the size of the points array for the next.
    if (pointCounts == nullptr || points == nullptr) {
      if (count != nullptr) *count = static_cast<uint32_t>(n);
      if (totalPoints != nullptr) *totalPoints = static_cast<uint32_t>(pointTotal);
      return DK_STATUS_OK;
    }
    // The per-edge arrays above stay filled when the polylines are refused.
    if (count == nullptr || totalPoints == nullptr || *count < n || *totalPoints < pointTotal) {
      return DK_STATUS_INVALID_ARGUMENT;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::vector<double>& polyline = (*edges)[i].polyline;
      pointCounts[i] = static_cast<uint32_t>(capi::pointsIn(polyline));
      // copy_n returns the position after the last double written, which becomes the start of the
      // next edge. Edges of 2 and 3 points give counts 2 and 3, with the second edge starting at
      // points[6]. Only the local copy of the pointer moves.
      points = std::copy_n(polyline.data(), capi::pointsIn(polyline) * 3, points);
    }
    *count = static_cast<uint32_t>(n);
    *totalPoints = static_cast<uint32_t>(pointTotal);
    return DK_STATUS_OK;
  });
}

DkStatus dk_engine_body_edges(DkEngine* engine, uint64_t body, uint32_t* polylineCount, uint32_t* pointCounts,
                              uint32_t* totalPoints, double* points) {
  return capi::onBody(engine, body, [&](const ShapePtr& shape) -> int {
    auto polylines = geom::edgePolylines(shape);
    if (!polylines) return capi::refuse(*engine, *polylines.error);
    // Here the whole result is subject to one rule, so unlike the edge list a refusal leaves
    // nothing partly filled.
    return capi::copyPolylines(*polylines, polylineCount, pointCounts, totalPoints, points);
  });
}

DkStatus dk_engine_body_face_outline(DkEngine* engine, uint64_t body, uint32_t face, uint32_t* polylineCount,
                                     uint32_t* pointCounts, uint32_t* totalPoints, double* points) {
  return capi::onBody(engine, body, [&](const ShapePtr& shape) -> int {
    auto polylines = geom::faceOutlinePolylines(shape, face);
    // The face number is the caller's, so a number not found is answered with the ones the body
    // has, as in dk_engine_body_face_at.
    if (!polylines) return capi::refusePart(*engine, *polylines.error, shape, body, true);
    return capi::copyPolylines(*polylines, polylineCount, pointCounts, totalPoints, points);
  });
}

DkStatus dk_engine_body_section(DkEngine* engine, uint64_t body, const double* point, const double* normal,
                                uint32_t* polylineCount, uint32_t* pointCounts, uint32_t* totalPoints,
                                double* points) {
  return capi::onSection(engine, body, point, normal, [&](const ShapePtr& shape) -> int {
    auto polylines = geom::section(shape, point, normal);
    if (!polylines) return capi::refuse(*engine, *polylines.error);
    // An empty set of polylines is not a refusal: both counts come back as 0 with an OK status.
    return capi::copyPolylines(*polylines, polylineCount, pointCounts, totalPoints, points);
  });
}

DkStatus dk_engine_body_section_cap(DkEngine* engine, uint64_t body, const double* point, const double* normal,
                                    uint32_t* vertexCount, float* positions, uint32_t* indexCount,
                                    uint32_t* indices) {
  return capi::onSection(engine, body, point, normal, [&](const ShapePtr& shape) -> int {
    // The fixed deflection keeps the size query and the following copy on the same setting, so a
    // change of display tolerance between the two calls does not alter it.
    auto cap = geom::sectionCap(shape, point, normal, capi::kCapDeflection);
    if (!cap) return capi::refuse(*engine, *cap.error);
    const std::size_t vertices = cap->positions.size() / 3;
    // Counts single indices, while vertices counts points of three floats; the two capacities are
    // in different units from the raw positions array.
    const std::size_t corners = cap->indices.size();
    if (!capi::fits(vertices) || !capi::fits(corners)) return DK_STATUS_INTERNAL;
    if (positions == nullptr || indices == nullptr) {
      if (vertexCount != nullptr) *vertexCount = static_cast<uint32_t>(vertices);
      if (indexCount != nullptr) *indexCount = static_cast<uint32_t>(corners);
      return DK_STATUS_OK;
    }
    // Both capacities are checked before either array is written. A cap of 4 vertices and 6
    // indices needs room for 12 floats and 6 integers, and is refused if either count is short.
    if (vertexCount == nullptr || indexCount == nullptr || *vertexCount < vertices || *indexCount < corners) {
      return DK_STATUS_INVALID_ARGUMENT;
    }
    std::copy_n(cap->positions.data(), vertices * 3, positions);
    std::copy_n(cap->indices.data(), corners, indices);
    *vertexCount = static_cast<uint32_t>(vertices);
    *indexCount = static_cast<uint32_t>(corners);
    return DK_STATUS_OK;
  });
}

}  // extern "C"
