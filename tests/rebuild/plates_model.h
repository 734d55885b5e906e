#pragma once
// Models built by commands and pumped as the engine does, shared by the tests and the
// large-model benchmark (so nothing here depends on the test framework).
//
// The plates model: block k stands on a datum plane 150 k along x from XY: a
// 120 x 80 plate padded 10, a hole cut through all and patterned 4 x 3 at pitch 25, r2 rounds
// on its four outer vertical edges, a boss of 30 across padded 20 and joined, its top edge
// chamfered 1. Ten features a block.
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "doc/model/document.h"
#include "geom/numbering.h"
#include "rebuild/face_query.h"
#include "rebuild/rebuild.h"

namespace dulko::rebuild::testing {

// A document with its cache and face oracle, and the commands the models are made of. The
// first refusal or failure is kept in `refused`.
struct CommandModel {
  doc::Document d;
  Cache cache;
  CacheFaceOracle oracle{d, cache};
  std::string refused;  // the first command refused or feature not built, empty when none

  CommandModel() { d.faceOracle = &oracle; }
  CommandModel(const CommandModel&) = delete;
  CommandModel& operator=(const CommandModel&) = delete;

  Report pump() {
    Report r = run(d, cache, geom::Deflection{});
    for (Id id : r.failed) note("'" + d.feature(id)->name + "' failed: " + d.feature(id)->failure);
    for (Id id : r.blocked) note("'" + d.feature(id)->name + "' is blocked");
    return r;
  }

  // As after a load: nothing cached, every feature dirty.
  Report pumpAfterLoad() {
    cache.clear();
    d.dirtyFeatures.clear();
    for (const doc::Feature& f : d.features) d.dirtyFeatures.push_back(f.id);
    return pump();
  }

  bool setDimension(Id dimension, const std::string& text) {
    doc::Command c(doc::CommandKind::SetDimensionExpression);
    c.subject = dimension;
    c.expression = text;
    auto applied = d.apply(c);
    if (!applied) note(applied.error->message);
    return applied.ok();
  }

  void note(std::string text) {
    if (refused.empty()) refused = std::move(text);
  }

  Id apply(const doc::Command& c) {
    auto applied = d.apply(c);
    if (!applied) {
      note(applied.error->message);
      return kNoId;
    }
    return applied->id;
  }

  static doc::Ref profile(Id sketch, std::uint32_t index) {
    doc::Ref r = doc::wholeFeatureRef(sketch);
    r.selector = doc::Selector::profileIndex;
    r.selectorIndex = index;
    return r;
  }

  Id sketchOn(Id plane) {
    doc::Command c(doc::CommandKind::CreateSketch);
    c.plane = plane;
    return apply(c);
  }

  Id sketchOnTop(Id body) {
    doc::Command c(doc::CommandKind::CreateSketchOnFace);
    doc::Ref r = doc::wholeFeatureRef(body);
    r.selector = doc::Selector::faceIndex;
    r.selectorIndex = topFace(body);
    c.refs = {r};
    return apply(c);
  }

  // Sketch coordinates of a world point in the sketch's plane.
  std::array<double, 2> uv(Id sketch, double x, double y, double z) const {
    auto f = d.sketchFrame(sketch);
    if (!f) return {0, 0};
    const double p[3] = {x - f->origin[0], y - f->origin[1], z - f->origin[2]};
    return {p[0] * f->u[0] + p[1] * f->u[1] + p[2] * f->u[2], p[0] * f->v[0] + p[1] * f->v[1] + p[2] * f->v[2]};
  }

  void rectangle(Id sketch, std::array<double, 2> at, double w, double h) {
    doc::Command c(doc::CommandKind::SketchAddRectangle);
    c.subject = sketch;
    c.x = at[0];
    c.y = at[1];
    c.expression = std::to_string(w);
    c.expression2 = std::to_string(h);
    apply(c);
  }

  void circle(Id sketch, std::array<double, 2> at, double r) {
    doc::Command c(doc::CommandKind::SketchAddCircle);
    c.subject = sketch;
    c.x = at[0];
    c.y = at[1];
    c.expression = std::to_string(r);
    apply(c);
  }

  Id extrude(Id sketch, const std::string& distance, doc::ExtrudeOp op, Id target, bool throughAll) {
    doc::Command c(doc::CommandKind::CreateExtrude);
    c.refs = {profile(sketch, 0)};
    c.expression = distance;
    c.op = op;
    if (target != kNoId) c.ids = {target};
    if (throughAll) c.extent = doc::ExtrudeExtent::all;
    return apply(c);
  }

