// Accepting picks again (profiles, faces, edges) and moving a sketch to another plane or face;
// each refused in order, applied, undone and redone exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "part_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using testing::FeatureDoc;
using testing::mustApply;
using testing::onBody;
using testing::invalid;
using testing::refused;
using testing::roundTrip;

Error wrongKind(const std::string& message) { return makeError(ErrorCode::WrongFeatureKind, message); }

// An accept command carries only the feature. The picks to match again are those the feature
// already stores, so the tests prepare a case by editing the stored picks, not the command.
Command accepting(CommandKind kind, Id feature) {
  Command c(kind);
  c.subject = feature;
  return c;
}

Command onPlane(Id sketch, Id plane) {
  Command c(CommandKind::SetSketchPlane);
  c.subject = sketch;
  c.plane = plane;
  return c;
}

// Takes a list although a sketch sits on one face, so that the refusal tests can also send none or
// two.
Command onFace(Id sketch, std::vector<Ref> faces) {
  Command c(CommandKind::SetSketchFace);
  c.subject = sketch;
  c.refs = std::move(faces);
  return c;
}

Command sketchOnFace(Id body, std::uint32_t face) {
  Command c(CommandKind::CreateSketchOnFace);
  c.refs = {testing::facePick(body, face)};
  return c;
}

// Gives a mutable reference into the document, so a test can change stored picks without a command
// and without an undo record. The feature must exist, because the lookup is dereferenced
// unchecked, and it must hold a P, or std::get throws.
template <class P>
P& payloadOf(Document& d, Id feature) {
  return std::get<P>(d.findFeature(feature)->payload);
}

// A second face of the box with the same name as face `ordinal`: the name alone no longer tells
// them apart, so a pick without a witness matches by its hint, and not exactly.
void shareName(FeatureDoc& t, std::uint32_t ordinal) {
  // The twin is copied out before the push, which may move the vector's storage. It goes to the
  // end, so the ordinals the tests already use still mean the same faces, and its point lies 50
  // further along x to give the hint something to tell apart.
  auto& faces = t.oracle.bodies[t.box].faces;
  OracleFace twin = faces[ordinal];
  twin.point[0] += 50;
  faces.push_back(twin);
}

// Runs from an unknown id through a wrong kind and a foreign part to the state of the picks
// themselves. The later cases edit the profiles of the same box in place, so each builds on the
// one before it.
TEST(AcceptProfile, RefusalsInOrder) {
  FeatureDoc t;
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptProfile, 999999), Document::notFound("feature")));
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptProfile, t.sketch),
                      wrongKind("only an extrude, a revolve or a sweep has a profile")));
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptProfile, t.foreignBody()),
                      invalid("'Extrude3' belongs to part 'Part 2' — activate that part first")));
  const Error exact = invalid("this profile already names the region it builds");
  auto& profiles = payloadOf<ExtrudePayload>(t.d, t.box).profiles;
  profiles[0].selectorIndex = 5;  // matched exactly at another index: not updated
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptProfile, t.box), exact));
  // The refusal must also leave the stored index alone: it is still 5, not corrected to the index
  // that matched.
  EXPECT_EQ(profiles[0].selectorIndex, 5u);

  profiles[0].profileEntities.push_back(999999);  // no region has exactly these any more
  // The first profile is now inexact and could be accepted, but the second names nothing that
  // exists. One lost pick refuses the whole command, and the expected error is taken from
  // resolve() itself, so its wording is not repeated here.
  Ref lost = testing::profile(999999);
  profiles.push_back(lost);
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptProfile, t.box), *t.d.resolve(lost).error));
  // With no profiles nothing is inexact, so an empty list gets the same refusal as a list of exact
  // matches.
  profiles.clear();
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptProfile, t.box), exact));
}

