// STL and STEP export of the bodies of the last pump, each kept until the bodies change.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "capi/engine.h"
#include "geom/exchange.h"
#include "geom/tessellate.h"
#include "rebuild/face_query.h"
#include "serial/document/stl.h"

namespace dulko::capi {

namespace {

constexpr const char* kNoBodies = "there are no bodies to export";

// "there is no body at that index (5); the last pump left 2 bodies, at indices 0 to 1".
std::string noBodyAt(const DkEngine& engine, std::uint32_t index) {
  // Each count gets its own ending. With 0 bodies there is no index range to give, and count - 1
  // would wrap on the unsigned size. With 1 body the range shrinks to index 0. From 2 up it ends
  // at count - 1, so 3 bodies read "at indices 0 to 2".
  const std::size_t count = engine.lastPumpBodies.size();
  std::string message = "there is no body at that index (" + std::to_string(index) + "); the last pump left ";
  if (count == 0) return message + "no bodies";
  if (count == 1) return message + "1 body, at index 0";
  return message + std::to_string(count) + " bodies, at indices 0 to " + std::to_string(count - 1);
}
constexpr const char* kNoGeometry = "a body has no geometry to export";

// Infinity is refused with the rest: it would ask for no tessellation at all.
bool validDeflection(double deflection) { return deflection > 0 && std::isfinite(deflection); }

// Both STL entry points come here for a null engine as well as for a bad value, so the engine is
// tested first: without one there is nowhere to keep a message. If building the text throws, the
// message is dropped and the status still goes back, which keeps the noexcept promise.
int badDeflection(DkEngine* engine, double deflection) noexcept {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  try {
    // %g prints at most six significant digits with a sign and an exponent, so 32 characters are
    // enough for the largest double; NaN and infinity come out as words.
    char text[32];
    std::snprintf(text, sizeof text, "%g", deflection);
    engine->lastError = std::string("an STL deflection of ") + text +
                        " mm asks for no mesh; pass a finite number of millimetres above 0, such as 0.05";
  } catch (...) {
    engine->lastError.clear();
  }
  return DK_STATUS_INVALID_ARGUMENT;
}

// Every export call ends here: a refusal without a message of its own gets one.
template <class Call>
int guarded(DkEngine& engine, const char* name, Call&& call) noexcept {
  // The number of message writes before the call goes to told, so that a message set during this
  // call can be told apart from one left by an earlier call.
  const std::uint64_t writes = engine.lastError.writes();
  int status = DK_STATUS_INTERNAL;
  try {
    status = call();
  } catch (...) {
    // An exception must not cross the C boundary, and leaving this noexcept function would end the
    // process, so a throw becomes a status here.
    status = DK_STATUS_INTERNAL;
  }
  return told(engine, writes, status, name);
}

}  // namespace

// The body's place in the last pump comes first because that is the index the export calls take;
// its id and any name follow. A body with id 1046 named Lid at place 0 reads: body 0 (1046 "Lid").
// A body the last pump did not leave has no index, so it falls back to bodyWords plus the name.
std::string bodyName(const DkEngine& engine, Id body) {
  const auto& bodies = engine.lastPumpBodies;
  const auto at = std::find(bodies.begin(), bodies.end(), body);
  // A body shares its id with the feature that made it, so the id finds the name too.
  const doc::Feature* maker = engine.document.feature(body);
  const std::string named = maker != nullptr && !maker->bodyName.empty() ? " \"" + maker->bodyName + "\"" : "";
  if (at == bodies.end()) return rebuild::bodyWords(body) + named;
  return "body " + std::to_string(at - bodies.begin()) + " (" + std::to_string(body) + named + ")";
}

namespace {

int fail(DkEngine& engine, const Error& error) {
  engine.lastError = error.message;
  return statusFor(error);
}

// The binary STL of the bodies in order into `out`; 0, or the status of the refusal. Every body
// is checked against its finest deflection before any is meshed; a failure names the body.
int stlOf(DkEngine& engine, const std::vector<Id>& bodies, double deflection, std::string& out) {
  // Shapes are kept in the order of `bodies`, so index i in the meshing loop names the right body
  // when a mesh fails.
  std::vector<geom::ShapePtr> shapes;
  shapes.reserve(bodies.size());
  for (Id body : bodies) {
    geom::ShapePtr shape = engine.cache.bodyShape(body);
    if (!shape) return refuse(engine, DK_STATUS_LOST_REFERENCE, kNoGeometry);
    // A value equal to the floor is accepted: with a floor of 0.02, 0.02 is meshed and 0.01 is
    // refused.
    if (const double finest = geom::finestDeflection(shape); deflection < finest) {
      engine.lastError = geom::tooFineMessage(deflection, bodyName(engine, body), finest);
      return DK_STATUS_INVALID_ARGUMENT;
    }
    shapes.push_back(std::move(shape));
  }
  std::vector<MeshData> meshes;
  meshes.reserve(bodies.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    auto mesh = geom::tessellateForExport(shapes[i], deflection);
    if (!mesh) {
      engine.lastError = bodyName(engine, bodies[i]) + ": " + mesh.error->message;
      return statusFor(*mesh.error);
    }
    meshes.push_back(std::move(*mesh));
  }
  // Addresses are taken only after the last push_back, since a vector that grew would leave them
  // dangling.
  std::vector<const MeshData*> pointers;
  pointers.reserve(meshes.size());
  for (const MeshData& mesh : meshes) pointers.push_back(&mesh);
  out = serial::writeBinaryStl(pointers);
  return DK_STATUS_OK;
}

int exportStl(DkEngine& engine, double deflection, std::uint8_t* buffer, std::size_t capacity, std::size_t* size) {
  StlCache& cache = engine.stlCache;
  // Empty bytes mean nothing has been cached yet. The deflection is compared exactly, so even a
  // tiny change meshes again, while a repeat with the same value and generation goes straight to
  // the copy.
  if (cache.bytes.empty() || cache.generation != engine.generation || cache.deflection != deflection) {
    engine.lastError.clear();
    if (engine.lastPumpBodies.empty()) return refuse(engine, DK_STATUS_NOT_FOUND, kNoBodies);
    std::string bytes;
    // The result is built in a local string, so a refusal leaves the cached export of an earlier
    // deflection as it was.
    if (int status = stlOf(engine, engine.lastPumpBodies, deflection, bytes); status != DK_STATUS_OK) return status;
    cache = StlCache{std::move(bytes), deflection, engine.generation};
  }
  return copyBytesOut(engine, cache.bytes, buffer, capacity, size);
}

int exportStlBody(DkEngine& engine, std::uint32_t body, double deflection, std::uint8_t* buffer,
                  std::size_t capacity, std::size_t* size) {
  StlBodyCache& cache = engine.stlBodyCache;
  // The index is range-checked only on a miss: a hit has the same index and generation as a call
  // that passed the check. This holds as long as the generation changes whenever lastPumpBodies
  // does.
  if (cache.bytes.empty() || cache.generation != engine.generation || cache.deflection != deflection ||
      cache.body != body) {
    engine.lastError.clear();
    if (body >= engine.lastPumpBodies.size()) return refuse(engine, DK_STATUS_NOT_FOUND, noBodyAt(engine, body));
    std::string bytes;
    if (int status = stlOf(engine, {engine.lastPumpBodies[body]}, deflection, bytes); status != DK_STATUS_OK) {
      return status;
    }
    cache = StlBodyCache{std::move(bytes), body, deflection, engine.generation};
  }
  return copyBytesOut(engine, cache.bytes, buffer, capacity, size);
}

// A null `deflection` still checks that the body exists and has geometry; only the write is
// skipped.
int stlFloor(DkEngine& engine, std::uint32_t body, double* deflection) {
  if (body >= engine.lastPumpBodies.size()) return refuse(engine, DK_STATUS_NOT_FOUND, noBodyAt(engine, body));
  geom::ShapePtr shape = engine.cache.bodyShape(engine.lastPumpBodies[body]);
  if (!shape) return refuse(engine, DK_STATUS_LOST_REFERENCE, kNoGeometry);
  if (deflection != nullptr) *deflection = geom::finestDeflection(shape);
  return DK_STATUS_OK;
}

int exportStep(DkEngine& engine, const std::uint32_t* indices, std::uint32_t count, char* buffer,
               std::size_t capacity, std::size_t* length) {
  engine.lastError.clear();
  const std::size_t bodyCount = engine.lastPumpBodies.size();
  std::vector<std::uint32_t> list;
  // Null indices are spelled out as 0 to bodyCount - 1, so with 2 bodies a null list and an
  // explicit {0, 1} share one cache entry. Order is part of the key: {1, 0} is exported anew.
  if (indices == nullptr) {
    if (bodyCount == 0) return refuse(engine, DK_STATUS_NOT_FOUND, kNoBodies);
    list.reserve(bodyCount);
    for (std::size_t i = 0; i < bodyCount; ++i) list.push_back(static_cast<std::uint32_t>(i));
  } else {
    list.assign(indices, indices + count);
    for (std::uint32_t index : list) {
      // Every index is checked before the cache is consulted, because the loop below uses them to
      // subscript lastPumpBodies unchecked.
      if (index >= bodyCount) return refuse(engine, DK_STATUS_NOT_FOUND, noBodyAt(engine, index));
    }
  }
  StepCache& cache = engine.stepCache;
  if (cache.text.empty() || cache.generation != engine.generation || cache.bodies != list) {
    std::vector<geom::ShapePtr> shapes;
    shapes.reserve(list.size());
    for (std::uint32_t index : list) {
      geom::ShapePtr shape = engine.cache.bodyShape(engine.lastPumpBodies[index]);
      if (!shape) return refuse(engine, DK_STATUS_LOST_REFERENCE, kNoGeometry);
      shapes.push_back(std::move(shape));
    }
    auto text = geom::exportStep(shapes);
    if (!text) return fail(engine, *text.error);
    // `list` is moved from here, so nothing after this line may read it.
    cache = StepCache{std::move(*text), std::move(list), engine.generation};
  }
  return copyOut(engine, cache.text, buffer, capacity, length);
}

}  // namespace

}  // namespace dulko::capi

