// Sweep: pipe shells along a path wire with a fixed binormal, holes cut out afterwards.
#include "geom/sweep.h"

#include <BRepAlgoAPI_Check.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Dir.hxx>

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "geom/boolean.h"
#include "geom/occt_sweep.h"

namespace dulko::geom {
namespace detail {

Result<TopoDS_Shape> sweepWire(BRepOffsetAPI_MakePipeShell& shell, TopoDS_Wire const& wire) {
  shell.Add(wire, Standard_False, Standard_False);
  shell.Build();
  if (!shell.IsDone()) return kernelError("the kernel could not sweep that profile along that path");
  if (!shell.MakeSolid()) return kernelError("the kernel could not close the sweep");
  return shell.Shape();
}

double volumeOf(TopoDS_Shape const& shape) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props, Standard_False, Standard_False, Standard_False);
  return props.Mass();
}

}  // namespace detail

namespace {

constexpr char const* kSweepKernel = "the kernel could not sweep that profile along that path";

bool finite2(double const* p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// Every point the segment's kind reads is a finite number.
bool finiteSegment(PathSegment const& s) {
  if (!finite2(s.start) || !finite2(s.end)) return false;
  if (s.kind == PathSegmentKind::arc && !finite2(s.centre)) return false;
  if (s.kind == PathSegmentKind::cubic && (!finite2(s.control1) || !finite2(s.control2))) return false;
  return true;
}

// Corners sharper than this (radians, about half a degree) where a curve meets the next segment
// are refused: the kernel's corner join follows them only now and then, fails on the others,
// often with an exception that leaves what it had built behind, and names a self-intersection
// that is not there on some. Between two lines it joins every corner.
constexpr double kCurveCornerTolerance = 0.5 * 3.14159265358979323846 / 180;

// The unit direction in which the segment leaves its start (`atEnd` false) or arrives at its end;
// (0, 0) when it has none.
std::array<double, 2> tangentOf(PathSegment const& s, bool atEnd) {
  double d[2] = {s.end[0] - s.start[0], s.end[1] - s.start[1]};
  if (s.kind == PathSegmentKind::arc) {
    double const* p = atEnd ? s.end : s.start;
    double const r[2] = {p[0] - s.centre[0], p[1] - s.centre[1]};
    d[0] = s.ccw ? -r[1] : r[1];
    d[1] = s.ccw ? r[0] : -r[0];
  } else if (s.kind == PathSegmentKind::cubic) {
    // The nearest control point that stands apart from the end gives the direction there.
    double const* const order[3] = {atEnd ? s.control2 : s.control1, atEnd ? s.control1 : s.control2,
                                    atEnd ? s.start : s.end};
    for (double const* q : order) {
      double const e[2] = {atEnd ? s.end[0] - q[0] : q[0] - s.start[0], atEnd ? s.end[1] - q[1] : q[1] - s.start[1]};
      if (std::hypot(e[0], e[1]) > 1e-9) {
        d[0] = e[0];
        d[1] = e[1];
        break;
      }
    }
  }
  double const length = std::hypot(d[0], d[1]);
  if (!(length > 0)) return {0, 0};
  return {d[0] / length, d[1] / length};
}

char const* curveWord(PathSegmentKind kind) {
  switch (kind) {
    case PathSegmentKind::arc: return "an arc";
    case PathSegmentKind::cubic: return "a curve";
    default: return "a line";
  }
}

std::string coordinate(double x) {
  char buffer[32];
  auto const r = std::to_chars(buffer, buffer + sizeof buffer, std::abs(x) < 5e-7 ? 0.0 : x,
                               std::chars_format::general, 6);
  return std::string(buffer, r.ptr);
}

// A corner where an arc or a cubic meets its neighbour, named with the place it is at.
std::optional<Error> curveCorner(std::vector<PathSegment> const& path) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    PathSegment const& in = path[i - 1];
    PathSegment const& out = path[i];
    if (in.kind == PathSegmentKind::line && out.kind == PathSegmentKind::line) continue;
    auto const a = tangentOf(in, true);
    auto const b = tangentOf(out, false);
    double const turn = std::atan2(a[0] * b[1] - a[1] * b[0], a[0] * b[0] + a[1] * b[1]);
    if (!(std::abs(turn) > kCurveCornerTolerance)) continue;
    std::string message = "the path turns a corner at (" + coordinate(out.start[0]) + ", " +
                          coordinate(out.start[1]) + "), where " + curveWord(in.kind) + " meets " +
                          curveWord(out.kind) +
                          " — a sweep turns corners only between two lines: make the path tangent there";
    return makeError(ErrorCode::SolverDegenerate, std::move(message));
  }
  return std::nullopt;
}

// A pipe shell on the path with the fixed binormal and right-corner transitions.
void prepare(BRepOffsetAPI_MakePipeShell& shell, gp_Dir const& binormal) {
  shell.SetMode(binormal);
  shell.SetTransitionMode(BRepBuilderAPI_RightCorner);
}

