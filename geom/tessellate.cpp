// Display and export meshes from the kernel's mesher, and section caps.
#include "geom/tessellate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_Context.hxx>
#include <BRepMesh_DelabellaMeshAlgoFactory.hxx>
#include <BRepMesh_Deflection.hxx>
#include <BRepMesh_EdgeDiscret.hxx>
#include <BRepMesh_FaceDiscret.hxx>
#include <BRepMesh_GeomTool.hxx>
#include <BRepMesh_MeshAlgoFactory.hxx>
#include <BRepMesh_ModelHealer.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepMesh_ShapeTool.hxx>
#include <BRep_Builder.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IMeshData_Edge.hxx>
#include <IMeshData_Face.hxx>
#include <IMeshData_Model.hxx>
#include <IMeshData_PCurve.hxx>
#include <IMeshData_Wire.hxx>
#include <IMeshTools_CurveTessellator.hxx>
#include <IMeshTools_MeshAlgoFactory.hxx>
#include <IMeshTools_ModelAlgo.hxx>
#include <OSD_Parallel.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <Poly_TriangulationParameters.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pln.hxx>

#include "geom/occt_shape.h"

namespace dulko::geom {
namespace {

using namespace detail;

constexpr double kAngular = 0.5;  // radian, every mesh of the layer

Error nothingToTessellate() { return Error{ErrorCode::LostReference, "nothing to tessellate", -1}; }
Error badDeflection() { return Error{ErrorCode::InvalidArgument, "a mesh needs a positive deflection", -1}; }
bool usableDeflection(double d) { return finite(d) && d > 0; }

// The diagonal of the shape's box from its geometry (the faces' boxes the shape keeps); 0 when void.
double diagonalOf(Shape const& value) {
  Bnd_Box box;
  if (!value.proof().boundingBox(box)) BRepBndLib::Add(value.shape, box, Standard_False);
  if (box.IsVoid()) return 0;
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  double d = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
  return finite(d) && d > 0 ? d : 0;
}

constexpr double kFinestRelative = 1e-5;  // of the box's diagonal
constexpr double kFinestAbsolute = 1e-6;  // mm

// x rounded up to two significant digits, as the double its printed form reads back as.
double roundedUp(double x) {
  int exponent = static_cast<int>(std::floor(std::log10(x))) - 1;
  // The box carries the kernel's gap of 1e-7 on each side: a hair over a round value rounds to it.
  double mantissa = std::ceil(x / std::pow(10.0, exponent) - 1e-6);
  if (mantissa >= 100) {
    mantissa = 10;
    ++exponent;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.0fe%d", mantissa, exponent);
  return std::strtod(text, nullptr);
}

// The triangles a mesh at deflection d holds, foreseen from the geometry before meshing: about
// `curved` / d inside the faces curved both ways and `edges` / sqrt(d) along the curved edges.
//
// Such a face is cut into cells whose side s bulges by d from the surface where it bends most, at
// the smaller radius of curvature r: s = sqrt(8 r d) in both directions, two triangles a cell, so
// kCellFill x area / (4 r d). A cylinder or an extruded surface is straight along its rulings and
// the kernel divides it across them only, at the points of the curved edges that bound it. A
// curved edge is divided at the same step along its own radius, and each of its points fans out
// about one triangle on every face it bounds; a flat face has only those triangles.
struct MeshLoad {
  double curved = 0;
  double edges = 0;
  double at(double d) const { return curved / d + edges / std::sqrt(d); }
};

// The kernel's cells against the square cells above, measured at fine deflections: 1.1 on a
// cone, 1.3 on a torus, 2.3 on a turned torus (a surface of revolution), 3.1 on a sphere, 4.5 on
// the helical faces of a thread, 6.3 to 7.5 on a sphere given as one spline face (the most; its
// cells grow slower than 1 / deflection). Set near the largest, so that the foresight falls short
// of no body by much.
constexpr double kCellFill = 6.3;

// Samples along each parameter: four per polynomial span, within bounds that keep a face of
// many spans to a thousand evaluations.
int samplesOver(int spans) { return std::clamp(4 * spans, 8, 32); }

// The integral of the greatest curvature over the face's parameter box, from an n x n grid of
// midpoints (a trimmed face is taken at its whole box: the load is never underestimated for it).
double curvatureIntegral(TopoDS_Face const& face) {
  BRepAdaptor_Surface const surface(face, Standard_False);
  GeomAbs_SurfaceType const type = surface.GetType();
  if (type == GeomAbs_Plane || type == GeomAbs_Cylinder || type == GeomAbs_SurfaceOfExtrusion) return 0;
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  if (!finite(u0) || !finite(u1) || !finite(v0) || !finite(v1) || !(u1 > u0) || !(v1 > v0)) return 0;
  int const nu = samplesOver(surface.NbUIntervals(GeomAbs_C2));
  int const nv = samplesOver(surface.NbVIntervals(GeomAbs_C2));
  double const du = (u1 - u0) / nu, dv = (v1 - v0) / nv;
  double sum = 0;
  for (int i = 0; i < nu; ++i) {
    for (int j = 0; j < nv; ++j) {
      gp_Pnt p;
      gp_Vec su, sv, suu, svv, suv;
      surface.D2(u0 + (i + 0.5) * du, v0 + (j + 0.5) * dv, p, su, sv, suu, svv, suv);
      gp_Vec const cross = su.Crossed(sv);
      double const jacobian = cross.Magnitude();
      if (!(jacobian > 1e-12)) continue;  // a pole: no area
      gp_Vec const n = cross / jacobian;
      double const e = su.Dot(su), f = su.Dot(sv), g = sv.Dot(sv);
      double const l = suu.Dot(n), m = suv.Dot(n), nn = svv.Dot(n);
      double const det = jacobian * jacobian;  // e g - f^2
      double const mean = (e * nn - 2 * f * m + g * l) / (2 * det);
      double const gauss = (l * nn - m * m) / det;
      double const greatest = std::abs(mean) + std::sqrt(std::max(0.0, mean * mean - gauss));
      if (finite(greatest)) sum += greatest * jacobian * du * dv;
    }
  }
  return sum;
}

// The integral of sqrt(curvature / 8) along the edge: its points at deflection d are that over
// sqrt(d).
double edgeSteps(TopoDS_Edge const& edge) {
  if (BRep_Tool::Degenerated(edge) || !BRep_Tool::IsGeometric(edge)) return 0;
  BRepAdaptor_Curve const curve(edge);
  if (curve.GetType() == GeomAbs_Line) return 0;
  double const t0 = curve.FirstParameter(), t1 = curve.LastParameter();
  if (!finite(t0) || !finite(t1) || !(t1 > t0)) return 0;
  int const n = samplesOver(curve.NbIntervals(GeomAbs_C2));
  double const dt = (t1 - t0) / n;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    gp_Pnt p;
    gp_Vec c1, c2;
    curve.D2(t0 + (i + 0.5) * dt, p, c1, c2);
    double const speed = c1.Magnitude();
    if (!(speed > 1e-12)) continue;
    double const curvature = c1.Crossed(c2).Magnitude() / (speed * speed * speed);
    if (finite(curvature)) sum += std::sqrt(curvature / 8) * speed * dt;
  }
  return sum;
}

MeshLoad meshLoad(TopoDS_Shape const& shape) {
  MeshLoad load;
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  // A face or edge whose geometry cannot be evaluated adds nothing: the mesher will not make
  // triangles of it either.
  for (int i = 1; i <= faces.Extent(); ++i) {
    try {
      OCC_CATCH_SIGNALS
      load.curved += kCellFill / 4 * curvatureIntegral(TopoDS::Face(faces(i)));
    } catch (Standard_Failure const&) {
    }
  }
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  for (int i = 1; i <= edgeFaces.Extent(); ++i) {
    int const sides = std::max(1, edgeFaces(i).Extent());
    try {
      OCC_CATCH_SIGNALS
      load.edges += sides * edgeSteps(TopoDS::Edge(edgeFaces.FindKey(i)));
    } catch (Standard_Failure const&) {
    }
  }
  return load;
}

// Triangles a body's mesh is foreseen to hold at its finest deflection. The mesher's cost per
// triangle grows with a face's triangles: a sphere given as one spline face, the costliest
// measured, meshes 177,000 at its floor in 10 to 17 s and 340 MB on one core; a turned torus
// 51,000 in 2 s and 100 MB.
constexpr double kTriangleBudget = 150000;

// The smallest deflection at which the load stays within the budget: the root of
// curved x^2 + edges x = budget in x = 1 / sqrt(d); 0 when the body has nothing curved.
double budgetDeflection(MeshLoad const& load) {
  double x;
  if (load.curved > 0) {
    x = (-load.edges + std::sqrt(load.edges * load.edges + 4 * load.curved * kTriangleBudget)) / (2 * load.curved);
  } else if (load.edges > 0) {
    x = kTriangleBudget / load.edges;
  } else {
    return 0;
  }
  return finite(x) && x > 0 ? 1 / (x * x) : 0;
}

// From the geometry alone: a box taken from a stored triangulation grows with that mesh's
// deflection, and the tolerance would then depend on what was meshed before. The tolerance steps
// along a fixed ladder of 2^(k/2) mm rather than following every change of size, so a body that
// grows a little keeps the triangulations its unchanged faces already have. The box comes from the
// faces' boxes the shape keeps for its face queries (the same box), so a body that is meshed and
// then asked for a face by direction, as each step of a script does, boxes its faces once.
double automaticTolerance(Shape const& value, double linear) {
  Bnd_Box box;
  if (!value.proof().boundingBox(box)) BRepBndLib::Add(value.shape, box, Standard_False);
  if (box.IsVoid()) return linear;
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  double d = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
  if (!(d > 0) || !finite(d)) return linear;
  // The box carries the kernel's gap of 1e-7 on each side, and the squares round: a step that
  // falls short of 0.002 x d by no more than that still counts as reached.
  double const least = 0.002 * d * (1 - 1e-9);
  int k = static_cast<int>(std::ceil(2 * std::log2(least)));
  while (std::exp2(0.5 * (k - 1)) >= least) --k;
  while (std::exp2(0.5 * k) < least) ++k;
  return std::max(linear, std::exp2(0.5 * k));
}

// Edges shared by exactly two faces with a recorded continuity better than C0.
TopTools_MapOfShape smoothEdges(TopTools_IndexedDataMapOfShapeListOfShape const& ancestors) {
  TopTools_MapOfShape smooth;
  for (int i = 1; i <= ancestors.Extent(); ++i) {
    TopTools_ListOfShape const& faces = ancestors.FindFromIndex(i);
    if (faces.Extent() != 2) continue;
    TopoDS_Edge const& edge = TopoDS::Edge(ancestors.FindKey(i));
    if (BRep_Tool::Continuity(edge, TopoDS::Face(faces.First()), TopoDS::Face(faces.Last())) > GeomAbs_C0) {
      smooth.Add(edge);
    }
  }
  return smooth;
}

// Appends one face's triangles; false when it has no triangulation.
bool collectFace(TopoDS_Face const& face, MeshData& mesh, bool withNormals, Handle(Poly_Triangulation)& tri,
                 TopLoc_Location& location) {
  tri = BRep_Tool::Triangulation(face, location);
  if (tri.IsNull()) return false;
  auto const base = static_cast<std::uint32_t>(mesh.positions.size() / 3);
  int const nodes = tri->NbNodes();
  gp_Trsf const trsf = location.Transformation();
  bool const moved = !location.IsIdentity();
  std::vector<gp_Pnt> points(static_cast<std::size_t>(nodes));
  for (int i = 1; i <= nodes; ++i) {
    gp_Pnt p = tri->Node(i);
    if (moved) p.Transform(trsf);
    points[static_cast<std::size_t>(i - 1)] = p;
  }
  std::vector<gp_XYZ> normals;
  if (withNormals) normals.assign(static_cast<std::size_t>(nodes), gp_XYZ(0, 0, 0));
  bool const reversed = face.Orientation() == TopAbs_REVERSED;
  for (int t = 1; t <= tri->NbTriangles(); ++t) {
    int a, b, c;
    tri->Triangle(t).Get(a, b, c);
    if (reversed) std::swap(b, c);
    mesh.indices.push_back(base + static_cast<std::uint32_t>(a - 1));
    mesh.indices.push_back(base + static_cast<std::uint32_t>(b - 1));
    mesh.indices.push_back(base + static_cast<std::uint32_t>(c - 1));
    if (withNormals) {
      gp_XYZ const& pa = points[static_cast<std::size_t>(a - 1)].XYZ();
      gp_XYZ n = (points[static_cast<std::size_t>(b - 1)].XYZ() - pa).Crossed(points[static_cast<std::size_t>(c - 1)].XYZ() - pa);
      normals[static_cast<std::size_t>(a - 1)] += n;
      normals[static_cast<std::size_t>(b - 1)] += n;
      normals[static_cast<std::size_t>(c - 1)] += n;
    }
  }
  for (int i = 0; i < nodes; ++i) {
    gp_Pnt const& p = points[static_cast<std::size_t>(i)];
    mesh.positions.push_back(static_cast<float>(p.X()));
    mesh.positions.push_back(static_cast<float>(p.Y()));
    mesh.positions.push_back(static_cast<float>(p.Z()));
    if (withNormals) {
      gp_XYZ n = normals[static_cast<std::size_t>(i)];
      double length = n.Modulus();
      if (length > 0) n /= length;
      mesh.normals.push_back(static_cast<float>(n.X()));
      mesh.normals.push_back(static_cast<float>(n.Y()));
      mesh.normals.push_back(static_cast<float>(n.Z()));
    }
  }
  return true;
}

// True when the face carries a triangulation the display mesher made for exactly this tolerance.
bool meshedFor(TopoDS_Face const& face, double tolerance) {
  TopLoc_Location location;
  Handle(Poly_Triangulation) const& tri = BRep_Tool::Triangulation(face, location);
  if (tri.IsNull()) return false;
  Handle(Poly_TriangulationParameters) const& made = tri->Parameters();
  return !made.IsNull() && made->HasDeflection() && made->Deflection() == tolerance && made->HasAngle() &&
         made->Angle() == kAngular;
}

// Edge division for the display mesh. The kernel's own divides an edge along the parameter curve
// of whichever face it meets first, so the points would depend on which faces were meshed
// together before; here an edge is divided along its 3-D curve alone, the same whatever faces
// share it. An edge that already has points on a face keeping its triangulation keeps them, so
// a face meshed now closes up with its kept neighbours.
class EdgeDivision final : public IMeshTools_ModelAlgo {
 public:
  void operator()(int index) const { divide(model_->GetEdge(index)); }

