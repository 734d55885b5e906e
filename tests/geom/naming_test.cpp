// Naming helpers: identity order, first name wins, face directory, edge names, classifier.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <BRepFilletAPI_MakeFillet.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>

#include "core_fixtures.h"

namespace dulko::geom {
namespace {

using namespace testing;
using detail::FaceDirectory;

TEST(FaceIdentityOrder, ComparesMakerRoleEntitiesThenSteps) {
  NameStep copy{NameStepKind::copy, 9, 0, 0};
  NameStep mirror{NameStepKind::mirror, 1, 0, 0};
  struct Case {
    FaceIdentity lo;
    FaceIdentity hi;
  };
  // The first field that differs decides, and several pairs have a later field pointing the other
  // way. In the first, maker 1 sorts before maker 2 although its entity 9 is larger than 1. In the
  // last, a default identity sorts before a start cap of maker 0.
  std::vector<Case> cases = {
      {ident(1, FaceRole::wall, {9}), ident(2, FaceRole::startCap, {1})},
      {ident(2, FaceRole::startCap, {9}), ident(2, FaceRole::endCap, {1})},
      {ident(2, FaceRole::wall, {1, 5}), ident(2, FaceRole::wall, {2})},
      {ident(2, FaceRole::wall, {1}), ident(2, FaceRole::wall, {1, 0})},  // proper prefix is smaller
      {ident(2, FaceRole::wall, {1}, {copy}), ident(2, FaceRole::wall, {1}, {mirror})},
      {ident(2, FaceRole::wall, {1}, {NameStep{NameStepKind::pattern, 4, 1, 2}}),
       ident(2, FaceRole::wall, {1}, {NameStep{NameStepKind::pattern, 4, 1, 3}})},
      {FaceIdentity{}, ident(0, FaceRole::startCap, {})},
  };
  for (auto const& c : cases) {
    // Both directions are checked, and below an identity against itself, because sorting and
    // ordered containers need a strict order.
    EXPECT_TRUE(c.lo < c.hi);
    EXPECT_FALSE(c.hi < c.lo);
  }
  FaceIdentity x = ident(3, FaceRole::wall, {4}, {copy});
  EXPECT_FALSE(x < x);
}

TEST(Naming, FirstNameWinsAndOnlyFacesAreNamed) {
  auto b = box(1, 1, 1, 0);
  std::vector<NamedFace> names;
  TopExp_Explorer it(b->shape, TopAbs_FACE);
  TopoDS_Shape face = it.Current();
  detail::pushName(names, face, ident(1, FaceRole::wall, {1}));
  // A reversed face is still the same face, so this second name is dropped. The null shape and the
  // solid that follow are not faces and add nothing.
  detail::pushName(names, face.Reversed(), ident(2, FaceRole::wall, {2}));
  detail::pushName(names, TopoDS_Shape(), ident(3, FaceRole::wall, {3}));
  detail::pushName(names, b->shape, ident(4, FaceRole::wall, {4}));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].identity, ident(1, FaceRole::wall, {1}));
  // The entry keeps the face as it was first handed in, with its orientation.
  EXPECT_EQ(names[0].face.Orientation(), face.Orientation());
}

TEST(Naming, DirectoryAndEdgeNames) {
  auto b = box(1, 1, 1, 7);
  FaceDirectory directory(*b);
  EXPECT_EQ(directory.faces.Extent(), 6);
  // Looking up the reversed face shows that orientation plays no part in finding a name.
  for (auto const& named : b->names) EXPECT_EQ(directory.nameOf(named.face.Reversed()), named.identity);
  // A face that is not part of the shape reads as unnamed.
  auto other = box(1, 1, 1, 8);
  EXPECT_TRUE(directory.nameOf(other->names[0].face).unnamed());

  // Maps each edge to the faces that hold it, which is where an edge gets its name from: the
  // identities of its faces. Kernel maps count from 1, hence the loop bounds.
  TopTools_IndexedDataMapOfShapeListOfShape ancestors;
  TopExp::MapShapesAndAncestors(b->shape, TopAbs_EDGE, TopAbs_FACE, ancestors);
  for (int i = 1; i <= ancestors.Extent(); ++i) {
    EdgeIdentity e = detail::edgeNameOf(directory, ancestors, TopoDS::Edge(ancestors.FindKey(i)));
    EXPECT_FALSE(e.a.unnamed());
    // The two face names are kept in ascending order, so an edge's name does not depend on which
    // face is met first.
    EXPECT_FALSE(e.b < e.a);
  }
  // An edge of another shape is not a key: unnamed.
  TopExp_Explorer foreign(other->shape, TopAbs_EDGE);
  EXPECT_EQ(detail::edgeNameOf(directory, ancestors, TopoDS::Edge(foreign.Current())), EdgeIdentity{});

  // An unnamed body gives all-zero edge names.
  auto plain = box(1, 1, 1, 0);
  FaceDirectory plainDirectory(*plain);
  TopTools_IndexedDataMapOfShapeListOfShape plainAncestors;
  TopExp::MapShapesAndAncestors(plain->shape, TopAbs_EDGE, TopAbs_FACE, plainAncestors);
  EXPECT_EQ(detail::edgeNameOf(plainDirectory, plainAncestors, TopoDS::Edge(plainAncestors.FindKey(1))),
            EdgeIdentity{});
}

