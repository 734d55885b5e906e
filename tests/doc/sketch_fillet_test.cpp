// Sketch fillets, driven and free: the rounded corner's geometry and ids, the refusals in order,
// the re-stamping of the references that named the corner's region, and undo and redo.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "core/constants.h"
#include "doc/model/document.h"
#include "sketch/regions.h"
#include "sketch_tool_fixtures.h"

namespace dulko::doc {
namespace {

using namespace testing;

// A corner P = (0, 0) with L0 to (10, 0) listed first and L1 to (0, 10); ids 1030 to 1034.
struct Corner : SketchDoc {
  Id p, f0, f1, l0, l1;
  Corner(double u1 = 0, double v1 = 10) {
    p = point(0, 0);
    f0 = point(10, 0);
    f1 = point(u1, v1);
    l0 = line(p, f0);
    // L1 is drawn towards P while L0 starts there, so a fillet has to replace the first end of one
    // leg and the second end of the other.
    l1 = line(f1, p);
  }
};

TEST(SketchFillet, FreeRoundsARightCornerWithATangentArcAndKeepsTheCornerAsConstruction) {
  Corner t;
  // At a right angle the setback equals the radius, since tan 45° is 1. Radius 2 therefore puts
  // the tangent points at (2, 0) and (0, 2) and the centre at (2, 2).
  const Applied applied = solvedRoundTrip(t.d, filletFree(t.sk, t.p, 2));
  // Eight ids in order: the tangent points on L0 and L1, the centre, the arc, then four
  // constraints.
  EXPECT_EQ(applied.allocated, idRange(1035, 8));
  const Sketch& s = t.s();
  EXPECT_TRUE(at(s, 1035, 2, 0));
  EXPECT_TRUE(at(s, 1036, 0, 2));
  EXPECT_TRUE(at(s, 1037, 2, 2));
  // The cross product of T0 - C and T1 - C is negative: the arc runs from T1 to T0.
  EXPECT_EQ(item(s.arcs, 1038), (SketchArc{1038, 1037, 1036, 1035, false}));
  EXPECT_EQ(item(s.lines, t.l0), (SketchLine{t.l0, 1035, t.f0, false, false}));
  EXPECT_EQ(item(s.lines, t.l1), (SketchLine{t.l1, t.f1, 1036, false, false}));
  // The corner point is kept, not deleted, and the two coincident constraints below hold it on
  // both shortened legs.
  EXPECT_TRUE(item(s.points, t.p).construction);
  EXPECT_TRUE(at(s, t.p, 0, 0));
  const std::vector<SketchConstraint> made(s.constraints.end() - 4, s.constraints.end());
  EXPECT_EQ(made, (std::vector<SketchConstraint>{{1039, ConstraintKind::coincident, t.p, t.l0, kNoId},
                                                 {1040, ConstraintKind::coincident, t.p, t.l1, kNoId},
                                                 {1041, ConstraintKind::tangent, t.l0, 1038, kNoId},
                                                 {1042, ConstraintKind::tangent, t.l1, 1038, kNoId}}));
  EXPECT_TRUE(s.distances.empty());
  const Inverse& inverse = t.d.history.back().unpack().inverse;
  EXPECT_EQ(inverse.kind, InverseKind::UnfilletCorner);
  EXPECT_EQ(inverse.createdItems, idRange(1035, 8));
  EXPECT_TRUE(inverse.createdSymbols.empty());
  EXPECT_EQ(inverse.cornerPoint, t.p);
  // The inverse keeps the corner's old flag, so undo returns it to normal geometry instead of
  // leaving it as construction.
  EXPECT_FALSE(inverse.cornerConstruction);
}

TEST(SketchFillet, DrivenKeepsItsRadiusAsADimensionFromTheCentreToTheArcStart) {
  Corner t;
  const Applied applied = solvedRoundTrip(t.d, fillet(t.sk, t.p, "1 + 1"));
  // One id more than the free fillet needs: the ninth, 1043, belongs to the radius dimension.
  EXPECT_EQ(applied.allocated, idRange(1035, 9));
  EXPECT_EQ(t.d.history.back().unpack().mintedSymbolNames, std::vector<std::string>{"d1"});
  // The arc runs from T1 to T0, so its start is 1036, the tangent point on the second leg.
  EXPECT_EQ(t.s().distances, (std::vector<SketchDistance>{{1043, 1037, 1036}}));
  // The expression is stored as typed, while the geometry below uses its value 2.
  EXPECT_EQ(t.d.symbols.renderDefinition(1043), "1 + 1");
  EXPECT_EQ(t.d.history.back().unpack().inverse.createdSymbols, std::vector<Id>{1043});
  EXPECT_TRUE(at(t.s(), 1037, 2, 2));
}

TEST(SketchFillet, AnObtuseCornerGetsItsSetbackFromTheHalfAngle) {
  Corner t(-10, 10);  // legs at 0 and 135 degrees
  mustApply(t.d, filletFree(t.sk, t.p, 1));
  // The setback is the radius divided by the tangent of half the corner angle. Half of 135° is
  // 67.5°, or 3 * pi / 8, which gives about 0.414 for radius 1. The second leg points along (-1,
  // 1), hence the factor sqrt(0.5) on both its coordinates.
  const double half = 3 * kPi / 8, setback = 1 / std::tan(half);
  EXPECT_TRUE(at(t.s(), 1035, setback, 0));
  EXPECT_TRUE(at(t.s(), 1036, -setback * std::sqrt(0.5), setback * std::sqrt(0.5)));
  EXPECT_TRUE(at(t.s(), 1037, setback, 1));
}

TEST(SketchFillet, RefusesInOrderLeavingTheDocumentAlone) {
  Corner t;
  DocBuilder b{t.d};
  // An extrude supplies a feature that exists but is not a sketch.
  const Id extrude = b.extrude({DocBuilder::profile(t.sk, 0)});
  // These points give every wrong number of lines at a corner: none at lone, one at ca and three
  // at crowded.
  const Id lone = t.point(50, 50);
  const Id cp = t.point(30, 30), ca = t.point(40, 30);
  t.line(cp, ca);
  const Id crowded = t.point(60, 0);
  for (Id far : {t.point(70, 0), t.point(60, 10), t.point(50, 0)}) t.line(crowded, far);

  const std::string noPoint = "no such point — a fillet rounds a drawn corner";
  const std::string two = "a fillet needs a corner where exactly two lines meet";
  const std::string positive = "a fillet radius must be positive";
  // NaN must fail the test for a positive radius, although every comparison with it is false, so a
  // plain check for radius <= 0 would let it through. Radius 10 on legs of length 10 puts the
  // tangent points exactly on the far ends, which already counts as too large.
  struct Case {
    Command command;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {filletFree(999999, t.p, 1), ErrorCode::NotFound, "no such feature"},
      {filletFree(extrude, t.p, 1), ErrorCode::WrongFeatureKind, "not a sketch"},
      {filletFree(t.sk, t.l0, 1), ErrorCode::NotFound, noPoint},
      {filletFree(t.sk, t.originPoint(), 1), ErrorCode::InvalidArgument, "the sketch frame is not a corner to round"},
      {filletFree(t.sk, lone, 1), ErrorCode::InvalidArgument, two},
      {filletFree(t.sk, ca, 1), ErrorCode::InvalidArgument, two},
      {filletFree(t.sk, crowded, 1), ErrorCode::InvalidArgument, two},
      {filletFree(t.sk, t.p, 0), ErrorCode::InvalidArgument, positive},
      {filletFree(t.sk, t.p, -1), ErrorCode::InvalidArgument, positive},
      {filletFree(t.sk, t.p, kNaN), ErrorCode::InvalidArgument, positive},
      {fillet(t.sk, t.p, "2 - 2"), ErrorCode::InvalidArgument, positive},
      {filletFree(t.sk, t.p, 10), ErrorCode::InvalidArgument, "the fillet radius is too large for the corner"},
      // An infinite radius is too large for any corner.
      {filletFree(t.sk, t.p, kInf), ErrorCode::InvalidArgument, "the fillet radius is too large for the corner"},
  };
  for (const Case& c : cases) EXPECT_TRUE(refused(t.d, c.command, c.code, c.message)) << c.message;

  // A driven radius that does not evaluate keeps the expression's own error and position.
  auto bad = t.d.apply(fillet(t.sk, t.p, "2 +"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error->code, ErrorCode::ExprSyntax);
  // A position of zero or more points into the expression text, so the caller can show where it
  // fails.
  EXPECT_GE(bad.error->position, 0);
}

TEST(SketchFillet, RefusesStraightCornersAndLegsWithoutLength) {
  // The second leg points first opposite to L0, at 180°, and then along it, at 0°. Neither corner
  // has an inside for an arc to fit in.
  for (auto [u, v] : {std::pair{-10.0, 0.0}, std::pair{5.0, 0.0}}) {
    Corner t(u, v);
    EXPECT_TRUE(
        refused(t.d, filletFree(t.sk, t.p, 1), ErrorCode::InvalidArgument, "the corner is straight — nothing to round"))
        << u;
  }
  // A leg without length has no direction either, and this expects the error about length, not the
  // one about a straight corner.
  Corner t(0, 0);  // L1's far end lies on P
  EXPECT_TRUE(refused(t.d, filletFree(t.sk, t.p, 1), ErrorCode::SolverDegenerate, "a leg has no length"));
}

TEST(SketchFillet, TheTangentPointsMustLieStrictlyInsideBothLegs) {
  // The legs are 10 and 3 long and the setback equals the radius, so the shorter leg sets the
  // limit. Radius 3 would leave it no length, while 2.999 leaves 0.001.
  Corner t(0, 3);
  EXPECT_TRUE(refused(t.d, filletFree(t.sk, t.p, 3), ErrorCode::InvalidArgument,
                      "the fillet radius is too large for the corner"));
  EXPECT_TRUE(t.d.apply(filletFree(t.sk, t.p, 2.999)));
}

TEST(SketchFillet, ConstructionLinesAtTheCornerAreNotCounted) {
  Corner t;
  const Id extra = t.line(t.p, t.point(-5, -5));
  EXPECT_TRUE(refused(t.d, filletFree(t.sk, t.p, 1), ErrorCode::InvalidArgument,
                      "a fillet needs a corner where exactly two lines meet"));
  // As construction the third line no longer counts, which leaves exactly two lines at the corner.
  mustApply(t.d, setConstruction(t.sk, extra, true));
  EXPECT_TRUE(t.d.apply(filletFree(t.sk, t.p, 1)));
  // The construction line still starts at the old corner point; only the two legs are moved to the
  // tangent points.
  EXPECT_EQ(item(t.s().lines, extra).a, t.p);
}

TEST(SketchFillet, AFailedSolveLeavesTheSketchAndRemovesTheRadiusButKeepsTheIdsDrawn) {
  Corner t;
  breakSketch(t);
  // A copy and not a reference, so it still shows the old state after the command has run.
  const Sketch before = t.s();
  const Id next = t.d.nextId;
  auto refusedFillet = t.d.apply(fillet(t.sk, t.p, "2"));
  ASSERT_FALSE(refusedFillet);
  EXPECT_EQ(refusedFillet.error->code, ErrorCode::SolverInconsistent);
  EXPECT_EQ(t.s(), before);
  // Nine ids are used up although nothing remains: three points, the arc, four constraints and the
  // dimension. The dimension came last, at next + 8, and its symbol must be gone.
  EXPECT_EQ(t.d.nextId, next + 9);
  EXPECT_EQ(t.d.symbols.find(next + 8), nullptr);
}

// A rectangle (1, 1)-(11, 6) drawn directly, an extrude of its region and a sketch hosted on the
// extrude's end cap whose name lists the rectangle's sides.
struct Extruded : SketchDoc {
  std::vector<Id> sides;
  Id corner = kNoId, extrude = kNoId, hosted = kNoId, stranger = kNoId;
  Extruded() {
    DocBuilder b{d};
    sides = b.rect(sk, 1, 1, 11, 6);
    // The axes take the first two places, so index 2 is the first side drawn.
    corner = s().lines[2].a;  // the rectangle's first corner
    Ref profile = DocBuilder::profile(sk, 0);
    // Fills in the entities that bound the region, so this reference names the four sides. The
    // second profile below names only the ids 1 and 2, which are no sides of the rectangle, and so
    // must stay untouched.
    d.stampProfile(profile);
    extrude = b.extrude({profile, DocBuilder::profile(sk, 0, {1, 2})});
    hosted = b.sketch(kNoId);
    Sketch& h = b.sk(hosted);
    h.face = faceRef(extrude, 1);
    h.face.face.maker = extrude;
    h.face.face.role = FaceRole::endCap;
    h.face.face.entities = sides;
    stranger = b.sketch(kNoId);
    // The same face reference with only the role changed, which shows that the role alone decides
    // whether it is rewritten.
    b.sk(stranger).face = h.face;
    b.sk(stranger).face.face.role = FaceRole::wall;
  }
  // Returns a reference into the live document, so a caller that wants the old value must copy it
  // before a command runs.
  const Ref& profile(std::size_t k) { return std::get<ExtrudePayload>(d.findFeature(extrude)->payload).profiles[k]; }
};

TEST(SketchFillet, ReferencesThatNamedTheCornerFollowItAndUndoPutsThemBack) {
  Extruded t;
  const Ref profileBefore = t.profile(0), otherBefore = t.profile(1);
  const Ref hostBefore = t.d.feature(t.hosted)->sketch()->face;
  const Ref strangerBefore = t.d.feature(t.stranger)->sketch()->face;
  ASSERT_EQ(profileBefore.profileEntities.size(), 4u);

  const Applied applied = solvedRoundTrip(t.d, filletFree(t.sk, t.corner, 1));
  const Id arc = applied.allocated[3];
  const Ref& profile = t.profile(0);
  // The new list must match what the region finder reports for the sketch after the fillet, not
  // just the old list with one id added by hand.
  EXPECT_EQ(profile.profileEntities, sketch::regionEntities(t.s(), profile.selectorIndex));
  // The binary search needs the entities sorted by id.
  EXPECT_TRUE(std::binary_search(profile.profileEntities.begin(), profile.profileEntities.end(), arc));
  EXPECT_EQ(t.profile(1), otherBefore);  // did not name the corner's two sides
  std::vector<Id> hostEntities = t.sides;
  // The cap keeps its four sides, which are shortened but still there, and gains the arc at its
  // place in id order.
  hostEntities.insert(std::upper_bound(hostEntities.begin(), hostEntities.end(), arc), arc);
  EXPECT_EQ(t.d.feature(t.hosted)->sketch()->face.face.entities, hostEntities);
  EXPECT_EQ(t.d.feature(t.stranger)->sketch()->face, strangerBefore);  // a wall, not a cap

  const Inverse& inverse = t.d.history.back().unpack().inverse;
  // Only references that changed are saved, each with its feature, its place and its old content.
  // The second profile and the wall are not in the list.
  EXPECT_EQ(inverse.profileRefs,
            (std::vector<SavedProfileRef>{{t.extrude, 0, profileBefore}, {t.hosted, 0, hostBefore}}));
  ASSERT_TRUE(t.d.undo());
  EXPECT_EQ(t.profile(0), profileBefore);
  EXPECT_EQ(t.d.feature(t.hosted)->sketch()->face, hostBefore);
}

}  // namespace
}  // namespace dulko::doc