// Spoils a good pick in two ways, with an extra entity and with index 3, and expects accepting to
// bring back exactly the pick that was there at first.
TEST(AcceptProfile, RestampsEveryProfileFromItsMatch) {
  FeatureDoc t;
  auto& profiles = payloadOf<ExtrudePayload>(t.d, t.box).profiles;
  const Ref stamped = profiles[0];
  ASSERT_FALSE(stamped.profileEntities.empty());
  profiles[0].profileEntities.push_back(999999);
  profiles[0].selectorIndex = 3;
  // Copied, since `profiles` refers to the live payload that the command rewrites. The undo record
  // must hold the spoiled picks, not the repaired ones.
  const std::vector<Ref> old = profiles;
  const CommandRecord record = roundTrip(t.d, accepting(CommandKind::AcceptProfile, t.box));
  EXPECT_EQ(record.inverse.kind, InverseKind::RestoreProfiles);
  EXPECT_EQ(record.inverse.refs, old);
  EXPECT_EQ(payloadOf<ExtrudePayload>(t.d, t.box).profiles, std::vector<Ref>{stamped});
  EXPECT_TRUE(record.mintedIds.empty());
}

TEST(AcceptFace, RefusalsInOrder) {
  FeatureDoc t;
  const Error kind = wrongKind("only a sketch on a face, a shell or a thread has faces to accept");
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptFace, 999999), Document::notFound("feature")));
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptFace, t.sketch), kind));
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptFace, t.box), kind));

  // The picks were stamped a moment ago and the oracle has not changed since, so they match
  // exactly and there is nothing to accept.
  const Id shell = mustApply(t.d, onBody(CommandKind::CreateShell, t.box, {0, 1}, {"1"})).id;
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptFace, shell),
                      invalid("this shell already names the faces it removes")));
  const Id onTop = mustApply(t.d, sketchOnFace(t.box, 0)).id;
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptFace, onTop),
                      invalid("this sketch already names the face it sits on")));
  // Put in by the builder rather than by a command, with a default payload and so no faces. An
  // empty list counts as exact, for the thread here and for the shell below.
  const Id bare = t.b.feature(FeatureKind::thread, ThreadPayload{});
  EXPECT_TRUE(
      refused(t.d, accepting(CommandKind::AcceptFace, bare), invalid("this thread already names the faces it rides")));
  const Id hollow = t.b.feature(FeatureKind::shell, ShellPayload{});
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptFace, hollow),
                      invalid("this shell already names the faces it removes")));

  // A name the oracle no longer knows refuses with the oracle's error.
  payloadOf<ShellPayload>(t.d, shell).faces[1].face.entities = {999999};
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptFace, shell),
                      makeError(ErrorCode::LostReference, "that face is gone")));

  // The oracle is asked for before the kind.
  t.d.faceOracle = nullptr;
  // The sketch and the box were refused for their kind above. Without an oracle they get the
  // geometry message instead, which is what shows the order of the two checks.
  for (Id f : {t.sketch, t.box, shell}) {
    EXPECT_TRUE(
        refused(t.d, accepting(CommandKind::AcceptFace, f), invalid("no geometry is available to accept against")));
  }
}