 protected:
  Standard_Boolean performInternal(Handle(IMeshData_Model) const& model, IMeshTools_Parameters const& parameters,
                                   Message_ProgressRange const&) override {
    model_ = model;
    parameters_ = parameters;
    OSD_Parallel::For(0, model_->EdgesNb(), *this, !parameters_.InParallel);
    model_.Nullify();
    return Standard_True;
  }

 private:
  void divide(IMeshData::IEdgeHandle const& edge) const {
    try {
      OCC_CATCH_SIGNALS
      BRepMesh_Deflection::ComputeDeflection(edge, model_->GetMaxSize(), parameters_);
      Handle(IMeshTools_CurveTessellator) tessellator = kept(edge);
      if (tessellator.IsNull()) {
        if (!edge->IsFree() && (edge->GetDegenerated() || !BRep_Tool::IsGeometric(edge->GetEdge()))) {
          // No 3-D curve: its one face's parameter curve is all there is.
          IMeshData::IPCurveHandle const& curve = edge->GetPCurve(0);
          tessellator = BRepMesh_EdgeDiscret::CreateEdgeTessellator(edge, curve->GetOrientation(), curve->GetFace(),
                                                                    parameters_);
        } else {
          tessellator = BRepMesh_EdgeDiscret::CreateEdgeTessellator(edge, parameters_);
        }
      }
      if (tessellator.IsNull()) return;
      BRepMesh_EdgeDiscret::Tessellate3d(edge, tessellator, Standard_True);
      if (!edge->IsFree()) BRepMesh_EdgeDiscret::Tessellate2d(edge, Standard_True);
    } catch (Standard_Failure const&) {
      edge->SetStatus(IMeshData_Failure);
    }
  }

