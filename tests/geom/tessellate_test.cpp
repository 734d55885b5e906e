// Display and export meshes and section caps: invariants of the triangles, normals and lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepMesh_Context.hxx>
#include <BRepMesh_DelabellaMeshAlgoFactory.hxx>
#include <BRepMesh_FaceDiscret.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepMesh_MeshAlgoFactory.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <IMeshTools_MeshAlgoFactory.hxx>
#include <TopExp.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>

#include "core_fixtures.h"
#include "geom/boolean.h"
#include "geom/tessellate.h"
#include "geom/thread.h"

namespace dulko::geom {
namespace {

using namespace testing;

using V3 = std::array<double, 3>;

V3 vertex(MeshData const& m, std::uint32_t i) {
  return {m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]};
}
V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(V3 a) { return std::sqrt(dot(a, a)); }

// Volume enclosed by the triangles (positive when they face away from the material).
double meshVolume(MeshData const& m) {
  double v = 0;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    V3 a = vertex(m, m.indices[t]), b = vertex(m, m.indices[t + 1]), c = vertex(m, m.indices[t + 2]);
    v += dot(a, cross(b, c)) / 6;
  }
  return v;
}

double meshArea(MeshData const& m) {
  double area = 0;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    V3 a = vertex(m, m.indices[t]);
    area += 0.5 * norm(cross(sub(vertex(m, m.indices[t + 1]), a), sub(vertex(m, m.indices[t + 2]), a)));
  }
  return area;
}

double linesLength(MeshData const& m) {
  double total = 0;
  for (std::size_t i = 0; i + 1 < m.lines.size(); i += 2) total += norm(sub(vertex(m, m.lines[i]), vertex(m, m.lines[i + 1])));
  return total;
}

// Every edge of the welded mesh is used by exactly two triangles, once in each direction.
void expectClosedAndOriented(MeshData const& m) {
  std::map<std::array<long, 3>, int> weld;
  auto key = [&](std::uint32_t i) {
    V3 p = vertex(m, i);
    std::array<long, 3> k{std::lround(p[0] * 1e4), std::lround(p[1] * 1e4), std::lround(p[2] * 1e4)};
    return weld.emplace(k, static_cast<int>(weld.size())).first->second;
  };
  std::map<std::pair<int, int>, int> directed;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    int v[3] = {key(m.indices[t]), key(m.indices[t + 1]), key(m.indices[t + 2])};
    for (int k = 0; k < 3; ++k) {
      if (v[k] == v[(k + 1) % 3]) continue;  // a sliver collapsed by welding
      ++directed[{v[k], v[(k + 1) % 3]}];
    }
  }
  int bad = 0;
  for (auto const& [edge, count] : directed) {
    auto back = directed.find({edge.second, edge.first});
    if (count != 1 || back == directed.end() || back->second != 1) ++bad;
  }
  EXPECT_EQ(bad, 0) << "edges not shared by exactly two consistently oriented triangles";
}

TEST(Tessellate, BoxNormalsWindingAndLines) {
  auto b = box(10, 20, 30);
  auto r = tessellate(b, Deflection{});
  ASSERT_TRUE(r.ok());
  MeshData const& m = *r;
  ASSERT_EQ(m.normals.size(), m.positions.size());
  V3 centre{5, 10, 15};
  for (std::size_t t = 0; t < m.indices.size(); t += 3) {
    V3 a = vertex(m, m.indices[t]);
    V3 n = cross(sub(vertex(m, m.indices[t + 1]), a), sub(vertex(m, m.indices[t + 2]), a));
    EXPECT_GT(dot(n, sub(a, centre)), 0) << "triangle " << t / 3 << " faces inward";
    // Flat faces: the vertex normal is the face normal.
    V3 vn{m.normals[3 * m.indices[t]], m.normals[3 * m.indices[t] + 1], m.normals[3 * m.indices[t] + 2]};
    EXPECT_NEAR(dot(vn, n) / norm(n), 1, 1e-6);
  }
  EXPECT_NEAR(meshVolume(m), 6000, 1e-3);
  // Each corner occurs once per face, with three different normals.
  int corners = 0;
  for (std::size_t i = 0; i < m.positions.size() / 3; ++i) {
    V3 p = vertex(m, static_cast<std::uint32_t>(i));
    if (p == V3{10, 20, 30}) ++corners;
  }
  EXPECT_EQ(corners, 3);
  // The twelve box edges, each drawn once: every segment lies on an edge, total length 4 * 60.
  EXPECT_NEAR(linesLength(m), 240, 1e-4);
  for (std::size_t i = 0; i + 1 < m.lines.size(); i += 2) {
    V3 a = vertex(m, m.lines[i]);
    V3 c = vertex(m, m.lines[i + 1]);
    int onBounds = 0;
    double hi[3] = {10, 20, 30};
    for (int k = 0; k < 3; ++k) {
      bool pinned = a[k] == c[k] && (a[k] == 0 || a[k] == hi[k]);
      onBounds += pinned ? 1 : 0;
    }
    EXPECT_EQ(onBounds, 2);
  }
}