// Only the second face matched inexactly; all three are stamped again.
TEST(AcceptFace, RestampsEveryFaceOfAShell) {
  FeatureDoc t;
  const Id shell = mustApply(t.d, onBody(CommandKind::CreateShell, t.box, {0, 1, 2}, {"1"})).id;
  std::vector<Ref>& faces = payloadOf<ShellPayload>(t.d, shell).faces;
  shareName(t, 1);
  // Both changes are needed: a witness would still tell the twins apart, and without a twin the
  // name alone would be an exact match.
  faces[1].hasFaceWitness = false;
  const std::vector<Ref> old = faces;
  // Stamps are taken as of the shell's own place in the timeline, so the expected picks and the
  // command's picks describe the same state of the body.
  const std::uint64_t asOf = t.d.featureIndexOf(shell);
  // Stamped after the twin was added, so the expected picks come from the same oracle data that
  // the command will see.
  std::vector<Ref> fresh;
  for (std::uint32_t k : {0u, 1u, 2u}) fresh.push_back(*t.d.stampFace(t.box, asOf, k, false));
  // Guards the test against proving nothing: if the new stamp equalled the old pick, a command
  // that left the second face alone would pass too.
  ASSERT_NE(fresh[1], old[1]);

  const CommandRecord record = roundTrip(t.d, accepting(CommandKind::AcceptFace, shell));
  EXPECT_EQ(record.inverse.kind, InverseKind::RestoreFacePicks);
  EXPECT_EQ(record.inverse.subject, shell);
  EXPECT_EQ(record.inverse.refs, old);
  EXPECT_EQ(payloadOf<ShellPayload>(t.d, shell).faces, fresh);
}

// A witness whose frame can no longer be derived is left out of the match; it refuses nothing.
TEST(AcceptFace, AWitnessWithoutAFrameIsLeftOut) {
  FeatureDoc t;
  const Id shell = mustApply(t.d, onBody(CommandKind::CreateShell, t.box, {0, 1}, {"1"})).id;
  shareName(t, 1);
  ASSERT_TRUE(payloadOf<ShellPayload>(t.d, shell).faces[1].hasFaceWitness);
  // The name is shared by now, but the witness still singles out the face, so the match is exact
  // and accepting is refused.
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptFace, shell),
                      invalid("this shell already names the faces it removes")));
  // The wall's edge leaves the sketch: its frame, and so its witness, are gone.
  std::erase_if(t.b.sk(t.sketch).lines, [&](const SketchLine& l) { return l.id == t.lines[0]; });
  // Makes sure that the erased line really took the frame away; otherwise the round trip below
  // would not test a missing witness.
  ASSERT_FALSE(t.d.faceFrame(payloadOf<ShellPayload>(t.d, shell).faces[1], t.d.featureIndexOf(shell)));
  // The same command that was refused above now applies. Without the witness only the shared name
  // and the hint are left, which is an inexact match.
  roundTrip(t.d, accepting(CommandKind::AcceptFace, shell));
  // The new stamp cannot carry a witness either, as there is no frame to derive one from.
  EXPECT_FALSE(payloadOf<ShellPayload>(t.d, shell).faces[1].hasFaceWitness);
}

// The same repair for the single host face of a sketch. Here the undo record holds a list of one
// pick, and the sketch's plane has to stay unset.
TEST(AcceptFace, RestampsTheHostFaceOfASketch) {
  FeatureDoc t;
  const Id onTop = mustApply(t.d, sketchOnFace(t.box, 0)).id;
  Sketch& sketch = *t.d.findFeature(onTop)->sketch();
  shareName(t, 0);
  sketch.face.hasFaceWitness = false;
  const Ref old = sketch.face;
  // The last argument is true for a sketch's host face and false for the faces of a shell; the
  // expected stamp must use the same value as the command or the two would differ.
  const Ref fresh = *t.d.stampFace(t.box, t.d.featureIndexOf(onTop), 0, true);

  const CommandRecord record = roundTrip(t.d, accepting(CommandKind::AcceptFace, onTop));
  EXPECT_EQ(record.inverse.refs, std::vector<Ref>{old});
  EXPECT_EQ(t.d.feature(onTop)->sketch()->face, fresh);
  EXPECT_EQ(t.d.feature(onTop)->sketch()->plane, kNoId);

  // A host face that has become curved refuses the command.
  mustApply(t.d, Command(CommandKind::CreatePart));  // a command to undo past
  // The accepted pick is exact, so the old one without a witness is put back to give the command
  // something to accept again.
  t.d.findFeature(onTop)->sketch()->face = old;
  t.oracle.bodies[t.box].faces[0].planar = false;
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptFace, onTop),
                      invalid("a sketch needs a planar face — that one is curved")));
}

