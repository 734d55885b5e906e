// Face and edge numbering and descriptions on small solids.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <TopExp.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>

#include "core_fixtures.h"
#include "geom/boolean.h"
#include "geom/numbering.h"

namespace dulko::geom {
namespace {

using namespace testing;

// Checks the numbers, names and descriptions of faces and edges on boxes, a cylinder, a sphere,
// fused bodies and a lone face. Expected values come from simple geometry or from walking the
// kernel shape directly. A number is an index from 0, so the tests set the list calls against the
// single-item calls for the same index, and the name lists against the identities in the full
// lists. Each test builds its own bodies and shares no state with the others.
double dot(double const* a, double const* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(Numbering, BoxCountsAndOutwardNormals) {
  auto b = box(10, 20, 30);
  // Fatal on purpose, because the loops below index the lists up to a fixed 6 and 12.
  ASSERT_EQ(*faceCount(b), 6u);
  ASSERT_EQ(*edgeCount(b), 12u);
  auto faces = faceList(b);
  ASSERT_TRUE(faces.ok());
  double centre[3] = {5, 10, 15};
  double total = 0;
  for (unsigned i = 0; i < 6; ++i) {
    FaceInfo const& f = (*faces)[i];
    EXPECT_TRUE(f.planar);
    EXPECT_FALSE(f.identity.unnamed());
    // The box is convex, so the vector from its centre to a face's centroid leaves through that
    // face, and a positive dot product with the normal means outward. For the top face it is (0,
    // 0, 15) against (0, 0, 1), giving 15.
    double out[3] = {f.centroid[0] - centre[0], f.centroid[1] - centre[1], f.centroid[2] - centre[2]};
    EXPECT_GT(dot(out, f.normal), 0) << "face " << i << " normal points inward";
    EXPECT_NEAR(dot(f.normal, f.normal), 1, 1e-12);
    total += f.area;
    auto one = faceAt(b, i);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(*one, f) << "faceAt and faceList differ on face " << i;
  }
  // The three distinct faces measure 10 x 20, 10 x 30 and 20 x 30, and each occurs twice: 2200 in
  // all.
  EXPECT_NEAR(total, 2 * (200 + 300 + 600), 1e-6);
  auto edges = edgeList(b);
  ASSERT_TRUE(edges.ok());
  for (unsigned i = 0; i < 12; ++i) {
    EdgeInfo const& e = (*edges)[i];
    EXPECT_TRUE(e.normalsKnown);
    EXPECT_NEAR(dot(e.normalA, e.normalB), 0, 1e-12);
    EXPECT_TRUE(e.straight);
    // A straight edge needs two points of three coordinates, so numbers 0 to 2 are one end and 3
    // to 5 the other.
    EXPECT_EQ(e.polyline.size(), 6u);
    EXPECT_NEAR(e.midpoint[0], 0.5 * (e.polyline[0] + e.polyline[3]), 1e-9);
    EXPECT_NEAR(e.midpoint[2], 0.5 * (e.polyline[2] + e.polyline[5]), 1e-9);
    // The two face names of an edge are kept in order, a before b. Equal names are allowed, so the
    // test is "not less" the other way round.
    EXPECT_FALSE(e.identity.b < e.identity.a);
    // normalA belongs to the face named identity.a.
    for (auto const& f : *faces) {
      // Normals are matched to faces by name and not by position, so sorting the names without
      // moving the normals along with them would fail here.
      if (f.identity == e.identity.a) {
        EXPECT_NEAR(dot(f.normal, e.normalA), 1, 1e-12);
      }
      if (f.identity == e.identity.b) {
        EXPECT_NEAR(dot(f.normal, e.normalB), 1, 1e-12);
      }
    }
    auto one = edgeAt(b, i);
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(*one, e);
  }
  double lengths = 0;
  for (auto const& e : *edges) lengths += e.length;
  // Four edges run along each of the three directions, which makes 4 x 60 = 240.
  EXPECT_NEAR(lengths, 4 * (10 + 20 + 30), 1e-9);
}

TEST(Numbering, BoxNameLists) {
  auto b = box(1, 1, 1, 7);
  auto faceNames = faceNameList(b);
  ASSERT_TRUE(faceNames.ok());
  ASSERT_EQ(faceNames->size(), 6u);
  auto faces = faceList(b);
  // The name list must use the same numbering as the full list, so that an index taken from one
  // can be used in the other.
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ((*faceNames)[i], (*faces)[i].identity);
  auto edgeNames = edgeNameList(b);
  ASSERT_TRUE(edgeNames.ok());
  ASSERT_EQ(edgeNames->size(), 12u);
  // Each cap meets all four walls; each wall meets two walls and both caps.
  int capWall = 0;
  int wallWall = 0;
  auto edges = edgeList(b);
  for (std::size_t i = 0; i < edgeNames->size(); ++i) {
    EdgeIdentity const& e = (*edgeNames)[i];
    EXPECT_EQ(e, (*edges)[i].identity);
    // No edge of a box joins two caps, so the later name of the pair is a wall on all 12 edges.
    EXPECT_EQ(e.b.role, FaceRole::wall);  // the cap's role orders first
    if (e.a.role == FaceRole::wall) {
      ++wallWall;
      // Two walls tie on role, so the entity decides and the smaller one comes first.
      EXPECT_LT(e.a.entities[0], e.b.entities[0]);
    } else {
      ++capWall;
    }
  }
  // Two caps with four walls each give 8 edges, and the 4 upright ones make up the 12.
  EXPECT_EQ(capWall, 8);
  EXPECT_EQ(wallWall, 4);
}

TEST(Numbering, UnnamedFacesKeepTheKernelsOrder) {
  auto b = box(2, 3, 4, 0);
  auto edges = edgeList(b);
  ASSERT_TRUE(edges.ok());
  TopTools_IndexedDataMapOfShapeListOfShape ancestors;
  // Collects for each edge the faces that use it, in the order the kernel meets them. With equal,
  // unnamed identities there is nothing to sort by, so normalA must come from the first face of
  // that list and normalB from the last.
  TopExp::MapShapesAndAncestors(b->shape, TopAbs_EDGE, TopAbs_FACE, ancestors);
  std::vector<TopoDS_Edge> numbered = detail::edgesOf(b->shape);
  ASSERT_EQ(numbered.size(), edges->size());
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    EdgeInfo const& e = (*edges)[i];
    EXPECT_EQ(e.identity, EdgeIdentity{});
    ASSERT_TRUE(e.normalsKnown);
    // FindFromKey raises an exception for an unknown key, so the numbered edges must be edges of
    // this same shape.
    TopTools_ListOfShape const& faces = ancestors.FindFromKey(numbered[i]);
    double first[3];
    double second[3];
    ASSERT_TRUE(detail::outwardNormalOf(TopoDS::Face(faces.First()), first, b->sense()));
    ASSERT_TRUE(detail::outwardNormalOf(TopoDS::Face(faces.Last()), second, b->sense()));
    EXPECT_NEAR(dot(e.normalA, first), 1, 1e-12);
    EXPECT_NEAR(dot(e.normalB, second), 1, 1e-12);
  }
}

TEST(Numbering, CylinderSeamCurvedFaceAndCircles) {
  auto c = cylinder(3, 10);
  ASSERT_EQ(*faceCount(c), 3u);
  ASSERT_EQ(*edgeCount(c), 3u);
  auto faces = faceList(c);
  int curved = 0;
  for (auto const& f : *faces) {
    if (f.planar) continue;
    ++curved;
    EXPECT_NEAR(f.area, 2 * kPi * 3 * 10, 1e-6);
    EXPECT_NEAR(f.centroid[2], 5, 1e-6);
    EXPECT_EQ(f.normal[0], 0);
    EXPECT_EQ(f.origin[2], 0);
  }
  EXPECT_EQ(curved, 1);
  int seams = 0;
  int circles = 0;
  auto edges = edgeList(c);
  for (auto const& e : *edges) {
    // Both circles and the seam touch the curved side, and normals are only known where both
    // neighbours are flat.
    EXPECT_FALSE(e.normalsKnown);
    if (e.straight) {
      ++seams;
      // The seam has the side face on both of its sides, so it carries the same name twice.
      EXPECT_EQ(e.identity.a, e.identity.b);
      EXPECT_FALSE(e.identity.a.unnamed());
      EXPECT_NEAR(e.length, 10, 1e-9);
    } else {
      ++circles;
      EXPECT_NEAR(e.length, 2 * kPi * 3, 1e-6);
      std::size_t n = e.polyline.size();
      // More than 30 numbers means more than ten points, enough to tell a sampled circle from a
      // straight edge.
      ASSERT_GT(n, 30u);
      // An edge's polyline repeats its first point at the end when the edge is closed. The loop
      // polylines of a face outline do not.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(e.polyline[k], e.polyline[n - 3 + k], 1e-9);
    }
  }
  EXPECT_EQ(seams, 1);
  EXPECT_EQ(circles, 2);
  auto infos = *faces;
  // The scan for the curved face has no bound of its own and relies on the body having one.
  unsigned side = 0;
  while (infos[side].planar) ++side;
  auto refused = planarFaceFrame(c, side);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error->code, ErrorCode::InvalidArgument);
  EXPECT_EQ(refused.error->message, "that face is curved, so it carries no plane");
}

TEST(Numbering, SpherePolesAreNotNumbered) {
  auto s = sphere();
  ASSERT_TRUE(s);
  TopTools_MapOfShape all;
  int degenerate = 0;
  for (TopExp_Explorer it(s->shape, TopAbs_EDGE); it.More(); it.Next()) {
    // The explorer visits an edge once for each use, so the seam turns up twice. The map ignores
    // orientation and accepts it once, which keeps the degenerate edges from being counted double.
    if (all.Add(it.Current()) && BRep_Tool::Degenerated(TopoDS::Edge(it.Current()))) ++degenerate;
  }
  // Without a degenerate edge in the kernel shape, the subtraction below would prove nothing.
  EXPECT_GT(degenerate, 0);
  EXPECT_EQ(*edgeCount(s), static_cast<unsigned>(all.Extent() - degenerate));
  auto edges = edgeList(s);
  for (auto const& e : *edges) EXPECT_GT(e.length, 0);
}

TEST(Numbering, TopFaceFrame) {
  auto b = box(10, 20, 30);
  auto faces = *faceList(b);
  unsigned top = 0;
  while (!(faces[top].planar && faces[top].normal[2] > 0.5)) ++top;
  auto frame = planarFaceFrame(b, top);
  ASSERT_TRUE(frame.ok());
  // The frame's origin is the face's centroid, here the middle of the 10 x 20 top at height 30.
  EXPECT_NEAR(frame->origin[0], 5, 1e-9);
  EXPECT_NEAR(frame->origin[1], 10, 1e-9);
  EXPECT_NEAR(frame->origin[2], 30, 1e-9);
  EXPECT_NEAR(frame->normal[2], 1, 1e-12);
  double const* n = frame->normal;
  double const* u = frame->u;
  EXPECT_NEAR(dot(n, u), 0, 1e-12);
  // v must equal n x u, which makes u, v and n right-handed. With n = (0, 0, 1) and u = (1, 0, 0),
  // v is (0, 1, 0).
  EXPECT_NEAR(frame->v[0], n[1] * u[2] - n[2] * u[1], 1e-12);
  EXPECT_NEAR(frame->v[1], n[2] * u[0] - n[0] * u[2], 1e-12);
  EXPECT_NEAR(frame->v[2], n[0] * u[1] - n[1] * u[0], 1e-12);
  // The bottom face's frame is right-handed with its normal pointing down.
  unsigned bottom = 0;
  while (!(faces[bottom].planar && faces[bottom].normal[2] < -0.5)) ++bottom;
  auto low = planarFaceFrame(b, bottom);
  ASSERT_TRUE(low.ok());
  EXPECT_NEAR(low->normal[2], -1, 1e-12);
  double cross[3] = {low->u[1] * low->v[2] - low->u[2] * low->v[1], low->u[2] * low->v[0] - low->u[0] * low->v[2],
                     low->u[0] * low->v[1] - low->u[1] * low->v[0]};
  EXPECT_NEAR(dot(cross, low->normal), 1, 1e-12);
}

ShapePtr pin(double cx, double cy, double r, double z0, double h) {
  auto out = extrude(face(profileOf(circle(cx, cy, r))), Frame{}, z0, h, 0);
  return out.ok() ? *out : nullptr;
}

ShapePtr joined(ShapePtr const& a, ShapePtr const& b) {
  auto out = fuse(a, b);
  return out.ok() ? *out : nullptr;
}

// Flat faces whose area centre lies off the face, under or over other material of the body:
// the face at height z must still face `up` (+1) or down (-1).
TEST(Numbering, OutwardNormalsOfFacesWhoseCentreIsOffTheFace) {
  ShapePtr grid = boxAt(0, 0, 0, 100, 100, 10, 0);
  // Pins stand at 10, 30, 50, 70 and 90 both ways, so the one with i = j = 2 covers the plate's
  // centre at (50, 50). They start at z = 5, inside the plate, so that the bodies overlap and do
  // not merely touch.
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) grid = joined(grid, pin(10 + 20 * i, 10 + 20 * j, 4, 5, 25));
  }
  ShapePtr const shaft = joined(pin(0, 0, 10, 0, 5), pin(0, 0, 6, -5, 25));
  // The ledge shows why the centre misleads: a 20 x 20 top loses the 18 x 18 corner beginning at
  // (2, 2), leaving an L of area 76. Its centroid is (400 x 10 - 324 x 11) / 76, about 5.7 in x
  // and y, which lies under the tower.
  struct Case {
    char const* what;
    ShapePtr body;
    double z;
    double up;
  } const cases[] = {
      {"plate around a central boss", joined(boxAt(-50, -50, 0, 100, 100, 10, 0), pin(0, 0, 20, 5, 25)), 10, 1},
      {"ring on top of a collar", shaft, 5, 1},
      {"ring under a collar", shaft, 0, -1},
      {"L-shaped ledge around a tower", joined(boxAt(0, 0, 0, 20, 20, 10, 0), boxAt(2, 2, 5, 23, 23, 15, 0)), 10, 1},
      {"plate with 25 pins, one at its centre", grid, 10, 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.body);
    auto faces = faceList(c.body);
    ASSERT_TRUE(faces.ok());
    int found = 0;
    for (unsigned i = 0; i < faces->size(); ++i) {
      FaceInfo const& f = (*faces)[i];
      if (!f.planar || std::abs(f.centroid[2] - c.z) > 1e-6) continue;
      ++found;
      EXPECT_NEAR(f.normal[2], c.up, 1e-12);
      EXPECT_NEAR(faceAt(c.body, i)->normal[2], c.up, 1e-12);
      EXPECT_NEAR(planarFaceFrame(c.body, i)->normal[2], c.up, 1e-12);
    }
    // Without this count, a body with no flat face at height z would pass with nothing checked.
    EXPECT_EQ(found, 1);
  }
}

