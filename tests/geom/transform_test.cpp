// Move, copy, mirror and gather: placement, meshes at the new place, names and refusals.
#include <gtest/gtest.h>

#include "core_fixtures.h"
#include "geom/numbering.h"
#include "geom/tessellate.h"
#include "geom/transform.h"

namespace dulko::geom {
namespace {

using namespace testing;

// Reflection about the plane through p with unit normal n.
Frame reflection(double const* p, double const* n) {
  // The columns of I - 2nnᵀ are the images of the three axes, and the origin is the image of the
  // world origin. This is a true reflection only while n has length 1. For p = (50, 0, 0) and n =
  // (1, 0, 0), u becomes (-1, 0, 0) and the origin (100, 0, 0), so x goes to 100 - x.
  Frame f;
  double* cols[3] = {f.u, f.v, f.normal};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) cols[j][i] = (i == j ? 1 : 0) - 2 * n[i] * n[j];
  }
  double d = p[0] * n[0] + p[1] * n[1] + p[2] * n[2];
  for (int i = 0; i < 3; ++i) f.origin[i] = 2 * d * n[i];
  return f;
}

// Positions are packed as x, y, z triples, so starting at the axis index and stepping by 3 visits
// one coordinate. An empty mesh gives 1e300, which fails the comparisons made with it.
double minPosition(MeshData const& m, int axis) {
  double lo = 1e300;
  for (std::size_t i = axis; i < m.positions.size(); i += 3) lo = std::min(lo, double(m.positions[i]));
  return lo;
}

// Sums the signed volumes of the tetrahedra that join each triangle to the world origin. The sum
// is the enclosed volume only for a closed mesh, and its sign follows the winding: triangles
// facing inwards give a negative result, so the callers check orientation as well as size.
double meshVolume(MeshData const& m) {
  double v = 0;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    float const* a = &m.positions[3 * m.indices[t]];
    float const* b = &m.positions[3 * m.indices[t + 1]];
    float const* c = &m.positions[3 * m.indices[t + 2]];
    v += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
  }
  return v;
}

TEST(Transform, IdentityMoveKeepsGeometryAndNames) {
  auto b = box(10, 20, 30, 7);
  auto r = transform(b, Frame{}, false, nullptr);
  ASSERT_TRUE(r.ok());
  EXPECT_NEAR(volumeOf((*r)->shape), 6000, 1e-6);
  EXPECT_EQ(*faceNameList(*r), *faceNameList(b));
  EXPECT_EQ(*edgeNameList(*r), *edgeNameList(b));
}

TEST(Transform, MoveAndRotateCarryNames) {
  auto b = box(10, 20, 30, 7);
  auto moved = transform(b, shifted(100, 0, -5), false, nullptr);
  ASSERT_TRUE(moved.ok());
  Box3 bb = boundsOf((*moved)->shape);
  EXPECT_NEAR(bb.lo[0], 100, 1e-6);
  EXPECT_NEAR(bb.lo[2], -5, 1e-6);
  EXPECT_EQ((*moved)->names.size(), 6u);
  EXPECT_EQ(facesNamed(**moved, ident(7, FaceRole::wall, {12})), 1);
  // A quarter turn about z: x' = -y, y' = x.
  Frame turn;
  // Only u and v are written; the normal keeps its default along z. The 1 that u[0] and v[1] hold
  // by default has to be cleared too. The corner (10, 20) lands on (-20, 10), which gives the two
  // bounds checked below.
  turn.u[0] = 0;
  turn.u[1] = 1;
  turn.v[0] = -1;
  turn.v[1] = 0;
  auto turned = transform(b, turn, false, nullptr);
  ASSERT_TRUE(turned.ok());
  Box3 tb = boundsOf((*turned)->shape);
  EXPECT_NEAR(tb.lo[0], -20, 1e-6);
  EXPECT_NEAR(tb.hi[1], 10, 1e-6);
  EXPECT_NEAR(volumeOf((*turned)->shape), 6000, 1e-6);
  // The top cap still faces up after the turn.
  auto turnedFaces = faceList(*turned);
  ASSERT_TRUE(turnedFaces.ok());
  // The normal is checked only on a face whose name matches, so without this count a lost cap name
  // would pass unnoticed.
  int tops = 0;
  for (auto const& f : *turnedFaces) {
    if (f.identity == ident(7, FaceRole::endCap, {100})) {
      EXPECT_NEAR(f.normal[2], 1, 1e-9);
      ++tops;
    }
  }
  EXPECT_EQ(tops, 1);
}