// Fillets and chamfers share one payload type and one command, but each has its own wording, both
// for picks that are already exact and for a lost edge.
TEST(AcceptEdge, RefusalsInOrder) {
  FeatureDoc t;
  const Error exact = invalid("this fillet already names the edges it rounds");
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptEdge, 999999), Document::notFound("feature")));
  const Id fillet = mustApply(t.d, onBody(CommandKind::CreateFillet, t.box, {0}, {"1"})).id;
  const Id chamfer = mustApply(t.d, onBody(CommandKind::CreateChamfer, t.box, {1}, {"1"})).id;
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptEdge, fillet), exact));
  // A chamfer's refusals name the chamfer.
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptEdge, chamfer),
                      invalid("this chamfer already names the edges it bevels")));
  const Id bare = t.b.feature(FeatureKind::fillet, BevelPayload{});
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptEdge, bare), exact));
  // The id belongs to no feature, so neither edge can be found again. Both picks are broken in the
  // same way, which leaves the feature's kind as the only reason for the different messages below.
  payloadOf<BevelPayload>(t.d, fillet).edges[0].edge.a.maker = 777777;
  payloadOf<BevelPayload>(t.d, chamfer).edges[0].edge.a.maker = 777777;
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptEdge, fillet),
                      makeError(ErrorCode::LostReference, "that edge is gone")));
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptEdge, chamfer),
                      makeError(ErrorCode::LostReference, "an edge this chamfer bevels is gone")));

  // The kind is tested before the oracle.
  t.d.faceOracle = nullptr;
  // The reverse of AcceptFace: a box without an oracle is still refused for its kind here, and
  // only a real fillet gets as far as the geometry message.
  EXPECT_TRUE(refused(t.d, accepting(CommandKind::AcceptEdge, t.box),
                      wrongKind("only a fillet or a chamfer has edges to accept")));
  EXPECT_TRUE(
      refused(t.d, accepting(CommandKind::AcceptEdge, fillet), invalid("no geometry is available to accept against")));
}

// Edge 2 gets a twin with the same name and its pick loses the witness, so only the second pick is
// inexact. Edge 0 still matches exactly and is stamped again with it.
TEST(AcceptEdge, RestampsEveryEdge) {
  FeatureDoc t;
  const Id fillet = mustApply(t.d, onBody(CommandKind::CreateFillet, t.box, {0, 2}, {"1"})).id;
  auto& edges = payloadOf<BevelPayload>(t.d, fillet).edges;
  auto& built = t.oracle.bodies[t.box].edges;
  OracleEdge twin = built[2];
  twin.point[2] = -40;
  built.push_back(twin);
  edges[1].edgeWitness = EdgeWitnessSide::none;
  const std::vector<Ref> old = edges;
  // Kept for the last check: accepting replaces the edges and must leave the payload's flats as
  // they were.
  const std::vector<Id> flats = payloadOf<BevelPayload>(t.d, fillet).flats;
  const std::uint64_t asOf = t.d.featureIndexOf(fillet);
  // In the order of the fillet's picks, 0 and then 2. These are ordinals in the body's edge list,
  // not positions in the fillet's own list.
  const std::vector<Ref> fresh = {*t.d.stampEdge(t.box, asOf, 0), *t.d.stampEdge(t.box, asOf, 2)};

  const CommandRecord record = roundTrip(t.d, accepting(CommandKind::AcceptEdge, fillet));
  EXPECT_EQ(record.inverse.kind, InverseKind::RestoreEdgePicks);
  EXPECT_EQ(record.inverse.refs, old);
  EXPECT_EQ(payloadOf<BevelPayload>(t.d, fillet).edges, fresh);
  EXPECT_EQ(payloadOf<BevelPayload>(t.d, fillet).flats, flats);
}

