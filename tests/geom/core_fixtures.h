#pragma once
// Small solids and kernel measurements shared by the core geometry tests.
#include <cmath>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>

#include "core/constants.h"
#include "geom/occt_shape.h"
#include "geom/profile.h"
#include "geom/types.h"

namespace dulko::geom::testing {

inline Frame xyFrame() { return Frame{}; }

// The XY frame moved to (x, y, z).
inline Frame shifted(double x, double y, double z) {
  Frame f;
  f.origin[0] = x;
  f.origin[1] = y;
  f.origin[2] = z;
  return f;
}

// Rectangle [x0, x0 + w] x [y0, y0 + h], edge entities e0.. e0 + 3 (bottom, right, top, left).
inline Loop2d rectangle(double x0, double y0, double w, double h, std::uint64_t e0 = 0) {
  Loop2d loop;
  loop.kind = LoopKind::polygon;
  loop.points = {x0, y0, x0 + w, y0, x0 + w, y0 + h, x0, y0 + h};
  if (e0 != 0) loop.edgeEntities = {e0, e0 + 1, e0 + 2, e0 + 3};
  return loop;
}

inline Loop2d circle(double cx, double cy, double r, std::uint64_t entity = 0) {
  Loop2d loop;
  loop.kind = LoopKind::circle;
  loop.centre[0] = cx;
  loop.centre[1] = cy;
  loop.radius = r;
  loop.entity = entity;
  return loop;
}

inline Profile2d profileOf(Loop2d outer, std::vector<Loop2d> holes = {}, std::vector<std::uint64_t> entities = {}) {
  Profile2d p;
  p.outer = std::move(outer);
  p.holes = std::move(holes);
  p.entities = std::move(entities);
  return p;
}

inline ShapePtr face(Profile2d const& profile, Frame const& frame = Frame{}) {
  auto r = makePlanarFace(frame, profile);
  return r.ok() ? *r : nullptr;
}

// An extruded w x d x h box on the XY plane at the origin; walls named 11..14, caps [100].
inline ShapePtr box(double w, double d, double h, std::uint64_t maker = 7) {
  auto f = face(profileOf(rectangle(0, 0, w, d, 11), {}, {100}));
  auto r = extrude(f, Frame{}, 0, h, maker);
  return r.ok() ? *r : nullptr;
}

inline ShapePtr boxAt(double x, double y, double z, double w, double d, double h, std::uint64_t maker = 7) {
  auto f = face(profileOf(rectangle(x, y, w, d, 11), {}, {100}));
  auto r = extrude(f, Frame{}, z, h, maker);
  return r.ok() ? *r : nullptr;
}

// A cylinder of radius r and height h on the XY plane, centred at the origin; wall entity 21.
inline ShapePtr cylinder(double r, double h, std::uint64_t maker = 8) {
  auto f = face(profileOf(circle(0, 0, r, 21), {}, {200}));
  auto out = extrude(f, Frame{}, 0, h, maker);
  return out.ok() ? *out : nullptr;
}

// The half disc of radius r above the X axis, from (-r, 0) along the axis, then back by the arc.
inline Loop2d halfDisc(double r, bool ccw = true) {
  Loop2d loop;
  loop.kind = LoopKind::path;
  PathSegment line;
  line.start[0] = -r;
  line.end[0] = r;
  PathSegment arc;
  arc.kind = PathSegmentKind::arc;
  arc.start[0] = r;
  arc.end[0] = -r;
  arc.ccw = ccw;
  loop.segments = {line, arc};
  return loop;
}

// A sphere of radius 2: a half disc on the XY plane turned a full circle about the X axis.
inline ShapePtr sphere() {
  auto r = revolve(face(profileOf(halfDisc(2))), Axis3d{{0, 0, 0}, {1, 0, 0}}, 360, 0);
  return r.ok() ? *r : nullptr;
}

inline double volumeOf(TopoDS_Shape const& s) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(s, props);
  return props.Mass();
}

inline double areaOf(TopoDS_Shape const& s) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(s, props);
  return props.Mass();
}

struct Box3 {
  double lo[3];
  double hi[3];
};

// Exact bounding box (no tolerance gap) of the shape's geometry.
inline Box3 boundsOf(TopoDS_Shape const& s) {
  Bnd_Box b;
  BRepBndLib::AddOptimal(s, b, Standard_False, Standard_False);
  Box3 out{};
  b.Get(out.lo[0], out.lo[1], out.lo[2], out.hi[0], out.hi[1], out.hi[2]);
  return out;
}

inline int countOf(TopoDS_Shape const& s, TopAbs_ShapeEnum type) {
  int n = 0;
  for (TopExp_Explorer it(s, type); it.More(); it.Next()) ++n;
  return n;
}

// Faces of the shape carrying the identity.
inline int facesNamed(Shape const& s, FaceIdentity const& id) {
  int n = 0;
  for (auto const& named : s.names) n += named.identity == id ? 1 : 0;
  return n;
}

inline FaceIdentity ident(std::uint64_t maker, FaceRole role, std::vector<std::uint64_t> entities,
                          std::vector<NameStep> steps = {}) {
  return FaceIdentity{maker, role, std::move(entities), std::move(steps)};
}

}  // namespace dulko::geom::testing
