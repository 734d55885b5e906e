/*
 * Answers measuring questions about bodies by checking its arguments, finding the face or edge a
 * number stands for, and handing that piece to the geometry kernel. The queries that return a
 * Result test their pointers first and do the kernel work inside kernelGuard, which is given the
 * message for a failure. Numbers are resolved against lists that facesOf and edgesOf build afresh
 * in each call, so nothing found here is kept for the next one. Angles lean on the outward normals
 * and the body's sense, while the box queries at the end use no numbers at all.
 */
#include "geom/measure.h"

#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <gp_Lin.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "core/constants.h"
#include "geom/occt_shape.h"

namespace dulko::geom {
namespace {

using namespace detail;

constexpr double kDegreesPerRadian = 180 / kPi;  // 57.29577951308232
constexpr double kSharedEnd = 1e-6;     // ends this close are one corner
constexpr double kNoLength = 1e-7;      // an edge this short has no direction
// Also the greatest distance at which edgeOnCurveOf takes a sample for a point of the other edge's
// curve.
constexpr double kOnEdge = 1e-6;        // a point this close lies on the edge
// Also the greatest distance at which faceOnSurfaceOf takes a corner for a point of the other
// face's surface.
constexpr double kOnFace = 1e-6;        // face classification tolerance

// Stands for a missing argument in general: the point tests return it for a null point, and
// reachAlong for a null origin or direction.
Error noShape() { return Error{ErrorCode::LostReference, "no shape to ask", -1}; }
Error noFace() { return Error{ErrorCode::NotFound, "no such face", -1}; }
Error noEdge() { return Error{ErrorCode::NotFound, "no such edge", -1}; }
Error unusablePoint() { return Error{ErrorCode::InvalidArgument, "a point needs finite coordinates", -1}; }
Error noExtent() { return Error{ErrorCode::SolverDegenerate, "the body has no extent", -1}; }

// The nearest pair of the first solution; zero points when the kernel listed none.
Separation separationOf(BRepExtrema_DistShapeShape const& dist) {
  // The solver must have finished before this is called, because Value raises on an unfinished
  // one; distanceBetween checks IsDone first.
  Separation out;
  out.distance = dist.Value();
  // Solutions are counted from 1, not 0.
  if (dist.NbSolution() >= 1) {
    gp_Pnt a = dist.PointOnShape1(1);
    gp_Pnt b = dist.PointOnShape2(1);
    out.pointA[0] = a.X(), out.pointA[1] = a.Y(), out.pointA[2] = a.Z();
    out.pointB[0] = b.X(), out.pointB[1] = b.Y(), out.pointB[2] = b.Z();
  }
  return out;
}

// One box per solid (void ones left out); the whole shape's box when no solid gave one.
std::vector<Bnd_Box> lumpBoxes(TopoDS_Shape const& shape) {
  std::vector<Bnd_Box> boxes;
  for (TopExp_Explorer it(shape, TopAbs_SOLID); it.More(); it.Next()) {
    Bnd_Box box;
    // The true flag lets the kernel box a face from its triangulation when it has one, which is
    // quicker than its exact geometry.
    BRepBndLib::Add(it.Current(), box, Standard_True);
    if (!box.IsVoid()) boxes.push_back(box);
  }
  // Reached by sheets and loose faces, which hold no solid. If this box is void as well, the list
  // comes back empty and lumpsMeet finds nothing to meet.
  if (boxes.empty()) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box, Standard_True);
    if (!box.IsVoid()) boxes.push_back(box);
  }
  return boxes;
}

gp_Pnt pointOf(double const* p) { return gp_Pnt(p[0], p[1], p[2]); }

// Both faces (or edges) looked up by number, a's first, so a bad number of a is reported first.
template <class T>
bool pick(std::vector<T> const& list, unsigned int number, T& out) {
  // Also turns down every number when the list is empty. The item is copied into out, so it
  // outlives the temporary list that callers pass in; on false, out is left as it was.
  if (number >= list.size()) return false;
  out = list[number];
  return true;
}

// The same failure text serves a solver that did not finish, reported here, and the caller's
// kernelGuard. Shapes that touch or cross give a distance of 0. pointA of the result lies on a and
// pointB on b, so the order of the arguments matters to the points but not to the distance.
Result<Separation> distanceBetween(TopoDS_Shape const& a, TopoDS_Shape const& b, char const* failure) {
  BRepExtrema_DistShapeShape dist(a, b, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad, Message_ProgressRange());
  if (!dist.IsDone()) return kernelError(failure);
  return separationOf(dist);
}

}  // namespace

