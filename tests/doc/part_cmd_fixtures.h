#pragma once
// Fixtures of the part and relation command tests: command builders, and a document of several
// parts, each holding one imported body whose face 0 is a named plane and face 1 a curved face.
// The faces' planes are read from the shape's stored frames (ordinal k + 1 for the body of part
// k), so each test sets the frames it needs; by default every plane face lies at z = 0, normal
// +z, u +x, with its oracle point at (3, 4, 0).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "feature_cmd_fixtures.h"
#include "frame_fixtures.h"

namespace dulko::doc::testing {

inline Command onPart(CommandKind kind, Id part, std::string name = "") {
  Command c(kind);
  c.subject = part;
  c.name = std::move(name);
  return c;
}

inline Command partFrame(Id part, std::vector<std::string> texts) {
  Command c = onPart(CommandKind::SetPartFrame, part);
  c.expressions = std::move(texts);
  return c;
}

inline Command mateCommand(std::vector<Ref> faces, bool flipped = false) {
  Command c(CommandKind::CreateMate);
  c.refs = std::move(faces);
  c.flag = flipped;
  return c;
}

inline Command onRelation(CommandKind kind, Id relation, bool flag = false, std::string expression = "") {
  Command c(kind);
  c.subject = relation;
  c.flag = flag;
  c.expression = std::move(expression);
  return c;
}

using test::frameOf;

struct PartsDoc {
  Document d;
  DocBuilder b{d};
  FakeFaceOracle oracle;
  std::vector<Id> parts;   // the default part first, then parts made by the create command
  std::vector<Id> bodies;  // one imported body per part

  explicit PartsDoc(std::size_t count = 3) {
    d.faceOracle = &oracle;
    parts.push_back(kDefaultPartId);
    for (std::size_t k = 1; k < count; ++k) parts.push_back(mustApply(d, Command(CommandKind::CreatePart)).id);
    for (std::size_t k = 0; k < count; ++k) {
      d.activePart = parts[k];
      ImportPayload shape;
      shape.shape = kShape;
      const Id body = b.feature(FeatureKind::import, shape);
      bodies.push_back(body);
      FaceIdentity plane;
      plane.maker = body;
      plane.role = FaceRole::imported;
      plane.entities = {k + 1};
      FaceIdentity curved = plane;
      curved.entities = {100 + k};
      FakeFaceOracle::Body& built = oracle.bodies[body];
      built.madeAt = d.featureIndexOf(body);
      built.faces = {oracleFace(true, plane, {0, 0, 1}, {3, 4, 0}), oracleFace(false, curved, {0, 0, 0}, {0, 0, 0})};
      setFaceFrame(k, frameOf({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
    }
    d.activePart = kDefaultPartId;
  }

  // The stored plane of face 0 of part k's body; the oracle's normal follows it.
  void setFaceFrame(std::size_t k, const Frame& f) {
    oracle.assetFrames[{kShape, static_cast<std::uint32_t>(k + 1)}] = f;
    if (k < bodies.size()) {
      OracleFace& face = oracle.bodies[bodies[k]].faces[0];
      for (int i = 0; i < 3; ++i) face.normal[i] = f.normal[i];
    }
  }

  Ref face(std::size_t k, std::uint32_t ordinal = 0) const { return facePick(bodies[k], ordinal); }

  // Part `moved` seated on part `fixed`, by face 0 of each.
  Command mate(std::size_t moved, std::size_t fixed) const { return mateCommand({face(moved), face(fixed)}); }
};

}  // namespace dulko::doc::testing