TEST(Tessellate, EdgesRecordedTangentAreNotDrawn) {
  // Mark one 30 mm edge of a box as a tangent join, another as C0: only the first disappears.
  auto b = box(10, 20, 30);
  TopTools_IndexedDataMapOfShapeListOfShape ancestors;
  TopExp::MapShapesAndAncestors(b->shape, TopAbs_EDGE, TopAbs_FACE, ancestors);
  BRep_Builder builder;
  int marked = 0;
  for (int i = 1; i <= ancestors.Extent() && marked < 2; ++i) {
    TopoDS_Edge const& edge = TopoDS::Edge(ancestors.FindKey(i));
    if (std::abs(boundsOf(edge).hi[2] - boundsOf(edge).lo[2] - 30) > 1e-6) continue;
    TopTools_ListOfShape const& faces = ancestors.FindFromIndex(i);
    ASSERT_EQ(faces.Extent(), 2);
    builder.Continuity(edge, TopoDS::Face(faces.First()), TopoDS::Face(faces.Last()),
                       marked == 0 ? GeomAbs_G1 : GeomAbs_C0);
    ++marked;
  }
  ASSERT_EQ(marked, 2);
  auto r = tessellate(b, Deflection{});
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(linesLength(*r), 240 - 30, 1e-4);
}

TEST(Tessellate, CylinderDrawsCirclesNotTheSeam) {
  auto c = cylinder(3, 10);
  auto r = tessellate(c, Deflection{0.01, false});
  ASSERT_TRUE(r.ok());
  for (std::size_t i = 0; i + 1 < r->lines.size(); i += 2) {
    V3 a = vertex(*r, r->lines[i]);
    V3 b = vertex(*r, r->lines[i + 1]);
    EXPECT_NEAR(a[2], b[2], 1e-6) << "a line runs along the seam";
  }
  EXPECT_NEAR(linesLength(*r), 2 * 2 * kPi * 3, 0.05);
  EXPECT_NEAR(meshVolume(*r), kPi * 9 * 10, 1.3);  // inscribed: at most 2/3 * perimeter * 0.01 * height
  for (std::size_t i = 0; i < r->normals.size(); i += 3) {
    double len = std::sqrt(r->normals[i] * r->normals[i] + r->normals[i + 1] * r->normals[i + 1] +
                           r->normals[i + 2] * r->normals[i + 2]);
    EXPECT_NEAR(len, 1, 1e-5);
  }
}

TEST(Tessellate, SphereHasNoLines) {
  auto s = sphere();
  ASSERT_TRUE(s);
  auto r = tessellate(s, Deflection{0.01, false});
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->lines.empty());
  EXPECT_NEAR(meshVolume(*r), 4.0 / 3 * kPi * 8, 0.01 * 4 * kPi * 4);
}

// Largest gap between a drawn circle segment and the circle of radius r about the z axis.
double largestSagitta(MeshData const& m, double r) {
  double worst = 0;
  for (std::size_t i = 0; i + 1 < m.lines.size(); i += 2) {
    V3 a = vertex(m, m.lines[i]);
    V3 b = vertex(m, m.lines[i + 1]);
    V3 mid{0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0};
    worst = std::max(worst, r - norm(mid));
  }
  return worst;
}

