// Outward normals of flat faces against an independent reference: the kernel's surface normal
// inside the face, confirmed by a classifier of the solid that holds the face. On a table of
// bodies the face list, the faces along each axis, the face frames and the edge list's face
// normals are compared with it, and with each other bit for bit; the table holds bodies the
// orientation settles, bodies it must leave to the classifier (an inverted solid, several
// solids, two walls closer than the probe, a body square to no axis), and bodies whose planes
// the kernel made left-handed (mirrors, revolve caps, chamfers), alone and as later solids of a
// body. The faces' boxes, kept for that, also give the whole shape's box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include "core_fixtures.h"
#include "geom/bevel.h"
#include "geom/boolean.h"
#include "geom/numbering.h"
#include "geom/shell.h"
#include "geom/transform.h"
#include "kernel_fixtures.h"
#include "tests/common/outward_reference.h"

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

// The body mirrored in the YZ plane.
ShapePtr mirrored(ShapePtr const& body) {
  if (!body) return nullptr;
  Frame flip;
  flip.u[0] = -1;
  auto out = mirror(body, flip, nullptr);
  return out.ok() ? *out : nullptr;
}

ShapePtr shiftedCopy(ShapePtr const& body, double dx) {
  if (!body) return nullptr;
  auto out = transform(body, shifted(dx, 0, 0), true, nullptr);
  return out.ok() ? *out : nullptr;
}

ShapePtr gathered(std::vector<ShapePtr> const& bodies) {
  for (auto const& b : bodies) {
    if (!b) return nullptr;
  }
  auto out = gather(bodies);
  return out.ok() ? *out : nullptr;
}

// A ring-section solid turned a full circle about an upright axis through (x, 0): its caps are
// planes the kernel makes left-handed.
ShapePtr turnedDisc(double x, double r, double h) {
  Frame xz;
  xz.normal[1] = -1;
  xz.normal[2] = 0;
  xz.v[1] = 0;
  xz.v[2] = 1;
  auto made = revolve(face(profileOf(rectangle(x, 0, r, h)), xz), Axis3d{{x, 0, 0}, {0, 0, 1}}, 360, 0);
  return made.ok() ? *made : nullptr;
}

// A half block joined to its mirror image, then a boss on the mirrored end: the witness the
// proof finds may be a face of either half.
ShapePtr mirrorJoinWithBoss() {
  ShapePtr const half = boxAt(0, -10, 0, 40, 20, 12);
  ShapePtr const whole = plus(half, mirrored(half));
  Frame end;  // the end face at x = -40, looking out along -x
  end.origin[0] = -40;
  end.normal[0] = -1;
  end.normal[2] = 0;
  end.u[0] = 0;
  end.u[1] = -1;
  end.v[1] = 0;
  end.v[2] = 1;
  auto boss = extrude(face(profileOf(circle(-10, 6, 3)), end), end, 0, 5, 0);
  return boss.ok() ? plus(whole, *boss) : nullptr;
}

// The block with one vertical edge chamfered.
ShapePtr chamferedBlock() {
  ShapePtr const block = boxAt(0, 0, 0, 10, 20, 30);
  std::vector<TopoDS_Edge> const edges = detail::edgesOf(block->shape);
  for (std::uint32_t e = 0; e < edges.size(); ++e) {
    BRepAdaptor_Curve curve(edges[e]);
    gp_Pnt const mid = curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter()));
    if (std::abs(mid.X() - 10) > 1e-9 || std::abs(mid.Y()) > 1e-9) continue;
    double const distance = 0.5;
    auto out = chamfer(block, &e, &distance, 1, 0, nullptr, nullptr);
    return out.ok() ? *out : nullptr;
  }
  return nullptr;
}

// A box mirrored by the kernel (every plane left-handed) and then turned inside out: the
// orientation normals of its faces point out of the box, yet its material lies outside them.
TopoDS_Shape insideOutLeftHandedBox() {
  gp_Trsf flip;
  flip.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)));
  TopoDS_Shape const image = BRepBuilderAPI_Transform(kernelBox(0, 0, 0, 10, 10, 10), flip, Standard_True).Shape();
  TopoDS_Shape solid = TopExp_Explorer(image, TopAbs_SOLID).Current();
  if (testing::volumeOf(solid) > 0) solid.Reverse();
  return solid;
}

// The reference normal of a planar face of the body.
bool reference(ShapePtr const& body, TopoDS_Face const& face, double* n) {
  return test_support::referenceOutward(body->shape, face, n);
}

void expectSameNormal(double const* got, double const* want, std::string const& what) {
  EXPECT_EQ(got[0], want[0]) << what;
  EXPECT_EQ(got[1], want[1]) << what;
  EXPECT_EQ(got[2], want[2]) << what;
}

void expectNear(double const* got, double const* want, std::string const& what) {
  EXPECT_TRUE(test_support::sameDirection(got, want))
      << what << ": got (" << got[0] << ", " << got[1] << ", " << got[2] << "), want (" << want[0] << ", " << want[1]
      << ", " << want[2] << ")";
}