TEST(SetSketchPlane, RefusalsInOrder) {
  FeatureDoc t;
  const Id foreignBody = t.foreignBody();
  const Id otherPart = t.d.parts.back().id;
  // The builder puts new features into the active part, so Part 2 is made active just long enough
  // to receive a sketch and the default part is then restored. Left active, it would turn the
  // later rows into refusals for a foreign part.
  t.d.activePart = otherPart;
  const Id foreignSketch = t.b.sketch(t.d.parts.back().planeXY);
  t.d.activePart = kDefaultPartId;
  // Made after the fixture's sketches, so it is a valid datum plane that `t.sketch` still cannot
  // use because it comes later in the timeline.
  const Id later = t.b.feature(FeatureKind::plane, PlanePayload{});

  const Error datum = makeError(ErrorCode::InvalidPlane, "a sketch attaches to a datum plane");
  // Some rows break more than one rule to fix the order. The foreign body, for example, is both
  // the wrong kind and in another part, and the kind is reported.
  const struct {
    Command command;
    Error error;
  } cases[] = {
      {onPlane(999999, kOriginPlaneXZ), Document::notFound("feature")},
      {onPlane(t.box, kOriginPlaneXZ), wrongKind("only a sketch has a host")},
      {onPlane(foreignBody, kOriginPlaneXZ), wrongKind("only a sketch has a host")},
      {onPlane(foreignSketch, kOriginPlaneXZ),
       invalid("'Sketch4' belongs to part 'Part 2' — activate that part first")},
      {onPlane(t.sketch, kNoId), datum},
      {onPlane(t.sketch, t.box), datum},
      {onPlane(t.sketch, 999999), t.d.notADatumPlane(999999)},
      {onPlane(t.sketch, later),
       invalid("'Plane1' comes after 'Sketch1' in the timeline — a sketch can only sit on something built before it")},
      {onPlane(t.sketch, t.d.parts.back().planeXZ),
       *t.d.checkPlaneInActivePart(t.d.parts.back().planeXZ, "that plane").error},
      {onPlane(t.sketch, kOriginPlaneXY), invalid("this sketch is already on that plane")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.message);
    EXPECT_TRUE(refused(t.d, c.command, c.error));
  }
}

// Covers both starting points, a sketch on a plane and a sketch on a face. Either way the undo
// record holds the old plane and the old face together, with kNoId or an empty Ref for the one
// that was not set.
TEST(SetSketchPlane, MovesTheSketchAndDropsItsFace) {
  FeatureDoc t;
  const Id plane = t.b.feature(FeatureKind::plane, PlanePayload{});
  const Id later = t.b.sketch();
  const CommandRecord record = roundTrip(t.d, onPlane(later, plane));
  // Every member but the kind, the sketch, its plane and its (empty) face stays at its default.
  Inverse expected;
  expected.kind = InverseKind::RestoreHost;
  expected.subject = later;
  expected.plane = kOriginPlaneXY;
  expected.refs = {Ref{}};
  // Compares the whole record, so a member that the command fills without need fails the test as
  // well.
  EXPECT_EQ(record.inverse, expected);
  EXPECT_EQ(t.d.feature(later)->sketch()->plane, plane);

  const Id onTop = mustApply(t.d, sketchOnFace(t.box, 0)).id;
  // A copy, because moving to the plane clears the sketch's own face.
  const Ref host = t.d.feature(onTop)->sketch()->face;
  const CommandRecord off = roundTrip(t.d, onPlane(onTop, kOriginPlaneXY));
  EXPECT_EQ(off.inverse.plane, kNoId);
  EXPECT_EQ(off.inverse.refs, std::vector<Ref>{host});
  EXPECT_EQ(t.d.feature(onTop)->sketch()->face, Ref{});
  EXPECT_EQ(t.d.feature(onTop)->sketch()->plane, kOriginPlaneXY);
}

