/*
 * Checks the origin, normal and in-plane axes that a document derives for planar faces from the
 * features that made them. The tests build small documents with a fixture, name a face by its
 * maker, role, swept entity and later steps, and compare the frame or the refusal. faceFrameRaw
 * answers in the maker's own directions, so its axes may be left-handed or have v along the
 * normal; faceFrame goes on to a right-handed frame lying in the face and honours the reference's
 * flip. The feature count passed with a face decides which later moves it has already followed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "doc/frames/frames.h"
#include "frame_doc_fixtures.h"

namespace dulko::doc {
namespace {

using test::failsWith;
using test::FrameDoc;
using test::frameNear;
using test::framesNear;

// Component of a unit vector halfway between two perpendicular axes: h * h + h * h = 1, so (0, -h,
// h) has length one.
const double h = std::sqrt(0.5);

// A 10 x 10 x 10 box: a square on XY padded 10 along +z.
struct Box : FrameDoc {
  // Members are initialised in the order they are declared, so the square has to stand before the
  // pad that reads sq.sketch.
  Square sq = square();
  Id box = pad(sq.sketch, "10");
  // Counted anew at each call, so features a test adds after building the box are included. A test
  // that needs an earlier state has to save the number before it goes on.
  std::uint64_t all() const { return doc.features.size(); }
  Ref cap(FaceRole role) const { return faceRef(box, role); }
  Ref wall(int i) const { return faceRef(box, FaceRole::wall, {sq.lines[i]}); }
};

TEST(FaceFrames, ExtrudeCaps) {
  Box t;
  // The raw start cap looks out of the box along -z but keeps the sketch's u and v. Since u x v is
  // +z, this frame is left-handed, which is why the check below expects another v.
  auto raw = t.doc.faceFrameRaw(t.cap(FaceRole::startCap).face, t.all());
  ASSERT_TRUE(raw) << raw.error->message;
  EXPECT_TRUE(frameNear(*raw, {0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}));
  // faceFrame keeps u and turns v to -y, so that u x v = (1, 0, 0) x (0, -1, 0) = (0, 0, -1), the
  // outward normal.
  EXPECT_TRUE(frameNear(*t.doc.faceFrame(t.cap(FaceRole::startCap), t.all()), {0, 0, 0}, {0, 0, -1}, {1, 0, 0},
                        {0, -1, 0}));
  EXPECT_TRUE(frameNear(*t.doc.faceFrame(t.cap(FaceRole::endCap), t.all()), {0, 0, 10}, {0, 0, 1}, {1, 0, 0},
                        {0, 1, 0}));
  // Reversed, the box fills z = -10 to 0: the end cap goes to -10 and looks down, and the start
  // cap stays at 0 but now looks up. The payload is edited in place, so the frames must follow the
  // recipe as it stands at the call.
  t.payload<ExtrudePayload>(t.box).reversed = true;
  EXPECT_TRUE(frameNear(*t.doc.faceFrame(t.cap(FaceRole::endCap), t.all()), {0, 0, -10}, {0, 0, -1}, {1, 0, 0},
                        {0, -1, 0}));
  EXPECT_TRUE(frameNear(*t.doc.faceFrame(t.cap(FaceRole::startCap), t.all()), {0, 0, 0}, {0, 0, 1}, {1, 0, 0},
                        {0, 1, 0}));
}

TEST(FaceFrames, WallsKeepVUpAndFlipsTurnThem) {
  Box t;
  // Starts at an impossible length, so a call that left it unwritten would fail the check for 10.
  double span = -1;
  auto raw = t.doc.faceFrameRaw(t.wall(0).face, t.all(), &span);
  // The raw wall takes both axes from the sketch, so v = +y runs along the normal -y and does not
  // lie in the wall at all.
  EXPECT_TRUE(frameNear(*raw, {0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}));
  EXPECT_DOUBLE_EQ(span, 10);
  // In the finished frame v climbs the extrusion and u follows the swept line: (1, 0, 0) x (0, 0,
  // 1) = (0, -1, 0), the wall's normal.
  EXPECT_TRUE(frameNear(*t.doc.faceFrame(t.wall(0), t.all()), {0, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}));
  EXPECT_TRUE(frameNear(*t.doc.faceFrame(t.wall(1), t.all()), {10, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
  // Flipping turns the normal to +y while v stays up, so u has to run backwards to keep the frame
  // right-handed. The origin then moves to x = 10, the end from which the line still extends along
  // +u.
  Ref flipped = t.wall(0);
  flipped.faceFlipped = true;
  EXPECT_TRUE(frameNear(*t.doc.faceFrame(flipped, t.all()), {10, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}));

  // A sketch facing down: the wall's origin moves to the far end of its line so v still points up.
  FrameDoc d;
  const Id down = d.offsetPlane(kOriginPlaneXY, 0, 0, 0, 180, 0, 0);
  auto sq = d.square(down);
  const Id e = d.pad(sq.sketch, "10");
  EXPECT_TRUE(frameNear(*d.doc.faceFrame(FrameDoc::faceRef(e, FaceRole::wall, {sq.lines[0]}), 2), {10, 0, 0},
                        {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}));
}

TEST(FaceFrames, ExtentAllHasWallsButNoCaps) {
  Box t;
  t.payload<ExtrudePayload>(t.box).extent = ExtrudeExtent::all;
  // A wall follows from its line and the direction of the extrusion alone, so an extent that
  // depends on other bodies does not hinder it.
  EXPECT_TRUE(t.doc.faceFrame(t.wall(2), t.all()));
  EXPECT_TRUE(failsWith(t.doc.faceFrame(t.cap(FaceRole::endCap), t.all()), ErrorCode::InvalidArgument,
                        "that cap's plane is set by the bodies the extrude sweeps through, not by the recipe — host "
                        "the sketch on a face the extrude reached instead"));
}

TEST(FaceFrames, RevolveFaces) {
  FrameDoc t;
  const Id s = t.b.sketch(kOriginPlaneXZ);  // u = world x, v = world z
  const Id o = t.b.point(s, 0, 0), top = t.b.point(s, 0, 10);
  const Id axis = t.b.line(s, o, top);                        // along world z
  const Id p1 = t.b.point(s, 2, 0), p2 = t.b.point(s, 5, 0);  // at right angles to the axis
  const Id p3 = t.b.point(s, 5, 4);
  // Turned about z, this line stays in the plane z = 0 and sweeps a flat face, while the one
  // parallel to the axis sweeps a cylinder at radius 5.
  const Id across = t.b.line(s, p1, p2);
  const Id parallel = t.b.line(s, p2, p3);
  RevolvePayload r;
  r.profiles = {testing::DocBuilder::profile(s, 0)};
  r.axis = sketchEntityRef(axis);
  r.angle = t.dim("90", expr::Unit::Angle);
  const Id rev = t.b.feature(FeatureKind::revolve, r);
  const std::uint64_t n = t.doc.features.size();
  // The origin is the line's start, (2, 0), read through the XZ sketch. As with an extruded wall,
  // the raw v is the sketch's v and here coincides with the normal.
  EXPECT_TRUE(frameNear(*t.doc.faceFrameRaw(FrameDoc::face(rev, FaceRole::wall, {across}), n), {2, 0, 0}, {0, 0, 1},
                        {1, 0, 0}, {0, 0, 1}));
  EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(FrameDoc::face(rev, FaceRole::wall, {parallel}), n),
                        ErrorCode::LostReference, "that revolved face is not planar"));
  // The start cap is where the turning begins, so its raw frame is the sketch's own, without
  // rotation or a reversed normal.
  EXPECT_TRUE(framesNear(*t.doc.faceFrameRaw(FrameDoc::face(rev, FaceRole::startCap), n), *t.doc.sketchFrame(s)));
  // The end cap is the sketch plane turned back by the angle about the axis: XZ turned -90 about z.
  EXPECT_TRUE(frameNear(*t.doc.faceFrameRaw(FrameDoc::face(rev, FaceRole::endCap), n), {0, 0, 0}, {-1, 0, 0},
                        {0, -1, 0}, {0, 0, 1}));
  EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(FrameDoc::face(rev, FaceRole::bevel), n), ErrorCode::LostReference,
                        "that face has no stable identity"));
  // Both ends are the same point, so the axis has no direction. Even the start cap is refused,
  // although its plane is the sketch's: the axis is checked for it too.
  t.payload<RevolvePayload>(rev).axis = sketchEntityRef(t.b.line(s, o, o));
  EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(FrameDoc::face(rev, FaceRole::startCap), n), ErrorCode::SolverDegenerate,
                        "the axis has no direction"));
  t.payload<RevolvePayload>(rev).axis = sketchEntityRef(9999);
  EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(FrameDoc::face(rev, FaceRole::startCap), n), ErrorCode::LostReference,
                        "the revolve's axis line is gone"));
}

TEST(FaceFrames, FacesFollowMovesAsOfTheirPlace) {
  Box t;
  // Saved before the first move, so a query with this count sees the box where it was made.
  const std::uint64_t beforeMove = t.all();
  t.move(t.box, 5, 0, 0);
  // Made without a plane, because its place comes from the face set on the next line. It stands
  // between the two moves, so it must follow the first, 5 along x, and not the second, 7 along y.
  const Id top = t.b.sketch(kNoId);
  t.b.sk(top).face = t.cap(FaceRole::endCap);
  t.move(t.box, 0, 7, 0);
  EXPECT_TRUE(frameNear(*t.doc.faceFrame(t.cap(FaceRole::endCap), beforeMove), {0, 0, 10}, {0, 0, 1}, {1, 0, 0},
                        {0, 1, 0}));
  EXPECT_TRUE(frameNear(*t.doc.faceFrame(t.cap(FaceRole::endCap), t.all()), {5, 7, 10}, {0, 0, 1}, {1, 0, 0},
                        {0, 1, 0}));
  // The sketch sees the face as the features before it leave it.
  EXPECT_TRUE(frameNear(*t.doc.sketchFrame(top), {5, 0, 10}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
}

TEST(FaceFrames, CopiedMirroredAndPatternedFaces) {
  Box t;
  t.move(t.box, 1, 0, 0);  // before the copy: carried into it
  const Id copy = t.copy(t.box, 0, 50, 0);
  t.move(t.box, 100, 0, 0);  // the source moves on: the copy stays
  t.move(copy, 0, 0, 5);     // the copy itself moves
  FaceIdentity copied = FrameDoc::face(t.box, FaceRole::endCap);
  // The name still starts at the box; the step says that the copy carried the face on. The frame
  // is therefore built from the box, its moves up to the copy, the copy's own offset and the
  // copy's later moves: x = 0 + 1, y = 0 + 50, z = 10 + 5.
  copied.steps = {{NameStepKind::copy, copy, 0, 0}};
  EXPECT_TRUE(frameNear(*t.doc.faceFrameRaw(copied, t.all()), {1, 50, 15}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));

  MirrorPayload m;
  // Reflection about XY turns z = 10 and the normal upside down but leaves u and v alone, so the
  // raw frame comes out left-handed.
  m.plane = planeRef(kOriginPlaneXY);
  m.seeds = {wholeFeatureRef(t.box)};
  const Id mirror = t.b.feature(FeatureKind::mirror, m);
  FaceIdentity mirrored = FrameDoc::face(t.box, FaceRole::endCap);
  mirrored.steps = {{NameStepKind::mirror, mirror, 0, 0}};
  // Through the source's moves (101 along x), then reflected.
  EXPECT_TRUE(frameNear(*t.doc.faceFrameRaw(mirrored, t.all()), {101, 0, -10}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}));

  PatternPayload p;
  p.seeds = {wholeFeatureRef(t.box)};
  p.count = t.dim("3", expr::Unit::Number);
  p.stepX = t.dim("20");
  p.countV = t.dim("2", expr::Unit::Number);
  p.stepVY = t.dim("30");
  const Id pattern = t.b.feature(FeatureKind::pattern, p);
  FaceIdentity patterned = FrameDoc::face(t.box, FaceRole::endCap);
  // The two numbers are the instance's place along the first and the second direction. From the
  // source at x = 101 this gives 101 + 2 * 20 = 141 and 0 + 1 * 30 = 30.
  patterned.steps = {{NameStepKind::pattern, pattern, 2, 1}};
  EXPECT_TRUE(frameNear(*t.doc.faceFrameRaw(patterned, t.all()), {141, 30, 10}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));

  // Steps naming the wrong kind of feature.
  copied.steps[0].feature = mirror;
  mirrored.steps[0].feature = pattern;
  patterned.steps[0].feature = copy;
  // All three ids belong to existing features, but of another kind than the step claims; that is
  // reported in the same words as a missing one.
  EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(copied, t.all()), ErrorCode::LostReference,
                        "the feature that copied this face is gone"));
  EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(mirrored, t.all()), ErrorCode::LostReference,
                        "the feature that mirrored this face is gone"));
  EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(patterned, t.all()), ErrorCode::LostReference,
                        "the feature that patterned this face is gone"));
}

TEST(FaceFrames, HollowedFacesNeedTheirReference) {
  Box t;
  ShellPayload s;
  s.faces = {t.cap(FaceRole::endCap)};
  s.thickness = t.dim("2");
  const Id shell = t.b.feature(FeatureKind::shell, s);
  Ref inner = t.wall(0);
  inner.face.steps = {{NameStepKind::shell, shell, 0, 0}};
  inner.faceFlipped = true;  // the inner face looks into the box
  // The outer wall lies at y = 0 and looks to -y. The shell's thickness of 2 puts the inner one at
  // y = 2, looking to +y, so u and the origin turn round as for any flipped wall.
  EXPECT_TRUE(frameNear(*t.doc.faceFrame(inner, t.all()), {10, 2, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}));
  double depth = 0;
  // A raw frame carries no flip, so it cannot place the inner plane by itself. A caller that
  // passes a depth pointer gets the thickness back and accepts that duty; without the pointer the
  // call is refused, as checked next.
  ASSERT_TRUE(t.doc.faceFrameRaw(inner.face, t.all(), nullptr, &depth));
  EXPECT_DOUBLE_EQ(depth, 2);
  EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(inner.face, t.all()), ErrorCode::InvalidArgument,
                        "that face was hollowed, so its plane can only be read through the reference that named it"));
  // An existing feature that is no shell is quoted by name, while an unknown id, tried below, can
  // only be called gone.
  inner.face.steps[0].feature = t.box;
  EXPECT_TRUE(failsWith(t.doc.faceFrame(inner, t.all()), ErrorCode::LostReference, "'Extrude1' did not hollow that face"));
  inner.face.steps[0].feature = 4321;
  EXPECT_TRUE(failsWith(t.doc.faceFrame(inner, t.all()), ErrorCode::LostReference,
                        "the feature that hollowed this face is gone"));
}

// A chamfer of distance 2 on the box edge between the top cap and the front wall.
struct Chamfered : Box {
  // Has to be declared before the chamfer, whose initialiser stores this id in its payload. The
  // bevelled face is later named by the same id.
  Id flat = b.mint();
  Id chamfer = [this] {
    BevelPayload p;
    Ref e = wholeFeatureRef(box);
    e.selector = Selector::edgeIndex;
    e.edge.a = cap(FaceRole::endCap).face;
    e.edge.b = wall(0).face;
    // Marks the two flips as recorded, with both left at their defaults. Without this mark the
    // flat is refused, as one of the refusal cases shows.
    e.hasEdgeFlips = true;
    p.edges = {e};
    p.flats = {flat};
    p.size = dim("2");
    return b.feature(FeatureKind::chamfer, p);
  }();
  FaceIdentity flatFace() const { return face(chamfer, FaceRole::bevel, {flat}); }
};

TEST(FaceFrames, ChamferFlat) {
  Chamfered t;
  // Normal halfway between the two faces; origin on the boundary line with the smaller u + v.
  EXPECT_TRUE(frameNear(*t.doc.faceFrameRaw(t.flatFace(), t.all()), {0, 0, 8}, {0, -h, h}, {1, 0, 0}, {0, h, h}));
  // The flipped faces point into the box: the flat turns round with them.
  t.payload<BevelPayload>(t.chamfer).edges[0].edgeFlippedA = true;
  t.payload<BevelPayload>(t.chamfer).edges[0].edgeFlippedB = true;
  // The normal comes from the sum of the two face normals: +z and -y give (0, -h, h), and with
  // both turned round the sum changes sign.
  auto inward = t.doc.faceFrameRaw(t.flatFace(), t.all());
  ASSERT_TRUE(inward);
  EXPECT_TRUE(test::near3("normal", inward->normal, {0, h, -h}, 1e-9));
}

TEST(FaceFrames, ChamferFlatOfAPatternInstanceReadsItsFacesInThatInstance) {
  Chamfered t;
  PatternPayload p;
  p.seeds = {wholeFeatureRef(t.box)};
  p.count = t.dim("2", expr::Unit::Number);
  p.stepX = t.dim("20");
  const Id pattern = t.b.feature(FeatureKind::pattern, p);
  FaceIdentity instance = t.flatFace();
  // The chamfer's edge still names faces of the source box, so the step has to be applied to both
  // of them before the flat is worked out. Instance 1 with a step of 20 puts the origin at x = 20.
  instance.steps = {{NameStepKind::pattern, pattern, 1, 0}};
  EXPECT_TRUE(frameNear(*t.doc.faceFrameRaw(instance, t.all()), {20, 0, 8}, {0, -h, h}, {1, 0, 0}, {0, h, h}));
}

TEST(FaceFrames, ChamferRefusals) {
  struct Case {
    const char* message;
    // Damages either the document or the name itself, so one table covers both ways in which a
    // reference goes stale.
    std::function<void(Chamfered&, FaceIdentity&)> spoil;
  };
  const Case cases[] = {
      {"'Chamfer1' rounded that surface, so it is curved and has no plane",
       [](Chamfered& t, FaceIdentity&) { t.doc.findFeature(t.chamfer)->kind = FeatureKind::fillet; }},
      {"a bevelled face names exactly one edge", [](Chamfered&, FaceIdentity& f) { f.entities.push_back(1); }},
      {"'Chamfer1' no longer bevels the edge that face came from",
       [](Chamfered&, FaceIdentity& f) { f.entities = {77}; }},
      {"'Chamfer1' was made before its faces recorded which way they stood; accept its edges before sketching on it",
       [](Chamfered& t, FaceIdentity&) { t.payload<BevelPayload>(t.chamfer).edges[0].hasEdgeFlips = false; }},
      {"'Chamfer1' bevels an edge whose two faces no longer meet at an angle",
       [](Chamfered& t, FaceIdentity&) {
         // The two caps are parallel and look opposite ways; their normals add up to zero, which
         // leaves no direction halfway.
         t.payload<BevelPayload>(t.chamfer).edges[0].edge.b = t.cap(FaceRole::startCap).face;
       }},
  };
  for (const Case& c : cases) {
    // A new document for each case, because the damage stays in the payloads.
    Chamfered t;
    FaceIdentity f = t.flatFace();
    c.spoil(t, f);
    EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(f, t.all()), ErrorCode::LostReference, c.message));
  }
  // An empty flat list reads the first edge.
  Chamfered t;
  // With no ids listed there is nothing to match the name against.
  t.payload<BevelPayload>(t.chamfer).flats.clear();
  EXPECT_TRUE(t.doc.faceFrameRaw(t.flatFace(), t.all()));
}

TEST(FaceFrames, ImportedFacesAskTheOracle) {
  FrameDoc t;
  ImportPayload ip;
  ip.shape = "shape";
  const Id imported = t.b.feature(FeatureKind::import, ip);
  const FaceIdentity f = FrameDoc::face(imported, FaceRole::imported, {3});
  EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(f, 1), ErrorCode::InvalidArgument,
                        "no geometry is available to read that face's plane"));
  // The document is given the address, so the oracle has to live for as long as faces are asked
  // for.
  testing::FakeFaceOracle oracle;
  t.doc.faceOracle = &oracle;
  Frame stored;
  stored.origin[2] = 4;
  oracle.assetFrames[{"shape", 3}] = stored;
  const Id p = t.b.part();
  t.partFrame(p, 10, 0, 0);
  // The stored frame is in the part's own space. Once the import belongs to the part placed at x =
  // 10, the origin (0, 0, 4) is reported as (10, 0, 4).
  t.doc.findFeature(imported)->part = p;
  EXPECT_TRUE(frameNear(*t.doc.faceFrameRaw(f, 1), {10, 0, 4}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
  EXPECT_EQ(t.doc.faceFrameRaw(FrameDoc::face(imported, FaceRole::imported, {2}), 1).error->code,
            ErrorCode::NotFound);
  // An ordinal past the oracle's range must not wrap onto face 3.
  EXPECT_FALSE(t.doc.faceFrameRaw(FrameDoc::face(imported, FaceRole::imported, {(1ull << 32) + 3}), 1));
  EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(FrameDoc::face(imported, FaceRole::imported, {1, 2}), 1),
                        ErrorCode::LostReference, "an imported face names exactly one ordinal"));
}

TEST(FaceFrames, StaleNamesAreRefused) {
  struct Case {
    const char* message;
    ErrorCode code;
    // Returns the name to look up and may first change the box's document, so it must run before
    // the face is asked for.
    std::function<FaceIdentity(Box&)> name;
  };
  const Case cases[] = {
      {"the feature that made this face is gone", ErrorCode::LostReference,
       [](Box&) { return FrameDoc::face(5555, FaceRole::endCap); }},
      {"the face's maker is not a solid maker", ErrorCode::LostReference,
       [](Box& t) { return FrameDoc::face(t.sq.sketch, FaceRole::endCap); }},
      {"the face's maker is not a solid maker", ErrorCode::LostReference,
       [](Box& t) {
         // The kind is still extrude, but without a profile there is no sketch to take a plane
         // from.
         t.payload<ExtrudePayload>(t.box).profiles.clear();
         return FrameDoc::face(t.box, FaceRole::endCap);
       }},
      {"the face's own sketch is gone", ErrorCode::LostReference,
       [](Box& t) {
         // The anchor now names the extrude itself, which exists but is not a sketch.
         t.payload<ExtrudePayload>(t.box).profiles[0].anchor = t.box;
         return FrameDoc::face(t.box, FaceRole::endCap);
       }},
      {"that face has no stable identity", ErrorCode::LostReference,
       [](Box& t) { return FrameDoc::face(t.box, FaceRole::imported); }},
      {"a wall face names exactly one swept edge", ErrorCode::LostReference,
       [](Box& t) { return FrameDoc::face(t.box, FaceRole::wall, {t.sq.lines[0], t.sq.lines[1]}); }},
      {"the edge this face was swept from is gone", ErrorCode::LostReference,
       [](Box& t) { return FrameDoc::face(t.box, FaceRole::wall, {t.b.circle(t.sq.sketch, 0, 0, 1)}); }},
      {"the swept edge has no length", ErrorCode::SolverDegenerate,
       [](Box& t) {
         const Id p = t.b.point(t.sq.sketch, 1, 1);
         return FrameDoc::face(t.box, FaceRole::wall, {t.b.line(t.sq.sketch, p, p)});
       }},
      {"a swept face cannot host a sketch or seat a mate yet", ErrorCode::InvalidArgument,
       [](Box& t) {
         SweepPayload s;
         s.profiles = {testing::DocBuilder::profile(t.sq.sketch, 0)};
         return FrameDoc::face(t.b.feature(FeatureKind::sweep, s), FaceRole::endCap);
       }},
      {"'Fillet1' rounded that surface, so it is curved and has no plane", ErrorCode::LostReference,
       [](Box& t) { return FrameDoc::face(t.b.feature(FeatureKind::fillet, BevelPayload{}), FaceRole::bevel, {1}); }},
  };
  for (const Case& c : cases) {
    Box t;
    // Kept as a separate statement so that features added by the case are already there when
    // t.all() counts them.
    const FaceIdentity f = c.name(t);
    EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(f, t.all()), c.code, c.message));
  }
}

TEST(FaceFrames, WallOfASketchWithoutAPlaneHasNoNormal) {
  // An imported face whose stored frame has its u along its normal: a sketch on it sweeps its
  // lines along the normal.
  FrameDoc t;
  testing::FakeFaceOracle oracle;
  t.doc.faceOracle = &oracle;
  ImportPayload ip;
  ip.shape = "bent";
  const Id imported = t.b.feature(FeatureKind::import, ip);
  Frame bent;
  bent.u[0] = 0;
  bent.u[2] = 1;
  oracle.assetFrames[{"bent", 1}] = bent;
  auto sq = t.squareOn(FrameDoc::faceRef(imported, FaceRole::imported, {1}));
  const Id e = t.pad(sq.sketch, "3");
  EXPECT_TRUE(failsWith(t.doc.faceFrameRaw(FrameDoc::face(e, FaceRole::wall, {sq.lines[0]}), t.doc.features.size()),
                        ErrorCode::SolverDegenerate, "the wall has no normal"));
}

TEST(FaceFrames, EdgeWitnessesAndPlaneSides) {
  Box t;
  Ref edge = wholeFeatureRef(t.box);
  edge.selector = Selector::edgeIndex;
  edge.edge.a = t.cap(FaceRole::endCap).face;
  edge.edge.b = t.wall(1).face;
  // The edge names both faces but not which of them served as witness, and neither is taken by
  // default.
  EXPECT_TRUE(failsWith(t.doc.edgeWitnessFrame(edge, t.all()), ErrorCode::LostReference,
                        "this edge carries no witness"));
  edge.edgeWitness = EdgeWitnessSide::b;
  // A wall's witness lies in its plane: the raw frame with v up the extrusion, not the sketch's v.
  Frame wall = *t.doc.faceFrameRaw(edge.edge.b, t.all());
  // Only v is replaced, by the extrusion's direction; the origin, normal and u stay as the raw
  // frame has them.
  wall.v[0] = 0;
  wall.v[1] = 0;
  wall.v[2] = 1;
  EXPECT_TRUE(framesNear(*t.doc.edgeWitnessFrame(edge, t.all()), wall));
  // As documents before version 45 measured it: the raw frame itself.
  edge.edgeWitnessRaw = true;
  EXPECT_TRUE(framesNear(*t.doc.edgeWitnessFrame(edge, t.all()), *t.doc.faceFrameRaw(edge.edge.b, t.all())));
  edge.edgeWitnessRaw = false;
  // A cap's raw frame already spans its plane and stays as it is.
  edge.edgeWitness = EdgeWitnessSide::a;
  EXPECT_TRUE(framesNear(*t.doc.edgeWitnessFrame(edge, t.all()), *t.doc.faceFrameRaw(edge.edge.a, t.all())));

  using Use = Document::PlaneSideUse;
  // An origin plane does not depend on any feature, so a count of 0 is enough.
  EXPECT_TRUE(frameNear(*t.doc.planeSideFrame(planeRef(kOriginPlaneXZ), 0, Use::MirrorPlane), {0, 0, 0}, {0, -1, 0},
                        {1, 0, 0}, {0, 0, 1}));
  EXPECT_TRUE(frameNear(*t.doc.planeSideFrame(t.cap(FaceRole::endCap), t.all(), Use::ExtrudeObject), {0, 0, 10},
                        {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
  EXPECT_TRUE(framesNear(*t.doc.faceWitnessFrame(t.wall(3), t.all()), *t.doc.faceFrame(t.wall(3), t.all())));
  // The use chooses the opening words of the refusal and leaves the code the same. The last check
  // passes the number 9 and gets the wording of MidplaneSide.
  EXPECT_TRUE(failsWith(t.doc.planeSideFrame(sketchEntityRef(t.sq.lines[0]), 0, Use::MirrorPlane),
                        ErrorCode::LostReference, "the mirror's plane is not a plane or a face"));
  EXPECT_TRUE(failsWith(t.doc.planeSideFrame(wholeFeatureRef(t.box), 0, Use::ExtrudeObject),
                        ErrorCode::LostReference, "the extrude's object is not a plane or a face"));
  EXPECT_TRUE(failsWith(t.doc.planeSideFrame(FrameDoc::faceRef(6000, FaceRole::endCap), 0, Use::MidplaneSide),
                        ErrorCode::LostReference, "the midplane's face is gone"));
  EXPECT_TRUE(failsWith(t.doc.planeSideFrame(FrameDoc::faceRef(6000, FaceRole::endCap), 0,
                                             static_cast<Use>(9)),
                        ErrorCode::LostReference, "the midplane's face is gone"));
}

TEST(FaceFrames, SketchesAndCanvasesOnFaces) {
  Box t;
  const Id top = t.sketchOnFace(t.cap(FaceRole::endCap));
  EXPECT_TRUE(frameNear(*t.doc.sketchFrame(top), {0, 0, 10}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
  CanvasPayload c;
  c.face = t.wall(0);
  c.offsetU = t.dim("1");
  c.offsetV = t.dim("2");
  c.angle = t.dim("0", expr::Unit::Angle);
  const Id canvas = t.b.feature(FeatureKind::canvas, c);
  // The offsets run along the wall's finished axes: 1 along u = +x and 2 along v = +z, giving (1,
  // 0, 2) with no rotation.
  EXPECT_TRUE(frameNear(*t.doc.canvasFrame(canvas), {1, 0, 2}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}));
  // A stack: a pad on the top sketch, and a sketch on that pad's end cap.
  t.b.rect(top, 0, 0, 5, 5);
  const Id second = t.pad(top, "4");
  const Id third = t.sketchOnFace(FrameDoc::faceRef(second, FaceRole::endCap));
  // Resolved through two levels: the first cap at 10 carries a sketch, and the pad of 4 on it puts
  // the next cap at 14.
  EXPECT_TRUE(frameNear(*t.doc.sketchFrame(third), {0, 0, 14}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
}

}  // namespace
}  // namespace dulko::doc