TEST(Transform, CopyNamesFollowTheStep) {
  auto b = box(1, 1, 1, 7);
  // Without a step a copy drops the names, whereas a move without one keeps them.
  auto plain = transform(b, shifted(5, 0, 0), true, nullptr);
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE((*plain)->names.empty());
  NameStep step{NameStepKind::copy, 42, 0, 0};
  auto named = transform(b, shifted(5, 0, 0), true, &step);
  ASSERT_TRUE(named.ok());
  // The size is asserted first because the loop below would pass on an empty list.
  ASSERT_EQ((*named)->names.size(), 6u);
  for (auto const& n : (*named)->names) {
    ASSERT_EQ(n.identity.steps.size(), 1u);
    EXPECT_EQ(n.identity.steps[0], step);
    EXPECT_EQ(n.identity.maker, 7u);
  }
  EXPECT_EQ(facesNamed(**named, ident(7, FaceRole::startCap, {100}, {step})), 1);
  // A copy of a copy: names already holding a step are not carried.
  NameStep again{NameStepKind::pattern, 43, 1, 0};
  auto second = transform(*named, shifted(5, 0, 0), true, &again);
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE((*second)->names.empty());
  // A move with a step appends it too.
  auto steppedMove = transform(b, shifted(1, 0, 0), false, &step);
  ASSERT_TRUE(steppedMove.ok());
  EXPECT_EQ(facesNamed(**steppedMove, ident(7, FaceRole::endCap, {100}, {step})), 1);
}

TEST(Transform, MeshesFollowTheBodyToItsNewPlace) {
  auto b = box(10, 10, 10, 7);
  // Meshing has to come before the transforms: a triangulation carried over at the old place would
  // then show up as a minimum x of 0 instead of 100.
  ASSERT_TRUE(tessellate(b, Deflection{}).ok());  // the source carries a mesh
  for (bool copy : {false, true}) {
    auto moved = transform(b, shifted(100, 0, 0), copy, nullptr);
    ASSERT_TRUE(moved.ok());
    auto mesh = tessellate(*moved, Deflection{});
    ASSERT_TRUE(mesh.ok());
    EXPECT_NEAR(minPosition(*mesh, 0), 100, 1e-4) << (copy ? "copy" : "move");
  }
  double p[3] = {50, 0, 0};
  double n[3] = {1, 0, 0};
  // The plane x = 50 sends the span 0 to 10 onto 90 to 100, hence the minimum of 90. The volume
  // must come out as +1000; triangles left in their old winding would give -1000.
  auto image = mirror(b, reflection(p, n), nullptr);
  ASSERT_TRUE(image.ok());
  auto mesh = tessellate(*image, Deflection{});
  ASSERT_TRUE(mesh.ok());
  EXPECT_NEAR(minPosition(*mesh, 0), 90, 1e-4);
  EXPECT_NEAR(meshVolume(*mesh), 1000, 1e-2);
  // The source still meshes where it is.
  auto source = tessellate(b, Deflection{});
  EXPECT_NEAR(minPosition(*source, 0), 0, 1e-6);
}

TEST(Transform, Refusals) {
  auto b = box(1, 1, 1, 7);
  // A failed ASSERT returns from this lambda alone, so the error is not read when there is none
  // and the later refusals are still tried.
  auto check = [](Result<ShapePtr> const& r, ErrorCode code, const char* message) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->code, code);
    EXPECT_EQ(r.error->message, message);
    EXPECT_EQ(r.error->position, -1);
  };
  check(transform(nullptr, Frame{}, false, nullptr), ErrorCode::LostReference, "nothing to move");
  check(transform(nullptr, Frame{}, true, nullptr), ErrorCode::LostReference, "nothing to copy");
  check(mirror(nullptr, Frame{}, nullptr), ErrorCode::LostReference, "nothing to mirror");
  // The frame is the identity here, so the refusal comes from the shape, a face without a solid.
  auto lone = face(profileOf(rectangle(0, 0, 1, 1)));
  check(transform(lone, Frame{}, false, nullptr), ErrorCode::Kernel, "the kernel could not move that body");
  Frame singular;
  // A zero third column makes the matrix singular: it would flatten the body onto a plane.
  singular.normal[2] = 0;
  check(transform(b, singular, true, nullptr), ErrorCode::Kernel, "the kernel could not copy that body");
  check(mirror(b, singular, nullptr), ErrorCode::Kernel, "the kernel could not mirror that body");
  // The NaN sits in the origin alone and the axes stay valid, so a test of the matrix by itself
  // would not catch it.
  Frame nan = shifted(std::nan(""), 0, 0);
  check(transform(b, nan, false, nullptr), ErrorCode::Kernel, "the kernel could not move that body");
  check(mirror(b, nan, nullptr), ErrorCode::Kernel, "the kernel could not mirror that body");
  check(mirror(lone, Frame{}, nullptr), ErrorCode::Kernel, "the kernel could not mirror that body");
}

