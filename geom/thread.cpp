// Thread: a helical sweep of an ISO-proportioned profile, cut from a boss or fused into a hole.
#include "geom/thread.h"

#include <BRep_Builder.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <gp_Ax3.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Dir2d.hxx>
#include <gp_Pnt2d.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/constants.h"
#include "geom/boolean.h"
#include "geom/numbering.h"
#include "geom/occt_sweep.h"

namespace dulko::geom {
namespace detail {

constexpr double kTan30 = 0.5773502691896258;
constexpr double kOnOneCylinder = 1e-6;  // radii and axes this close are one cylinder's

// The description of one cylindrical face; kernel failures propagate to the caller's guard.
Result<CylinderFace> describeCylinder(ShapePtr const& body, std::uint32_t face) {
  std::vector<TopoDS_Face> const faces = facesOf(body->shape);
  if (face >= faces.size()) return makeError(ErrorCode::NotFound, "no such face");
  TopoDS_Face const& f = faces[face];
  BRepAdaptor_Surface surface(f, Standard_False);
  if (surface.GetType() != GeomAbs_Cylinder) return makeError(ErrorCode::InvalidArgument, "that face is not a cylinder");

  gp_Cylinder const cylinder = surface.Cylinder();
  gp_Pnt const location = cylinder.Location();
  gp_Dir const direction = cylinder.Axis().Direction();
  double umin = 0, umax = 0, vmin = 0, vmax = 0;
  BRepTools::UVBounds(f, umin, umax, vmin, vmax);

  gp_Pnt const middle = surface.Value(0.5 * (umin + umax), 0.5 * (vmin + vmax));
  gp_Vec const offset(location, middle);
  gp_Vec const radial = offset - gp_Vec(direction) * offset.Dot(gp_Vec(direction));
  if (radial.Magnitude() < 1e-7) return kernelError("the kernel could not describe that face");

  // The surface normal points away from the axis only on a right-handed placement; a mirrored
  // cylinder's points toward it.
  gp_Vec normal = radial.Normalized();
  if (!cylinder.Position().Direct()) normal.Reverse();
  if (f.Orientation() == TopAbs_REVERSED) normal.Reverse();
  SolidSense* sense = body->sense();
  BRepClass3d_SolidClassifier* classifier = sense != nullptr ? sense->classifierOf(f) : nullptr;
  if (classifier != nullptr) {
    gp_Pnt const probe = middle.Translated(normal * 1e-4);
    classifier->Perform(probe, 1e-7);
    if (classifier->State() == TopAbs_IN) normal.Reverse();  // the probe went into the material
  }

  CylinderFace out;
  gp_Pnt const origin = location.Translated(gp_Vec(direction) * vmin);
  out.origin[0] = origin.X();
  out.origin[1] = origin.Y();
  out.origin[2] = origin.Z();
  out.axis[0] = direction.X();
  out.axis[1] = direction.Y();
  out.axis[2] = direction.Z();
  out.radius = cylinder.Radius();
  out.length = vmax - vmin;
  out.inner = radial.Dot(normal) < 0;
  return out;
}

ThreadSizes threadSizes(bool hole, double pitch, double clearance) {
  ThreadSizes s{};
  if (hole) {
    s.depth = 0.5413 * pitch - clearance;
    s.half = 0.4375 * pitch - clearance * kTan30;
  } else {
    s.depth = clearance + 0.6134 * pitch;
    s.half = std::min(0.4375 * pitch + clearance * kTan30, 0.49 * pitch);
  }
  s.outer = s.half + 0.1 * pitch * kTan30;
  s.inner = std::max(0.01 * pitch, s.half - s.depth * kTan30);
  return s;
}

// The faces of a list that carry one name and lie on one cylinder are the pieces of one face that
// a split left: they are threaded once, over their joint extent, as the face was picked whole.
struct JoinedCylinder {
  CylinderFace cylinder;
  std::vector<std::uint32_t> faces;  // the face numbers of its pieces
};

std::vector<JoinedCylinder> joinPieces(std::vector<CylinderFace> const& cylinders, std::uint32_t const* faces,
                                       std::vector<FaceIdentity> const& names) {
  auto nameOf = [&](std::size_t i) -> FaceIdentity const* {
    return faces[i] < names.size() && !names[faces[i]].unnamed() ? &names[faces[i]] : nullptr;
  };
  auto dot = [](double const* a, double const* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  std::vector<JoinedCylinder> out;
  std::vector<FaceIdentity const*> outNames;
  for (std::size_t i = 0; i < cylinders.size(); ++i) {
    CylinderFace const& piece = cylinders[i];
    FaceIdentity const* name = nameOf(i);
    bool joined = false;
    for (std::size_t k = 0; k < out.size() && !joined; ++k) {
      CylinderFace& whole = out[k].cylinder;
      if (name == nullptr || outNames[k] == nullptr || !(*name == *outNames[k])) continue;
      if (piece.inner != whole.inner || std::abs(piece.radius - whole.radius) > kOnOneCylinder) continue;
      double const along = dot(piece.axis, whole.axis);
      if (std::abs(along) < 1 - 1e-9) continue;
      double offset[3];
      for (int c = 0; c < 3; ++c) offset[c] = piece.origin[c] - whole.origin[c];
      double const t = dot(offset, whole.axis);
      double off = 0;
      for (int c = 0; c < 3; ++c) off += std::pow(offset[c] - t * whole.axis[c], 2);
      if (std::sqrt(off) > kOnOneCylinder) continue;
      // The joint extent along the kept piece's axis; a piece may run the other way.
      double const low = std::min({0.0, along > 0 ? t : t - piece.length});
      double const high = std::max({whole.length, along > 0 ? t + piece.length : t});
      for (int c = 0; c < 3; ++c) whole.origin[c] += low * whole.axis[c];
      whole.length = high - low;
      out[k].faces.push_back(faces[i]);
      joined = true;
    }
    if (!joined) {
      out.push_back(JoinedCylinder{piece, {faces[i]}});
      outNames.push_back(name);
    }
  }
  return out;
}

}  // namespace detail

Result<CylinderFace> faceCylinder(ShapePtr const& body, std::uint32_t face) {
  if (!body) return makeError(ErrorCode::LostReference, "no shape to ask");
  return detail::kernelGuard("the kernel could not describe that face",
                             [&]() -> Result<CylinderFace> { return detail::describeCylinder(body, face); });
}

namespace {

constexpr double kTwoPi = 2 * kPi;

// A window is a part of the cylinder, within the thread's axial span, that none of the faces
// covers: where a later cut opened a hole's wall, or something joined onto a boss's. A window
// narrower than half the circumference shadows what lies square behind it, along its own
// radial direction, up to the plane through the axis: a slot's shadow is the slot's own band, so
// the thread ends at the slot's walls as a thread cut before the slot would. A wider window, a
// ring above all, shadows the whole slab of the cylinder it spans.
// A boss's groove only takes material away, and cuts commute: where a cut opened a boss's wall
// the whole groove is cut, which is the body the groove cut before that cut gives. Only a window
// with material over it (something joined on) casts a shadow there.
constexpr double kWideWindow = 0.6;  // centroid nearer the axis than this many radii: a wide window
constexpr char const* kOpenings =
    "the kernel could not keep the thread to where its face is open — thread the face before what opens it";

double areaOf(TopoDS_Shape const& shape) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(shape, props);
  return props.Mass();
}

// Whether material lies just outside the cylinder over a window of a boss's wall: something
// joined on covers it, where a cut leaves it open. Probes a few points inside the window's faces.
bool coveredOutside(std::vector<TopoDS_Face> const& window, CylinderFace const& cyl,
                    BRepClass3d_SolidClassifier& material, double lift) {
  gp_Pnt const origin(cyl.origin[0], cyl.origin[1], cyl.origin[2]);
  gp_Vec const axis(cyl.axis[0], cyl.axis[1], cyl.axis[2]);
  constexpr int kGrid = 5;
  for (TopoDS_Face const& f : window) {
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    BRepTools::UVBounds(f, u0, u1, v0, v1);
    BRepAdaptor_Surface const surface(f, Standard_False);
    for (int i = 0; i < kGrid; ++i) {
      for (int j = 0; j < kGrid; ++j) {
        double const u = u0 + (u1 - u0) * (i + 0.5) / kGrid;
        double const v = v0 + (v1 - v0) * (j + 0.5) / kGrid;
        BRepClass_FaceClassifier inside(f, gp_Pnt2d(u, v), 1e-7);
        if (inside.State() != TopAbs_IN) continue;
        gp_Pnt const on = surface.Value(u, v);
        gp_Vec const offset(origin, on);
        gp_Vec const radial = offset - axis * offset.Dot(axis);
        if (radial.Magnitude() < 1e-9) continue;
        material.Perform(on.Translated(radial.Normalized() * lift), 1e-7);
        if (material.State() == TopAbs_IN) return true;
      }
    }
  }
  return false;
}

// The regions of the thread's tool, over [low, high] along the axis, that no face rides; none when
// the faces are whole. `reach` is how far the tool stands off the cylinder, or more. For a boss,
// `material` classifies points against the body the faces belong to.
Result<std::vector<TopoDS_Shape>> shadowsOf(std::vector<TopoDS_Face> const& faces, CylinderFace const& cyl,
                                            double low, double high, double reach,
                                            BRepClass3d_SolidClassifier* material) {
  std::vector<TopoDS_Shape> out;
  double const span = high - low;
  double covered = 0;
  for (TopoDS_Face const& f : faces) covered += areaOf(f);
  double const full = 2 * kPi * cyl.radius * cyl.length;
  if (covered >= full * (1 - 1e-7)) return out;  // whole faces open no window

  gp_Pnt const origin(cyl.origin[0], cyl.origin[1], cyl.origin[2]);
  gp_Dir const axis(cyl.axis[0], cyl.axis[1], cyl.axis[2]);
  Handle(Geom_CylindricalSurface) surface = new Geom_CylindricalSurface(gp_Ax3(origin, axis), cyl.radius);
  BRepBuilderAPI_MakeFace patch(surface, 0, 2 * kPi, low, high, Precision::Confusion());
  if (!patch.IsDone()) return detail::kernelError(kOpenings);
  TopoDS_Compound riders;
  BRep_Builder builder;
  builder.MakeCompound(riders);
  for (TopoDS_Face const& f : faces) builder.Add(riders, f);
  BRepAlgoAPI_Cut open;
  detail::setOperands(open, patch.Face(), riders);
  open.Build(Message_ProgressRange());
  if (!open.IsDone()) return detail::kernelError(kOpenings);

  // Faces of the open part that share an edge are one window (a window across the seam comes in
  // two faces).
  TopTools_IndexedMapOfShape pieces;
  TopExp::MapShapes(open.Shape(), TopAbs_FACE, pieces);
  std::vector<int> group(static_cast<std::size_t>(pieces.Extent()));
  for (std::size_t i = 0; i < group.size(); ++i) group[i] = static_cast<int>(i);
  auto root = [&](int i) {
    while (group[static_cast<std::size_t>(i)] != i) i = group[static_cast<std::size_t>(i)];
    return i;
  };
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndAncestors(open.Shape(), TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  for (int e = 1; e <= edgeFaces.Extent(); ++e) {
    int first = -1;
    for (TopoDS_Shape const& f : edgeFaces(e)) {
      int const r = root(pieces.FindIndex(f) - 1);
      if (first < 0) {
        first = r;
      } else if (r != first) {
        group[static_cast<std::size_t>(r)] = first;
      }
    }
  }

  for (std::size_t g = 0; g < group.size(); ++g) {
    if (root(static_cast<int>(g)) != static_cast<int>(g)) continue;
    std::vector<TopoDS_Face> window;
    GProp_GProps props;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (root(static_cast<int>(i)) != static_cast<int>(g)) continue;
      window.push_back(TopoDS::Face(pieces(static_cast<int>(i) + 1)));
      GProp_GProps one;
      BRepGProp::SurfaceProperties(window.back(), one);
      props.Add(one);
    }
    if (props.Mass() < 1e-9 * span * cyl.radius) continue;  // a sliver where two boundaries meet
    if (!cyl.inner && (material == nullptr || !coveredOutside(window, cyl, *material, 0.01 * reach))) continue;
    gp_Vec const offset(origin, props.CentreOfMass());
    gp_Vec const radial = offset - gp_Vec(axis) * offset.Dot(gp_Vec(axis));
    if (radial.Magnitude() < kWideWindow * cyl.radius) {
      double vmin = high, vmax = low;
      for (TopoDS_Face const& f : window) {
        double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
        BRepTools::UVBounds(f, u0, u1, v0, v1);
        vmin = std::min(vmin, v0);
        vmax = std::max(vmax, v1);
      }
      gp_Ax2 const base(origin.Translated(gp_Vec(axis) * vmin), axis);
      out.push_back(BRepPrimAPI_MakeCylinder(base, cyl.radius + reach, vmax - vmin).Shape());
      continue;
    }
    gp_Dir const n(radial);
    // Only the near side of the axis: the far side's wall is no part of this window.
    gp_Dir const across = axis.Crossed(n);
    double const side = cyl.radius + reach + 1;
    gp_Pnt const corner = origin.Translated(gp_Vec(axis) * (low - 1) - gp_Vec(across) * side);
    TopoDS_Shape const near = BRepPrimAPI_MakeBox(gp_Ax2(corner, axis, n), side, 2 * side, span + 2).Shape();
    gp_Trsf lift;
    lift.SetTranslation(gp_Vec(n) * reach);
    for (TopoDS_Face const& f : window) {
      TopoDS_Shape const raised = BRepBuilderAPI_Transform(f, lift, Standard_True).Shape();
      TopoDS_Shape const prism = BRepPrimAPI_MakePrism(raised, gp_Vec(n) * -(reach + 2 * cyl.radius)).Shape();
      BRepAlgoAPI_Common clip;
      detail::setOperands(clip, prism, near);
      clip.Build(Message_ProgressRange());
      if (!clip.IsDone()) return detail::kernelError(kOpenings);
      out.push_back(clip.Shape());
    }
  }
  return out;
}

// One face threaded onto the working body.
Result<ShapePtr> threadOne(ShapePtr const& working, CylinderFace const& cyl, std::vector<TopoDS_Face> const& riders,
                           BRepClass3d_SolidClassifier* material, double pitch, double length, double clearance,
                           bool leftHanded, bool reversed) {
  bool const hole = cyl.inner;
  double const radius = cyl.radius;
  detail::ThreadSizes const s = detail::threadSizes(hole, pitch, clearance);
  if (hole) {
    if (!(0.05 * pitch < s.depth) || !(0.05 * pitch < s.half)) {
      return detail::kernelError(
          "the clearance eats the whole thread at that pitch — use a smaller clearance or a coarser pitch");
    }
  } else if (!(s.depth < radius)) {
    return detail::kernelError("that pitch would cut the thread to the boss's own axis — use a finer pitch");
  }

  double usable = std::min(length, cyl.length);
  double start = reversed ? cyl.length - usable : 0.0;
  if (hole) {
    // The ridge stays inside the hole at both ends; a boss's groove runs out past them.
    start += s.outer;
    usable -= 2 * s.outer;
  }
  double const turns = usable / pitch;
  if (!(turns > 0.25)) return detail::kernelError("the length is too short to thread at that pitch");
  if (turns > 64) {
    return detail::kernelError(
        "that length is over 64 turns at that pitch — shorten the thread or coarsen the pitch");
  }

  gp_Pnt const origin(cyl.origin[0], cyl.origin[1], cyl.origin[2]);
  gp_Dir const axis(cyl.axis[0], cyl.axis[1], cyl.axis[2]);
  gp_Ax3 const placement(origin, axis);

  // The helix is a straight line in the cylinder's (angle, height) plane.
  Handle(Geom_CylindricalSurface) surface = new Geom_CylindricalSurface(placement, radius);
  Handle(Geom2d_Line) line = new Geom2d_Line(gp_Pnt2d(0, start), gp_Dir2d(leftHanded ? -kTwoPi : kTwoPi, pitch));
  double const turnLength = std::hypot(kTwoPi, pitch);
  auto const edgeCount = static_cast<int>(std::ceil(turns - 1e-9));
  BRepBuilderAPI_MakeWire helix;
  for (int i = 0; i < edgeCount; ++i) {
    double const first = i * turnLength;
    double const last = std::min((i + 1) * turnLength, turns * turnLength);
    BRepBuilderAPI_MakeEdge edge(line, surface, first, last);
    if (!edge.IsDone()) return detail::kernelError("the kernel could not build the helix");
    TopoDS_Edge made = edge.Edge();
    BRepLib::BuildCurves3d(made);
    helix.Add(made);
    if (!helix.IsDone()) return detail::kernelError("the kernel could not build the helix");
  }

  // Profile corners (radial a, axial b), placed at the helix start.
  gp_Dir const x = placement.XDirection();
  auto at = [&](double a, double b) {
    return origin.Translated(gp_Vec(axis) * (b + start) + gp_Vec(x) * a);
  };
  double const top = radius + 0.1 * pitch;
  double const bottom = radius - s.depth;
  BRepBuilderAPI_MakePolygon polygon(at(top, -s.outer), at(top, s.outer), at(bottom, s.inner), at(bottom, -s.inner),
                                     Standard_True);
  if (!polygon.IsDone()) return detail::kernelError("the kernel could not build the thread's profile");

  BRepOffsetAPI_MakePipeShell pipe(helix.Wire());
  pipe.SetMode(Standard_True);  // Frenet: the profile turns with the helix
  auto swept = detail::sweepWire(pipe, polygon.Wire());
  if (!swept) return *swept.error;
  BRepCheck_Analyzer check(*swept, Standard_True, Standard_False);
  if (!check.IsValid()) {
    return detail::kernelError("the thread's turns run into each other — use a smaller clearance or a coarser pitch");
  }

  // The tool, less what lies where the face is open.
  double const low = std::max(0.0, start - s.outer);
  double const high = std::min(cyl.length, start + usable + s.outer);
  auto const shadows = shadowsOf(riders, cyl, low, high, pitch, material);
  if (!shadows) return *shadows.error;
  TopoDS_Shape ridden = *swept;
  if (!shadows->empty()) {
    BRepAlgoAPI_Cut confine;
    TopTools_ListOfShape arguments, tools;
    arguments.Append(ridden);
    for (TopoDS_Shape const& shadow : *shadows) tools.Append(shadow);
    confine.SetArguments(arguments);
    confine.SetTools(tools);
    confine.Build(Message_ProgressRange());
    if (!confine.IsDone()) return detail::kernelError(kOpenings);
    ridden = confine.Shape();
    if (!detail::hasSolid(ridden)) return working;  // the face is open all along the thread
  }

  Shape tool;
  tool.shape = ridden;
  ShapePtr const toolPtr = detail::makeShapePtr(std::move(tool));
  return hole ? fuse(working, toolPtr) : cut(working, toolPtr);
}

}  // namespace

Result<ShapePtr> thread(ShapePtr const& body, std::uint32_t const* faces, std::size_t count, double pitch,
                        double length, double clearance, bool leftHanded, bool reversed) {
  if (!body) return makeError(ErrorCode::LostReference, "nothing to thread");
  if (faces == nullptr || count == 0) return makeError(ErrorCode::InvalidArgument, "a thread needs at least one face");
  // Non-finite sizes are refused like degenerate ones; none reaches the kernel.
  if (!(pitch > 1e-6) || !std::isfinite(pitch)) {
    return makeError(ErrorCode::SolverDegenerate, "a thread needs a pitch greater than zero");
  }
  if (!(length > 1e-6) || !std::isfinite(length)) {
    return makeError(ErrorCode::SolverDegenerate, "a thread needs a length greater than zero");
  }
  if (!(clearance >= 0) || !std::isfinite(clearance)) {
    return makeError(ErrorCode::SolverDegenerate, "a thread's clearance cannot be negative");
  }

  return detail::kernelGuard("the kernel could not thread that face", [&]() -> Result<ShapePtr> {
    std::vector<CylinderFace> cylinders;
    cylinders.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      auto described = detail::describeCylinder(body, faces[i]);
      if (!described) return *described.error;
      cylinders.push_back(*described);
    }
    auto names = faceNameList(body);
    if (!names) return *names.error;
    std::vector<TopoDS_Face> const all = detail::facesOf(body->shape);
    ShapePtr working = body;
    for (auto const& joined : detail::joinPieces(cylinders, faces, *names)) {
      // A face listed twice covers its part of the cylinder once.
      std::vector<std::uint32_t> numbers = joined.faces;
      std::sort(numbers.begin(), numbers.end());
      numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
      std::vector<TopoDS_Face> riders;
      for (std::uint32_t f : numbers) riders.push_back(all[f]);
      // What covers a boss's wall is read from the body as it was handed in: the faces are its.
      SolidSense* sense = body->sense();
      BRepClass3d_SolidClassifier* material = sense != nullptr ? sense->classifierOf(riders.front()) : nullptr;
      auto next = threadOne(working, joined.cylinder, riders, material, pitch, length, clearance, leftHanded,
                            reversed);
      if (!next) return *next.error;
      working = *next;
    }
    if (!(detail::volumeOf(working->shape) > 1e-9)) return detail::kernelError("the thread leaves no volume");
    // Smooth joins are marked on the edges the thread made; an edge the result shares with the
    // body it was handed belongs to that body too, and stays as it was there.
    TopTools_IndexedMapOfShape before;
    TopExp::MapShapes(body->shape, TopAbs_EDGE, before);
    TopTools_ListOfShape made;
    for (TopExp_Explorer it(working->shape, TopAbs_EDGE); it.More(); it.Next()) {
      if (!before.Contains(it.Current())) made.Append(it.Current());
    }
    BRepLib::EncodeRegularity(working->shape, made, 0.05);
    return working;
  });
}

}  // namespace dulko::geom