// Names the faces the shell sweeps out of the profile's tagged edges as walls.
void nameWalls(BRepOffsetAPI_MakePipeShell& shell, Shape const& profile, std::uint64_t maker,
               std::vector<NamedFace>& names) {
  for (auto const& tagged : profile.edges) {
    if (tagged.entity == 0) continue;
    FaceIdentity const wall{maker, FaceRole::wall, {tagged.entity}, {}};
    TopTools_ListOfShape const& generated = shell.Generated(tagged.edge);
    for (TopTools_ListOfShape::Iterator it(generated); it.More(); it.Next()) {
      detail::pushName(names, it.Value(), wall);
    }
  }
}

}  // namespace

Result<ShapePtr> sweep(ShapePtr const& face, Frame const& frame, std::vector<PathSegment> const& path,
                       std::uint64_t maker) {
  if (!face) return makeError(ErrorCode::LostReference, "nothing to sweep");
  if (path.empty()) return makeError(ErrorCode::SolverDegenerate, "a sweep needs a path");
  for (auto const& segment : path) {
    // Non-finite points never reach the kernel.
    if (!finiteSegment(segment)) {
      return makeError(ErrorCode::SolverDegenerate, "the path has a point that is not a finite number");
    }
    double const dx = segment.end[0] - segment.start[0];
    double const dy = segment.end[1] - segment.start[1];
    if (!(std::hypot(dx, dy) > 1e-9)) {
      return makeError(ErrorCode::SolverDegenerate, "the path has a segment with no length");
    }
  }
  if (auto corner = curveCorner(path)) return *corner;
  double const normalLength = std::sqrt(frame.normal[0] * frame.normal[0] + frame.normal[1] * frame.normal[1] +
                                        frame.normal[2] * frame.normal[2]);
  if (!detail::finiteFrame(frame) || !(normalLength > 0) || !std::isfinite(normalLength)) {
    return makeError(ErrorCode::SolverDegenerate, "the path's plane has no usable normal");
  }

  return detail::kernelGuard(kSweepKernel, [&]() -> Result<ShapePtr> {
    Loop2d loop;
    loop.kind = LoopKind::path;
    loop.segments = path;
    std::vector<TaggedEdge> unused;
    TopoDS_Wire const spine = detail::pathWire(frame, loop, unused);
    gp_Dir const binormal(frame.normal[0], frame.normal[1], frame.normal[2]);

    // A shape that is not a face (a solid, say) has no profile boundary to sweep.
    char const* noBoundary = "the profile has no boundary";
    if (face->shape.IsNull() || face->shape.ShapeType() != TopAbs_FACE) return detail::kernelError(noBoundary);
    TopoDS_Face const profile = TopoDS::Face(face->shape);
    if (auto unsound = detail::unsoundProfile(profile)) return *unsound;
    TopoDS_Wire const outer = BRepTools::OuterWire(profile);
    if (outer.IsNull()) return detail::kernelError(noBoundary);

    BRepOffsetAPI_MakePipeShell outerShell(spine);
    prepare(outerShell, binormal);
    auto outerSolid = detail::sweepWire(outerShell, outer);
    if (!outerSolid) return *outerSolid.error;

    Shape main;
    main.shape = *outerSolid;
    if (maker != 0) {
      detail::pushName(main.names, outerShell.FirstShape(), FaceIdentity{maker, FaceRole::startCap, face->entities, {}});
      detail::pushName(main.names, outerShell.LastShape(), FaceIdentity{maker, FaceRole::endCap, face->entities, {}});
      nameWalls(outerShell, *face, maker, main.names);
    }
    ShapePtr body = detail::makeShapePtr(std::move(main));

    for (TopExp_Explorer it(profile, TopAbs_WIRE); it.More(); it.Next()) {
      if (it.Current().IsSame(outer)) continue;
      BRepOffsetAPI_MakePipeShell holeShell(spine);
      prepare(holeShell, binormal);
      auto holeSolid = detail::sweepWire(holeShell, TopoDS::Wire(it.Current()));
      if (!holeSolid) return *holeSolid.error;
      Shape hole;
      hole.shape = *holeSolid;
      if (maker != 0) nameWalls(holeShell, *face, maker, hole.names);
      auto cutAway = cut(body, detail::makeShapePtr(std::move(hole)));
      if (!cutAway) return *cutAway.error;
      body = *cutAway;
    }

    if (!(detail::volumeOf(body->shape) > 1e-9)) return detail::kernelError("the sweep has no volume");
    BRepCheck_Analyzer check(body->shape, Standard_True, Standard_False);
    // The analyzer passes a pipe whose inner side folds through itself at a tight bend, so the
    // self-interference check (serial) runs as well.
    if (!check.IsValid() || !BRepAlgoAPI_Check(body->shape, Standard_True, Standard_True).IsValid()) {
      return detail::kernelError("the sweep intersects itself — the profile is wider than the path's bend");
    }
    return body;
  });
}

}  // namespace dulko::geom