// With unit density the "mass" of a surface is its area. The last false keeps the kernel on the
// exact geometry, so a coarse mesh on the shape does not change the answer.
Result<double> faceArea(ShapePtr const& shape, unsigned int face) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not describe that face", [&]() -> Result<double> {
    TopoDS_Face f;
    if (!pick(facesOf(shape->shape), face, f)) return noFace();
    GProp_GProps props;
    BRepGProp::SurfaceProperties(f, props, Standard_False, Standard_False);
    return props.Mass();
  });
}

// As in faceArea, the "mass" of a curve at unit density is its length, integrated on the exact
// curve rather than on a mesh.
Result<double> edgeLength(ShapePtr const& shape, unsigned int edge) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not describe that edge", [&]() -> Result<double> {
    TopoDS_Edge e;
    if (!pick(edgesOf(shape->shape), edge, e)) return noEdge();
    GProp_GProps props;
    BRepGProp::LinearProperties(e, props, Standard_False, Standard_False);
    return props.Mass();
  });
}

// Both pointers may be the same body. The lookups run in order, so a bad number of a is reported
// before one of b.
Result<Separation> faceDistance(ShapePtr const& a, unsigned int faceA, ShapePtr const& b, unsigned int faceB) {
  if (!a || !b) return noShape();
  char const* failure = "the kernel could not measure between those faces";
  return kernelGuard(failure, [&]() -> Result<Separation> {
    TopoDS_Face fa, fb;
    if (!pick(facesOf(a->shape), faceA, fa)) return noFace();
    if (!pick(facesOf(b->shape), faceB, fb)) return noFace();
    return distanceBetween(fa, fb, failure);
  });
}

Result<Separation> edgeDistance(ShapePtr const& a, unsigned int edgeA, ShapePtr const& b, unsigned int edgeB) {
  if (!a || !b) return noShape();
  char const* failure = "the kernel could not measure between those edges";
  return kernelGuard(failure, [&]() -> Result<Separation> {
    TopoDS_Edge ea, eb;
    if (!pick(edgesOf(a->shape), edgeA, ea)) return noEdge();
    if (!pick(edgesOf(b->shape), edgeB, eb)) return noEdge();
    return distanceBetween(ea, eb, failure);
  });
}

// Neighbouring faces of a cube have perpendicular normals: the dot product is 0, acos gives 90,
// and 180 - 90 = 90. The two sides of a plate have opposite normals: -1 gives 180, so the answer
// is 0. Two faces of one plane looking the same way give 180.
Result<double> faceAngle(ShapePtr const& a, unsigned int faceA, ShapePtr const& b, unsigned int faceB) {
  if (!a || !b) return noShape();
  return kernelGuard("the kernel could not measure that angle", [&]() -> Result<double> {
    TopoDS_Face fa, fb;
    if (!pick(facesOf(a->shape), faceA, fa)) return noFace();
    if (!pick(facesOf(b->shape), faceB, fb)) return noFace();
    double na[3], nb[3];
    // Each normal is settled with the sense of its own body, since a and b may be different
    // solids. A curved face makes the call false, which is how it is turned away.
    if (!outwardNormalOf(fa, na, a->sense()) || !outwardNormalOf(fb, nb, b->sense())) {
      return Error{ErrorCode::InvalidArgument, "an angle needs two flat faces", -1};
    }
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that.
    double c = std::clamp(na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2], -1.0, 1.0);
    return 180.0 - std::acos(c) * kDegreesPerRadian;
  });
}