TEST(Tessellate, AutomaticToleranceGrowsWithTheBody) {
  // Diagonal sqrt(600^2 + 600^2 + 529.15^2) = 1000: automatic tolerance 2.0.
  auto big = cylinder(300, 529.150262);
  auto automatic = tessellate(big, Deflection{0.1, true});
  auto fixed = tessellate(big, Deflection{0.1, false});
  ASSERT_TRUE(automatic.ok() && fixed.ok());
  double coarse = largestSagitta(*automatic, 300);
  EXPECT_GT(coarse, 0.5);
  EXPECT_LE(coarse, 2.0 + 1e-3);
  EXPECT_LE(largestSagitta(*fixed, 300), 0.1 + 1e-4);
  // A small body keeps the setting: 0.002 * diagonal is below 0.1.
  auto small = cylinder(3, 2);
  auto smallMesh = tessellate(small, Deflection{0.1, true});
  ASSERT_TRUE(smallMesh.ok());
  EXPECT_LE(largestSagitta(*smallMesh, 3), 0.1 + 1e-4);
}

// An edit keeps the triangulations of the faces it did not change; its new faces close up with
// them, and the mesh is the one the edited body gives when meshed from nothing.
TEST(Tessellate, AnEditMeshesOnlyItsNewFaces) {
  auto notched = [](ShapePtr const& from) {
    auto r = cut(from, boxAt(5, -2, 8, 10, 4, 4));
    return r.ok() ? *r : nullptr;
  };
  auto triangulations = [](ShapePtr const& s) {
    std::map<TopoDS_TShape const*, Poly_Triangulation const*> found;
    for (TopExp_Explorer it(s->shape, TopAbs_FACE); it.More(); it.Next()) {
      TopLoc_Location loc;
      found[it.Current().TShape().get()] = BRep_Tool::Triangulation(TopoDS::Face(it.Current()), loc).get();
    }
    return found;
  };
  Deflection const automatic{0.1, true};
  auto a = cylinder(10, 10);
  ASSERT_TRUE(tessellate(a, automatic).ok());
  auto const before = triangulations(a);
  auto b = notched(a);
  ASSERT_TRUE(b);
  auto mesh = tessellate(b, automatic);
  ASSERT_TRUE(mesh.ok());
  int kept = 0;
  for (auto const& [face, tri] : triangulations(b)) {
    auto old = before.find(face);
    if (old == before.end()) continue;
    EXPECT_EQ(tri, old->second) << "a face the cut left alone was meshed again";
    ++kept;
  }
  EXPECT_GT(kept, 0) << "the fixture must share faces";
  expectClosedAndOriented(*mesh);
  auto fresh = tessellate(notched(cylinder(10, 10)), automatic);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(mesh->positions, fresh->positions);
  EXPECT_EQ(mesh->normals, fresh->normals);
  EXPECT_EQ(mesh->indices, fresh->indices);
  EXPECT_EQ(mesh->lines, fresh->lines);
}

// Vertices, triangles and line segments of a mesh; all zero when it failed.
std::array<std::size_t, 3> sizes(Result<MeshData> const& r) {
  if (!r.ok()) return {0, 0, 0};
  return {r->positions.size() / 3, r->indices.size() / 3, r->lines.size() / 2};
}

// The automatic tolerance is the step 2^(k/2) at or just above 0.002 x the diagonal, never below
// the deflection set.
TEST(Tessellate, AutomaticToleranceStepsAlongALadder) {
  struct Case {
    double radius, height;  // of a cylinder: diagonal sqrt(8 r^2 + h^2)
    double linear;
    double used;
  } const cases[] = {
      {315, 555.607775, 0.1, std::sqrt(8.0)},  // diagonal 1050: 2.1 rises to 2^1.5
      {300, 529.150262, 0.1, 2.0},             // diagonal 1000: 2.0 is a step
      {315, 555.607775, 3.0, 3.0},             // the setting is above the step
      {3, 2, 0.1, 0.1},                        // small: the setting
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(::testing::Message() << "r " << c.radius << ", setting " << c.linear);
    auto const automatic = sizes(tessellate(cylinder(c.radius, c.height), Deflection{c.linear, true}));
    EXPECT_NE(automatic[0], 0u);
    EXPECT_EQ(automatic, sizes(tessellate(cylinder(c.radius, c.height), Deflection{c.used, false})));
  }
  EXPECT_NE(sizes(tessellate(cylinder(315, 555.607775), Deflection{2.1, false})),
            sizes(tessellate(cylinder(315, 555.607775), Deflection{std::sqrt(8.0), false})));
}

