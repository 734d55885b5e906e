#pragma once
// Models built by commands and pumped through the walk: sketches with rectangles and circles,
// pads, body commands, face and edge look-ups by where they lie, and volumes read from the
// bodies' meshes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geom/measure.h"
#include "geom/numbering.h"
#include "tests/doc/cmd_fixtures.h"
#include "tests/doc/feature_cmd_fixtures.h"
#include "tests/doc/sketch_cmd_fixtures.h"
#include "tests/rebuild/rebuild_fixtures.h"

namespace dulko::rebuild::testing {

// The enclosed volume of a closed triangle mesh.
inline double meshVolume(const MeshData& mesh) {
  double sum = 0;
  const auto& p = mesh.positions;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const float* a = &p[3 * mesh.indices[t]];
    const float* b = &p[3 * mesh.indices[t + 1]];
    const float* c = &p[3 * mesh.indices[t + 2]];
    sum += double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
           double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
           double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0]);
  }
  return sum / 6;
}

// A 64-character digest made of one repeated digit.
inline std::string digest(char c) { return std::string(64, c); }

struct Model : World {
  Id apply(const doc::Command& c) { return doc::testing::mustApply(d, c).id; }

  Id sketch(Id plane = kOriginPlaneXY) { return apply(doc::testing::sketchOn(plane)); }
  Id sketchOnFace(Id body, std::uint32_t face) { return apply(doc::testing::sketchOnFace(body, face)); }
  void rectangle(Id s, double x, double y, double w, double h) {
    apply(doc::testing::addRectangle(s, x, y, std::to_string(w), std::to_string(h)));
  }
  void circle(Id s, double u, double v, double r) { apply(doc::testing::addCircle(s, u, v, std::to_string(r))); }
  // The first id a command drew: a sketch item's own id.
  Id item(const doc::Command& c) {
    auto applied = doc::testing::mustApply(d, c);
    return applied.allocated.empty() ? kNoId : applied.allocated.front();
  }
  Id point(Id s, double u, double v) { return item(doc::testing::addPoint(s, u, v)); }
  Id line(Id s, Id a, Id b) { return item(doc::testing::addLine(s, a, b)); }

  // A circle of radius 2 on XY and, on XZ, a path to sweep it along: one line 30 up from the origin.
  struct SweepParts {
    Id profileSketch, path, start, end, line;
  };
  SweepParts sweepParts() {
    SweepParts p;
    p.profileSketch = sketch();
    circle(p.profileSketch, 0, 0, 2);
    p.path = sketch(kOriginPlaneXZ);
    p.start = point(p.path, 0, 0);
    p.end = point(p.path, 0, 30);
    p.line = line(p.path, p.start, p.end);
    return p;
  }
  // Closes the path into a triangle.
  void closePath(const SweepParts& p) {
    const Id corner = point(p.path, 20, 0);
    line(p.path, p.end, corner);
    line(p.path, corner, p.start);
  }

  // Every region of the sketch as a profile.
  std::vector<doc::Ref> regions(Id s, std::uint32_t count) {
    std::vector<doc::Ref> refs;
    for (std::uint32_t i = 0; i < count; ++i) refs.push_back(DocBuilder::profile(s, i));
    return refs;
  }
  Id extrude(std::vector<doc::Ref> profiles, const std::string& distance, doc::ExtrudeOp op = doc::ExtrudeOp::newBody,
             std::vector<Id> targets = {}) {
    return apply(doc::testing::extrudeCommand(std::move(profiles), distance, op, std::move(targets)));
  }
  // A w x h rectangle at (x, y) on the plane, padded by `distance`.
  Id pad(double x, double y, double w, double h, const std::string& distance, Id plane = kOriginPlaneXY) {
    Id s = sketch(plane);
    rectangle(s, x, y, w, h);
    return extrude({DocBuilder::profile(s, 0)}, distance);
  }
  Id onBody(doc::CommandKind kind, Id body, std::vector<Id> ordinals, std::vector<std::string> texts) {
    return apply(doc::testing::onBody(kind, body, std::move(ordinals), std::move(texts)));
  }
  Id bodies(doc::CommandKind kind, std::vector<Id> ids, doc::ExtrudeOp op = doc::ExtrudeOp::newBody) {
    doc::Command c(kind);
    c.ids = std::move(ids);
    c.op = op;
    return apply(c);
  }
  Id move(doc::CommandKind kind, Id body, std::vector<std::string> placement) {
    return apply(doc::testing::moveCommand(kind, {body}, std::move(placement)));
  }

  geom::ShapePtr shape(Id body) const { return cache.bodyShape(body); }
  double volume(Id body) const {
    auto mesh = cache.meshes.find(body);
    return mesh != cache.meshes.end() && mesh->second ? meshVolume(*mesh->second) : 0.0;
  }
  // The first face of the body that is planar and faces along `normal`, the farthest along it.
  std::uint32_t face(Id body, std::array<double, 3> normal) const {
    auto count = geom::faceCount(shape(body));
    std::uint32_t best = 0;
    double far = -1e300;
    for (std::uint32_t i = 0; count && i < *count; ++i) {
      auto f = geom::faceAt(shape(body), i);
      if (!f || !f->planar) continue;
      if (f->normal[0] * normal[0] + f->normal[1] * normal[1] + f->normal[2] * normal[2] < 0.999) continue;
      const double along = f->centroid[0] * normal[0] + f->centroid[1] * normal[1] + f->centroid[2] * normal[2];
      if (along > far) {
        far = along;
        best = i;
      }
    }
    return best;
  }
  // The edges whose midpoints satisfy the test.
  std::vector<Id> edges(Id body, const std::function<bool(const double*)>& where) const {
    std::vector<Id> found;
    auto count = geom::edgeCount(shape(body));
    for (std::uint32_t i = 0; count && i < *count; ++i) {
      auto e = geom::edgeAt(shape(body), i);
      if (e && where(e->midpoint)) found.push_back(i);
    }
    return found;
  }
  std::array<double, 6> box(Id body) const {
    auto b = geom::bounds(shape(body));
    return b ? *b : std::array<double, 6>{};
  }
  const FeatureOutput& output(Id feature) const { return cache.outputs.at(feature); }
  std::vector<std::string> states(std::initializer_list<Id> ids) {
    std::vector<std::string> out;
    for (Id id : ids) out.push_back(std::to_string(int(f(id).state)) + " " + f(id).failure);
    return out;
  }
};

inline std::vector<Id> meshBodies(const Report& r) {
  std::vector<Id> ids;
  for (const BodyMesh& m : r.meshes) ids.push_back(m.body);
  return ids;
}

}  // namespace dulko::rebuild::testing