// Two edges leaving one corner along (1,0,0) and (-1,1,0) have a cosine of about -0.707, so the
// answer is 135. The same two directions with no common end lose the sign and give 45, since lines
// alone do not say which way to look.
Result<double> edgeAngle(ShapePtr const& a, unsigned int edgeA, ShapePtr const& b, unsigned int edgeB) {
  if (!a || !b) return noShape();
  return kernelGuard("the kernel could not measure that angle", [&]() -> Result<double> {
    TopoDS_Edge ea, eb;
    if (!pick(edgesOf(a->shape), edgeA, ea)) return noEdge();
    if (!pick(edgesOf(b->shape), edgeB, eb)) return noEdge();
    BRepAdaptor_Curve ca(ea), cb(eb);
    if (ca.GetType() != GeomAbs_Line || cb.GetType() != GeomAbs_Line) {
      return Error{ErrorCode::InvalidArgument, "an angle needs two straight edges", -1};
    }
    // The adaptor gives points in the order of the curve's parameter, whatever the edge's
    // orientation, so either end of one edge may be the one that meets the other. That is why four
    // pairings are tried below.
    gp_Pnt a0 = ca.Value(ca.FirstParameter()), a1 = ca.Value(ca.LastParameter());
    gp_Pnt b0 = cb.Value(cb.FirstParameter()), b1 = cb.Value(cb.LastParameter());
    // Both directions point away from the shared corner when there is one.
    bool shared = true;
    gp_Vec dA, dB;
    // The first pair of ends that match decides. Edges that match at both ends get the same
    // direction from whichever pairing is met first, so their angle is 0.
    if (a0.Distance(b0) <= kSharedEnd) {
      dA = gp_Vec(a0, a1), dB = gp_Vec(b0, b1);
    } else if (a0.Distance(b1) <= kSharedEnd) {
      dA = gp_Vec(a0, a1), dB = gp_Vec(b1, b0);
    } else if (a1.Distance(b0) <= kSharedEnd) {
      dA = gp_Vec(a1, a0), dB = gp_Vec(b0, b1);
    } else if (a1.Distance(b1) <= kSharedEnd) {
      dA = gp_Vec(a1, a0), dB = gp_Vec(b1, b0);
    } else {
      dA = gp_Vec(a0, a1), dB = gp_Vec(b0, b1);
      shared = false;
    }
    // Must come before Normalized, which raises on a vector of zero length.
    if (dA.Magnitude() <= kNoLength || dB.Magnitude() <= kNoLength) {
      return Error{ErrorCode::InvalidArgument, "an edge with no length has no direction", -1};
    }
    double c = dA.Normalized().Dot(dB.Normalized());
    // Only for edges without a common corner: folding the sign here keeps their angle within 0 to
    // 90.
    if (!shared) c = std::abs(c);
    c = std::clamp(c, -1.0, 1.0);
    return std::acos(c) * kDegreesPerRadian;
  });
}

// The face number is checked before the coordinates, so a call wrong in both reports the missing
// face.
Result<bool> faceContainsPoint(ShapePtr const& shape, unsigned int face, double const* point) {
  if (!shape || point == nullptr) return noShape();
  return kernelGuard("the kernel could not classify that point", [&]() -> Result<bool> {
    TopoDS_Face f;
    if (!pick(facesOf(shape->shape), face, f)) return noFace();
    if (!finite3(point)) return unusablePoint();
    BRepClass_FaceClassifier classifier(f, pointOf(point), kOnFace, Standard_False, 0.1);
    TopAbs_State state = classifier.State();
    // A point on the outline counts as contained, as does one in the interior.
    return state == TopAbs_IN || state == TopAbs_ON;
  });
}

// Measures to the edge itself, not to the endless curve under it, so a point on the same line but
// past the edge's end is not contained.
Result<bool> edgeContainsPoint(ShapePtr const& shape, unsigned int edge, double const* point) {
  if (!shape || point == nullptr) return noShape();
  char const* failure = "the kernel could not measure to that edge";
  return kernelGuard(failure, [&]() -> Result<bool> {
    TopoDS_Edge e;
    if (!pick(edgesOf(shape->shape), edge, e)) return noEdge();
    if (!finite3(point)) return unusablePoint();
    // The distance solver takes only shapes, so the point is wrapped in a vertex.
    TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(pointOf(point)).Vertex();
    BRepExtrema_DistShapeShape dist(vertex, e, Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad, Message_ProgressRange());
    if (!dist.IsDone()) return kernelError(failure);
    return dist.Value() <= kOnEdge;
  });
}