  // The points the edge has on a face that keeps its triangulation, if any.
  Handle(IMeshTools_CurveTessellator) kept(IMeshData::IEdgeHandle const& edge) const {
    for (int i = 0; i < edge->PCurvesNb(); ++i) {
      IMeshData::IFaceHandle const face = edge->GetPCurve(i)->GetFace();
      TopLoc_Location location;
      Handle(Poly_Triangulation) const& tri = BRep_Tool::Triangulation(face->GetFace(), location);
      if (tri.IsNull()) continue;
      Handle(Poly_PolygonOnTriangulation) const& polygon =
          BRep_Tool::PolygonOnTriangulation(edge->GetEdge(), tri, location);
      if (polygon.IsNull() || !polygon->HasParameters()) continue;
      edge->SetDeflection(polygon->Deflection());
      return BRepMesh_EdgeDiscret::CreateEdgeTessellationExtractor(edge, face);
    }
    return Handle(IMeshTools_CurveTessellator)();
  }

  Handle(IMeshData_Model) model_;
  IMeshTools_Parameters parameters_;
};

// The two-dimensional mesher of each face. A planar face gets the kernel's Delabella
// triangulator, whose cost grows near linearly with the face's boundary points: the default one
// keeps a cell grid that does not grow with them, so a plate with hundreds of holes costs far more
// than its points. A flat face takes no inner points, so both give the same triangle count. Every
// other face keeps the default mesher, named here so that no setting of the process picks another.
class FaceMeshers final : public IMeshTools_MeshAlgoFactory {
 public:
  Handle(IMeshTools_MeshAlgo) GetAlgo(GeomAbs_SurfaceType type, IMeshTools_Parameters const& parameters) const override {
    return type == GeomAbs_Plane ? planar_->GetAlgo(type, parameters) : other_->GetAlgo(type, parameters);
  }

