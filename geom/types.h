#pragma once
// Plain geometry values shared by every layer; no kernel types appear here.
#include <compare>
#include <cstdint>
#include <vector>

namespace dulko {

// A plane or a rigid placement: point (s, t) of the plane is origin + s*u + t*v.
struct Frame {
  double origin[3] = {0, 0, 0};
  double normal[3] = {0, 0, 1};
  double u[3] = {1, 0, 0};
  double v[3] = {0, 1, 0};

  friend bool operator==(const Frame&, const Frame&) = default;
};

enum class FaceRole : std::uint8_t { none = 0, startCap = 1, endCap = 2, wall = 3, bevel = 4, imported = 5 };

enum class NameStepKind : std::uint8_t { shell = 0, copy = 1, pattern = 2, mirror = 3 };

struct NameStep {
  NameStepKind kind = NameStepKind::shell;
  std::uint64_t feature = 0;
  std::uint32_t slot = 0;
  std::uint32_t slotV = 0;

  friend bool operator==(const NameStep&, const NameStep&) = default;
  friend auto operator<=>(const NameStep&, const NameStep&) = default;
};

// The stable name of a face; maker 0, role none and empty lists is the unnamed identity.
struct FaceIdentity {
  std::uint64_t maker = 0;
  FaceRole role = FaceRole::none;
  std::vector<std::uint64_t> entities;
  std::vector<NameStep> steps;

  bool unnamed() const { return maker == 0 && role == FaceRole::none && entities.empty() && steps.empty(); }

  friend bool operator==(const FaceIdentity&, const FaceIdentity&) = default;
  // Maker, role, entities, then steps; a proper prefix is the smaller list.
  friend auto operator<=>(const FaceIdentity&, const FaceIdentity&) = default;
};

// The names of an edge's two faces, the smaller first.
struct EdgeIdentity {
  FaceIdentity a;
  FaceIdentity b;

  friend bool operator==(const EdgeIdentity&, const EdgeIdentity&) = default;
  friend auto operator<=>(const EdgeIdentity&, const EdgeIdentity&) = default;
};

// Triangles of one body; every face has its own block of vertices.
struct MeshData {
  std::vector<float> positions;         // x, y, z per vertex
  std::vector<float> normals;           // unit normal per vertex; empty in an export mesh
  std::vector<std::uint32_t> indices;   // three vertex indices per triangle
  std::vector<std::uint32_t> lines;     // two vertex indices per sharp edge segment
};

namespace geom {

// The mesher's linear tolerance; when automatic, at least 0.002 of the body's diagonal.
struct Deflection {
  double linear = 0.1;
  bool automatic = true;
};

enum class PathSegmentKind : std::int32_t { line = 0, arc = 1, cubic = 2 };

struct PathSegment {
  PathSegmentKind kind = PathSegmentKind::line;
  double start[2] = {0, 0};
  double end[2] = {0, 0};
  double centre[2] = {0, 0};   // arc only
  bool ccw = true;             // arc only
  double control1[2] = {0, 0}; // cubic only
  double control2[2] = {0, 0}; // cubic only
  std::uint64_t entity = 0;
};

enum class LoopKind : std::int32_t { polygon = 0, circle = 1, path = 2 };

struct Loop2d {
  LoopKind kind = LoopKind::polygon;
  std::vector<double> points;               // polygon: x, y pairs
  double centre[2] = {0, 0};                // circle
  double radius = 0;                        // circle
  std::vector<PathSegment> segments;        // path
  std::uint64_t entity = 0;                 // circle: its sketch entity
  std::vector<std::uint64_t> edgeEntities;  // polygon: entity of edge i -> i + 1
};

struct Profile2d {
  Loop2d outer;
  std::vector<Loop2d> holes;
  std::vector<std::uint64_t> entities;
};

struct Axis3d {
  double origin[3] = {0, 0, 0};
  double direction[3] = {0, 0, 1};
};

}  // namespace geom
}  // namespace dulko
