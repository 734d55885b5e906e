// Fuse, cut, common and overlaps: volumes, carried names and refusals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopExp.hxx>

#include "core_fixtures.h"
#include "geom/boolean.h"
#include "geom/numbering.h"

namespace dulko::geom {
namespace {

using namespace testing;

// Every name sits on a face of the result.
void expectNamesOnResult(Shape const& s) {
  // The map matches shapes by underlying shape and location and ignores orientation, so a name
  // whose face sits reversed in the result still counts as present.
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(s.shape, TopAbs_FACE, faces);
  for (auto const& named : s.names) EXPECT_TRUE(faces.Contains(named.face));
}

// The identity of the face whose bounds reach `z` on top (hi) or bottom (lo).
std::vector<FaceIdentity> namesOfFacesAt(Shape const& s, int axis, double value, bool high) {
  // Walks the named faces only, so a face without a name never shows up here, and a face split
  // into several pieces yields its identity once per piece.
  std::vector<FaceIdentity> out;
  for (auto const& named : s.names) {
    Box3 b = boundsOf(named.face);
    double lo = b.lo[axis], hi = b.hi[axis];
    // Equal bounds along the axis mean the face is flat and square to it. On a box of height 10
    // the top has lo = hi = 10 in z and is kept, while a wall runs from 0 to 10 and is dropped.
    if (std::abs(hi - lo) < 1e-6 && std::abs((high ? hi : lo) - value) < 1e-6) out.push_back(named.identity);
  }
  return out;
}

TEST(Boolean, FuseOverlappingBoxesCarriesBothNames) {
  auto a = box(10, 10, 10, 7);
  auto b = boxAt(5, 5, 5, 10, 10, 10, 8);
  auto r = fuse(a, b);
  ASSERT_TRUE(r.ok());
  // The boxes span 0..10 and 5..15 on each axis, so they share a 5 x 5 x 5 cube that must be
  // counted once.
  EXPECT_NEAR(volumeOf((*r)->shape), 2000 - 125, 1e-6);
  Box3 bb = boundsOf((*r)->shape);
  EXPECT_NEAR(bb.hi[2], 15, 1e-6);
  EXPECT_TRUE((*r)->edges.empty());
  EXPECT_TRUE((*r)->entities.empty());
  expectNamesOnResult(**r);
  // Every face of the union comes from a named input face.
  auto names = faceNameList(*r);
  ASSERT_TRUE(names.ok());
  for (auto const& id : *names) EXPECT_FALSE(id.unnamed());
  EXPECT_EQ(namesOfFacesAt(**r, 2, 15, true), std::vector<FaceIdentity>{ident(8, FaceRole::endCap, {100})});
  EXPECT_EQ(namesOfFacesAt(**r, 2, 0, false), std::vector<FaceIdentity>{ident(7, FaceRole::startCap, {100})});
}

TEST(Boolean, FuseOfSeparateBodiesKeepsBoth) {
  auto r = fuse(box(1, 1, 1, 7), boxAt(5, 0, 0, 1, 1, 1, 8));
  ASSERT_TRUE(r.ok());
  // The second box starts at x = 5, clear of the first, which ends at x = 1. The result is
  // therefore two solids with six named faces each.
  EXPECT_EQ(countOf((*r)->shape, TopAbs_SOLID), 2);
  EXPECT_EQ((*r)->names.size(), 12u);
}

TEST(Boolean, CoincidentFaceKeepsTheFirstBodysName) {
  auto a = box(10, 10, 10, 7);
  auto b = box(10, 10, 5, 8);  // same bottom face as a
  auto r = fuse(a, b);
  ASSERT_TRUE(r.ok());
  // The lower box lies wholly within the first, so the union adds no volume.
  EXPECT_NEAR(volumeOf((*r)->shape), 1000, 1e-6);
  auto bottom = namesOfFacesAt(**r, 2, 0, false);
  // Without this the loop below would pass on an empty list and prove nothing.
  ASSERT_FALSE(bottom.empty());
  for (auto const& id : bottom) EXPECT_EQ(id.maker, 7u);
}

TEST(Boolean, CutHoleAndSplitFace) {
  auto a = box(10, 10, 10, 7);
  auto drill = face(profileOf(circle(5, 5, 2, 21), {}, {200}));
  // The tool runs from z = -1 to z = 11, past both ends of the box. Its caps stay outside the
  // body, so only its wall can leave a face in the result.
  auto tool = extrude(drill, Frame{}, -1, 12, 8);
  ASSERT_TRUE(tool.ok());
  auto holed = cut(a, *tool);
  ASSERT_TRUE(holed.ok());
  EXPECT_NEAR(volumeOf((*holed)->shape), 1000 - kPi * 4 * 10, 1e-6);
  EXPECT_EQ(facesNamed(**holed, ident(8, FaceRole::wall, {21})), 1);  // the bore is the tool's wall
  EXPECT_EQ(facesNamed(**holed, ident(8, FaceRole::endCap, {200})), 0);
  EXPECT_EQ(facesNamed(**holed, ident(7, FaceRole::endCap, {100})), 1);
  expectNamesOnResult(**holed);

  // A slot across the top splits the top face: both pieces carry its name.
  auto slot = boxAt(4, -1, 5, 2, 12, 6, 9);
  auto split = cut(a, slot);
  ASSERT_TRUE(split.ok());
  // The slot spans x 4..6 and z 5..11 and overshoots the box in y, so it removes 2 x 10 x 5 and
  // leaves the top in two strips, x 0..4 and x 6..10.
  EXPECT_NEAR(volumeOf((*split)->shape), 1000 - 2 * 10 * 5, 1e-6);
  EXPECT_EQ(facesNamed(**split, ident(7, FaceRole::endCap, {100})), 2);
  expectNamesOnResult(**split);
}

TEST(Boolean, EmptyResultsAndOverlap) {
  auto a = box(10, 10, 10, 7);
  // A failed ASSERT leaves only this lambda, not the test, so the later checks still run.
  auto check = [](Result<ShapePtr> const& r, ErrorCode code, const char* message) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->code, code);
    EXPECT_EQ(r.error->message, message);
    EXPECT_EQ(r.error->position, -1);
  };
  check(cut(a, boxAt(-1, -1, -1, 12, 12, 12, 8)), ErrorCode::Kernel, "the cut removes the entire body");
  auto apart = boxAt(20, 0, 0, 1, 1, 1, 8);
  check(common(a, apart), ErrorCode::Kernel, "the bodies do not overlap");
  EXPECT_FALSE(*overlaps(a, apart));
  // This box starts at x = 10, where the first one ends. They share a face but no volume, which
  // must count as not overlapping.
  auto touching = boxAt(10, 0, 0, 5, 5, 5, 8);
  check(common(a, touching), ErrorCode::Kernel, "the bodies do not overlap");
  EXPECT_FALSE(*overlaps(a, touching));
  auto inside = boxAt(5, 5, 5, 10, 10, 10, 8);
  EXPECT_TRUE(*overlaps(a, inside));
  auto shared = common(a, inside);
  ASSERT_TRUE(shared.ok());
  EXPECT_NEAR(volumeOf((*shared)->shape), 125, 1e-6);
  expectNamesOnResult(**shared);
  // The second box reaches z = 15, so the shared cube is closed at z = 10 by the first box's top
  // and takes its name.
  EXPECT_EQ(namesOfFacesAt(**shared, 2, 10, true), std::vector<FaceIdentity>{ident(7, FaceRole::endCap, {100})});