// The mesh for a deflection is the one a never-meshed body gives, whatever came before.
TEST(Tessellate, MeshDependsOnlyOnTheAskedDeflection) {
  Deflection const fine{0.01, false};
  Deflection const coarse{0.5, false};
  Deflection const automatic{0.1, true};  // 2.0 on the big cylinder below
  struct Case {
    double radius;
    double height;
    Deflection first;
    Deflection then;
  } const cases[] = {
      {3, 10, fine, coarse},
      {3, 10, coarse, fine},
      {3, 10, coarse, coarse},
      {3, 10, fine, {0.011, false}},
      {300, 529.150262, {0.1, false}, automatic},
      {300, 529.150262, automatic, automatic},
  };
  EXPECT_NE(sizes(tessellate(cylinder(3, 10), fine)), sizes(tessellate(cylinder(3, 10), coarse)));
  for (auto const& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first.linear << (c.first.automatic ? " automatic" : "") << " then "
                                      << c.then.linear << (c.then.automatic ? " automatic" : ""));
    auto const fresh = sizes(tessellate(cylinder(c.radius, c.height), c.then));
    auto body = cylinder(c.radius, c.height);
    ASSERT_TRUE(tessellate(body, c.first).ok());
    EXPECT_EQ(sizes(tessellate(body, c.then)), fresh);
  }
}

// A body made from another shares its untouched faces, and with them their triangulations.
TEST(Tessellate, BodiesSharingFacesMeshIndependently) {
  auto original = [] { return cylinder(10, 10); };
  auto notched = [](ShapePtr const& from) {
    auto r = cut(from, boxAt(5, -2, 8, 10, 4, 4));
    return r.ok() ? *r : nullptr;
  };
  Deflection const fine{0.01, false};
  Deflection const coarse{0.5, false};
  auto freshOriginal = [&](Deflection d) { return sizes(tessellate(original(), d)); };
  auto freshNotched = [&](Deflection d) { return sizes(tessellate(notched(original()), d)); };

  auto a = original();
  auto b = notched(a);
  ASSERT_TRUE(b);
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(a->shape, TopAbs_FACE, faces);
  int shared = 0;
  for (TopExp_Explorer it(b->shape, TopAbs_FACE); it.More(); it.Next()) shared += faces.Contains(it.Current());
  ASSERT_GT(shared, 0) << "the fixture must share faces";

  ASSERT_TRUE(tessellate(a, fine).ok());
  EXPECT_EQ(sizes(tessellate(b, coarse)), freshNotched(coarse));
  EXPECT_EQ(sizes(tessellate(a, fine)), freshOriginal(fine));
  EXPECT_EQ(sizes(tessellate(b, fine)), freshNotched(fine));
  EXPECT_EQ(sizes(tessellate(a, coarse)), freshOriginal(coarse));
}

TEST(Tessellate, ReversedFaceFlipsWindingAndNormals) {
  auto f = face(profileOf(rectangle(0, 0, 2, 3)));
  Shape flipped;
  flipped.shape = f->shape.Reversed();
  auto up = tessellate(f, Deflection{});
  auto down = tessellate(detail::makeShapePtr(std::move(flipped)), Deflection{});
  ASSERT_TRUE(up.ok() && down.ok());
  ASSERT_EQ(up->indices.size(), down->indices.size());
  for (std::size_t t = 0; t < up->indices.size(); t += 3) {
    EXPECT_EQ(up->indices[t], down->indices[t]);
    EXPECT_EQ(up->indices[t + 1], down->indices[t + 2]);
    EXPECT_EQ(up->indices[t + 2], down->indices[t + 1]);
  }
  EXPECT_NEAR(up->normals[2], 1, 1e-6);
  EXPECT_NEAR(down->normals[2], -1, 1e-6);
  // The free edges of a lone face are drawn.
  EXPECT_NEAR(linesLength(*up), 10, 1e-5);
}