// The order matters: a gives the surface and b the points tested against it. The surface is taken
// without a's outline, so b may lie wholly outside a and still be on it.
Result<bool> faceOnSurfaceOf(ShapePtr const& shape, unsigned int a, unsigned int b) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not compare those faces", [&]() -> Result<bool> {
    std::vector<TopoDS_Face> const faces = facesOf(shape->shape);
    TopoDS_Face fa, fb;
    if (!pick(faces, a, fa) || !pick(faces, b, fb)) return noFace();
    // This surface already has the face's location applied, so it can be compared with the points
    // that the adaptor of fb gives.
    Handle(Geom_Surface) carrier = BRep_Tool::Surface(fa);
    if (carrier.IsNull()) return false;
    GeomAdaptor_Surface const surface(carrier);
    // Three corners of b's parameter box: points of b's own surface, not on one line.
    double umin = 0, umax = 0, vmin = 0, vmax = 0;
    BRepTools::UVBounds(fb, umin, umax, vmin, vmax);
    BRepAdaptor_Surface const other(fb, Standard_True);
    // The corners may lie outside b's outline, which does no harm since they are still points of
    // its surface. Three points not on one line fix a plane.
    double const corners[3][2] = {{umin, vmin}, {umax, vmin}, {umin, vmax}};
    for (auto const& uv : corners) {
      gp_Pnt const p = other.Value(uv[0], uv[1]);
      double distance = 0;
      switch (surface.GetType()) {
        case GeomAbs_Plane: distance = surface.Plane().Distance(p); break;
        case GeomAbs_Cylinder: {
          gp_Cylinder const c = surface.Cylinder();
          // The distance to a cylinder's wall is the distance to its axis less the radius: with
          // radius 5, a point 7 from the axis is 2 off the wall, and so is one 3 from it, thanks
          // to abs.
          distance = std::abs(gp_Lin(c.Axis()).Distance(p) - c.Radius());
          break;
        }
        default: {
          GeomAPI_ProjectPointOnSurf projection(p, carrier);
          // The kernel may find no foot of a perpendicular on the surface; that counts as not on
          // it rather than as an error.
          if (projection.NbPoints() == 0) return false;
          distance = projection.LowerDistance();
        }
      }
      // Written as a negated test so that a NaN distance fails too.
      if (!(distance <= kOnFace)) return false;
    }
    return true;
  });
}

// The edge a gives the curve and b the samples. Lines and circles are taken whole, so b may lie
// beyond a's ends.
Result<bool> edgeOnCurveOf(ShapePtr const& shape, unsigned int a, unsigned int b) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not compare those edges", [&]() -> Result<bool> {
    std::vector<TopoDS_Edge> const edges = edgesOf(shape->shape);
    TopoDS_Edge ea, eb;
    if (!pick(edges, a, ea) || !pick(edges, b, eb)) return noEdge();
    double first = 0, last = 0;
    Handle(Geom_Curve) carrier = BRep_Tool::Curve(ea, first, last);
    // An edge may carry no curve in space; it then has nothing for b to lie on.
    if (carrier.IsNull()) return false;
    GeomAdaptor_Curve const curve(carrier);
    BRepAdaptor_Curve const other(eb);
    double const t0 = other.FirstParameter(), t1 = other.LastParameter();
    // The middle sample is needed because two ends alone can agree by chance: a half circle of
    // radius 10 has both ends on its diameter's line, but its middle is 10 away from it.
    for (double const t : {t0, 0.5 * (t0 + t1), t1}) {
      gp_Pnt const p = other.Value(t);
      double distance = 0;
      switch (curve.GetType()) {
        case GeomAbs_Line: distance = curve.Line().Distance(p); break;
        case GeomAbs_Circle: distance = curve.Circle().Distance(p); break;
        default: {
          GeomAPI_ProjectPointOnCurve projection(p, carrier);
          if (projection.NbPoints() == 0) return false;
          distance = projection.LowerDistance();
        }
      }
      if (!(distance <= kOnEdge)) return false;
    }
    return true;
  });
}

// Measures to every face and keeps the nearest. With distances 0.4, 0.1 and 0.1 the answer is face
// 1; with a maxDistance of 0.05 the answer is NotFound. A negative maxDistance finds nothing,
// since distances are never below 0.
Result<unsigned int> faceAtPoint(ShapePtr const& shape, double const* point, double maxDistance) {
  if (!shape || point == nullptr) return noShape();
  if (!finite3(point)) return unusablePoint();
  // Infinity accepts any distance; NaN would accept every one.
  if (std::isnan(maxDistance)) return Error{ErrorCode::InvalidArgument, "a pick needs a distance to search within", -1};
  return kernelGuard("the kernel could not classify that point", [&]() -> Result<unsigned int> {
    TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(pointOf(point)).Vertex();
    std::vector<TopoDS_Face> faces = facesOf(shape->shape);
    // Negative means that no face has been measured yet, which the test after the loop relies on.
    double best = -1;
    unsigned int bestFace = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      BRepExtrema_DistShapeShape dist(vertex, faces[i], Extrema_ExtFlag_MINMAX, Extrema_ExtAlgo_Grad,
                                      Message_ProgressRange());
      // A face the kernel cannot measure is passed over, so it does not spoil the pick among the
      // others.
      if (!dist.IsDone()) continue;
      double d = dist.Value();
      // Strictly less, so the lowest number keeps a tie.
      if (best < 0 || d < best) {
        best = d;
        bestFace = static_cast<unsigned int>(i);
      }
    }
    if (best < 0 || best > maxDistance) {
      return Error{ErrorCode::NotFound, "no face of that body under the point", -1};
    }
    return bestFace;
  });
}