 private:
  Handle(IMeshTools_MeshAlgoFactory) const planar_ = new BRepMesh_DelabellaMeshAlgoFactory();
  Handle(IMeshTools_MeshAlgoFactory) const other_ = new BRepMesh_MeshAlgoFactory();
};

// Whether any two segments of the face's boundary, as the mesher divided it, might be taken for
// a crossing by the kernel's check of the face: every pair of segments whose boxes meet (the
// kernel's boxes, widened) is put to the kernel's own test of a crossing at an angle, in both
// orders. The kernel tests fewer pairs (those of wires taken in order, and within a wire not those
// closing a tiny loop), so "no" here means the kernel finds none. The pairs come from one sweep
// across all the face's segments in order of their boxes' left sides: near linear, where the
// kernel searches every wire's segments in the tree of every other wire.
bool mayCrossItself(IMeshData::IFaceHandle const& face) {
  constexpr double kTangentCrossing = 5. * M_PI / 180.;  // the kernel's check's own
  double const widening = 2 * Precision::Confusion();     // the kernel widens each box by one
  struct Segment {
    gp_XY const* start;
    gp_XY const* end;
    double low[2];
    double high[2];
  };
  std::vector<Segment> segments;
  for (int w = 0; w < face->WiresNb(); ++w) {
    IMeshData::IWireHandle const& wire = face->GetWire(w);
    for (int e = 0; e < wire->EdgesNb(); ++e) {
      IMeshData::IPCurveHandle const& curve = wire->GetEdge(e)->GetPCurve(face.get(), wire->GetEdgeOrientation(e));
      for (int i = 1; i < curve->ParametersNb(); ++i) {
        Segment segment{&curve->GetPoint(i - 1).XY(), &curve->GetPoint(i).XY(), {0, 0}, {0, 0}};
        for (int k = 0; k < 2; ++k) {
          double const a = segment.start->Coord(k + 1), b = segment.end->Coord(k + 1);
          segment.low[k] = std::min(a, b) - widening;
          segment.high[k] = std::max(a, b) + widening;
        }
        segments.push_back(segment);
      }
    }
  }
  std::sort(segments.begin(), segments.end(), [](Segment const& a, Segment const& b) { return a.low[0] < b.low[0]; });
  auto same = [](gp_XY const& a, gp_XY const& b) { return a.X() == b.X() && a.Y() == b.Y(); };
  auto crosses = [&](Segment const& one, Segment const& other) {
    gp_Pnt2d at;
    if (BRepMesh_GeomTool::IntSegSeg(*one.start, *one.end, *other.start, *other.end, Standard_False, Standard_False,
                                     at) != BRepMesh_GeomTool::Cross) {
      return false;
    }
    double const angle = gp_Vec2d(*one.start, *one.end).Angle(gp_Vec2d(*other.start, *other.end));
    return !(std::abs(angle) < kTangentCrossing);
  };
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Segment const& one = segments[i];
    for (std::size_t j = i + 1; j < segments.size() && !(segments[j].low[0] > one.high[0]); ++j) {
      Segment const& other = segments[j];
      if (other.high[1] < one.low[1] || other.low[1] > one.high[1]) continue;
      // Segments that share an end (as neighbours do) never cross in the kernel's test.
      if (same(*one.start, *other.start) || same(*one.start, *other.end) || same(*one.end, *other.start) ||
          same(*one.end, *other.end)) {
        continue;
      }
      if (crosses(one, other) || crosses(other, one)) return true;
    }
  }
  return false;
}

// The kernel's model healer, with its check of a face's boundary for crossings made near linear on
// faces of many wires. The kernel checks each wire against every other, which on a plate with
// hundreds of holes costs more than the rest of its mesh. Such a face is marked failed while the
// kernel's healer runs, which only its check reads, so the kernel still joins the face's boundary
// and sets its tolerances but leaves the check to `mayCrossItself` afterwards. The mesh is then
// the kernel's as long as the kernel would have found nothing on the face, and would not have
// checked it again after refining one of its edges for a crossing in another face; when either
// cannot be ruled out, the run is given up (`deferred`) and made again with the kernel's healer.
class BoundaryHealer final : public IMeshTools_ModelAlgo {
 public:
  bool deferred() const { return deferred_; }