  ShapePtr none;
  check(fuse(none, a), ErrorCode::LostReference, "nothing to join");
  check(fuse(a, none), ErrorCode::LostReference, "nothing to join");
  check(cut(none, a), ErrorCode::LostReference, "nothing to cut");
  check(common(a, none), ErrorCode::LostReference, "nothing to intersect");
  auto o = overlaps(none, a);
  ASSERT_FALSE(o.ok());
  EXPECT_EQ(o.error->message, "nothing to intersect");
}

// The edges a Boolean makes carry their curves on the planes they bound, so that no later reader
// projects them afresh; edges its inputs hold are left as they were (ResultsMatchTheKernelsDefaults).
TEST(Boolean, MadeEdgesKeepTheirCurvesOnPlanes) {
  auto base = box(10, 10, 10, 7);
  auto stack = fuse(base, boxAt(2, 2, 10, 4, 4, 5, 8));
  ASSERT_TRUE(stack.ok());
  auto slot = boxAt(4, -1, 3, 2, 12, 4, 9);
  auto holed = cut(*stack, slot);
  ASSERT_TRUE(holed.ok());
  // Collects the edges of both operands of the cut, so that the loop can skip those that passed
  // through unchanged.
  TopTools_IndexedMapOfShape held;
  TopExp::MapShapes((*stack)->shape, TopAbs_EDGE, held);
  TopExp::MapShapes(slot->shape, TopAbs_EDGE, held);
  int made = 0;
  for (TopExp_Explorer f((*holed)->shape, TopAbs_FACE); f.More(); f.Next()) {
    for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) {
      if (held.Contains(e.Current())) continue;
      double first = 0, last = 0;
      Standard_Boolean stored = Standard_False;
      // For a plane the kernel computes a missing curve on the fly and returns it all the same, so
      // only the stored flag tells a kept curve from a projected one.
      BRep_Tool::CurveOnSurface(TopoDS::Edge(e.Current()), TopoDS::Face(f.Current()), first, last, &stored);
      EXPECT_TRUE(stored);
      ++made;
    }
  }
  // Guards against a loop that skipped everything. The slot bores a tunnel with four edges at each
  // mouth and four along it, and each edge is met once per face it bounds.
  EXPECT_GT(made, 10);
}

