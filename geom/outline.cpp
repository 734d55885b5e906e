/*
 * Reads a body's geometry back as plain values: one face's boundary as exact lines, arcs and
 * circles or as sampled closed loops, the body's drawable edges as polylines, and its cut by a
 * plane. The public functions refuse a null shape first, then do their kernel work inside
 * kernelGuard, so a kernel exception comes back as an error Result. Face numbers are those of
 * facesOf, and both face functions walk the loops in the order wiresOf gives, outer one first.
 * Polylines are flat x, y, z arrays sampled by polylineOf.
 */
#include "geom/outline.h"

#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "core/constants.h"
#include "geom/occt_shape.h"

namespace dulko::geom {
namespace {

using namespace detail;

// Compared per coordinate, so points up to this far apart on all three axes at once still count as
// one.
constexpr double kSamePoint = 1e-6;            // polyline points this close are one
// The 1e-12 of slack absorbs rounding when a full turn is computed as last minus first.
constexpr double kWholeTurn = 2 * kPi - 1e-12;  // an arc this long is a circle

Error noShape() { return Error{ErrorCode::LostReference, "no shape to ask", -1}; }
Error noFace() { return Error{ErrorCode::NotFound, "no such face", -1}; }

char const* kOutlineFailure = "the kernel could not read that outline";

void put(double* out, gp_Pnt const& p) {
  out[0] = p.X(), out[1] = p.Y(), out[2] = p.Z();
}
void put(double* out, gp_Dir const& d, double sign) {
  out[0] = sign * d.X(), out[1] = sign * d.Y(), out[2] = sign * d.Z();
}

// The outer wire first, then every other wire of the face in explorer order, each once.
std::vector<TopoDS_Wire> wiresOf(TopoDS_Face const& face) {
  std::vector<TopoDS_Wire> wires;
  // The map ignores orientation, so the explorer meeting the outer wire again does not list it
  // twice.
  TopTools_MapOfShape met;
  TopoDS_Wire outer = BRepTools::OuterWire(face);
  if (!outer.IsNull()) {
    wires.push_back(outer);
    met.Add(outer);
  }
  for (TopExp_Explorer it(face, TopAbs_WIRE); it.More(); it.Next()) {
    if (met.Add(it.Current())) wires.push_back(TopoDS::Wire(it.Current()));
  }
  return wires;
}

// Is the plane through point with unit normal within reach of the box (gap included)?
bool planeReachesBox(Bnd_Box const& box, gp_Pnt const& point, gp_Dir const& normal) {
  // An empty box has no corners, and asking for them throws.
  if (box.IsVoid()) return false;
  gp_Pnt lo = box.CornerMin(), hi = box.CornerMax();
  gp_XYZ centre = 0.5 * (lo.XYZ() + hi.XYZ());
  gp_XYZ half = 0.5 * (hi.XYZ() - lo.XYZ());
  // Half the box's extent along the normal. For a box from (0,0,0) to (2,4,6) and normal (0,0,1)
  // it is 3 plus the margin: a plane at z = 6 lies 3 from the centre and reaches, one at z = 6.1
  // does not.
  double reach = std::abs(normal.X()) * half.X() + std::abs(normal.Y()) * half.Y() +
                 std::abs(normal.Z()) * half.Z() + 1e-7;
  return std::abs((centre - point.XYZ()).Dot(normal.XYZ())) <= reach;
}

bool samePoint(double const* a, double const* b) {
  return std::abs(a[0] - b[0]) <= kSamePoint && std::abs(a[1] - b[1]) <= kSamePoint &&
         std::abs(a[2] - b[2]) <= kSamePoint;
}

// Appends the edge's sampled points in loop order, skipping a point equal to the last one.
void appendEdge(std::vector<double>& loop, TopoDS_Edge const& edge, TopAbs_Orientation orientation) {
  BRepAdaptor_Curve curve(edge);
  std::vector<double> points = polylineOf(curve);
  std::size_t count = points.size() / 3;
  for (std::size_t k = 0; k < count; ++k) {
    // Samples follow the curve's own parameter, so an edge the loop runs backwards is read from
    // its end: with 5 points, k = 0 takes point 4.
    std::size_t i = orientation == TopAbs_REVERSED ? count - 1 - k : k;
    double const* p = &points[3 * i];
    // Neighbouring edges share a vertex, so without this test each joint would appear twice.
    if (!loop.empty() && samePoint(p, &loop[loop.size() - 3])) continue;
    loop.insert(loop.end(), p, p + 3);
  }
}

}  // namespace

Result<FaceOutline> faceOutline(ShapePtr const& shape, unsigned int face) {
  if (!shape) return noShape();
  return kernelGuard(kOutlineFailure, [&]() -> Result<FaceOutline> {
    std::vector<TopoDS_Face> faces = facesOf(shape->shape);
    if (face >= faces.size()) return noFace();
    TopoDS_Face const& f = faces[face];
    FaceOutline outline;
    for (TopoDS_Wire const& wire : wiresOf(f)) {
      std::vector<OutlineCurve> loop;
      // Given the face, this explorer follows the edges as they connect, which a plain shape
      // explorer does not promise; the loop's order rests on it.
      for (BRepTools_WireExplorer it(wire, f); it.More(); it.Next()) {
        TopoDS_Edge const& edge = it.Current();
        // A degenerate edge, such as the one at a cone's tip, has no curve in space to read.
        if (BRep_Tool::Degenerated(edge)) continue;
        bool reversed = it.Orientation() == TopAbs_REVERSED;
        BRepAdaptor_Curve curve(edge);
        double first = curve.FirstParameter(), last = curve.LastParameter();
        OutlineCurve c;
        GeomAbs_CurveType type = curve.GetType();
        if (type == GeomAbs_Line) {
          c.kind = OutlineCurveKind::line;
        } else if (type == GeomAbs_Circle) {
          gp_Circ circle = curve.Circle();
          put(c.centre, circle.Location());
          c.radius = circle.Radius();
          // The curve runs counter-clockwise about the circle's axis, so flipping the axis for a
          // reversed edge keeps the loop's travel counter-clockwise about the stored one.
          put(c.axis, circle.Axis().Direction(), reversed ? -1.0 : 1.0);
          // Either one vertex serves as both ends, or the parameter range, which is the angle in
          // radians, spans a full turn.
          bool whole = BRep_Tool::IsClosed(edge) || std::abs(last - first) >= kWholeTurn;
          c.kind = whole ? OutlineCurveKind::circle : OutlineCurveKind::arc;
        } else {
          // One such curve refuses the whole face; loops already gathered are dropped rather than
          // returned as a partial outline.
          return Error{ErrorCode::InvalidArgument,
                       "that face is bounded by a curve a sketch cannot hold — only straight edges and circular arcs "
                       "project",
                       -1};
        }
        if (c.kind != OutlineCurveKind::circle) {
          // The adaptor ignores the edge's orientation, so the ends are swapped here: a reversed
          // line over parameters 0 to 10 starts at the point for 10. A full circle gets neither
          // end.
          put(c.start, curve.Value(reversed ? last : first));
          put(c.end, curve.Value(reversed ? first : last));
        }
        loop.push_back(c);
      }
      if (!loop.empty()) outline.loops.push_back(std::move(loop));
    }
    return outline;
  });
}

Result<Polylines> faceOutlinePolylines(ShapePtr const& shape, unsigned int face) {
  if (!shape) return noShape();
  return kernelGuard(kOutlineFailure, [&]() -> Result<Polylines> {
    std::vector<TopoDS_Face> faces = facesOf(shape->shape);
    if (face >= faces.size()) return noFace();
    TopoDS_Face const& f = faces[face];
    Polylines loops;
    for (TopoDS_Wire const& wire : wiresOf(f)) {
      std::vector<double> loop;
      for (BRepTools_WireExplorer it(wire, f); it.More(); it.Next()) {
        if (BRep_Tool::Degenerated(it.Current())) continue;
        appendEdge(loop, it.Current(), it.Orientation());
      }
      // Closed implicitly: the first point is not repeated at the end.
      if (loop.size() >= 6 && samePoint(&loop[loop.size() - 3], &loop[0])) loop.resize(loop.size() - 3);
      // Nine numbers are three points, the fewest that can enclose an area.
      if (loop.size() >= 9) loops.push_back(std::move(loop));
    }
    return loops;
  });
}

Result<Polylines> edgePolylines(ShapePtr const& shape) {
  if (!shape) return noShape();
  return kernelGuard("the kernel could not sample those edges", [&]() -> Result<Polylines> {
    TopoDS_Shape const& s = shape->shape;
    std::vector<TopoDS_Edge> edges = edgesOf(s);
    // Seams, collapsed edges and smooth joins are not drawn.
    TopTools_MapOfShape undrawn;
    for (TopExp_Explorer faces(s, TopAbs_FACE); faces.More(); faces.Next()) {
      TopoDS_Face const& f = TopoDS::Face(faces.Current());
      for (TopExp_Explorer it(f, TopAbs_EDGE); it.More(); it.Next()) {
        TopoDS_Edge const& e = TopoDS::Edge(it.Current());
        // A seam bounds the same face twice, as on a full cylinder, and marks no visible border.
        if (BRep_Tool::Degenerated(e) || BRepTools::IsReallyClosed(e, f)) undrawn.Add(e);
      }
    }
    TopTools_IndexedDataMapOfShapeListOfShape ancestors;
    TopExp::MapShapesAndAncestors(s, TopAbs_EDGE, TopAbs_FACE, ancestors);
    for (int i = 1; i <= ancestors.Extent(); ++i) {
      TopTools_ListOfShape const& list = ancestors.FindFromIndex(i);
      // Continuity is asked between two faces, so an edge with one entry, or more than two, stays
      // drawn.
      if (list.Extent() != 2) continue;
      TopoDS_Edge const& e = TopoDS::Edge(ancestors.FindKey(i));
      // This reads the continuity stored on the edge; the kernel answers C0 when none is stored,
      // so such an edge is drawn.
      if (BRep_Tool::Continuity(e, TopoDS::Face(list.First()), TopoDS::Face(list.Last())) != GeomAbs_C0) {
        undrawn.Add(e);
      }
    }
    Polylines out;
    out.reserve(edges.size());
    for (TopoDS_Edge const& e : edges) {
      if (undrawn.Contains(e)) {
        // The empty entry keeps positions aligned: out[i] belongs to edge i of edgesOf.
        out.emplace_back();
        continue;
      }
      BRepAdaptor_Curve curve(e);
      out.push_back(polylineOf(curve));
    }
    return out;
  });
}

Result<Polylines> section(ShapePtr const& shape, double const* point, double const* normal) {
  if (!shape || point == nullptr || normal == nullptr) return Error{ErrorCode::LostReference, "no shape to cut", -1};
  Error noDirection{ErrorCode::InvalidArgument, "a section plane needs a direction to face", -1};
  if (!finite3(normal)) return noDirection;
  double length = std::hypot(std::hypot(normal[0], normal[1]), normal[2]);
  // Finite components can still overflow to an infinite length, and a near-zero one gives no
  // usable direction. The normal need not be unit: (0,0,5) becomes (0,0,1) below.
  if (!(length >= 1e-7) || !finite(length)) return noDirection;
  if (!finite3(point)) return Error{ErrorCode::InvalidArgument, "a section plane needs a finite point", -1};
  char const* failure = "the kernel could not cut that solid";
  return kernelGuard(failure, [&]() -> Result<Polylines> {
    gp_Dir n(normal[0] / length, normal[1] / length, normal[2] / length);
    gp_Pnt p(point[0], point[1], point[2]);
    Bnd_Box box;
    BRepBndLib::Add(shape->shape, box, Standard_True);
    // A plane that misses the body is a success with no polylines, found without running the
    // intersection.
    if (!planeReachesBox(box, p, n)) return Polylines{};
    // The False holds back the computation, so the options below are in place before Build runs.
    BRepAlgoAPI_Section cut(shape->shape, gp_Pln(p, n), Standard_False);
    // Only the curves in space are sampled below, so parameter curves on the body's faces would be
    // wasted work.
    cut.ComputePCurveOn1(Standard_False);
    cut.Approximation(Standard_False);
    cut.SetNonDestructive(Standard_True);  // the body is only read
    cut.Build(Message_ProgressRange());
    if (!cut.IsDone()) return kernelError(failure);
    Polylines out;
    // Each section edge becomes its own polyline in explorer order; they are not chained into
    // loops.
    for (TopExp_Explorer it(cut.Shape(), TopAbs_EDGE); it.More(); it.Next()) {
      BRepAdaptor_Curve curve(TopoDS::Edge(it.Current()));
      out.push_back(polylineOf(curve));
    }
    return out;
  });
}

}  // namespace dulko::geom