extern "C" {

namespace capi = dulko::capi;

DkStatus dk_engine_export_stl(DkEngine* engine, double deflection, uint8_t* buffer, size_t capacity, size_t* size) {
  // The null test must come first, as badDeflection accepts a null engine but guarded takes a
  // reference.
  if (engine == nullptr || !capi::validDeflection(deflection)) return capi::badDeflection(engine, deflection);
  return capi::guarded(*engine, "dk_engine_export_stl",
                       [&] { return capi::exportStl(*engine, deflection, buffer, capacity, size); });
}

DkStatus dk_engine_export_stl_body(DkEngine* engine, uint32_t body, double deflection, uint8_t* buffer,
                                   size_t capacity, size_t* size) {
  if (engine == nullptr || !capi::validDeflection(deflection)) return capi::badDeflection(engine, deflection);
  return capi::guarded(*engine, "dk_engine_export_stl_body",
                       [&] { return capi::exportStlBody(*engine, body, deflection, buffer, capacity, size); });
}

DkStatus dk_engine_export_stl_floor(DkEngine* engine, uint32_t body, double* deflection) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  return capi::guarded(*engine, "dk_engine_export_stl_floor",
                       [&] { return capi::stlFloor(*engine, body, deflection); });
}

DkStatus dk_engine_export_step(DkEngine* engine, const uint32_t* indices, uint32_t count, char* buffer,
                               size_t capacity, size_t* length) {
  if (engine == nullptr) return DK_STATUS_INVALID_ARGUMENT;
  // A list with a count of 0 is refused and not read as "every body", which only null indices
  // mean. The refusal runs inside guarded because building its message can throw.
  if (indices != nullptr && count == 0) {
    return capi::guarded(*engine, "dk_engine_export_step", [&] {
      return capi::refuse(*engine, DK_STATUS_INVALID_ARGUMENT,
                          "STEP body indices were given with a count of 0; pass NULL indices to export every body");
    });
  }
  return capi::guarded(*engine, "dk_engine_export_step",
                       [&] { return capi::exportStep(*engine, indices, count, buffer, capacity, length); });
}

}  // extern "C"