TEST(Boolean, ResultHasNoProfileEvenWhenInputsDo) {
  auto a = box(10, 10, 10, 7);
  Shape withProfile;
  withProfile.shape = boxAt(5, 5, 5, 10, 10, 10, 8)->shape;
  // The profile has nothing to do with the solid; it only gives the input edges and entities that
  // a result could wrongly inherit.
  withProfile.edges = face(profileOf(rectangle(0, 0, 1, 1, 3)))->edges;
  withProfile.entities = {1, 2};
  auto b = detail::makeShapePtr(std::move(withProfile));
  for (auto const& r : {fuse(b, a), cut(b, a), common(b, a)}) {
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE((*r)->edges.empty());
    EXPECT_TRUE((*r)->entities.empty());
  }
}

// Inputs shown to face out skip the kernel's inside-out check; the results are the kernel's own
// (with its inside-out check, and non-destructive as every Boolean here runs), shape for shape,
// and an inside-out input still gets the check.
TEST(Boolean, ResultsMatchTheKernelsDefaults) {
  // Comparing the written text covers geometry, topology and orientation, which is far stricter
  // than comparing volumes.
  auto written = [](TopoDS_Shape const& shape) {
    std::ostringstream out;
    BRepTools::Write(shape, out);
    return out.str();
  };
  auto kernels = [&]<class Algorithm>(Algorithm&& algorithm, TopoDS_Shape const& a, TopoDS_Shape const& b) {
    TopTools_ListOfShape arguments, tools;
    arguments.Append(a);
    // The order matters for a cut, where the tools are taken away from the arguments.
    tools.Append(b);
    algorithm.SetArguments(arguments);
    algorithm.SetTools(tools);
    // The same two shapes feed several runs, so a run that altered them would change what the
    // later ones write.
    algorithm.SetNonDestructive(Standard_True);
    algorithm.Build();
    TopoDS_Shape const result = algorithm.Shape();
    detail::storePlaneCurves(result, {&a, &b});  // as the layer's Booleans do
    return written(result);
  };
  auto inverted = [](ShapePtr const& s) {
    Shape value;
    // Reversing flips only the orientation flag and shares the geometry, which turns the solid
    // inside out.
    value.shape = s->shape.Reversed();
    return detail::makeShapePtr(std::move(value));
  };
  ShapePtr const stack = *fuse(box(10, 10, 5, 7), boxAt(0, 0, 5, 10, 10, 5, 8));
  struct Case {
    char const* what;
    ShapePtr a, b;
  } const cases[] = {
      {"overlapping boxes", box(10, 10, 10, 7), boxAt(5, 5, 5, 10, 10, 10, 8)},
      {"a pad on a stack", stack, boxAt(0, 0, 10, 10, 10, 5, 9)},
      {"a cylinder through a box", box(10, 10, 10, 7), cylinder(3, 20)},
      {"an inside-out box", inverted(box(10, 10, 10, 7)), boxAt(5, 5, 5, 10, 10, 10, 8)},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixtures return null when a build fails, so this must come before the shapes are
    // dereferenced.
    ASSERT_TRUE(c.a && c.b);
    TopoDS_Shape const& a = c.a->shape;
    TopoDS_Shape const& b = c.b->shape;
    auto fused = fuse(c.a, c.b);
    ASSERT_TRUE(fused.ok());
    EXPECT_EQ(written((*fused)->shape), kernels(BRepAlgoAPI_Fuse(), a, b));
    // Common and cut refuse empty results; the others match.
    auto shared = common(c.a, c.b);
    if (shared.ok()) {
      EXPECT_EQ(written((*shared)->shape), kernels(BRepAlgoAPI_Common(), a, b));
    }
    auto rest = cut(c.a, c.b);
    if (rest.ok()) {
      EXPECT_EQ(written((*rest)->shape), kernels(BRepAlgoAPI_Cut(), a, b));
    }
    // The pad only touches the stack, so its common is refused and its cut is what gets compared.
    // If both were refused, the case would have checked the fuse alone.
    EXPECT_TRUE(shared.ok() || rest.ok());
  }
  // The proof depends on orientation: it holds for the fused stack and fails for the same solid
  // reversed.
  EXPECT_TRUE(stack->proof().holds());
  EXPECT_FALSE(inverted(stack)->proof().holds());
}

}  // namespace
}  // namespace dulko::geom
