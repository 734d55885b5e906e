#pragma once
// Face and edge numbering of a body, and plain-value descriptions of single faces and edges.
// Face n is the n-th distinct face met by the kernel's explorer; edges likewise, without the
// degenerate ones.
#include <vector>

#include "core/result.h"
#include "geom/shape.h"
#include "geom/types.h"

namespace dulko::geom {

struct FaceInfo {
  bool planar = false;
  double origin[3] = {0, 0, 0};    // location of the face's plane (not the centroid); zero if curved
  double normal[3] = {0, 0, 0};    // outward unit normal; zero if curved
  double centroid[3] = {0, 0, 0};
  double area = 0;
  FaceIdentity identity;

  friend bool operator==(const FaceInfo&, const FaceInfo&) = default;
};

struct EdgeInfo {
  EdgeIdentity identity;
  bool normalsKnown = false;       // both faces planar and exactly two face entries
  double normalA[3] = {0, 0, 0};   // outward normal of the face named identity.a
  double normalB[3] = {0, 0, 0};   // outward normal of the face named identity.b
  bool straight = false;
  double length = 0;
  double midpoint[3] = {0, 0, 0};
  std::vector<double> polyline;    // x, y, z per point

  friend bool operator==(const EdgeInfo&, const EdgeInfo&) = default;
};

Result<unsigned int> faceCount(ShapePtr const& shape);
Result<unsigned int> edgeCount(ShapePtr const& shape);
Result<FaceInfo> faceAt(ShapePtr const& shape, unsigned int face);
Result<std::vector<FaceInfo>> faceList(ShapePtr const& shape);

// A planar face with the outward normal faceList gives it.
struct FacingFace {
  unsigned int face = 0;
  double normal[3] = {0, 0, 0};
};
// The planar faces whose plane lies within `cosine` of the unit `direction`, either way, each with
// its outward normal, in face order. A face's plane and orientation settle which of its two
// directions it may face; only these faces are probed against the solid, so a lookup by direction
// costs what the faces along it cost, not what the whole body does.
Result<std::vector<FacingFace>> planarFacesAlong(ShapePtr const& shape, double const* direction, double cosine);
Result<EdgeInfo> edgeAt(ShapePtr const& shape, unsigned int edge);
Result<std::vector<EdgeInfo>> edgeList(ShapePtr const& shape);
// edgeList without the faces' outward normals (normalsKnown false, normals zero): the rest of each
// entry is the same, and no face is probed against the solid.
Result<std::vector<EdgeInfo>> edgeListWithoutNormals(ShapePtr const& shape);
// Origin at the face's centroid, normal outward, u the plane's x direction, v = normal x u.
Result<Frame> planarFaceFrame(ShapePtr const& shape, unsigned int face);
Result<std::vector<FaceIdentity>> faceNameList(ShapePtr const& shape);
Result<std::vector<EdgeIdentity>> edgeNameList(ShapePtr const& shape);

}  // namespace dulko::geom
