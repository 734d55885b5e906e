#pragma once
// Which way a flat face of a kernel shape truly looks, found without the engine's own code: the
// kernel's surface normal at a point well inside the face (which honours the face's orientation
// and the handedness of its plane), turned when a classifier of the solid holding the face finds
// the short probe along it inside that solid. Header-only, for the geometry tests and for the
// property the tool's tests check over every model script.
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepTools.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>

#include <cmath>
#include <vector>

namespace dulko::test_support {

// A parameter point of the face whose eight neighbours on a grid over its parameter box are
// inside it too, the middle of the longest row of such points; any inside point of the grid when
// the face is too thin for that.
inline bool pointWellInside(TopoDS_Face const& face, gp_Pnt2d& out) {
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  constexpr int kGrid = 12;
  auto at = [&](int i, int j) {
    return gp_Pnt2d(u0 + (u1 - u0) * (i + 0.5) / kGrid, v0 + (v1 - v0) * (j + 0.5) / kGrid);
  };
  std::vector<char> in(kGrid * kGrid, 0);
  bool any = false;
  for (int j = 0; j < kGrid; ++j) {
    for (int i = 0; i < kGrid; ++i) {
      in[j * kGrid + i] = BRepClass_FaceClassifier(face, at(i, j), 1e-9).State() == TopAbs_IN ? 1 : 0;
      if (in[j * kGrid + i] != 0 && !any) {
        any = true;
        out = at(i, j);
      }
    }
  }
  auto inside = [&](int i, int j) { return i >= 0 && j >= 0 && i < kGrid && j < kGrid && in[j * kGrid + i] != 0; };
  int bestRun = 0;
  for (int j = 0; j < kGrid; ++j) {
    int run = 0;
    for (int i = 0; i <= kGrid; ++i) {
      bool deep = true;
      for (int dj = -1; dj <= 1 && deep; ++dj) {
        for (int di = -1; di <= 1 && deep; ++di) deep = inside(i + di, j + dj);
      }
      if (deep) {
        ++run;
        continue;
      }
      if (run > bestRun) {
        bestRun = run;
        out = at(i - 1 - (run - 1) / 2, j);
      }
      run = 0;
    }
  }
  return any;
}

// The first solid of `shape` that holds `face` (same face and location); null shape for none.
inline TopoDS_Shape solidHolding(TopoDS_Shape const& shape, TopoDS_Face const& face) {
  for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
    for (TopExp_Explorer faces(solids.Current(), TopAbs_FACE); faces.More(); faces.Next()) {
      if (faces.Current().IsSame(face)) return solids.Current();
    }
  }
  return TopoDS_Shape();
}

// The outward unit normal of a flat face of `shape`, as described above; false for a curved face
// or one with no inside point. `probe` is how far off the face the classifier looks.
inline bool referenceOutward(TopoDS_Shape const& shape, TopoDS_Face const& face, double* out,
                             double probe = 0.0001) {
  if (BRepAdaptor_Surface(face, Standard_False).GetType() != GeomAbs_Plane) return false;
  gp_Pnt2d uv;
  if (!pointWellInside(face, uv)) return false;
  BRepGProp_Face props(face);
  gp_Pnt point;
  gp_Vec normal;
  props.Normal(uv.X(), uv.Y(), point, normal);
  if (normal.Magnitude() < 1e-12) return false;
  normal.Normalize();
  TopoDS_Shape const solid = solidHolding(shape, face);
  if (!solid.IsNull()) {
    BRepClass3d_SolidClassifier classifier(solid, point.Translated(probe * normal), 1e-7);
    if (classifier.State() == TopAbs_IN) normal.Reverse();
  }
  out[0] = normal.X();
  out[1] = normal.Y();
  out[2] = normal.Z();
  return true;
}

inline bool sameDirection(double const* a, double const* b, double tolerance = 1e-9) {
  return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
         std::abs(a[2] - b[2]) <= tolerance;
}

}  // namespace dulko::test_support