  void operator()(int index) const {
    auto const i = static_cast<std::size_t>(index);
    crossed_[i] = check(skipped_[i]);
  }

 protected:
  Standard_Boolean performInternal(Handle(IMeshData_Model) const& model, IMeshTools_Parameters const& parameters,
                                   Message_ProgressRange const& range) override {
    deferred_ = false;
    skipped_.clear();
    for (int f = 0; f < model->FacesNb(); ++f) skip(model->GetFace(f));
    Handle(IMeshTools_ModelAlgo) const kernel = new BRepMesh_ModelHealer();
    if (skipped_.empty()) return kernel->Perform(model, parameters, range);
    bool const healed = kernel->Perform(model, parameters, range);
    crossed_.assign(skipped_.size(), 0);
    OSD_Parallel::For(0, static_cast<int>(skipped_.size()), *this, !(parameters.InParallel && skipped_.size() > 1));
    for (std::size_t i = 0; i < skipped_.size(); ++i) {
      Skipped const& face = skipped_[i];
      if (face.face->GetDeflection() < 0) {
        // The boundary could not be joined: the kernel fails the face too, without a check.
        face.face->SetDeflection(face.deflection);
      } else {
        face.face->UnsetStatus(IMeshData_Failure);
      }
      deferred_ = deferred_ || crossed_[i] != 0;
    }
    deferred_ = deferred_ || !healed;
    skipped_.clear();
    return !deferred_;  // a deferred run stops here
  }