TEST(Tessellate, ExportMeshIsClosedOrientedAndLeavesTheBodysMeshesAsTheyWere) {
  auto holed = face(profileOf(rectangle(0, 0, 20, 20), {circle(10, 10, 3)}));
  auto plate = extrude(holed, Frame{}, 0, 5, 1);
  ASSERT_TRUE(plate.ok());
  ASSERT_TRUE(tessellate(*plate, Deflection{1.0, false}).ok());  // a coarse display mesh first
  std::vector<Handle(Poly_Triangulation)> display;
  for (TopExp_Explorer it((*plate)->shape, TopAbs_FACE); it.More(); it.Next()) {
    TopLoc_Location loc;
    display.push_back(BRep_Tool::Triangulation(TopoDS::Face(it.Current()), loc));
    EXPECT_FALSE(display.back().IsNull());
  }
  auto r = tessellateForExport(*plate, 0.01);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->normals.empty());
  EXPECT_TRUE(r->lines.empty());
  expectClosedAndOriented(*r);
  EXPECT_NEAR(meshVolume(*r), 5 * (400 - kPi * 9), 0.7);  // fine, not the coarse display mesh
  // The body's faces are shared with other states: they keep their display meshes, and take none
  // of the export's.
  std::size_t k = 0;
  for (TopExp_Explorer it((*plate)->shape, TopAbs_FACE); it.More(); it.Next(), ++k) {
    TopLoc_Location loc;
    EXPECT_EQ(BRep_Tool::Triangulation(TopoDS::Face(it.Current()), loc), display[k]);
  }
  auto cyl = tessellateForExport(cylinder(3, 10), 0.05);
  ASSERT_TRUE(cyl.ok());
  expectClosedAndOriented(*cyl);
}

TEST(Tessellate, Refusals) {
  auto check = [](Result<MeshData> const& r, ErrorCode code, const char* message) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->code, code);
    EXPECT_EQ(r.error->message, message);
    EXPECT_EQ(r.error->position, -1);
  };
  check(tessellate(nullptr, Deflection{}), ErrorCode::LostReference, "nothing to tessellate");
  check(tessellateForExport(nullptr, 0.1), ErrorCode::LostReference, "nothing to tessellate");
  auto b = box(1, 1, 1);
  check(tessellate(b, Deflection{0, false}), ErrorCode::InvalidArgument, "a mesh needs a positive deflection");
  check(tessellate(b, Deflection{std::nan(""), true}), ErrorCode::InvalidArgument, "a mesh needs a positive deflection");
  check(tessellateForExport(b, -1), ErrorCode::InvalidArgument, "a mesh needs a positive deflection");
  check(tessellateForExport(b, INFINITY), ErrorCode::InvalidArgument, "a mesh needs a positive deflection");
  // Finer than the body's floor (a unit cube: 1e-5 of its diagonal, rounded up).
  check(tessellateForExport(b, 1.7e-5), ErrorCode::InvalidArgument,
        "deflection 1.7e-05 mm is finer than this body can be meshed at: the smallest accepted is 1.8e-05 mm");
  EXPECT_TRUE(tessellateForExport(b, 1.8e-5).ok());
  // Nothing to mesh at all.
  check(tessellate(detail::makeShapePtr(Shape{}), Deflection{}), ErrorCode::Kernel, "tessellation produced nothing");
  check(tessellateForExport(detail::makeShapePtr(Shape{}), 0.1), ErrorCode::Kernel, "tessellation produced nothing");
}

