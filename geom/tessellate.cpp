// Display and export meshes from the kernel's mesher, and section caps.
#include "geom/tessellate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_Context.hxx>
#include <BRepMesh_Deflection.hxx>
#include <BRepMesh_EdgeDiscret.hxx>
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
#include <IMeshTools_CurveTessellator.hxx>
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
  BRepMesh_IncrementalMesh mesher;
  mesher.SetShape(work);
  IMeshTools_Parameters& parameters = mesher.ChangeParameters();
  parameters.Deflection = tolerance;
  parameters.Angle = kAngular;
  parameters.Relative = Standard_False;
  parameters.InParallel = Standard_True;
  Handle(BRepMesh_Context) context = new BRepMesh_Context();
  context->SetEdgeDiscret(new EdgeDivision());
  mesher.Perform(context);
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
  double const d = diagonalOf(*shape);
  return std::max(kFinestAbsolute, d > 0 ? roundedUp(kFinestRelative * d) : kFinestAbsolute);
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
    BRepMesh_IncrementalMesh mesher(body, deflection, Standard_False, kAngular, Standard_True);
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
      std::string const why = whyUnmeshed(unmeshed, mesher.GetStatusFlags());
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