 private:
  static constexpr int kManyWires = 16;  // below, the kernel's check costs little

  struct Skipped {
    IMeshData::IFaceHandle face;
    double deflection;                                          // the face's before the kernel's healer
    std::vector<std::pair<IMeshData::IEdgePtr, double>> edges;  // with theirs
  };

  void skip(IMeshData::IFaceHandle const& face) {
    if (face->WiresNb() < kManyWires || face->IsSet(IMeshData_Failure)) return;
    Skipped skipped{face, face->GetDeflection(), {}};
    for (int w = 0; w < face->WiresNb(); ++w) {
      IMeshData::IWireHandle const& wire = face->GetWire(w);
      for (int e = 0; e < wire->EdgesNb(); ++e) {
        IMeshData::IEdgePtr const& edge = wire->GetEdge(e);
        // The kernel refines an edge by lowering its tolerance, down to the confusion distance:
        // an edge already there could be refined unseen.
        if (!(edge->GetDeflection() > Precision::Confusion())) return;
        skipped.edges.emplace_back(edge, edge->GetDeflection());
      }
    }
    face->SetStatus(IMeshData_Failure);
    face->SetDeflection(-1);  // the kernel sets it when it has joined the boundary
    skipped_.push_back(std::move(skipped));
  }

  // True unless the kernel's check would have found the face's boundary clear, once.
  static bool check(Skipped const& skipped) {
    for (auto const& [edge, deflection] : skipped.edges) {
      if (edge->GetDeflection() != deflection) return true;  // refined: the kernel checks again
    }
    if (skipped.face->GetDeflection() < 0) return false;
    try {
      OCC_CATCH_SIGNALS
      return mayCrossItself(skipped.face);
    } catch (Standard_Failure const&) {
      return true;
    }
  }

  bool deferred_ = false;
  std::vector<Skipped> skipped_;
  mutable std::vector<char> crossed_;
};

// The mesher's steps: the kernel's own, with the face meshers above, the healer above when asked,
// and, when given, another division of the edges.
Handle(BRepMesh_Context) meshContext(Handle(IMeshTools_ModelAlgo) const& edges,
                                     Handle(IMeshTools_ModelAlgo) const& healer) {
  Handle(BRepMesh_Context) context = new BRepMesh_Context(IMeshTools_MeshAlgoType_Watson);
  if (!edges.IsNull()) context->SetEdgeDiscret(edges);
  if (!healer.IsNull()) context->SetModelHealer(healer);
  context->SetFaceDiscret(new BRepMesh_FaceDiscret(new FaceMeshers()));
  return context;
}

// Meshes the shape's faces that have no triangulation at the deflection; returns the mesher's
// status flags.
int meshShape(TopoDS_Shape const& shape, double deflection, Handle(IMeshTools_ModelAlgo) const& edges) {
  Handle(BoundaryHealer) const healer = new BoundaryHealer();
  for (bool const quick : {true, false}) {
    BRepMesh_IncrementalMesh mesher;
    mesher.SetShape(shape);
    IMeshTools_Parameters& parameters = mesher.ChangeParameters();
    parameters.Deflection = deflection;
    parameters.Angle = kAngular;
    parameters.Relative = Standard_False;
    parameters.InParallel = Standard_True;
    mesher.Perform(meshContext(edges, quick ? Handle(IMeshTools_ModelAlgo)(healer) : Handle(IMeshTools_ModelAlgo)()));
    if (!quick || !healer->deferred()) return mesher.GetStatusFlags();
  }
  return 0;
}

// Drops a triangulation made for another tolerance, with its edges' points on it: the mesher
// would keep one finer than asked, and the mesh would then depend on what came before.
void forget(TopoDS_Face const& face) {
  TopLoc_Location location;
  Handle(Poly_Triangulation) const tri = BRep_Tool::Triangulation(face, location);
  if (tri.IsNull()) return;
  for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
    BRepMesh_ShapeTool::NullifyEdge(TopoDS::Edge(edges.Current()), tri, location);
  }
  BRepMesh_ShapeTool::NullifyFace(face);
}