TEST(Mirror, ImageHasPositiveVolumeAndStepNames) {
  auto b = box(10, 20, 30, 7);
  // With the plane through the world origin the frame's origin is zero and x goes to -x, so 0 to
  // 10 becomes -10 to 0.
  double p[3] = {0, 0, 0};
  double n[3] = {1, 0, 0};
  auto image = mirror(b, reflection(p, n), nullptr);
  ASSERT_TRUE(image.ok());
  EXPECT_TRUE((*image)->names.empty());
  Box3 bb = boundsOf((*image)->shape);
  EXPECT_NEAR(bb.lo[0], -10, 1e-6);
  EXPECT_NEAR(bb.hi[0], 0, 1e-6);
  for (TopExp_Explorer it((*image)->shape, TopAbs_SOLID); it.More(); it.Next()) {
    EXPECT_NEAR(volumeOf(it.Current()), 6000, 1e-6);
  }
  auto exported = tessellateForExport(*image, 0.1);
  ASSERT_TRUE(exported.ok());
  EXPECT_NEAR(meshVolume(*exported), 6000, 1e-2);  // triangles face out of the image

  NameStep step{NameStepKind::mirror, 9, 1, 0};
  auto named = mirror(b, reflection(p, n), &step);
  ASSERT_TRUE(named.ok());
  EXPECT_EQ((*named)->names.size(), 6u);
  // The wall of the x = 10 edge now lies at x = -10, and faces out of the image.
  auto infos = faceList(*named);
  ASSERT_TRUE(infos.ok());
  for (auto const& f : *infos) {
    if (f.identity == ident(7, FaceRole::wall, {12}, {step})) {
      EXPECT_NEAR(f.centroid[0], -10, 1e-6);
      EXPECT_NEAR(f.normal[0], -1, 1e-9);
    }
  }
}

TEST(Gather, MembersInOrder) {
  auto a = box(1, 1, 1, 7);
  auto one = gather({a});
  ASSERT_TRUE(one.ok());
  // A single member comes back as the same object, not as a new shape around it.
  EXPECT_EQ(one->get(), a.get());
  auto b = boxAt(5, 0, 0, 1, 1, 1, 8);
  auto f = face(profileOf(rectangle(0, 0, 1, 1, 31)));
  auto both = gather({a, b, f});
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(countOf((*both)->shape, TopAbs_SOLID), 2);
  // Six faces from each box and one from the lone face. That face adds no name, which leaves 12
  // names for 13 faces.
  EXPECT_EQ(countOf((*both)->shape, TopAbs_FACE), 13);
  ASSERT_EQ((*both)->names.size(), 12u);
  EXPECT_EQ((*both)->names[0].identity.maker, 7u);
  // Names follow member order: 0 to 5 come from the first box and 6 to 11 from the second.
  EXPECT_EQ((*both)->names[6].identity.maker, 8u);
  EXPECT_EQ((*both)->edges.size(), 4u);
  EXPECT_TRUE((*both)->entities.empty());
  // A face named in two members keeps the first member's name.
  auto twice = gather({a, a});
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ((*twice)->names.size(), 6u);
  // One null refuses the whole gather, even after a valid member, and an empty list gets the same
  // error.
  for (auto const& bad : {std::vector<ShapePtr>{}, std::vector<ShapePtr>{a, nullptr}}) {
    auto r = gather(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->code, ErrorCode::LostReference);
    EXPECT_EQ(r.error->message, "nothing to gather");
  }
}

}  // namespace
}  // namespace dulko::geom
