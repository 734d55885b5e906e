#pragma once
// Shared fixtures of the document tests: a face oracle and an asset library that answer from
// fixed tables, and a builder that adds parts, sketches and features to a document directly,
// minting ids and default names as commands do.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "doc/model/document.h"

namespace dulko {

// Readable failures of error comparisons.
inline void PrintTo(const Error& e, std::ostream* os) {
  *os << "{code " << static_cast<int>(e.code) << ", \"" << e.message << "\", " << e.position << "}";
}

}  // namespace dulko

namespace dulko::doc::testing {

// Built bodies as fixed tables of faces, edges and outlines, by body id. A body exists for every
// `asOf` above `madeAt` (the position of the feature that made it).
class FakeFaceOracle : public FaceOracle {
 public:
  struct Body {
    std::uint64_t madeAt = 0;
    std::vector<OracleFace> faces;
    std::vector<OracleEdge> edges;
    std::vector<OracleOutline> outlines;  // by face ordinal; a missing one is an error
  };

  std::map<Id, Body> bodies;
  std::map<std::pair<std::string, std::uint32_t>, Frame> assetFrames;  // (asset, ordinal from 1)
  mutable int calls = 0;  // every question asked

  Result<OracleFace, Error> face(Id body, std::uint64_t asOf, std::uint32_t face) const override {
    ++calls;
    const Body* b = find(body, asOf);
    if (b == nullptr) return noBody();
    return at(b->faces, face, "no such face");
  }

  // A name shared by several faces is settled by the witness (nearest point, exact), else by the
  // hint when it is one of them, else by the first of them (not exact).
  Result<FaceMatch, Error> match(Id body, std::uint64_t asOf, const FaceIdentity& identity, std::uint32_t hint,
                                 const double* witness) const override {
    ++calls;
    const Body* b = find(body, asOf);
    if (b == nullptr) return noBody();
    return matchIn(b->faces, identity, hint, witness, "that face is gone");
  }

  Result<OracleEdge, Error> edge(Id body, std::uint64_t asOf, std::uint32_t edge) const override {
    ++calls;
    const Body* b = find(body, asOf);
    if (b == nullptr) return noBody();
    return at(b->edges, edge, "no such edge");
  }

  Result<FaceMatch, Error> matchEdge(Id body, std::uint64_t asOf, const EdgeIdentity& identity, std::uint32_t hint,
                                     const double* witness) const override {
    ++calls;
    const Body* b = find(body, asOf);
    if (b == nullptr) return noBody();
    return matchIn(b->edges, identity, hint, witness, "that edge is gone");
  }

  Result<OracleOutline, Error> outline(Id body, std::uint64_t asOf, std::uint32_t face) const override {
    ++calls;
    const Body* b = find(body, asOf);
    if (b == nullptr) return noBody();
    return at(b->outlines, face, "no such face");
  }

  Result<Frame, Error> assetFaceFrame(const std::string& asset, std::uint32_t ordinal) const override {
    ++calls;
    auto it = assetFrames.find({asset, ordinal});
    if (it == assetFrames.end()) return makeError(ErrorCode::NotFound, "no such planar face in that shape");
    return it->second;
  }

 private:
  const Body* find(Id body, std::uint64_t asOf) const {
    auto it = bodies.find(body);
    return it != bodies.end() && asOf > it->second.madeAt ? &it->second : nullptr;
  }

  static Error noBody() { return makeError(ErrorCode::NotFound, "no such body at that point of the timeline"); }

  template <class Item>
  static Result<Item, Error> at(const std::vector<Item>& items, std::uint32_t index, const char* missing) {
    if (index >= items.size()) return makeError(ErrorCode::NotFound, missing);
    return items[index];
  }

  // The faces or edges that carry `identity`, settled as `match` says.
  template <class Item, class Identity>
  static Result<FaceMatch, Error> matchIn(const std::vector<Item>& items, const Identity& identity, std::uint32_t hint,
                                          const double* witness, const char* gone) {
    std::vector<std::uint32_t> named;
    std::vector<const double*> points;
    for (std::uint32_t i = 0; i < items.size(); ++i) {
      if (items[i].identity == identity) {
        named.push_back(i);
        points.push_back(items[i].point);
      }
    }
    return settle(named, points, hint, witness, gone);
  }