// Meshes the faces of the shape that have no triangulation for this tolerance, each kernel face
// once however often the shape holds it. Faces that keep theirs join the run only where they
// share an edge with one being meshed, so that edge keeps its points.
void meshMissingFaces(TopoDS_Shape const& shape, double tolerance,
                      TopTools_IndexedDataMapOfShapeListOfShape const& edgeFaces) {
  TopTools_MapOfShape seen;  // kernel faces, whatever their place and orientation
  TopTools_MapOfShape missing;
  std::vector<TopoDS_Face> toMesh;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    TopoDS_Face const& face = TopoDS::Face(faces.Current());
    TopoDS_Shape const bare = face.Located(TopLoc_Location()).Oriented(TopAbs_FORWARD);
    if (!seen.Add(bare) || meshedFor(face, tolerance)) continue;
    forget(face);
    missing.Add(bare);
    toMesh.push_back(face);
  }
  if (toMesh.empty()) return;
  TopoDS_Compound work;
  BRep_Builder builder;
  builder.MakeCompound(work);
  for (TopoDS_Face const& face : toMesh) builder.Add(work, face);
  TopTools_MapOfShape neighbours;
  for (TopoDS_Face const& face : toMesh) {
    for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
      TopTools_ListOfShape const* around = edgeFaces.Seek(edges.Current());
      if (around == nullptr) continue;
      for (TopoDS_Shape const& other : *around) {
        TopoDS_Shape const bare = other.Located(TopLoc_Location()).Oriented(TopAbs_FORWARD);
        if (missing.Contains(bare) || !neighbours.Add(bare)) continue;
        builder.Add(work, other);
      }
    }
  }
  meshShape(work, tolerance, new EdgeDivision());
}

Result<MeshData> displayMesh(TopoDS_Shape const& shape, double tolerance) {
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  meshMissingFaces(shape, tolerance, edgeFaces);
  TopTools_MapOfShape const smooth = smoothEdges(edgeFaces);
  TopTools_MapOfShape met;
  MeshData mesh;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    TopoDS_Face const& face = TopoDS::Face(faces.Current());
    auto const base = static_cast<std::uint32_t>(mesh.positions.size() / 3);
    Handle(Poly_Triangulation) tri;
    TopLoc_Location location;
    if (!collectFace(face, mesh, true, tri, location)) continue;  // skipped with its edges
    for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
      TopoDS_Edge const& edge = TopoDS::Edge(edges.Current());
      if (BRep_Tool::Degenerated(edge) || BRepTools::IsReallyClosed(edge, face) || smooth.Contains(edge)) continue;
      if (!met.Add(edge)) continue;
      Handle(Poly_PolygonOnTriangulation) const& polygon = BRep_Tool::PolygonOnTriangulation(edge, tri, location);
      if (polygon.IsNull()) continue;
      TColStd_Array1OfInteger const& nodes = polygon->Nodes();
      for (int k = nodes.Lower(); k < nodes.Upper(); ++k) {
        mesh.lines.push_back(base + static_cast<std::uint32_t>(nodes(k) - 1));
        mesh.lines.push_back(base + static_cast<std::uint32_t>(nodes(k + 1) - 1));
      }
    }
  }
  if (mesh.indices.empty()) return kernelError("tessellation produced nothing");
  return mesh;
}

// Why the mesher left a face without triangles.
std::string whyUnmeshed(TopoDS_Face const& face, int flags) {
  BRepCheck_Analyzer check(face);
  if (!check.IsValid()) {
    if (BRep_Tool::Surface(face).IsNull()) return "it has no surface";
    for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
      Handle(BRepCheck_Result) const& wire = check.Result(wires.Current());
      if (wire.IsNull()) continue;
      for (BRepCheck_ListOfStatus::Iterator it(wire->StatusOnShape(face)); it.More(); it.Next()) {
        if (it.Value() == BRepCheck_SelfIntersectingWire) return "its boundary crosses itself";
      }
    }
    return "its boundary is not a valid closed loop";
  }
  if ((flags & IMeshData_SelfIntersectingWire) != 0) return "its boundary crosses itself at the mesh's tolerance";
  return "the mesher found no triangles for it";
}

}  // namespace

double finestDeflection(ShapePtr const& shape) {
  if (!shape) return kFinestAbsolute;
  return *shape->meshFloor.get([&] {
    double const d = diagonalOf(*shape);
    double floor = d > 0 ? roundedUp(kFinestRelative * d) : kFinestAbsolute;
    if (!shape->shape.IsNull()) {
      double const budget = budgetDeflection(meshLoad(shape->shape));
      if (budget > floor) floor = roundedUp(budget);
    }
    return std::make_unique<double>(std::max(kFinestAbsolute, floor));
  });
}

double foreseenTriangles(ShapePtr const& shape, double deflection) {
  if (!shape || shape->shape.IsNull() || !usableDeflection(deflection)) return 0;
  return meshLoad(shape->shape).at(deflection);
}

std::string tooFineMessage(double deflection, std::string const& what, double finest) {
  char text[64];
  std::snprintf(text, sizeof text, "deflection %g mm is finer than ", deflection);
  std::string message = text;
  std::snprintf(text, sizeof text, "%g", finest);
  return message + what + " can be meshed at: the smallest accepted is " + text + " mm";
}

Result<MeshData> tessellate(ShapePtr const& shape, Deflection deflection) {
  if (!shape) return nothingToTessellate();
  if (!usableDeflection(deflection.linear)) return badDeflection();
  return kernelGuard("the kernel could not tessellate", [&]() -> Result<MeshData> {
    double tolerance = deflection.automatic ? automaticTolerance(*shape, deflection.linear) : deflection.linear;
    // The display tolerance never makes a body fail: a finer one is raised to the floor.
    tolerance = std::max(tolerance, finestDeflection(shape));
    return displayMesh(shape->shape, tolerance);
  });
}