TEST(SetSketchFace, RefusalsInOrder) {
  FeatureDoc t;
  const Id foreignBody = t.foreignBody();
  const Id later = t.b.sketch();
  // The refusal expected below still says 'Sketch2', so that message is not built from the label.
  t.d.findFeature(t.sketch2)->label = "Outline";
  const Ref top = testing::facePick(t.box, 0);
  // The checks go from the sketch to the number and type of the picks, then to the body, its part
  // and its place in the timeline, and last to the face itself. In the fixture face 2 is curved
  // and face 3 has no stable identity.
  const struct {
    Command command;
    Error error;
  } cases[] = {
      {onFace(999999, {top}), Document::notFound("feature")},
      {onFace(t.box, {top}), wrongKind("only a sketch has a host")},
      {onFace(later, {top, top}), invalid("a sketch sits on one face")},
      {onFace(later, {}), invalid("a sketch sits on one face")},
      {onFace(later, {planeRef(kOriginPlaneXY)}), invalid("a sketch sits on one face")},
      {onFace(later, {testing::facePick(999999, 0)}), Document::notFound("body")},
      {onFace(later, {testing::facePick(t.sketch2, 0)}), wrongKind("'Sketch2' is not a body")},
      {onFace(later, {testing::facePick(foreignBody, 0)}),
       invalid("'Extrude3' belongs to part 'Part 2' — activate that part first")},
      {onFace(t.sketch, {top}),
       invalid(
           "'Extrude1' comes after 'Sketch1' in the timeline — a sketch can only sit on something built before it")},
      {onFace(later, {testing::facePick(t.box, 2)}), invalid("a sketch needs a planar face — that one is curved")},
      {onFace(later, {testing::facePick(t.box, 3)}), invalid("that face has no stable identity to sketch on")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.message);
    EXPECT_TRUE(refused(t.d, c.command, c.error));
  }
  // The pick is a good one on a sketch that may take it, so the missing oracle is the only thing
  // left to refuse.
  t.d.faceOracle = nullptr;
  EXPECT_TRUE(refused(t.d, onFace(later, {top}), invalid("no geometry is available to pick a face from")));
}

// Onto a face and back onto a plane: each undo gives back the old plane and face exactly.
TEST(SetSketchFace, MovesTheSketchOntoAFaceAndBack) {
  FeatureDoc t;
  // Starts on XZ rather than the builder's default plane, so an undo that merely reset the plane
  // to its default would be noticed.
  const Id later = t.b.sketch(kOriginPlaneXZ);
  // Taken before the move, as of the sketch's own place in the timeline. The command has to store
  // this stamp, not the bare pick it was given.
  const Ref stamped = *t.d.stampFace(t.box, t.d.featureIndexOf(later), 0, true);
  const CommandRecord onto = roundTrip(t.d, onFace(later, {testing::facePick(t.box, 0)}));
  EXPECT_EQ(onto.inverse.kind, InverseKind::RestoreHost);
  EXPECT_EQ(onto.inverse.plane, kOriginPlaneXZ);
  EXPECT_EQ(onto.inverse.refs, std::vector<Ref>{Ref{}});
  const Sketch& moved = *t.d.feature(later)->sketch();
  EXPECT_EQ(moved.plane, kNoId);
  EXPECT_EQ(moved.face, stamped);
  EXPECT_TRUE(moved.face.hasFaceWitness);

  // The same face again is stamped afresh, with no refusal.
  roundTrip(t.d, onFace(later, {testing::facePick(t.box, 0)}));
  const CommandRecord back = roundTrip(t.d, onPlane(later, kOriginPlaneYZ));
  // The pick was stamped twice by now and still equals the first stamp: with unchanged geometry,
  // stamping the same face again gives the same result.
  EXPECT_EQ(back.inverse.refs, std::vector<Ref>{stamped});
  EXPECT_EQ(back.inverse.plane, kNoId);
}

}  // namespace
}  // namespace dulko::doc