TEST(Tessellate, TheFloorOfACurvedBodyBoundsItsTriangles) {
  // A torus of radii 30 and 10 turned from a circle, and an M10 stud threaded along 20 mm: their
  // triangles grow as 1 / deflection, and the floor keeps them near 150,000, far above a
  // hundred-thousandth of their boxes' diagonals.
  auto torus = revolve(face(profileOf(circle(30, 0, 10))), Axis3d{{0, 0, 0}, {0, 1, 0}}, 360, 0);
  ASSERT_TRUE(torus.ok());
  ShapePtr stud = cylinder(5, 30);
  std::uint32_t wall = 0;
  while (wall < 3 && !faceCylinder(stud, wall).ok()) ++wall;
  auto threaded = thread(stud, &wall, 1, 1.5, 20, 0.05, false, false);
  ASSERT_TRUE(threaded.ok()) << threaded.error->message;
  struct Case {
    const char* what;
    ShapePtr body;
    double floor;
  };
  for (Case const& c : {Case{"torus", *torus, 0.013}, Case{"thread", *threaded, 0.0014}}) {
    double const floor = finestDeflection(c.body);
    EXPECT_EQ(floor, c.floor) << c.what;
    EXPECT_LE(foreseenTriangles(c.body, floor), 150000) << c.what;
    EXPECT_GT(foreseenTriangles(c.body, 0.9 * floor), 150000) << c.what;
    // Finer is refused, naming the floor.
    auto refused = tessellateForExport(c.body, 0.9 * floor);
    ASSERT_FALSE(refused.ok()) << c.what;
    EXPECT_EQ(refused.error->code, ErrorCode::InvalidArgument);
    char text[128];
    std::snprintf(text, sizeof text, "deflection %g mm is finer than this body can be meshed at: the smallest accepted is %g mm",
                  0.9 * floor, floor);
    EXPECT_EQ(refused.error->message, text) << c.what;
    // The foresight is never short of what the mesher makes, nor far above it.
    double const coarse = 10 * floor;
    auto mesh = tessellateForExport(c.body, coarse);
    ASSERT_TRUE(mesh.ok()) << c.what;
    double const made = static_cast<double>(mesh->indices.size() / 3);
    double const foreseen = foreseenTriangles(c.body, coarse);
    EXPECT_LE(made, foreseen) << c.what;
    EXPECT_GE(made, foreseen / 8) << c.what;
  }
  // A flat body keeps the floor of its box: a unit cube's as before, and nothing foreseen inside
  // its faces.
  EXPECT_EQ(finestDeflection(box(1, 1, 1)), 1.8e-5);
  EXPECT_EQ(foreseenTriangles(box(1, 1, 1), 1e-6), 0);
  EXPECT_EQ(foreseenTriangles(nullptr, 0.1), 0);
}

TEST(Tessellate, ExportRefusesAFaceItCannotMesh) {
  // A body with one face that has no surface: the display mesh skips it, an export must not, and
  // says which face and why.
  auto b = box(1, 1, 1);
  BRep_Builder builder;
  TopoDS_Compound both;
  builder.MakeCompound(both);
  builder.Add(both, b->shape);
  TopoDS_Face bare;
  builder.MakeFace(bare);
  builder.Add(both, bare);
  Shape value;
  value.shape = both;
  auto shape = detail::makeShapePtr(std::move(value));
  auto display = tessellate(shape, Deflection{});
  auto exported = tessellateForExport(shape, 0.1);
  ASSERT_FALSE(exported.ok());
  EXPECT_EQ(exported.error->code, ErrorCode::Kernel);
  EXPECT_EQ(exported.error->message, "face 6 could not be meshed: it has no surface");
  if (display.ok()) {
    EXPECT_NEAR(meshVolume(*display), 1, 1e-6);
  }
}

// The kernel's mesher as it comes, with the engine's choice of two-dimensional mesher per face:
// what an export must match face for face.
class KernelFaceMeshers final : public IMeshTools_MeshAlgoFactory {
 public:
  Handle(IMeshTools_MeshAlgo) GetAlgo(GeomAbs_SurfaceType type, IMeshTools_Parameters const& parameters) const override {
    return type == GeomAbs_Plane ? planar_->GetAlgo(type, parameters) : other_->GetAlgo(type, parameters);
  }

 private:
  Handle(IMeshTools_MeshAlgoFactory) const planar_ = new BRepMesh_DelabellaMeshAlgoFactory();
  Handle(IMeshTools_MeshAlgoFactory) const other_ = new BRepMesh_MeshAlgoFactory();
};

