// Outward normals settled from the faces' orientation give the classifier's answers bit for bit.
// On a table of bodies the face list, the faces along each axis, the face frames and the edge
// list's face normals are compared with a point classification of every planar face; the table
// holds bodies the orientation settles, and bodies it must leave to the classifier (an inverted
// solid, several solids, two walls closer than the probe, a body square to no axis). The faces'
// boxes, kept for that, also give the whole shape's box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include "core_fixtures.h"
#include "geom/boolean.h"
#include "geom/numbering.h"
#include "geom/shell.h"
#include "kernel_fixtures.h"

namespace dulko::geom {
namespace outward_cases {

using namespace testing;
using detail::facesOf;
using detail::outwardNormalOf;

ShapePtr disc(double cx, double cy, double r, double z0, double h) {
  auto out = extrude(face(profileOf(circle(cx, cy, r))), Frame{}, z0, h, 0);
  return out.ok() ? *out : nullptr;
}

ShapePtr plus(ShapePtr const& a, ShapePtr const& b) {
  if (!a || !b) return nullptr;
  auto out = fuse(a, b);
  return out.ok() ? *out : nullptr;
}

ShapePtr minus(ShapePtr const& a, ShapePtr const& b) {
  if (!a || !b) return nullptr;
  auto out = cut(a, b);
  return out.ok() ? *out : nullptr;
}

TopoDS_Shape kernelBox(double x, double y, double z, double dx, double dy, double dz) {
  return BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), dx, dy, dz).Shape();
}

ShapePtr pattern() {
  ShapePtr body = boxAt(-30, -20, 0, 60, 40, 5);
  for (int i = 0; i < 3; ++i) body = plus(body, disc(-20 + 20 * i, 0, 3, 5, 6));
  return body;
}

// Hollowed as the shell feature does: the top opened, walls of 1.
ShapePtr shelled() {
  ShapePtr const solid = boxAt(0, 0, 0, 20, 12, 8);
  auto faces = faceList(solid);
  if (!faces.ok()) return nullptr;
  std::uint32_t top = 0;
  while (top < faces->size() && (*faces)[top].centroid[2] < 8 - 1e-6) ++top;
  auto out = shell(solid, &top, 1, 1, 9);
  return out.ok() ? *out : nullptr;
}

ShapePtr chain(int pads) {
  ShapePtr body = boxAt(-5, -5, 0, 10, 10, 5);
  for (int i = 1; i < pads; ++i) body = plus(body, boxAt(-5, -5, 5.0 * i, 10, 10, 5));
  return body;
}

// Two walls 0.00005 apart, closer than the probe goes: each wall's probe lands in the other.
ShapePtr slotted() {
  return kernel_testing::wrap(
      BRepAlgoAPI_Cut(kernelBox(0, 0, 0, 10, 10, 4), kernelBox(5, 2, -1, 0.00005, 9, 6)).Shape());
}

ShapePtr twoSolids(double gap) {
  BRep_Builder builder;
  TopoDS_Compound both;
  builder.MakeCompound(both);
  builder.Add(both, kernelBox(0, 0, 0, 4, 4, 4));
  builder.Add(both, kernelBox(4 + gap, 0, 0, 4, 4, 4));
  return kernel_testing::wrap(both);
}

ShapePtr turned() {
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 1)), 0.4);
  return kernel_testing::wrap(BRepBuilderAPI_Transform(kernelBox(0, 0, 0, 6, 5, 4), turn, Standard_True).Shape());
}

// The classifier's outward normal of a planar face, as every lookup found it before.
bool classified(ShapePtr const& body, TopoDS_Face const& face, double* n) {
  return outwardNormalOf(face, n, body->sense());
}

void expectSameNormal(double const* got, double const* want, std::string const& what) {
  EXPECT_EQ(got[0], want[0]) << what;
  EXPECT_EQ(got[1], want[1]) << what;
  EXPECT_EQ(got[2], want[2]) << what;
}

