#pragma once
// What a regeneration produces and what survives from one pump to the next: per-feature outputs,
// the live bodies of a walk, the report handed to the engine, and the cache the engine keeps.
// Shapes and meshes are shared by pointer and never changed after they are made.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ids.h"
#include "doc/history/history_record.h"
#include "geom/shape.h"
#include "geom/types.h"

namespace dulko::rebuild {

using MeshPtr = std::shared_ptr<MeshData const>;

// A body a feature made or changed; its id is the id of the feature that first made it.
struct BodyOutput {
  Id body = kNoId;
  geom::ShapePtr shape;
  MeshPtr mesh;
};

// What one feature produced the last time it was built.
struct FeatureOutput {
  std::vector<geom::ShapePtr> shapes;  // not bodies: a sketch's region faces, in region order
  std::vector<BodyOutput> bodies;      // made or changed, each with its new shape and mesh
  std::vector<Id> removed;             // bodies consumed
};

// One body whose mesh changed in a regeneration.
struct BodyMesh {
  Id body = kNoId;
  MeshPtr mesh;
};

// One live body during a walk.
struct BodyState {
  geom::ShapePtr shape;
  MeshPtr mesh;
};

// The live bodies in body order: the order in which the surviving bodies were first made.
using BodyList = std::vector<std::pair<Id, BodyState>>;

// Removed bodies leave the list (the others keep their order), then each output body replaces
// its entry in place or is appended. The only way a body list changes.
void applyOutput(BodyList& bodies, const FeatureOutput& output);

// The result of one regeneration. The five id lists are in timeline order; a feature replayed
// from the cache is in none of them.
struct Report {
  std::vector<Id> rebuilt;     // built now, ok or warned
  std::vector<Id> failed;
  std::vector<Id> blocked;     // refers to a failed or blocked feature
  std::vector<Id> suppressed;
  std::vector<Id> rolledBack;  // at or after a rollback or scope marker of its part
  std::vector<BodyMesh> meshes;  // bodies whose mesh object changed, in body order
  std::vector<Id> bodies;        // every live body after the walk, in body order
  // Per re-solved sketch, the points and circles its solve moved, as they were before: the
  // engine hands them to the history so that an undo can put them back.
  std::vector<doc::SettledSketch> settled;
};

// Kept by the engine from pump to pump; a load empties it.
struct Cache {
  // Per feature: what it produced when last built; none for a feature that never built, or
  // that failed, was blocked, suppressed or rolled back since.
  std::unordered_map<Id, FeatureOutput> outputs;
  // Exactly the bodies alive at the end of the last regeneration.
  std::unordered_map<Id, MeshPtr> meshes;
  std::unordered_map<Id, geom::ShapePtr> shapes;
  // Filled only by the face oracle: assets read from their BREP bytes, and the frames of their
  // planar faces under "<asset>#<ordinal from 1>".
  std::unordered_map<std::string, geom::ShapePtr> assetShapes;
  std::unordered_map<std::string, Frame> assetFrames;

  // The body's shape after the last regeneration; null when it has none.
  geom::ShapePtr bodyShape(Id body) const;
  void clear();
};

}  // namespace dulko::rebuild