struct KernelMesh {
  std::size_t triangles = 0;
  std::vector<std::array<float, 3>> nodes;  // sorted
  int unmeshed = -1;                         // the first face left without triangles
};

KernelMesh kernelMesh(ShapePtr const& body, double deflection) {
  TopoDS_Shape const copy = BRepBuilderAPI_Copy(body->shape, Standard_False, Standard_False).Shape();
  BRepMesh_IncrementalMesh mesher;
  mesher.SetShape(copy);
  IMeshTools_Parameters& parameters = mesher.ChangeParameters();
  parameters.Deflection = deflection;
  parameters.Angle = 0.5;
  parameters.InParallel = Standard_True;
  Handle(BRepMesh_Context) context = new BRepMesh_Context(IMeshTools_MeshAlgoType_Watson);
  context->SetFaceDiscret(new BRepMesh_FaceDiscret(new KernelFaceMeshers()));
  mesher.Perform(context);
  KernelMesh out;
  int number = 0;
  for (TopExp_Explorer faces(copy, TopAbs_FACE); faces.More(); faces.Next(), ++number) {
    TopLoc_Location location;
    Handle(Poly_Triangulation) const tri = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
    if (tri.IsNull() || tri->NbTriangles() == 0) {
      if (out.unmeshed < 0) out.unmeshed = number;
      continue;
    }
    out.triangles += static_cast<std::size_t>(tri->NbTriangles());
    for (int i = 1; i <= tri->NbNodes(); ++i) {
      gp_Pnt const p = tri->Node(i).Transformed(location.Transformation());
      out.nodes.push_back({static_cast<float>(p.X()), static_cast<float>(p.Y()), static_cast<float>(p.Z())});
    }
  }
  std::sort(out.nodes.begin(), out.nodes.end());
  return out;
}

// A disc plate of radius 50, 5 thick, with holes of radius 3: a ring of them whose edges come
// within `gap` of the rim, and `extra` given centres.
ShapePtr discPlate(double gap, std::vector<std::array<double, 2>> const& extra) {
  gp_Dir const up(0, 0, 1), down(0, 0, -1);
  BRepBuilderAPI_MakeFace face(
      BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), up), 50)).Edge()).Wire(),
      Standard_True);
  auto hole = [&](double x, double y) {
    face.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(x, y, 0), down), 3)).Edge()).Wire());
  };
  for (int i = 0; i < 24; ++i) {
    double const a = 2 * M_PI * (i + 0.37) / 24, r = 50 - 3 - gap;
    hole(r * std::cos(a), r * std::sin(a));
  }
  for (auto const& c : extra) hole(c[0], c[1]);
  Shape value;
  value.shape = BRepPrimAPI_MakePrism(face.Face(), gp_Vec(0, 0, 5)).Shape();
  return detail::makeShapePtr(std::move(value));
}