TEST(Naming, ClassifierIsBuiltOnceAndOnlyForSolids) {
  auto f = face(profileOf(rectangle(0, 0, 1, 1)));
  // A lone face has no inside to classify. The call still returns an object, marked as not loaded,
  // and returns the same one when asked again.
  SolidSense* s = f->sense();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->loaded);
  EXPECT_EQ(f->sense(), s);
  auto b = box(1, 1, 1);
  EXPECT_TRUE(b->sense()->loaded);
  EXPECT_EQ(b->sense(), b->sense());
}

TEST(Naming, ThreadsAskingTogetherShareOneClassifier) {
  // A race may show up only now and then, so the test repeats. Each round needs a new body,
  // because once a body has its classifier there is nothing left to compete for.
  for (int round = 0; round < 20; ++round) {
    auto b = box(1, 1, 1);
    std::atomic<bool> go{false};
    std::vector<SolidSense*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      // The index is captured by value because the loop goes on changing it. Each thread writes
      // only its own element of a vector sized beforehand, so the writes need no lock.
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        seen[i] = b->sense();
      });
    }
    // The threads spin until this is set, so that their calls fall as close together as possible.
    go = true;
    // The results may be read only after every thread has been joined.
    for (auto& t : threads) t.join();
    for (SolidSense* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_TRUE(seen[0]->loaded);
  }
}

TEST(Naming, BevelFacesNamedBySlot) {
  auto b = box(10, 10, 10, 0);
  std::vector<TopoDS_Edge> edges = detail::edgesOf(b->shape);
  BRepFilletAPI_MakeFillet fillet(b->shape);
  fillet.Add(1.0, edges[0]);
  fillet.Add(1.0, edges[1]);
  fillet.Build();
  ASSERT_TRUE(fillet.IsDone());
  // The numbers pick edges from the list, and slots and steps run parallel to them. The first edge
  // has slot 5 and a pattern step, and both end up in its bevel's name. The second has slot 0 and
  // gets no name, so two rounded edges yield one entry.
  unsigned int numbers[2] = {0, 1};
  unsigned long slots[2] = {5, 0};
  NameStep steps[2] = {{NameStepKind::pattern, 3, 1, 0}, {}};
  std::vector<NamedFace> names;
  detail::nameBevelFaces(fillet, edges, numbers, 2, 9, slots, steps, names);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].identity, ident(9, FaceRole::bevel, {5}, {steps[0]}));
  std::vector<NamedFace> none;
  // Without a maker (0) or without slots there is nothing to build a name from, and the list stays
  // empty.
  detail::nameBevelFaces(fillet, edges, numbers, 2, 0, slots, steps, none);
  detail::nameBevelFaces(fillet, edges, numbers, 2, 9, nullptr, steps, none);
  EXPECT_TRUE(none.empty());
}

TEST(Naming, PropagateKeepsNamesThroughAModification) {
  auto b = box(10, 10, 10, 7);
  std::vector<TopoDS_Edge> edges = detail::edgesOf(b->shape);
  BRepFilletAPI_MakeFillet fillet(b->shape);
  fillet.Add(1.0, edges[0]);
  fillet.Build();
  ASSERT_TRUE(fillet.IsDone());
  std::vector<NamedFace> names;
  // Names are carried over using the fillet's own record of what became of each face, so it must
  // have been built first. The new round face gets no name here, which leaves six.
  detail::propagateNames(fillet, *b, fillet.Shape(), names);
  // Every box face survives a single-edge round, trimmed or untouched.
  EXPECT_EQ(names.size(), 6u);
  TopTools_IndexedMapOfShape resultFaces;
  TopExp::MapShapes(fillet.Shape(), TopAbs_FACE, resultFaces);
  // The names must be attached to faces of the result. A trimmed face is a new one, and an entry
  // still holding the box's old face would fail here.
  for (auto const& named : names) EXPECT_TRUE(resultFaces.Contains(named.face));
}

}  // namespace
}  // namespace dulko::geom