Result<std::array<double, 6>> bounds(ShapePtr const& shape) {
  if (!shape) return Error{ErrorCode::LostReference, "no shape to box", -1};
  return kernelGuard("the kernel could not box that body", [&]() -> Result<std::array<double, 6>> {
    Bnd_Box box;
    BRepBndLib::Add(shape->shape, box, Standard_True);
    // Get raises on a void box, so an empty body has to be caught here to be reported as having no
    // extent.
    if (box.IsVoid()) return noExtent();
    std::array<double, 6> out{};
    box.Get(out[0], out[1], out[2], out[3], out[4], out[5]);
    return out;
  });
}

// Returns a plain number, so it catches exceptions itself instead of going through kernelGuard.
// The walk does not remember what it met: a solid that occurs twice in a compound counts twice.
std::size_t solidCount(ShapePtr const& shape) {
  if (!shape) return 0;
  try {
    std::size_t count = 0;
    for (TopExp_Explorer it(shape->shape, TopAbs_SOLID); it.More(); it.Next()) ++count;
    return count;
  } catch (...) {
    return 0;
  }
}

// A body from z = 0 to 10, measured from an origin at z = 4 along (0,0,1), gives about {-4, 6}:
// low is negative for what lies behind the origin. The direction may have any length, since it is
// divided out.
Result<std::array<double, 2>> reachAlong(ShapePtr const& shape, double const* origin, double const* direction) {
  if (!shape || origin == nullptr || direction == nullptr) return noShape();
  Error noDirection{ErrorCode::InvalidArgument, "a reach needs a direction to measure along", -1};
  if (!finite3(direction)) return noDirection;
  double len = std::hypot(std::hypot(direction[0], direction[1]), direction[2]);
  // Finite components can still overflow to an infinite length, and a zero vector has nothing to
  // divide by; both are refused here. The negated test catches NaN as well.
  if (!(len > 0) || !finite(len)) return noDirection;
  if (!finite3(origin)) return Error{ErrorCode::InvalidArgument, "a reach needs a finite origin to measure from", -1};
  return kernelGuard("the kernel could not bound that body", [&]() -> Result<std::array<double, 2>> {
    const gp_Dir axis(direction[0] / len, direction[1] / len, direction[2] / len);
    // Boxed in a frame whose third axis is the direction, so the box's z range is the body's own
    // extent along it: a box aligned with the world's axes would put corners on both sides of
    // any tilted plane. Relocating the shape copies none of its geometry.
    gp_Trsf toFrame;
    toFrame.SetTransformation(gp_Ax3(gp_Pnt(origin[0], origin[1], origin[2]), axis));
    Bnd_Box box;
    // The two false flags keep the mesh and the shape's tolerances out of the box, so the reach
    // follows the exact geometry.
    BRepBndLib::AddOptimal(shape->shape.Moved(TopLoc_Location(toFrame)), box, Standard_False, Standard_False);
    if (box.IsVoid()) return noExtent();
    return std::array<double, 2>{box.CornerMin().Z(), box.CornerMax().Z()};
  });
}

// Comparing solid by solid is finer than one box per body: if a has solids at x 0 to 1 and 9 to
// 10, and b one at 4 to 5, the whole boxes overlap but no pair does, so the answer is false. True
// says only that boxes meet, not that material does.
Result<bool> lumpsMeet(ShapePtr const& a, ShapePtr const& b) {
  if (!a || !b) return Error{ErrorCode::LostReference, "nothing to compare", -1};
  return kernelGuard("the kernel could not box that body", [&]() -> Result<bool> {
    std::vector<Bnd_Box> boxesA = lumpBoxes(a->shape);
    std::vector<Bnd_Box> boxesB = lumpBoxes(b->shape);
    for (Bnd_Box const& x : boxesA) {
      for (Bnd_Box const& y : boxesB) {
        if (!x.IsOut(y)) return true;
      }
    }
    return false;
  });
}

}  // namespace dulko::geom
