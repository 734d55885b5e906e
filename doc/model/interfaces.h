#pragma once
// The document's only views of what lies above it: the faces and edges of built bodies, and the
// stored bytes of imported shapes and canvas images. Both are implemented outside the document
// model and borrowed by it; either may be missing.
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/ids.h"
#include "core/result.h"
#include "geom/types.h"

namespace dulko::doc {

struct OracleFace {
  bool planar = false;
  FaceIdentity identity;          // unnamed when the face has no name
  double normal[3] = {0, 0, 0};   // outward unit normal when planar, world
  double point[3] = {0, 0, 0};    // area centroid, world, mm

  friend bool operator==(const OracleFace&, const OracleFace&) = default;
};

struct OracleEdge {
  EdgeIdentity identity;  // unnamed unless the edge borders exactly two named faces
  double point[3] = {0, 0, 0};  // the curve's point at its middle parameter, world, mm
  bool hasNormals = false;
  double normalA[3] = {0, 0, 0};  // outward normals of the two faces at `point`, in identity order
  double normalB[3] = {0, 0, 0};

  friend bool operator==(const OracleEdge&, const OracleEdge&) = default;
};

enum class OracleCurveKind : std::uint8_t { line = 0, arc = 1, circle = 2 };

// One curve of a face outline, world coordinates; start and end run in the loop's direction
// (zero for a full circle) and `axis` is the circle's axis turned with the edge.
struct OracleCurve {
  OracleCurveKind kind = OracleCurveKind::line;
  double start[3] = {0, 0, 0};
  double end[3] = {0, 0, 0};
  double centre[3] = {0, 0, 0};
  double axis[3] = {0, 0, 0};
  double radius = 0;

  friend bool operator==(const OracleCurve&, const OracleCurve&) = default;
};

// The outer loop first, then the holes, each in wire order.
struct OracleOutline {
  std::vector<std::vector<OracleCurve>> loops;

  friend bool operator==(const OracleOutline&, const OracleOutline&) = default;
};

// The face or edge a stored name means, and whether the name (with its witness) singled it out
// rather than a tie-break. `onlyPieces`: a tie-break chose, but among the pieces of one face
// (edge) alone, every one of which carries the name on one surface (curve); a reader that takes
// every piece takes just what was picked, so for it the match is exact.
struct FaceMatch {
  std::uint32_t index = 0;
  bool exact = false;
  bool onlyPieces = false;

  friend bool operator==(const FaceMatch&, const FaceMatch&) = default;
};

// Questions about built bodies. `body` is the id of the feature that made it; `asOf` takes the
// body as the first asOf features of the timeline leave it (the number of features: the current
// result; a feature's position: what that feature sees). Ordinals count as the kernel's explorer
// visits faces and non-degenerate edges, from 0. Asking never changes the document.
class FaceOracle {
 public:
  virtual ~FaceOracle() = default;
  virtual Result<OracleFace, Error> face(Id body, std::uint64_t asOf, std::uint32_t face) const = 0;
  // `hint` is the stored ordinal; `witness` a world point (three doubles) or null.
  virtual Result<FaceMatch, Error> match(Id body, std::uint64_t asOf, const FaceIdentity& identity,
                                         std::uint32_t hint, const double* witness) const = 0;
  virtual Result<OracleEdge, Error> edge(Id body, std::uint64_t asOf, std::uint32_t edge) const = 0;
  virtual Result<FaceMatch, Error> matchEdge(Id body, std::uint64_t asOf, const EdgeIdentity& identity,
                                             std::uint32_t hint, const double* witness) const = 0;
  virtual Result<OracleOutline, Error> outline(Id body, std::uint64_t asOf, std::uint32_t face) const = 0;
  // The frame of planar face `ordinal` (counted from 1) of the shape stored under `asset`.
  virtual Result<Frame, Error> assetFaceFrame(const std::string& asset, std::uint32_t ordinal) const = 0;
};

// Stored asset bytes by digest.
class AssetLibrary {
 public:
  virtual ~AssetLibrary() = default;
  virtual bool has(const std::string& id) const = 0;
  // Null when absent; valid until the library changes.
  virtual const std::string* bytes(const std::string& id) const = 0;
};

}  // namespace dulko::doc
