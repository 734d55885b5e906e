#pragma once
// Shared fixtures of the regeneration tests: a document wired to a cache and its face oracle,
// bodies made with the geometry layer directly and stored as the cached outputs of clean
// features (the walk replays them), and a check of what every walk must leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "doc/model/document.h"
#include "geom/exchange.h"
#include "geom/profile.h"
#include "rebuild/face_query.h"
#include "rebuild/rebuild.h"
#include "tests/doc/doc_fixtures.h"

namespace dulko::rebuild::testing {

using doc::testing::DocBuilder;
using doc::testing::FakeAssetLibrary;

inline geom::Profile2d rectProfile(double x0, double y0, double w, double h, std::uint64_t e0, std::uint64_t key) {
  geom::Profile2d p;
  p.outer.kind = geom::LoopKind::polygon;
  p.outer.points = {x0, y0, x0 + w, y0, x0 + w, y0 + h, x0, y0 + h};
  p.outer.edgeEntities = {e0, e0 + 1, e0 + 2, e0 + 3};
  p.entities = {key};
  return p;
}

// A w x d x h box standing on z0, its corner at (x0, y0): caps named [100], walls 11 to 14.
inline geom::ShapePtr boxShape(std::uint64_t maker, double w = 10, double d = 10, double h = 10, double x0 = 0,
                               double y0 = 0, double z0 = 0) {
  auto face = geom::makePlanarFace(Frame{}, rectProfile(x0, y0, w, d, 11, 100));
  if (!face) return nullptr;
  auto solid = geom::extrude(*face, Frame{}, z0, h, maker);
  return solid ? *solid : nullptr;
}

// Meshes are compared by object only.
inline MeshPtr freshMesh() { return std::make_shared<MeshData const>(); }

inline BodyOutput bodyOf(Id body, geom::ShapePtr shape) { return BodyOutput{body, std::move(shape), freshMesh()}; }

struct World {
  doc::Document d;
  DocBuilder b{d};
  Cache cache;
  CacheFaceOracle oracle{d, cache};
  FakeAssetLibrary assets;

  World() {
    d.faceOracle = &oracle;
    d.assets = &assets;
  }

  Report pump() { return run(d, cache, geom::Deflection{}); }

  // A clean feature whose last build produced `output`.
  void store(Id feature, FeatureOutput output) { cache.outputs.insert_or_assign(feature, std::move(output)); }

  // An import feature whose body (a box unless a shape is given) is cached as built.
  Id body(geom::ShapePtr shape = nullptr) {
    doc::ImportPayload payload;
    payload.shape = "asset" + std::to_string(d.nextId);
    Id id = b.feature(doc::FeatureKind::import, payload);
    store(id, FeatureOutput{{}, {bodyOf(id, shape ? shape : boxShape(id))}, {}});
    return id;
  }

  // An import whose body is read from a stored BREP asset, so its faces carry imported names
  // {id, imported, [k + 1]} and their frames come through the oracle.
  Id importedBody(const std::string& brep) {
    doc::ImportPayload payload;
    payload.shape = "brep" + std::to_string(d.nextId);
    assets.blobs[payload.shape] = brep;
    Id id = b.feature(doc::FeatureKind::import, payload);
    auto shape = geom::readBrep(brep, id);
    EXPECT_TRUE(shape.ok());
    store(id, FeatureOutput{{}, {bodyOf(id, shape ? *shape : nullptr)}, {}});
    return id;
  }

  // A clean feature of a kind not built here (a move) that changes or consumes bodies.
  Id change(Id target, FeatureOutput output) {
    doc::TransformPayload payload;
    payload.bodies = {doc::wholeFeatureRef(target)};
    Id id = b.feature(doc::FeatureKind::move, payload);
    store(id, std::move(output));
    return id;
  }

  Id remove(std::vector<Id> bodies) {
    doc::RemovePayload payload;
    payload.bodies = DocBuilder::wholeBodies(bodies);
    Id id = b.feature(doc::FeatureKind::remove, payload);
    store(id, FeatureOutput{{}, {}, bodies});
    return id;
  }

  doc::Feature& f(Id id) { return *d.findFeature(id); }
  void dirty(std::initializer_list<Id> ids) { d.dirtyFeatures.insert(d.dirtyFeatures.end(), ids); }
  void dirtyAll() {
    for (const doc::Feature& feature : d.features) d.dirtyFeatures.push_back(feature.id);
  }
};

inline std::string brepOf(const geom::ShapePtr& shape) {
  auto text = geom::writeBrep(shape);
  return text ? *text : std::string();
}

// What every walk must leave: each reported feature in its state with the right kind of text,
// the dirty list empty, the re-evaluate flag down, and the cache's body maps exactly the bodies.
inline void expectSettled(const doc::Document& d, const Cache& cache, const Report& r) {
  auto expectState = [&](const std::vector<Id>& ids, doc::FeatureState state, bool text) {
    for (Id id : ids) {
      const doc::Feature* f = d.feature(id);
      ASSERT_NE(f, nullptr) << id;
      EXPECT_EQ(f->state, state) << f->name;
      EXPECT_EQ(f->failure.empty(), !text) << f->name << ": " << f->failure;
      EXPECT_EQ(cache.outputs.contains(id), false) << f->name;
    }
  };
  expectState(r.failed, doc::FeatureState::failed, true);
  expectState(r.blocked, doc::FeatureState::blocked, true);
  expectState(r.suppressed, doc::FeatureState::suppressed, false);
  expectState(r.rolledBack, doc::FeatureState::rolledBack, false);
  for (Id id : r.rebuilt) {
    const doc::Feature* f = d.feature(id);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->state == doc::FeatureState::ok || f->state == doc::FeatureState::warned) << f->name;
    EXPECT_EQ(f->failure.empty(), f->state == doc::FeatureState::ok) << f->name;
    EXPECT_TRUE(cache.outputs.contains(id)) << f->name;
  }
  EXPECT_TRUE(d.dirtyFeatures.empty());
  EXPECT_FALSE(d.reevaluate);
  EXPECT_EQ(cache.shapes.size(), r.bodies.size());
  EXPECT_EQ(cache.meshes.size(), r.bodies.size());
  for (Id body : r.bodies) EXPECT_TRUE(cache.shapes.contains(body)) << body;
}

}  // namespace dulko::rebuild::testing
