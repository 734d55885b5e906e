/*
 * Checks which references may serve as a mirror plane, midplane side or extrude stop, and what the
 * pattern, mirror and bevel previews return. The Sides fixture wires a padded box to a fake oracle
 * that supplies its faces and edges, so picks by index can be stamped with stable identities.
 * Previews evaluate their text and hand back frames or a size without editing the document: the
 * tests take a snapshot first, run successes and refusals, then compare. Part membership matters
 * throughout, as picks are judged against the active part.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "doc/frames/frames.h"
#include "frame_doc_fixtures.h"

namespace dulko::doc {
namespace {

using test::applyPoint;
using test::failsWith;
using test::FrameDoc;
using test::frameNear;
using test::near3;
using Use = Document::PlaneSideUse;

// A box in the active part with its top face known to the oracle, and a second part.
struct Sides : FrameDoc {
  testing::FakeFaceOracle oracle;
  // Members are initialised in declaration order: the box needs the square's sketch, and the
  // second part is added after both, so this order must stay.
  Square sq = square();
  Id box = pad(sq.sketch, "10");
  Id other = b.part();
  Sides() {
    // The document is given only the oracle's address, so later changes to the oracle's bodies
    // show up in its answers.
    doc.faceOracle = &oracle;
    auto& body = oracle.bodies[box];
    body.madeAt = 1;
    // Face index 0: the flat top at height 10, the length the square was padded by.
    OracleFace top;
    top.planar = true;
    top.identity = face(box, FaceRole::endCap);
    top.normal[2] = 1;
    top.point[2] = 10;
    // Face index 1: planar is left at its default, and the document treats this face as curved.
    OracleFace round;
    round.identity = face(box, FaceRole::wall, {sq.lines[0]});
    body.faces = {top, round};
    OracleEdge e;
    e.identity.a = face(box, FaceRole::endCap);
    e.identity.b = face(box, FaceRole::wall, {sq.lines[0]});
    // The same face on both sides leaves nothing to tell this edge by, so it cannot be given a
    // stable identity.
    OracleEdge seam;
    seam.identity.a = seam.identity.b = face(box, FaceRole::endCap);
    // Only index 2 is the seam. The other five share one identity, so tests can pick several
    // distinct indices that all stamp successfully.
    body.edges = {e, e, seam, e, e, e};
  }
  // Builds a raw pick holding just the body and the face index; the face's identity is left blank
  // for the document to stamp.
  Ref faceSide(Id body, std::uint32_t i) const {
    Ref r = wholeFeatureRef(body);
    r.selector = Selector::faceIndex;
    r.selectorIndex = i;
    return r;
  }
  // Everything a preview must leave as it was.
  struct Snapshot {
    Id nextId;
    std::vector<Feature> features;
    std::vector<Relation> relations;
    std::vector<std::uint64_t> symbols;
    std::uint64_t revision;
    std::size_t history;
  };
  // Features and relations are copied in full, symbols by id and history by length. Take it after
  // the test's own setup, since every edit made later counts as a difference.
  Snapshot snapshot() const {
    return {doc.nextId, doc.features, doc.relations, doc.symbols.ids(), doc.revision, doc.history.size()};
  }
  void expectUnchanged(const Snapshot& s) const {
    EXPECT_EQ(doc.nextId, s.nextId);
    EXPECT_EQ(doc.features, s.features);
    EXPECT_EQ(doc.relations, s.relations);
    EXPECT_EQ(doc.symbols.ids(), s.symbols);
    EXPECT_EQ(doc.revision, s.revision);
    EXPECT_EQ(doc.history.size(), s.history);
    // Compared with empty and not with the snapshot, as no part may still be in the middle of
    // being placed once a call has returned.
    EXPECT_TRUE(doc.placingParts.empty());
  }
};

TEST(PlaneSides, ShapesAndPlanes) {
  Sides t;
  // A wrong shape of reference is InvalidArgument, with wording chosen by the use, whereas a
  // well-formed plane reference to something that is no plane is InvalidPlane.
  EXPECT_TRUE(failsWith(t.doc.checkPlaneSide(sketchEntityRef(t.sq.lines[0]), Use::MirrorPlane),
                        ErrorCode::InvalidArgument,
                        "a mirror stands about a plane or a planar face — pick a plane or a flat face"));
  EXPECT_TRUE(failsWith(t.doc.checkPlaneSide(wholeFeatureRef(t.box), Use::MidplaneSide), ErrorCode::InvalidArgument,
                        "a midplane stands between two planes or planar faces — pick a plane or a flat face for each "
                        "side"));
  // The anchor is a plane but the selector asks for one of its faces, and that mix is refused even
  // though the plane exists.
  Ref planeAsFace = planeRef(kOriginPlaneXY);
  planeAsFace.selector = Selector::faceIndex;
  EXPECT_TRUE(failsWith(t.doc.checkExtrudeObject(planeAsFace), ErrorCode::InvalidArgument,
                        "an extrude stops at a plane or a planar face — pick a plane or a flat face"));
  // The box's id exists, but a pad is not a plane.
  EXPECT_TRUE(failsWith(t.doc.checkExtrudeObject(planeRef(t.box)), ErrorCode::InvalidPlane,
                        "an extrude stops at origin planes, datum planes and planar faces"));
  EXPECT_TRUE(failsWith(t.doc.checkPlaneSide(planeRef(0), Use::MidplaneSide), ErrorCode::InvalidPlane,
                        "a midplane stands between origin planes, datum planes and planar faces"));
  // A use outside the named ones falls through to the midplane wording.
  EXPECT_TRUE(failsWith(t.doc.checkPlaneSide(planeRef(t.box), static_cast<Use>(5)), ErrorCode::InvalidPlane,
                        "a midplane stands between origin planes, datum planes and planar faces"));
  // Another part's origin plane.
  auto foreign = t.doc.checkPlaneSide(planeRef(t.doc.part(t.other)->planeXY), Use::MirrorPlane);
  ASSERT_FALSE(foreign);
  // Finding the text at position 0 means the message starts with it; the part's name after it is
  // left unchecked.
  EXPECT_EQ(foreign.error->message.rfind("that plane belongs to part '", 0), 0u) << foreign.error->message;
  // A plane side comes back bare, and without an oracle too.
  t.doc.faceOracle = nullptr;
  // Leftovers from an earlier face pick. They must be dropped, or two picks of the same plane
  // would compare unequal.
  Ref stale = planeRef(kOriginPlaneXZ);
  stale.face = FrameDoc::face(t.box, FaceRole::endCap);
  stale.selectorIndex = 7;
  stale.faceU = 3;
  EXPECT_EQ(*t.doc.checkPlaneSide(stale, Use::ExtrudeObject), planeRef(kOriginPlaneXZ));
  const Id datum = t.offsetPlane(kOriginPlaneXY, 0, 0, 3);
  EXPECT_EQ(*t.doc.checkPlaneSide(planeRef(datum), Use::MidplaneSide), planeRef(datum));
  // Unlike a plane, a face cannot be resolved without the oracle.
  EXPECT_TRUE(failsWith(t.doc.checkPlaneSide(t.faceSide(t.box, 0), Use::MirrorPlane), ErrorCode::InvalidArgument,
                        "no geometry is available to pick a face from"));
}

TEST(PlaneSides, FacesAreStampedAsSketchPicks) {
  Sides t;
  Ref given = t.faceSide(t.box, 0);
  given.face = FrameDoc::face(999, FaceRole::wall);  // whatever the caller carried is replaced
  auto side = t.doc.checkPlaneSide(given, Use::ExtrudeObject);
  ASSERT_TRUE(side) << side.error->message;
  EXPECT_EQ(side->face, FrameDoc::face(t.box, FaceRole::endCap));
  EXPECT_TRUE(side->hasFaceWitness);
  // Index 1 is the curved wall. The wording speaks of a sketch even for a mirror, because faces go
  // through the same check as sketch picks.
  EXPECT_TRUE(failsWith(t.doc.checkPlaneSide(t.faceSide(t.box, 1), Use::MirrorPlane), ErrorCode::InvalidArgument,
                        "a sketch needs a planar face — that one is curved"));
  EXPECT_TRUE(failsWith(t.doc.checkPlaneSide(t.faceSide(4040, 0), Use::MirrorPlane), ErrorCode::NotFound,
                        "no such body"));
  // The message below still says 'Sketch1', so refusals do not name the feature by its label.
  t.doc.findFeature(t.sq.sketch)->label = "Base sketch";
  EXPECT_TRUE(failsWith(t.doc.checkPlaneSide(t.faceSide(t.sq.sketch, 0), Use::MirrorPlane),
                        ErrorCode::WrongFeatureKind, "'Sketch1' is not a body"));
  // The box stays in the first part, so switching the active part is enough to make its face
  // foreign.
  t.doc.activePart = t.other;
  auto foreign = t.doc.checkPlaneSide(t.faceSide(t.box, 0), Use::MirrorPlane);
  ASSERT_FALSE(foreign);
  EXPECT_NE(foreign.error->message.find("' belongs to part '"), std::string::npos) << foreign.error->message;
}

TEST(Previews, GridInstancesRowByRow) {
  Sides t;
  const auto before = t.snapshot();
  // Three columns of step (10, 0, 0) by two rows of step (0, 5, 0) make six instances. The
  // original at (0, 0, 0) is left out, which leaves five, with the column running fastest.
  auto frames = t.doc.patternPreviewGrid({t.box}, false, "3", "10", "0", "0", "2", "0", "5", "0");
  ASSERT_TRUE(frames) << frames.error->message;
  const test::V expected[] = {{10, 0, 0}, {20, 0, 0}, {0, 5, 0}, {10, 5, 0}, {20, 5, 0}};
  ASSERT_EQ(frames->size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(frameNear((*frames)[i], expected[i], {0, 0, 1}, {1, 0, 0}, {0, 1, 0})) << i;
  }
  // One by one is only the original, so there is nothing to repeat.
  EXPECT_EQ(t.doc.patternPreviewGrid({t.box}, false, "1", "1", "0", "0", "1", "0", "0", "0").error->message,
            "a pattern needs at least two instances");
  // 16 × 17 = 272 is over the limit of 256, though each count alone is below it; the product is
  // what is limited.
  EXPECT_EQ(t.doc.patternPreviewGrid({t.box}, false, "16", "1", "0", "0", "17", "0", "0", "0").error->message,
            "a pattern stops at 256 instances");
  // Steps are evaluated x, vx, y, vy, z, vz: a unit error in vx comes before a name error in y.
  auto order = t.doc.patternPreviewGrid({t.box}, false, "2", "1", "nosuch", "0", "1", "2 deg", "0", "0");
  ASSERT_FALSE(order);
  EXPECT_EQ(order.error->code, ErrorCode::ExprUnitMismatch);
  EXPECT_EQ(t.doc.patternPreviewGrid({}, false, "2", "1", "0", "0", "1", "0", "0", "0").error->message,
            "a pattern needs a feature to repeat");
  // Text that does not parse reports where it failed, so the position is a real offset.
  EXPECT_GE(t.doc.patternPreviewGrid({t.box}, false, "2 +", "1", "0", "0", "1", "0", "0", "0").error->position, 0);
  t.expectUnchanged(before);
  // In a part turned a quarter about z, the steps are read in the part's axes.
  t.partFrame(kDefaultPartId, 0, 0, 0, 0, 0, 90);
  auto turned = t.doc.patternPreviewGrid({t.box}, false, "2", "10", "0", "0", "1", "0", "0", "0");
  // The step of 10 along the part's x lands on world y after the quarter turn.
  EXPECT_TRUE(near3("step", (*turned)[0].origin, {0, 10, 0}, 1e-9));
}

TEST(Previews, CircularInstances) {
  Sides t;
  const Id s = t.b.sketch(kOriginPlaneXY);
  // Two separate points at the same place: a valid line in a sketch, but without a direction to
  // turn about.
  const Id axis = t.b.line(s, t.b.point(s, 0, 0), t.b.point(s, 0, 0));
  const Id yAxis = t.b.sk(s).yAxis;
  const Id circle = t.b.circle(s, 0, 0, 1);
  const auto before = t.snapshot();
  // The angle is the step between neighbours and not the total sweep: four instances at 90 degrees
  // stand at 0, 90, 180 and 270, and the first is the original.
  auto frames = t.doc.patternPreviewCircular({t.box}, false, "4", sketchEntityRef(yAxis), "90");
  ASSERT_TRUE(frames) << frames.error->message;
  ASSERT_EQ(frames->size(), 3u);
  // Quarter turns about the y axis: x goes to -z, -x, +z.
  const test::V images[] = {{0, 0, -1}, {-1, 0, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(near3("x", applyPoint((*frames)[i], {1, 0, 0}).data(), images[i], 1e-9));
  EXPECT_TRUE(failsWith(t.doc.patternPreviewCircular({t.box}, false, "4", sketchEntityRef(axis), "90"),
                        ErrorCode::SolverDegenerate, "the pattern's axis has no direction"));
  EXPECT_TRUE(failsWith(t.doc.patternPreviewCircular({t.box}, false, "4", sketchEntityRef(circle), "90"),
                        ErrorCode::InvalidArgument, "a circular pattern's axis is a line in a sketch"));
  EXPECT_TRUE(failsWith(t.doc.patternPreviewCircular({t.box}, false, "300", sketchEntityRef(yAxis), "90"),
                        ErrorCode::InvalidArgument, "a pattern stops at 256 instances"));
  t.expectUnchanged(before);
}

TEST(Previews, MirrorAndBevel) {
  Sides t;
  const auto before = t.snapshot();
  auto m = t.doc.mirrorPreview({t.box}, false, planeRef(kOriginPlaneXY));
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 1u);
  // Mirroring in the XY plane negates z alone.
  EXPECT_TRUE(near3("image", applyPoint(m->front(), {1, 2, 3}).data(), {1, 2, -3}, 1e-12));
  auto top = t.doc.mirrorPreview({t.box}, false, t.faceSide(t.box, 0));
  ASSERT_TRUE(top) << top.error->message;
  // Mirroring in the plane z = 10 sends height 0 to 2 × 10 - 0 = 20, so the frame's origin lands
  // there.
  EXPECT_NEAR(top->front().origin[2], 20, 1e-9);
  EXPECT_TRUE(failsWith(t.doc.mirrorPreview({}, false, planeRef(kOriginPlaneXY)), ErrorCode::InvalidArgument,
                        "a mirror needs a feature to repeat"));

  // The last argument chooses a chamfer when true and a fillet when false, which here shows only
  // in the wording.
  EXPECT_TRUE(failsWith(t.doc.bevelPreview(t.box, {}, "1", true), ErrorCode::InvalidArgument,
                        "a chamfer bevels at least one edge"));
  EXPECT_TRUE(failsWith(t.doc.bevelPreview(t.box, {}, "1", false), ErrorCode::InvalidArgument,
                        "a fillet rounds at least one edge"));
  EXPECT_TRUE(failsWith(t.doc.bevelPreview(777, {0}, "1", false), ErrorCode::NotFound, "no such body"));
  EXPECT_TRUE(failsWith(t.doc.bevelPreview(t.sq.sketch, {0}, "1", false), ErrorCode::WrongFeatureKind,
                        "'Sketch1' is not a body"));
  // The counter is read before the call, so the test can prove that a repeated index is refused
  // without asking the oracle anything.
  const int asked = t.oracle.calls;
  EXPECT_TRUE(failsWith(t.doc.bevelPreview(t.box, {3, 5, 3}, "1", false), ErrorCode::InvalidArgument,
                        "that edge is picked twice"));
  EXPECT_EQ(t.oracle.calls, asked) << "refused before any edge is stamped";
  // Index 0 stamps and index 2 is the seam, so one bad edge refuses the whole pick.
  EXPECT_TRUE(failsWith(t.doc.bevelPreview(t.box, {0, 2}, "1", false), ErrorCode::InvalidArgument,
                        "that edge has no stable identity to round"));
  EXPECT_TRUE(failsWith(t.doc.bevelPreview(t.box, {0, 2}, "1", true), ErrorCode::InvalidArgument,
                        "that edge has no stable identity to bevel"));
  EXPECT_TRUE(failsWith(t.doc.bevelPreview(t.box, {0, 1}, "0", true), ErrorCode::InvalidArgument,
                        "a chamfer's distance is more than zero"));
  EXPECT_TRUE(failsWith(t.doc.bevelPreview(t.box, {0}, "-2 mm", false), ErrorCode::InvalidArgument,
                        "a fillet's radius is more than zero"));
  // An angle is the wrong unit for a length, and that error comes from evaluating the text, not
  // from the size check.
  EXPECT_EQ(t.doc.bevelPreview(t.box, {0}, "2 deg", false).error->code, ErrorCode::ExprUnitMismatch);
  // A successful bevel preview returns the evaluated size. Edges 0, 1 and 3 share one identity
  // here and still pass, so repeats are judged by index.
  EXPECT_DOUBLE_EQ(*t.doc.bevelPreview(t.box, {0, 1, 3}, "1.5", true), 1.5);
  t.doc.activePart = t.other;
  auto foreign = t.doc.bevelPreview(t.box, {0}, "1", true);
  ASSERT_FALSE(foreign);
  EXPECT_NE(foreign.error->message.find("activate that part first"), std::string::npos);
  // The snapshot does not hold the active part, so the test puts it back itself.
  t.doc.activePart = kDefaultPartId;
  t.expectUnchanged(before);
}

}  // namespace
}  // namespace dulko::doc