// The edge list without normals is the edge list with its normals left out, and it never builds
// the shape's classifier; the full list on the same shape does.
TEST(Numbering, EdgeListWithoutNormalsProbesNothing) {
  struct Case {
    char const* what;
    ShapePtr body;
  } const cases[] = {
      {"box", box(10, 20, 5)},
      {"cylinder", cylinder(3, 4)},
      {"plate around a central boss", joined(boxAt(-50, -50, 0, 100, 100, 10, 0), pin(0, 0, 20, 5, 25))},
      {"L-shaped ledge around a tower", joined(boxAt(0, 0, 0, 20, 20, 10, 0), boxAt(2, 2, 5, 23, 23, 15, 0))},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.body);
    // The order matters: the classifier check has to run before edgeList, which builds the
    // classifier on this same shape.
    auto plain = edgeListWithoutNormals(c.body);
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(holdsClassifier(c.body));
    auto full = edgeList(c.body);
    ASSERT_TRUE(full.ok());
    ASSERT_EQ(plain->size(), full->size());
    bool anyNormals = false;
    for (std::size_t i = 0; i < full->size(); ++i) {
      EdgeInfo expected = (*full)[i];
      anyNormals = anyNormals || expected.normalsKnown;
      expected.normalsKnown = false;
      std::fill(expected.normalA, expected.normalA + 3, 0.0);
      std::fill(expected.normalB, expected.normalB + 3, 0.0);
      EXPECT_TRUE((*plain)[i] == expected) << "edge " << i;
    }
    // Each edge of the cylinder borders its curved side, so none has known normals. The other
    // bodies have edges between flat faces.
    EXPECT_EQ(anyNormals, std::string(c.what) != "cylinder");
  }
  EXPECT_FALSE(edgeListWithoutNormals(nullptr).ok());
}

