#pragma once
// Bare kernel calls the rebuild benchmarks measure the engine against: the same geometry made by
// OpenCASCADE in a plain sequence, with no document, cache or naming around it.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <BRep_Builder.hxx>
#include <gp_Circ.hxx>

namespace dulko::bench {

inline TopoDS_Face rectFace(double x, double y, double z, double w, double h) {
  BRepBuilderAPI_MakePolygon poly(gp_Pnt(x, y, z), gp_Pnt(x + w, y, z), gp_Pnt(x + w, y + h, z), gp_Pnt(x, y + h, z),
                                  Standard_True);
  return BRepBuilderAPI_MakeFace(poly.Wire(), Standard_True).Face();
}
inline TopoDS_Face circleFace(double x, double y, double z, double r) {
  gp_Circ c(gp_Ax2(gp_Pnt(x, y, z), gp_Dir(0, 0, 1)), r);
  BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(c).Edge());
  return BRepBuilderAPI_MakeFace(wire.Wire(), Standard_True).Face();
}
inline TopoDS_Shape prism(const TopoDS_Face& face, double dz) {
  return BRepPrimAPI_MakePrism(face, gp_Vec(0, 0, dz)).Shape();
}
// The engine's display tolerance: 0.1 mm, or the step of 2^(k/2) mm at or just above 0.002 of
// the box diagonal when that is larger.
inline double displayTolerance(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box, Standard_False);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  const double least = (1 - 1e-9) * 0.002 * std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
  int k = static_cast<int>(std::ceil(2 * std::log2(least)));
  while (std::exp2(0.5 * (k - 1)) >= least) --k;
  while (std::exp2(0.5 * k) < least) ++k;
  return std::max(0.1, std::exp2(0.5 * k));
}
inline void mesh(const TopoDS_Shape& shape) {
  BRepMesh_IncrementalMesh mesher(shape, displayTolerance(shape), Standard_False, 0.5, Standard_True);
}
// The display mesh of only the faces of `after` that `before` does not hold, at the tolerance
// of `after`: the least meshing an edit can get away with.
inline void meshNewFaces(const TopoDS_Shape& before, const TopoDS_Shape& after) {
  TopTools_MapOfShape old;
  if (!before.IsNull()) {
    for (TopExp_Explorer f(before, TopAbs_FACE); f.More(); f.Next()) old.Add(f.Current());
  }
  BRep_Builder builder;
  TopoDS_Compound fresh;
  builder.MakeCompound(fresh);
  for (TopExp_Explorer f(after, TopAbs_FACE); f.More(); f.Next()) {
    if (!old.Contains(f.Current())) builder.Add(fresh, f.Current());
  }
  BRepMesh_IncrementalMesh mesher(fresh, displayTolerance(after), Standard_False, 0.5, Standard_True);
}
inline std::vector<TopoDS_Edge> edgesWhere(const TopoDS_Shape& shape, const std::function<bool(const gp_Pnt&)>& where) {
  TopTools_IndexedMapOfShape all;
  TopExp::MapShapes(shape, TopAbs_EDGE, all);
  std::vector<TopoDS_Edge> found;
  for (int i = 1; i <= all.Extent(); ++i) {
    BRepAdaptor_Curve curve(TopoDS::Edge(all(i)));
    gp_Pnt mid = curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter()));
    if (where(mid)) found.push_back(TopoDS::Edge(all(i)));
  }
  return found;
}
inline double volume(const TopoDS_Shape& shape) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  return props.Mass();
}

}  // namespace dulko::bench
