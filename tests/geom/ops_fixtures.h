#pragma once
// Bodies and measurements shared by the fillet, chamfer, shell, sweep and thread tests.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include "core_fixtures.h"

#include "geom/numbering.h"
#include "geom/occt_shape.h"
#include "geom/profile.h"
#include "geom/types.h"

namespace dulko::geom::opstest {

using testing::circle;
using testing::rectangle;

inline ShapePtr planar(Loop2d outer, std::vector<Loop2d> holes = {}, std::vector<std::uint64_t> entities = {100},
                       Frame const& frame = Frame{}) {
  Profile2d p;
  p.outer = std::move(outer);
  p.holes = std::move(holes);
  p.entities = std::move(entities);
  auto r = makePlanarFace(frame, p);
  return r.ok() ? *r : nullptr;
}

// A w x d x h box from the origin, made by feature 7: walls 11..14 (y=0, x=w, y=d, x=0), caps [100].
inline ShapePtr box(double w, double d, double h, double x0 = 0, std::uint64_t maker = 7) {
  auto r = extrude(planar(rectangle(x0, 0, w, d, 11)), Frame{}, 0, h, maker);
  return r.ok() ? *r : nullptr;
}

// A round boss of radius r and height h standing on the XY plane at the origin (wall entity 21).
inline ShapePtr boss(double r, double h, std::uint64_t maker = 8) {
  auto out = extrude(planar(circle(0, 0, r, 21), {}, {200}), Frame{}, 0, h, maker);
  return out.ok() ? *out : nullptr;
}

// A w x w x h plate centred on the Z axis with a through hole of radius r (wall entity 22).
inline ShapePtr plateWithHole(double w, double h, double r, std::uint64_t maker = 9) {
  auto out = extrude(planar(rectangle(-w / 2, -w / 2, w, w, 31), {circle(0, 0, r, 22)}, {300}), Frame{}, 0, h, maker);
  return out.ok() ? *out : nullptr;
}

inline double volume(ShapePtr const& s) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(s->shape, props);
  return props.Mass();
}

inline gp_Pnt centreOfMass(ShapePtr const& s) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(s->shape, props);
  return props.CentreOfMass();
}

inline bool valid(ShapePtr const& s) { return BRepCheck_Analyzer(s->shape, Standard_True, Standard_False).IsValid(); }

inline std::vector<FaceIdentity> names(ShapePtr const& s) {
  auto r = faceNameList(s);
  return r.ok() ? *r : std::vector<FaceIdentity>{};
}

inline std::size_t countName(std::vector<FaceIdentity> const& list, FaceIdentity const& id) {
  return static_cast<std::size_t>(std::count(list.begin(), list.end(), id));
}

inline std::size_t countRole(std::vector<FaceIdentity> const& list, FaceRole role) {
  return static_cast<std::size_t>(
      std::count_if(list.begin(), list.end(), [&](FaceIdentity const& id) { return id.role == role; }));
}

// The number of the edge whose midpoint is (x, y, z); -1 when there is none.
inline int edgeAtPoint(ShapePtr const& s, double x, double y, double z) {
  auto list = edgeList(s);
  if (!list.ok()) return -1;
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto const& m = (*list)[i].midpoint;
    if (std::abs(m[0] - x) < 1e-6 && std::abs(m[1] - y) < 1e-6 && std::abs(m[2] - z) < 1e-6) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The number of the face whose name is `id`; -1 when there is none.
inline int faceNamed(ShapePtr const& s, FaceIdentity const& id) {
  auto list = names(s);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == id) return static_cast<int>(i);
  }
  return -1;
}

inline FaceIdentity named(std::uint64_t maker, FaceRole role, std::vector<std::uint64_t> entities,
                          std::vector<NameStep> steps = {}) {
  return FaceIdentity{maker, role, std::move(entities), std::move(steps)};
}

}  // namespace dulko::geom::opstest