TEST(Numbering, LoneFaceUsesThePlaneAxis) {
  auto f = face(profileOf(rectangle(0, 0, 2, 3)));
  ASSERT_EQ(*faceCount(f), 1u);
  auto info = faceAt(f, 0);
  ASSERT_TRUE(info.ok());
  EXPECT_TRUE(info->identity.unnamed());
  EXPECT_NEAR(info->normal[2], 1, 1e-12);
  EXPECT_NEAR(info->area, 6, 1e-9);
  // Free edges of a lone face: unnamed identity, normals unknown.
  auto edges = edgeList(f);
  for (auto const& e : *edges) {
    EXPECT_TRUE(e.identity.a.unnamed() && e.identity.b.unnamed());
    EXPECT_FALSE(e.normalsKnown);
  }
  // The same face reversed reads the other way.
  Shape flipped;
  // Reversed changes only the orientation flag and keeps the underlying plane, so the normal must
  // take the flag into account.
  flipped.shape = f->shape.Reversed();
  auto r = faceAt(detail::makeShapePtr(std::move(flipped)), 0);
  EXPECT_NEAR(r->normal[2], -1, 1e-12);
}

TEST(Numbering, EmptyShapeAndRanges) {
  ShapePtr none;
  auto expectNoShape = [](Error const& e) {
    EXPECT_EQ(e.code, ErrorCode::LostReference);
    EXPECT_EQ(e.message, "no shape to ask");
    EXPECT_EQ(e.position, -1);
  };
  expectNoShape(*faceCount(none).error);
  expectNoShape(*edgeCount(none).error);
  expectNoShape(*faceAt(none, 0).error);
  expectNoShape(*faceList(none).error);
  expectNoShape(*edgeAt(none, 0).error);
  expectNoShape(*edgeList(none).error);
  expectNoShape(*planarFaceFrame(none, 0).error);
  expectNoShape(*faceNameList(none).error);
  expectNoShape(*edgeNameList(none).error);

  auto b = box(1, 1, 1);
  // A box's faces are numbered 0 to 5, so 6 is the first number out of range.
  auto noFace = faceAt(b, 6);
  EXPECT_EQ(noFace.error->code, ErrorCode::NotFound);
  EXPECT_EQ(noFace.error->message, "no such face");
  EXPECT_EQ(planarFaceFrame(b, 6).error->message, "no such face");
  auto noEdge = edgeAt(b, 12);
  EXPECT_EQ(noEdge.error->code, ErrorCode::NotFound);
  EXPECT_EQ(noEdge.error->message, "no such edge");

  // A shape without faces: counts of 0 and no face 0.
  auto empty = detail::makeShapePtr(Shape{});
  // Unlike a null pointer, which is an error, this is a valid question with the answer zero.
  EXPECT_EQ(*faceCount(empty), 0u);
  EXPECT_TRUE(faceList(empty)->empty());
  EXPECT_EQ(faceAt(empty, 0).error->message, "no such face");
}

}  // namespace
}  // namespace dulko::geom