TEST(OutwardNormals, EveryLookupGivesTheReferenceNormal) {
  TopoDS_Shape const insideOut = insideOutLeftHandedBox();
  ShapePtr const overlapping = boxAt(-5, -5, -5, 10, 10, 10);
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
      {"mirrored block", mirrored(boxAt(5, 0, 0, 10, 20, 4)), true},
      {"mirror joined, then a boss on the mirrored end", mirrorJoinWithBoss(), true},
      {"body pattern of a revolve", gathered({turnedDisc(0, 5, 3), turnedDisc(20, 5, 3), turnedDisc(40, 5, 3)}),
       false},
      {"mirrored block combined with an apart block", plus(mirrored(boxAt(5, 0, 0, 10, 20, 4)), boxAt(5, 0, 0, 10, 20, 4)),
       false},
      {"chamfered block combined with an apart block", plus(chamferedBlock(), boxAt(50, 30, 0, 10, 20, 30)), false},
      {"chamfered block", chamferedBlock(), true},
      {"revolve of two profiles", gathered({turnedDisc(0, 4, 2), turnedDisc(30, 4, 6)}), false},
      {"inside-out left-handed box", kernel_testing::wrap(insideOut), false},
      {"inside-out left-handed box joined to a box", plus(kernel_testing::wrap(insideOut), overlapping), false},
      {"inside-out left-handed box cut by a box", minus(kernel_testing::wrap(insideOut), overlapping), false},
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
      bool const flat = reference(c.body, faces[i], want);
      ASSERT_EQ((*listed)[i].planar, flat);
      if (!flat) continue;
      ++planar;
      std::string const what = "face " + std::to_string(i);
      double const* const n = (*listed)[i].normal;
      expectNear(n, want, what);
      // Every other lookup gives the face list's answer bit for bit.
      expectSameNormal(faceAt(c.body, static_cast<unsigned>(i))->normal, n, what + " alone");
      expectSameNormal(planarFaceFrame(c.body, static_cast<unsigned>(i))->normal, n, what + " frame");
      double fresh[3];
      ASSERT_TRUE(outwardNormalOf(faces[i], fresh, c.body->sense()));
      expectSameNormal(fresh, n, what + " through the classifier");
    }
    EXPECT_EQ(planar == 0, std::string(c.what) == "sphere");

    double const axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (auto const& axis : axes) {
      auto along = planarFacesAlong(c.body, axis, 0.99999);
      ASSERT_TRUE(along.ok());
      std::size_t expected = 0;
      for (std::size_t i = 0; i < faces.size(); ++i) {
        double const* const n = (*listed)[i].normal;
        if ((*listed)[i].planar && std::abs(n[0] * axis[0] + n[1] * axis[1] + n[2] * axis[2]) >= 0.99999) ++expected;
      }
      EXPECT_EQ(along->size(), expected);
      for (FacingFace const& f : *along) {
        expectSameNormal(f.normal, (*listed)[f.face].normal, "face " + std::to_string(f.face) + " along an axis");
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
      ASSERT_TRUE(reference(c.body, TopoDS::Face(around.First()), a));
      ASSERT_TRUE(reference(c.body, TopoDS::Face(around.Last()), b));
      // The list puts the face with the smaller name first.
      bool const swapped = !test_support::sameDirection(info.normalA, a);
      expectNear(info.normalA, swapped ? b : a, "edge " + std::to_string(e) + " first face");
      expectNear(info.normalB, swapped ? a : b, "edge " + std::to_string(e) + " second face");
    }
  }
}

// A solid turned inside out whose planes are left-handed shows outward-looking orientation
// normals on every face; the Booleans must not take it for an outward solid and leave the
// kernel's inside-out check out, so they give what the kernel gives with the check on.
TEST(OutwardNormals, AnInsideOutLeftHandedSolidKeepsTheKernelsInsideOutCheck) {
  ShapePtr const insideOut = kernel_testing::wrap(insideOutLeftHandedBox());
  ShapePtr const other = boxAt(-5, -5, -5, 10, 10, 10);
  ASSERT_LT(testing::volumeOf(insideOut->shape), 0);
  EXPECT_FALSE(insideOut->proof().holds());
  auto checked = [&](auto algorithm) {
    TopTools_ListOfShape arguments, tools;
    arguments.Append(insideOut->shape);
    tools.Append(other->shape);
    algorithm.SetArguments(arguments);
    algorithm.SetTools(tools);
    algorithm.SetCheckInverted(Standard_True);
    algorithm.Build();
    return testing::volumeOf(algorithm.Shape());
  };
  auto const fused = fuse(insideOut, other);
  auto const cutOut = cut(insideOut, other);
  ASSERT_TRUE(fused.ok());
  ASSERT_TRUE(cutOut.ok());
  EXPECT_NEAR(testing::volumeOf((*fused)->shape), checked(BRepAlgoAPI_Fuse()), 1e-6);
  EXPECT_NEAR(testing::volumeOf((*cutOut)->shape), checked(BRepAlgoAPI_Cut()), 1e-6);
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