  Id onEdges(doc::CommandKind kind, Id body, const std::function<bool(const double*)>& where, const std::string& size) {
    doc::Command c(kind);
    c.subject = body;
    geom::ShapePtr shape = cache.bodyShape(body);
    auto count = geom::edgeCount(shape);
    for (std::uint32_t i = 0; count && i < *count; ++i) {
      auto e = geom::edgeAt(shape, i);
      if (e && where(e->midpoint)) c.ids.push_back(i);
    }
    c.expression = size;
    c.expressions = {size};
    return apply(c);
  }

  std::uint32_t topFace(Id body) const {
    geom::ShapePtr shape = cache.bodyShape(body);
    auto count = geom::faceCount(shape);
    std::uint32_t best = 0;
    double high = -1e300;
    for (std::uint32_t i = 0; count && i < *count; ++i) {
      auto f = geom::faceAt(shape, i);
      if (f && f->planar && f->normal[2] > 0.999 && f->centroid[2] > high) {
        high = f->centroid[2];
        best = i;
      }
    }
    return best;
  }

  template <class P>
  const P& payload(Id feature) const {
    return std::get<P>(d.feature(feature)->payload);
  }
};

struct PlatesModel : CommandModel {
  struct Block {
    Id plate = kNoId;      // the pad: the block's body
    Id padDistance = kNoId;
    Id cut = kNoId;
    Id pattern = kNoId;
    Id chamfer = kNoId;
    Id chamferSize = kNoId;
    std::vector<Id> features;  // in timeline order
  };

  std::vector<Block> blocks;

  explicit PlatesModel(int count) {
    for (int k = 0; k < count && refused.empty(); ++k) addBlock(150.0 * k);
  }

  void addBlock(double x0) {
    Block b;
    const std::size_t first = d.features.size();
    doc::Command plane(doc::CommandKind::CreatePlane);
    plane.plane = kOriginPlaneXY;
    plane.expressions = {std::to_string(x0), "0", "0", "0", "0", "0"};
    const Id datum = apply(plane);
    const Id base = sketchOn(datum);
    rectangle(base, uv(base, x0, 0, 0), 120, 80);
    b.plate = extrude(base, "10", doc::ExtrudeOp::newBody, kNoId, false);
    pump();
    if (!refused.empty()) return;
    b.padDistance = payload<doc::ExtrudePayload>(b.plate).distance;

    const Id holes = sketchOnTop(b.plate);
    circle(holes, uv(holes, x0 + 22.5, 15, 10), 4);
    b.cut = extrude(holes, "", doc::ExtrudeOp::cut, b.plate, true);
    doc::Command grid(doc::CommandKind::CreatePatternGrid);
    grid.ids = {b.cut};
    grid.expressions = {"4", "25", "0", "0", "3", "0", "25", "0"};
    b.pattern = apply(grid);
    pump();
    if (!refused.empty()) return;

    onEdges(doc::CommandKind::CreateFillet, b.plate, [x0](const double* p) {
      return std::abs(p[2] - 5) < 1e-6 && (std::abs(p[0] - x0) < 1e-6 || std::abs(p[0] - x0 - 120) < 1e-6) &&
             (std::abs(p[1]) < 1e-6 || std::abs(p[1] - 80) < 1e-6);
    }, "2");
    pump();
    if (!refused.empty()) return;
    const Id boss = sketchOnTop(b.plate);
    circle(boss, uv(boss, x0 + 60, 40, 10), 15);
    extrude(boss, "20", doc::ExtrudeOp::join, b.plate, false);
    pump();
    if (!refused.empty()) return;
    b.chamfer = onEdges(doc::CommandKind::CreateChamfer, b.plate, [x0](const double* p) {
      return std::abs(p[2] - 30) < 1e-6 && std::hypot(p[0] - x0 - 60, p[1] - 40) > 14;
    }, "1");
    pump();
    if (!refused.empty()) return;
    b.chamferSize = payload<doc::BevelPayload>(b.chamfer).size;
    for (std::size_t i = first; i < d.features.size(); ++i) b.features.push_back(d.features[i].id);
    blocks.push_back(std::move(b));
  }
};

}  // namespace dulko::rebuild::testing