TEST(Tessellate, AFaceWithManyHolesIsHealedAsTheKernelHealsIt) {
  // The holes of the ring come closer to the rim than the rim's chords at this deflection, so its
  // boundary crosses itself until the kernel refines the edges that cross. Two more holes that
  // overlap by most of their width cross whatever the refinement, and their face cannot be
  // meshed; two that overlap by half are not seen crossing by the kernel, which meshes them.
  struct Case {
    const char* what;
    ShapePtr body;
    const char* refusal;  // nullptr when it meshes
    bool closed;          // a valid solid's mesh
  };
  std::vector<std::array<double, 2>> grid;
  for (int i = -2; i <= 2; ++i) {
    for (int j = -2; j <= 2; ++j) grid.push_back({10.0 * i, 10.0 * j});
  }
  auto withTwo = [&](double distance) {
    std::vector<std::array<double, 2>> holes = grid;
    holes.push_back({32, 0});
    holes.push_back({32 + distance, 0});
    return holes;
  };
  for (Case const& c :
       {Case{"apart", discPlate(1, grid), nullptr, true}, Case{"near the rim", discPlate(0.01, grid), nullptr, true},
        Case{"overlapping", discPlate(1, withTwo(1)),
             "face 52 could not be meshed: its boundary is not a valid closed loop", false},
        Case{"overlapping by half", discPlate(1, withTwo(3)), nullptr, false}}) {
    KernelMesh const kernel = kernelMesh(c.body, 0.1);
    auto mesh = tessellateForExport(c.body, 0.1);
    if (c.refusal != nullptr) {
      ASSERT_FALSE(mesh.ok()) << c.what;
      EXPECT_EQ(mesh.error->message, c.refusal) << c.what;
      EXPECT_GE(kernel.unmeshed, 0) << c.what;
      continue;
    }
    ASSERT_TRUE(mesh.ok()) << c.what << ": " << mesh.error->message;
    EXPECT_EQ(kernel.unmeshed, -1) << c.what;
    if (c.closed) expectClosedAndOriented(*mesh);
    EXPECT_EQ(mesh->indices.size() / 3, kernel.triangles) << c.what;
    std::vector<std::array<float, 3>> nodes;
    for (std::size_t i = 0; i + 2 < mesh->positions.size(); i += 3) {
      nodes.push_back({mesh->positions[i], mesh->positions[i + 1], mesh->positions[i + 2]});
    }
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, kernel.nodes) << c.what;
  }
}

TEST(SectionCap, CubeMiddleAndMisses) {
  auto cube = box(10, 10, 10);
  double mid[3] = {5, 5, 5};
  double up[3] = {0, 0, 1};
  double up5[3] = {0, 0, 5};
  auto cap = sectionCap(cube, mid, up, 0.02);
  ASSERT_TRUE(cap.ok());
  EXPECT_NEAR(meshArea(*cap), 100, 1e-6);
  EXPECT_NEAR(linesLength(*cap), 40, 1e-6);
  for (std::size_t i = 2; i < cap->positions.size(); i += 3) EXPECT_NEAR(cap->positions[i], 5, 1e-6);
  auto scaled = sectionCap(cube, mid, up5, 0.02);
  ASSERT_TRUE(scaled.ok());
  EXPECT_EQ(scaled->positions, cap->positions);
  EXPECT_EQ(scaled->indices, cap->indices);
  double far[3] = {0, 0, 50};
  auto miss = sectionCap(cube, far, up, 0.02);
  ASSERT_TRUE(miss.ok());
  EXPECT_TRUE(miss->positions.empty() && miss->indices.empty() && miss->lines.empty() && miss->normals.empty());
  // A tiny body still gets a cutting face large enough.
  auto tiny = box(0.1, 0.1, 0.1);
  double tinyMid[3] = {0.05, 0.05, 0.05};
  auto small = sectionCap(tiny, tinyMid, up, 0.001);
  ASSERT_TRUE(small.ok());
  EXPECT_NEAR(meshArea(*small), 0.01, 1e-7);
}

TEST(SectionCap, Refusals) {
  auto cube = box(10, 10, 10);
  double p[3] = {5, 5, 5};
  double zero[3] = {0, 0, 0};
  double bad[3] = {0, std::nan(""), 1};
  double up[3] = {0, 0, 1};
  auto check = [](Result<MeshData> const& r, ErrorCode code, const char* message) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->code, code);
    EXPECT_EQ(r.error->message, message);
  };
  check(sectionCap(nullptr, p, up, 0.02), ErrorCode::LostReference, "no shape to cut");
  check(sectionCap(cube, nullptr, up, 0.02), ErrorCode::LostReference, "no shape to cut");
  check(sectionCap(cube, p, nullptr, 0.02), ErrorCode::LostReference, "no shape to cut");
  check(sectionCap(cube, p, zero, 0.02), ErrorCode::InvalidArgument, "a section plane needs a direction to face");
  check(sectionCap(cube, p, bad, 0.02), ErrorCode::InvalidArgument, "a section plane needs a direction to face");
  check(sectionCap(cube, bad, up, 0.02), ErrorCode::InvalidArgument, "a section plane needs a finite point");
  check(sectionCap(cube, p, up, 0), ErrorCode::InvalidArgument, "a mesh needs a positive deflection");
}

}  // namespace
}  // namespace dulko::geom
