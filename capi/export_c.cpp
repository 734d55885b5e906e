// STL and STEP export of the bodies of the last pump, each kept until the bodies change.
#include <cmath>
#include <string>
#include <vector>

#include "capi/engine.h"
#include "geom/exchange.h"
#include "geom/tessellate.h"
#include "serial/document/stl.h"

namespace dulko::capi {

namespace {

constexpr const char* kNoBodies = "there are no bodies to export";
constexpr const char* kNoBodyAt = "there is no body at that index";
constexpr const char* kNoGeometry = "a body has no geometry to export";

// Infinity is refused with the rest: it would ask for no tessellation at all.
bool validDeflection(double deflection) { return deflection > 0 && std::isfinite(deflection); }

int refuse(DkEngine& engine, int status, const char* message) {
  engine.lastError = message;
  return status;
}

}  // namespace

// "body 'Extrude 1'": a body by the name of the feature that made it.
std::string bodyName(const DkEngine& engine, Id body) {
  const doc::Feature* maker = engine.document.feature(body);
  return maker != nullptr ? "body '" + maker->name + "'" : "body " + std::to_string(body);
}

namespace {

int fail(DkEngine& engine, const Error& error) {
  engine.lastError = error.message;
  return statusFor(error);
}

// The binary STL of the bodies in order into `out`; 0, or the status of the refusal. Every body
// is checked against its finest deflection before any is meshed; a failure names the body.
int stlOf(DkEngine& engine, const std::vector<Id>& bodies, double deflection, std::string& out) {
  std::vector<geom::ShapePtr> shapes;
  shapes.reserve(bodies.size());
  for (Id body : bodies) {
    geom::ShapePtr shape = engine.cache.bodyShape(body);
    if (!shape) return refuse(engine, DK_STATUS_LOST_REFERENCE, kNoGeometry);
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
  std::vector<const MeshData*> pointers;
  pointers.reserve(meshes.size());
  for (const MeshData& mesh : meshes) pointers.push_back(&mesh);
  out = serial::writeBinaryStl(pointers);
  return DK_STATUS_OK;
}

int exportStl(DkEngine& engine, double deflection, std::uint8_t* buffer, std::size_t capacity, std::size_t* size) {
  StlCache& cache = engine.stlCache;
  if (cache.bytes.empty() || cache.generation != engine.generation || cache.deflection != deflection) {
    engine.lastError.clear();
    if (engine.lastPumpBodies.empty()) return refuse(engine, DK_STATUS_NOT_FOUND, kNoBodies);
    std::string bytes;
    if (int status = stlOf(engine, engine.lastPumpBodies, deflection, bytes); status != DK_STATUS_OK) return status;
    cache = StlCache{std::move(bytes), deflection, engine.generation};
  }
  return copyBytesOut(cache.bytes, buffer, capacity, size);
}

int exportStlBody(DkEngine& engine, std::uint32_t body, double deflection, std::uint8_t* buffer,
                  std::size_t capacity, std::size_t* size) {
  StlBodyCache& cache = engine.stlBodyCache;
  if (cache.bytes.empty() || cache.generation != engine.generation || cache.deflection != deflection ||
      cache.body != body) {
    engine.lastError.clear();
    if (body >= engine.lastPumpBodies.size()) return refuse(engine, DK_STATUS_NOT_FOUND, kNoBodyAt);
    std::string bytes;
    if (int status = stlOf(engine, {engine.lastPumpBodies[body]}, deflection, bytes); status != DK_STATUS_OK) {
      return status;
    }
    cache = StlBodyCache{std::move(bytes), body, deflection, engine.generation};
  }
  return copyBytesOut(cache.bytes, buffer, capacity, size);
}

int exportStep(DkEngine& engine, const std::uint32_t* indices, std::uint32_t count, char* buffer,
               std::size_t capacity, std::size_t* length) {
  engine.lastError.clear();
  const std::size_t bodyCount = engine.lastPumpBodies.size();
  std::vector<std::uint32_t> list;
  if (indices == nullptr) {
    if (bodyCount == 0) return refuse(engine, DK_STATUS_NOT_FOUND, kNoBodies);
    list.reserve(bodyCount);
    for (std::size_t i = 0; i < bodyCount; ++i) list.push_back(static_cast<std::uint32_t>(i));
  } else {
    list.assign(indices, indices + count);
    for (std::uint32_t index : list) {
      if (index >= bodyCount) return refuse(engine, DK_STATUS_NOT_FOUND, kNoBodyAt);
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
    cache = StepCache{std::move(*text), std::move(list), engine.generation};
  }
  return copyOut(cache.text, buffer, capacity, length);
}

}  // namespace

}  // namespace dulko::capi

extern "C" {

namespace capi = dulko::capi;

DkStatus dk_engine_export_stl(DkEngine* engine, double deflection, uint8_t* buffer, size_t capacity, size_t* size) {
  if (engine == nullptr || !capi::validDeflection(deflection)) return DK_STATUS_INVALID_ARGUMENT;
  try {
    return capi::exportStl(*engine, deflection, buffer, capacity, size);
  } catch (...) {
    return DK_STATUS_INTERNAL;
  }
}

DkStatus dk_engine_export_stl_body(DkEngine* engine, uint32_t body, double deflection, uint8_t* buffer,
                                   size_t capacity, size_t* size) {
  if (engine == nullptr || !capi::validDeflection(deflection)) return DK_STATUS_INVALID_ARGUMENT;
  try {
    return capi::exportStlBody(*engine, body, deflection, buffer, capacity, size);
  } catch (...) {
    return DK_STATUS_INTERNAL;
  }
}

DkStatus dk_engine_export_step(DkEngine* engine, const uint32_t* indices, uint32_t count, char* buffer,
                               size_t capacity, size_t* length) {
  if (engine == nullptr || (indices != nullptr && count == 0)) return DK_STATUS_INVALID_ARGUMENT;
  try {
    return capi::exportStep(*engine, indices, count, buffer, capacity, length);
  } catch (...) {
    return DK_STATUS_INTERNAL;
  }
}

}  // extern "C"