  static Result<FaceMatch, Error> settle(const std::vector<std::uint32_t>& named,
                                         const std::vector<const double*>& points, std::uint32_t hint,
                                         const double* witness, const char* gone) {
    if (named.empty()) return makeError(ErrorCode::LostReference, gone);
    if (named.size() == 1) return FaceMatch{named[0], true};
    if (witness != nullptr) {
      std::size_t best = 0;
      double bestDistance = INFINITY;
      for (std::size_t i = 0; i < named.size(); ++i) {
        double dx = points[i][0] - witness[0], dy = points[i][1] - witness[1], dz = points[i][2] - witness[2];
        double distance = dx * dx + dy * dy + dz * dz;
        if (distance < bestDistance) {
          bestDistance = distance;
          best = i;
        }
      }
      return FaceMatch{named[best], true};
    }
    for (std::uint32_t i : named) {
      if (i == hint) return FaceMatch{i, false};
    }
    return FaceMatch{named[0], false};
  }
};

// A face and an edge of a built body as the oracle answers them.
inline OracleFace oracleFace(bool planar, const FaceIdentity& identity, std::array<double, 3> normal,
                             std::array<double, 3> point) {
  OracleFace f;
  f.planar = planar;
  f.identity = identity;
  for (int i = 0; i < 3; ++i) {
    f.normal[i] = normal[i];
    f.point[i] = point[i];
  }
  return f;
}
inline OracleEdge oracleEdge(const FaceIdentity& a, const FaceIdentity& b, std::array<double, 3> point,
                             bool normals = false, std::array<double, 3> na = {}, std::array<double, 3> nb = {}) {
  OracleEdge e;
  e.identity.a = a;
  e.identity.b = b;
  e.hasNormals = normals;
  for (int i = 0; i < 3; ++i) {
    e.point[i] = point[i];
    e.normalA[i] = na[i];
    e.normalB[i] = nb[i];
  }
  return e;
}

// Stored bytes by digest.
class FakeAssetLibrary : public AssetLibrary {
 public:
  std::map<std::string, std::string> blobs;

  bool has(const std::string& id) const override { return blobs.contains(id); }
  const std::string* bytes(const std::string& id) const override {
    auto it = blobs.find(id);
    return it != blobs.end() ? &it->second : nullptr;
  }
};

// Adds records to a document the way commands leave them: ids from the document's counter,
// default names from its counters, features in the active part.
struct DocBuilder {
  Document& d;

  Id mint() { return d.nextId++; }

  // A part with three fresh origin planes; it does not become active.
  Id part(std::string name = "") {
    Part p;
    p.id = mint();
    p.name = name.empty() ? "Part " + std::to_string(d.counters.part++) : std::move(name);
    p.planeXY = mint();
    p.planeXZ = mint();
    p.planeYZ = mint();
    d.parts.push_back(p);
    return p.id;
  }

  Id feature(FeatureKind kind, Payload payload) {
    Feature f;
    f.id = mint();
    f.kind = kind;
    f.name = d.mintFeatureName(kind);
    f.part = d.activePart;
    f.payload = std::move(payload);
    d.features.push_back(std::move(f));
    return d.features.back().id;
  }

  // A sketch on a plane with its datum origin, axis ends and axis lines.
  Id sketch(Id plane = kOriginPlaneXY) {
    Sketch s;
    s.plane = plane;
    Id id = feature(FeatureKind::sketch, std::move(s));
    Sketch& k = sk(id);
    k.origin = mint();
    Id x = mint(), y = mint();
    k.points = {{k.origin, 0, 0, true, true}, {x, 1, 0, true, true}, {y, 0, 1, true, true}};
    k.xAxis = mint();
    k.yAxis = mint();
    k.lines = {{k.xAxis, k.origin, x, true, true}, {k.yAxis, k.origin, y, true, true}};
    return id;
  }

  Sketch& sk(Id sketch) { return *d.findFeature(sketch)->sketch(); }

  Id point(Id sketch, double u, double v) {
    Id id = mint();
    sk(sketch).points.push_back({id, u, v, false, false});
    return id;
  }
  Id line(Id sketch, Id a, Id b) {
    Id id = mint();
    sk(sketch).lines.push_back({id, a, b, false, false});
    return id;
  }
  Id arc(Id sketch, Id centre, Id start, Id end) {
    Id id = mint();
    sk(sketch).arcs.push_back({id, centre, start, end, false});
    return id;
  }
  Id cubic(Id sketch, Id p0, Id c0, Id c1, Id p1) {
    Id id = mint();
    sk(sketch).cubics.push_back({id, p0, c0, c1, p1, false});
    return id;
  }
  Id circle(Id sketch, double u, double v, double radius) {
    Id centre = point(sketch, u, v);
    Id id = mint();
    sk(sketch).circles.push_back({id, centre, kNoId, radius, false});
    return id;
  }
  // Four lines, counter-clockwise from (u0, v0); returns the line ids.
  std::vector<Id> rect(Id sketch, double u0, double v0, double u1, double v1) {
    Id p[4] = {point(sketch, u0, v0), point(sketch, u1, v0), point(sketch, u1, v1), point(sketch, u0, v1)};
    std::vector<Id> lines;
    for (int i = 0; i < 4; ++i) lines.push_back(line(sketch, p[i], p[(i + 1) % 4]));
    return lines;
  }

  // A profile reference to region `index` of a sketch, stamped with the given entities.
  static Ref profile(Id sketch, std::uint32_t index, std::vector<Id> entities = {}) {
    Ref r = wholeFeatureRef(sketch);
    r.selector = Selector::profileIndex;
    r.selectorIndex = index;
    r.profileEntities = std::move(entities);
    return r;
  }

  static std::vector<Ref> wholeBodies(const std::vector<Id>& ids) {
    std::vector<Ref> refs;
    for (Id id : ids) refs.push_back(wholeFeatureRef(id));
    return refs;
  }

  Id extrude(std::vector<Ref> profiles, ExtrudeOp op = ExtrudeOp::newBody, const std::vector<Id>& targets = {}) {
    ExtrudePayload p;
    p.profiles = std::move(profiles);
    p.op = op;
    p.targets = wholeBodies(targets);
    return feature(FeatureKind::extrude, std::move(p));
  }
};

}  // namespace dulko::doc::testing