TEST(OutwardNormals, OrientationGivesTheClassifiersAnswers) {
  struct Case {
    char const* what;
    ShapePtr body;
    bool settled;  // whether the orientation speaks for the body's faces
  } const cases[] = {
      {"box", boxAt(0, 0, 0, 10, 20, 5), true},
      {"plate with a boss at its centre", plus(boxAt(-50, -50, 0, 100, 100, 10), disc(0, 0, 20, 10, 15)), true},
      {"ring", minus(disc(0, 0, 10, 0, 4), disc(0, 0, 5, -1, 6)), true},
      {"ring with a pin on top", plus(minus(disc(0, 0, 10, 0, 4), disc(0, 0, 5, -1, 6)), disc(7.5, 0, 1, 4, 3)), true},
      {"L-shaped ledge around a tower", plus(boxAt(0, 0, 0, 20, 20, 10), boxAt(2, 2, 5, 23, 23, 15)), true},
      // The offset leaves tolerances of 0.001 on its edges, wider than the probe goes.
      {"shelled box", shelled(), false},
      {"pattern of pins", pattern(), true},
      {"chain of pads", chain(6), true},
      {"walls closer than the probe", slotted(), true},
      {"inverted box", kernel_testing::wrap(kernelBox(0, 0, 0, 3, 4, 5).Reversed()), false},
      {"two solids apart", twoSolids(1), false},
      {"two solids touching", twoSolids(0), false},
      {"box square to no axis", turned(), false},
      {"sphere", sphere(), false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.body);
    EXPECT_EQ(c.body->proof().holds(), c.settled);
    // The faces' boxes make the kernel's box of the whole shape, bit for bit: the display
    // tolerance is read from it.
    Bnd_Box fromFaces, whole;
    ASSERT_TRUE(c.body->proof().boundingBox(fromFaces));
    BRepBndLib::Add(c.body->shape, whole, Standard_False);
    double got[6], want[6];
    fromFaces.Get(got[0], got[1], got[2], got[3], got[4], got[5]);
    whole.Get(want[0], want[1], want[2], want[3], want[4], want[5]);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], want[k]) << "bound " << k;
    std::vector<TopoDS_Face> const faces = facesOf(c.body->shape);
    auto listed = faceList(c.body);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), faces.size());
    int planar = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      double want[3] = {0, 0, 0};
      bool const flat = classified(c.body, faces[i], want);
      ASSERT_EQ((*listed)[i].planar, flat);
      if (!flat) continue;
      ++planar;
      std::string const what = "face " + std::to_string(i);
      expectSameNormal((*listed)[i].normal, want, what);
      expectSameNormal(faceAt(c.body, static_cast<unsigned>(i))->normal, want, what + " alone");
      expectSameNormal(planarFaceFrame(c.body, static_cast<unsigned>(i))->normal, want, what + " frame");
    }
    EXPECT_EQ(planar == 0, std::string(c.what) == "sphere");

    double const axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (auto const& axis : axes) {
      auto along = planarFacesAlong(c.body, axis, 0.99999);
      ASSERT_TRUE(along.ok());
      for (FacingFace const& f : *along) {
        double want[3] = {0, 0, 0};
        ASSERT_TRUE(classified(c.body, faces[f.face], want));
        expectSameNormal(f.normal, want, "face " + std::to_string(f.face) + " along an axis");
      }
    }

    // The edge list's normals are those of each edge's two faces as the edge meets them.
    std::vector<TopoDS_Edge> const edges = detail::edgesOf(c.body->shape);
    TopTools_IndexedDataMapOfShapeListOfShape ancestors;
    TopExp::MapShapesAndAncestors(c.body->shape, TopAbs_EDGE, TopAbs_FACE, ancestors);
    auto edgeInfos = edgeList(c.body);
    ASSERT_TRUE(edgeInfos.ok());
    ASSERT_EQ(edgeInfos->size(), edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
      EdgeInfo const& info = (*edgeInfos)[e];
      if (!info.normalsKnown) continue;
      TopTools_ListOfShape const& around = ancestors.FindFromKey(edges[e]);
      double a[3], b[3];
      ASSERT_TRUE(classified(c.body, TopoDS::Face(around.First()), a));
      ASSERT_TRUE(classified(c.body, TopoDS::Face(around.Last()), b));
      // The list puts the face with the smaller name first.
      bool const swapped = info.normalA[0] != a[0] || info.normalA[1] != a[1] || info.normalA[2] != a[2];
      expectSameNormal(info.normalA, swapped ? b : a, "edge " + std::to_string(e) + " first face");
      expectSameNormal(info.normalB, swapped ? a : b, "edge " + std::to_string(e) + " second face");
    }
  }
}

// The walls of the slot are where orientation alone would answer wrong: the classifier turns
// their normals into the material, and the settled list keeps that answer.
TEST(OutwardNormals, WallsCloserThanTheProbeStayWithTheClassifier) {
  ShapePtr const body = slotted();
  ASSERT_TRUE(body);
  ASSERT_TRUE(body->proof().holds());
  auto listed = faceList(body);
  ASSERT_TRUE(listed.ok());
  int walls = 0;
  for (FaceInfo const& f : *listed) {
    if (!f.planar || std::abs(f.normal[0]) != 1 || std::abs(f.centroid[0] - 5.000025) > 0.0001) continue;
    ++walls;
    // The wall at x = 5 bounds material on its low side and still reads as facing -x.
    EXPECT_EQ(f.normal[0], f.centroid[0] < 5.00001 ? -1.0 : 1.0);
  }
  EXPECT_EQ(walls, 2);
}

}  // namespace outward_cases
}  // namespace dulko::geom