Result<MeshData> tessellateForExport(ShapePtr const& shape, double deflection) {
  if (!shape) return nothingToTessellate();
  if (!usableDeflection(deflection)) return badDeflection();
  if (double const finest = finestDeflection(shape); deflection < finest) {
    return Error{ErrorCode::InvalidArgument, tooFineMessage(deflection, "this body", finest), -1};
  }
  return kernelGuard("the kernel could not tessellate", [&]() -> Result<MeshData> {
    if (shape->shape.IsNull()) return kernelError("tessellation produced nothing");
    // Meshed on a copy of the topology without its meshes (the geometry, only read, is shared):
    // the body's faces are shared with other states and keep the display meshes they carry.
    BRepBuilderAPI_Copy copy(shape->shape, Standard_False, Standard_False);
    TopoDS_Shape const body = copy.Shape();
    int const flags = meshShape(body, deflection, Handle(IMeshTools_ModelAlgo)());
    MeshData mesh;
    TopoDS_Face unmeshed;
    for (TopExp_Explorer faces(body, TopAbs_FACE); faces.More(); faces.Next()) {
      Handle(Poly_Triangulation) tri;
      TopLoc_Location location;
      TopoDS_Face const& face = TopoDS::Face(faces.Current());
      if (!collectFace(face, mesh, false, tri, location) && unmeshed.IsNull()) unmeshed = face;
    }
    // An exported mesh with a face left out would have a hole.
    if (!unmeshed.IsNull()) {
      std::vector<TopoDS_Face> const numbered = facesOf(body);
      std::size_t number = 0;
      while (number < numbered.size() && !numbered[number].IsSame(unmeshed)) ++number;
      std::string const why = whyUnmeshed(unmeshed, flags);
      return Error{ErrorCode::Kernel, "face " + std::to_string(number) + " could not be meshed: " + why, -1};
    }
    if (mesh.indices.empty()) return kernelError("tessellation produced nothing");
    return mesh;
  });
}

Result<MeshData> sectionCap(ShapePtr const& shape, double const* point, double const* normal, double deflection) {
  if (!shape || point == nullptr || normal == nullptr) return Error{ErrorCode::LostReference, "no shape to cut", -1};
  if (!finite3(normal)) return Error{ErrorCode::InvalidArgument, "a section plane needs a direction to face", -1};
  double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  if (length < 1e-7) return Error{ErrorCode::InvalidArgument, "a section plane needs a direction to face", -1};
  if (!finite3(point)) return Error{ErrorCode::InvalidArgument, "a section plane needs a finite point", -1};
  if (!usableDeflection(deflection)) return badDeflection();
  return kernelGuard("the kernel could not cut that solid", [&]() -> Result<MeshData> {
    gp_Dir n(normal[0] / length, normal[1] / length, normal[2] / length);
    gp_Pnt p(point[0], point[1], point[2]);
    gp_Pln plane(p, n);
    Bnd_Box box;
    BRepBndLib::Add(shape->shape, box, Standard_True);
    if (box.IsVoid()) return MeshData{};
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    gp_XYZ centre(0.5 * (x0 + x1), 0.5 * (y0 + y1), 0.5 * (z0 + z1));
    gp_XYZ half(0.5 * (x1 - x0), 0.5 * (y1 - y0), 0.5 * (z1 - z0));
    double reach = std::abs(n.X()) * half.X() + std::abs(n.Y()) * half.Y() + std::abs(n.Z()) * half.Z() + 1e-7;
    if (std::abs((centre - p.XYZ()).Dot(n.XYZ())) > reach) return MeshData{};
    double s = std::max(1.0, (centre - p.XYZ()).Modulus() + 2 * half.Modulus());
    BRepBuilderAPI_MakeFace makeFace(plane, -s, s, -s, s);
    if (!makeFace.IsDone() || makeFace.Face().IsNull()) return kernelError("the kernel could not cut that solid");
    BRepAlgoAPI_Common common;
    setOperands(common, shape->shape, makeFace.Face());  // the body is only read
    common.Build(Message_ProgressRange());
    if (!common.IsDone() || common.Shape().IsNull()) return kernelError("the kernel could not cut that solid");
    TopoDS_Shape cut = common.Shape();
    if (!TopExp_Explorer(cut, TopAbs_FACE).More()) return MeshData{};
    GProp_GProps props;
    BRepGProp::SurfaceProperties(cut, props);
    if (props.Mass() < 1e-7) return MeshData{};
    Shape cap;
    cap.shape = cut;
    return tessellate(makeShapePtr(std::move(cap)), Deflection{deflection, false});
  });
}

}  // namespace dulko::geom
