// Profiles to faces, extrude and revolve: geometry, names and refusals.
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "core_fixtures.h"
#include "geom/profile.h"
#include "geom/sweep.h"

namespace dulko::geom {
namespace {

using namespace testing;

// A bare face carries edge tags and profile entities but no face names; names show up only in the
// solids that extrude and revolve make from it.
TEST(PlanarFace, RectangleKeepsTaggedEdgesAndEntities) {
  auto r = makePlanarFace(Frame{}, profileOf(rectangle(0, 0, 10, 20, 11), {}, {100, 101}));
  ASSERT_TRUE(r.ok());
  Shape const& s = **r;
  EXPECT_EQ(s.shape.ShapeType(), TopAbs_FACE);
  EXPECT_NEAR(areaOf(s.shape), 200, 1e-9);
  ASSERT_EQ(s.edges.size(), 4u);
  // The last argument of rectangle tags the first side and the rest count up from it: 11 bottom,
  // 12 right, 13 top, 14 left. The wall checks in the extrude tests rely on this order.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(s.edges[i].entity, 11 + i);
  EXPECT_EQ(s.entities, (std::vector<std::uint64_t>{100, 101}));
  EXPECT_TRUE(s.names.empty());
}

TEST(PlanarFace, HoleGivesTwoWiresOuterEdgesFirst) {
  auto r = makePlanarFace(Frame{}, profileOf(rectangle(0, 0, 20, 20, 11), {circle(10, 10, 3, 30)}));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(countOf((*r)->shape, TopAbs_WIRE), 2);
  EXPECT_NEAR(areaOf((*r)->shape), 400 - kPi * 9, 1e-6);
  ASSERT_EQ((*r)->edges.size(), 5u);
  // The rectangle's four sides take places 0 to 3, so the hole's single circular edge must be at
  // place 4.
  EXPECT_EQ((*r)->edges[0].entity, 11u);
  EXPECT_EQ((*r)->edges[4].entity, 30u);
}

TEST(PlanarFace, TriangleAndShortEntityList) {
  Loop2d tri;
  tri.points = {0, 0, 4, 0, 0, 3};
  // One tag for three edges: the list may be shorter than the loop, and an edge past its end reads
  // as entity 0, which means untagged.
  tri.edgeEntities = {5};
  auto r = makePlanarFace(Frame{}, profileOf(tri));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ((*r)->edges.size(), 3u);
  EXPECT_EQ((*r)->edges[0].entity, 5u);
  EXPECT_EQ((*r)->edges[1].entity, 0u);
  EXPECT_NEAR(areaOf((*r)->shape), 6, 1e-9);
  // Walls of untagged edges stay unnamed: two caps and one wall.
  auto solid = extrude(*r, Frame{}, 0, 1, 9);
  ASSERT_TRUE(solid.ok());
  EXPECT_EQ((*solid)->names.size(), 3u);
}

TEST(PlanarFace, ArcDirectionPicksTheComplementaryArc) {
  auto up = face(profileOf(halfDisc(1, true)));
  auto down = face(profileOf(halfDisc(1, false)));
  ASSERT_TRUE(up && down);
  EXPECT_NEAR(areaOf(up->shape), kPi / 2, 1e-6);
  EXPECT_NEAR(areaOf(down->shape), kPi / 2, 1e-6);
  // Both halves have the area pi / 2, so the area cannot tell them apart. Only the y range shows
  // which arc was taken: 0 to 1 for one direction, -1 to 0 for the other.
  EXPECT_NEAR(boundsOf(up->shape).hi[1], 1, 1e-6);
  EXPECT_NEAR(boundsOf(up->shape).lo[1], 0, 1e-6);
  EXPECT_NEAR(boundsOf(down->shape).lo[1], -1, 1e-6);
  EXPECT_NEAR(boundsOf(down->shape).hi[1], 0, 1e-6);
}

TEST(PlanarFace, CubicPathAndFrameLaying) {
  Loop2d loop;
  loop.kind = LoopKind::path;
  PathSegment line;
  line.end[0] = 4;
  line.entity = 1;
  PathSegment cubic;
  cubic.kind = PathSegmentKind::cubic;
  // The curve leaves (4, 0), where the line ended, and with its unset coordinates at zero returns
  // to (0, 0), closing the loop. Its height is y = 9 t (1 - t) and its x falls at the rate 24 t (1
  // - t); their product, 216 t^2 (1 - t)^2, integrates over 0 to 1 to the area checked below.
  cubic.start[0] = 4;
  cubic.control1[0] = 4;
  cubic.control1[1] = 3;
  cubic.control2[1] = 3;
  cubic.entity = 2;
  loop.segments = {line, cubic};
  // A frame on the plane z = 5 with u along y and v along -x.
  Frame frame;
  // A profile point (a, b) lands at (-b, a, 5): the line's end (4, 0) goes to (0, 4, 5), so the
  // loop's width shows up along y and its height along negative x. u cross v is still +z, so the
  // normal can keep its default.
  frame.origin[2] = 5;
  frame.u[0] = 0;
  frame.u[1] = 1;
  frame.v[0] = -1;
  frame.v[1] = 0;
  auto r = makePlanarFace(frame, profileOf(loop));
  ASSERT_TRUE(r.ok());
  Box3 b = boundsOf((*r)->shape);
  EXPECT_NEAR(b.lo[2], 5, 1e-6);
  EXPECT_NEAR(b.hi[2], 5, 1e-6);
  EXPECT_NEAR(b.lo[1], 0, 1e-6);
  EXPECT_NEAR(b.hi[1], 4, 1e-6);
  EXPECT_NEAR(b.lo[0], -2.25, 1e-6);  // the curve's peak 9 t (1 - t) at t = 1/2, along -x
  // Enclosed area: 216 * B(3, 3) = 7.2.
  EXPECT_NEAR(areaOf((*r)->shape), 7.2, 1e-6);
  ASSERT_EQ((*r)->edges.size(), 2u);
  EXPECT_EQ((*r)->edges[1].entity, 2u);
}

TEST(PlanarFace, Refusals) {
  struct Case {
    const char* name;
    Profile2d profile;
    ErrorCode code;
    const char* message;
  };
  Loop2d odd;
  // Seven values are three points and a stray coordinate. The loop is refused with the message for
  // too few points; the last value is not silently dropped.
  odd.points = {0, 0, 1, 0, 1, 1, 0};
  Loop2d onePath;
  onePath.kind = LoopKind::path;
  onePath.segments.resize(1);
  Loop2d unknown = rectangle(0, 0, 1, 1);
  unknown.kind = static_cast<LoopKind>(7);
  Loop2d nanPoly = rectangle(0, 0, 1, 1);
  // Points are stored flat as x, y pairs, so index 3 is the y of the second corner.
  nanPoly.points[3] = std::nan("");
  Loop2d infCentre = circle(0, 0, 1);
  infCentre.centre[0] = INFINITY;
  // A NaN radius must get the message about the radius, not the one about finite coordinates, and
  // a bad hole is refused just like a bad outline.
  std::vector<Case> cases = {
      {"zero radius hole", profileOf(rectangle(0, 0, 5, 5), {circle(2, 2, 0)}), ErrorCode::SolverDegenerate,
       "a circle needs a positive radius"},
      {"negative radius", profileOf(circle(0, 0, -1)), ErrorCode::SolverDegenerate, "a circle needs a positive radius"},
      {"nan radius", profileOf(circle(0, 0, std::nan(""))), ErrorCode::SolverDegenerate,
       "a circle needs a positive radius"},
      {"odd values", profileOf(odd), ErrorCode::SolverDegenerate, "a polygon profile needs at least three points"},
      {"two points", profileOf(Loop2d{LoopKind::polygon, {0, 0, 1, 1}, {}, 0, {}, 0, {}}),
       ErrorCode::SolverDegenerate, "a polygon profile needs at least three points"},
      {"one segment", profileOf(onePath), ErrorCode::SolverDegenerate, "a path profile needs at least two edges"},
      {"unknown kind", profileOf(unknown), ErrorCode::Kernel, "unknown loop kind"},
      {"nan corner", profileOf(nanPoly), ErrorCode::SolverDegenerate, "a profile needs finite coordinates"},
      {"infinite centre", profileOf(infCentre), ErrorCode::SolverDegenerate, "a profile needs finite coordinates"},
  };
  for (auto const& c : cases) {
    auto r = makePlanarFace(Frame{}, c.profile);
    // ASSERT rather than EXPECT, because the lines after it read r.error, which is there only on
    // failure.
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error->code, c.code) << c.name;
    EXPECT_EQ(r.error->message, c.message) << c.name;
    EXPECT_EQ(r.error->position, -1) << c.name;
  }
  // The profile is sound here, so the refusal can come only from the plane, which has a message of
  // its own.
  Frame nanFrame;
  nanFrame.normal[2] = std::nan("");
  auto r = makePlanarFace(nanFrame, profileOf(rectangle(0, 0, 1, 1)));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->message, "a profile needs a finite plane");
}

TEST(PlanarFace, KernelFailuresCarryTheKernelText) {
  Loop2d repeated;
  // The corner (1, 0) appears twice in a row, which asks for an edge of no length. The input
  // checks let it through, so the failure has to come from the kernel; its wording is the kernel's
  // own, hence only a non-empty message is expected.
  repeated.points = {0, 0, 1, 0, 1, 0, 0, 1};
  auto r = makePlanarFace(Frame{}, profileOf(repeated));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::Kernel);
  EXPECT_FALSE(r.error->message.empty());
  // u parallel to the normal: the plane cannot be made.
  Frame bad;
  bad.u[0] = 0;
  bad.u[2] = 1;
  auto p = makePlanarFace(bad, profileOf(rectangle(0, 0, 1, 1)));
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error->code, ErrorCode::Kernel);
  EXPECT_FALSE(p.error->message.empty());
}

TEST(Extrude, BoxVolumeBoundsAndNames) {
  auto b = box(10, 20, 30, 7);
  ASSERT_TRUE(b);
  EXPECT_NEAR(volumeOf(b->shape), 6000, 1e-6);
  Box3 bb = boundsOf(b->shape);
  EXPECT_NEAR(bb.lo[2], 0, 1e-7);
  EXPECT_NEAR(bb.hi[0], 10, 1e-7);
  EXPECT_NEAR(bb.hi[1], 20, 1e-7);
  EXPECT_NEAR(bb.hi[2], 30, 1e-7);
  ASSERT_EQ(b->names.size(), 6u);
  // The solid does not carry the profile's edge and entity lists along. What they held is now in
  // the face names: edge tags in the walls, profile entities in the caps.
  EXPECT_TRUE(b->edges.empty());
  EXPECT_TRUE(b->entities.empty());
  // The caps carry the profile's entities and sit at z 0 and z 30; the walls face their edges.
  for (auto const& named : b->names) {
    Box3 fb = boundsOf(named.face);
    FaceIdentity const& id = named.identity;
    EXPECT_EQ(id.maker, 7u);
    if (id.role == FaceRole::startCap || id.role == FaceRole::endCap) {
      EXPECT_EQ(id.entities, std::vector<std::uint64_t>{100});
      double z = id.role == FaceRole::startCap ? 0 : 30;
      EXPECT_NEAR(fb.lo[2], z, 1e-7);
      EXPECT_NEAR(fb.hi[2], z, 1e-7);
    } else {
      ASSERT_EQ(id.role, FaceRole::wall);
      ASSERT_EQ(id.entities.size(), 1u);
      // One bound is enough for each wall. The box fills x 0 to 10 and y 0 to 20, so a face whose
      // highest y is 0 must lie flat on y = 0, and one whose lowest x is 10 flat on x = 10.
      switch (id.entities[0]) {
        case 11: EXPECT_NEAR(fb.hi[1], 0, 1e-7); break;   // bottom edge y = 0
        case 12: EXPECT_NEAR(fb.lo[0], 10, 1e-7); break;  // right edge x = 10
        case 13: EXPECT_NEAR(fb.lo[1], 20, 1e-7); break;  // top edge y = 20
        case 14: EXPECT_NEAR(fb.hi[0], 0, 1e-7); break;   // left edge x = 0
        default: ADD_FAILURE() << "unexpected wall entity " << id.entities[0];
      }
    }
  }
}

TEST(Extrude, NegativeDistanceAndStartOffset) {
  auto f = face(profileOf(rectangle(0, 0, 2, 2, 11), {}, {100}));
  auto down = extrude(f, Frame{}, 0, -5, 3);
  ASSERT_TRUE(down.ok());
  Box3 b = boundsOf((*down)->shape);
  EXPECT_NEAR(b.lo[2], -5, 1e-7);
  EXPECT_NEAR(b.hi[2], 0, 1e-7);
  // The volume is signed, so a positive 2 * 2 * 5 = 20 also shows that extruding backwards does
  // not leave the solid inside out.
  EXPECT_NEAR(volumeOf((*down)->shape), 20, 1e-9);
  for (auto const& named : (*down)->names) {
    // The start cap is the one on the profile's plane, whichever way the extrude goes. With a
    // negative distance it is therefore the top face, at z = 0.
    if (named.identity.role == FaceRole::startCap) {
      EXPECT_NEAR(boundsOf(named.face).hi[2], 0, 1e-7);
    }
  }
  // The distance counts from the start offset, not from the frame's plane: start 2 and distance 3
  // fill z 2 to 5.
  auto raised = extrude(f, Frame{}, 2, 3, 3);
  ASSERT_TRUE(raised.ok());
  Box3 r = boundsOf((*raised)->shape);
  EXPECT_NEAR(r.lo[2], 2, 1e-7);
  EXPECT_NEAR(r.hi[2], 5, 1e-7);
  EXPECT_EQ((*raised)->names.size(), 6u);  // walls still found through the moved edges
  EXPECT_EQ(facesNamed(**raised, ident(3, FaceRole::wall, {13})), 1);
  // The face itself is not changed.
  EXPECT_NEAR(boundsOf(f->shape).lo[2], 0, 1e-9);
}

TEST(Extrude, CylinderAndHoleProfile) {
  auto c = cylinder(3, 10);
  ASSERT_TRUE(c);
  EXPECT_NEAR(volumeOf(c->shape), kPi * 9 * 10, 1e-6);
  EXPECT_EQ(facesNamed(*c, ident(8, FaceRole::wall, {21})), 1);
  auto holed = face(profileOf(rectangle(0, 0, 20, 20, 11), {circle(10, 10, 3, 30)}, {100}));
  auto s = extrude(holed, Frame{}, 0, 5, 4);
  ASSERT_TRUE(s.ok());
  EXPECT_NEAR(volumeOf((*s)->shape), 5 * (400 - kPi * 9), 1e-6);
  EXPECT_EQ(facesNamed(**s, ident(4, FaceRole::wall, {30})), 1);
  // Two caps, four outer walls and the one wall of the hole.
  EXPECT_EQ((*s)->names.size(), 7u);
}

// Maker 0 switches naming off; the solid itself is still made.
TEST(Extrude, MakerZeroNamesNothing) {
  auto b = box(1, 1, 1, 0);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->names.empty());
}

TEST(Extrude, Refusals) {
  auto f = face(profileOf(rectangle(0, 0, 1, 1)));
  // An ASSERT inside the lambda leaves only the lambda, so one failed refusal does not keep the
  // later ones from being checked.
  auto check = [](Result<ShapePtr> const& r, ErrorCode code, const char* message) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->code, code);
    EXPECT_EQ(r.error->message, message);
    EXPECT_EQ(r.error->position, -1);
  };
  check(extrude(nullptr, Frame{}, 0, 1, 1), ErrorCode::LostReference, "nothing to extrude");
  check(extrude(f, Frame{}, 0, 0, 1), ErrorCode::SolverDegenerate, "an extrude needs a non-zero distance");
  // A distance, offset or plane that is not finite shares the message of a zero distance.
  check(extrude(f, Frame{}, 0, std::nan(""), 1), ErrorCode::SolverDegenerate, "an extrude needs a non-zero distance");
  check(extrude(f, Frame{}, INFINITY, 1, 1), ErrorCode::SolverDegenerate, "an extrude needs a non-zero distance");
  Frame nanFrame;
  nanFrame.normal[0] = std::nan("");
  check(extrude(f, nanFrame, 0, 1, 1), ErrorCode::SolverDegenerate, "an extrude needs a non-zero distance");
  // A zero normal is finite, so it passes the input checks and fails only in the kernel. That is
  // why the code is Kernel here and SolverDegenerate in the cases above.
  Frame zeroNormal;
  zeroNormal.normal[2] = 0;
  check(extrude(f, zeroNormal, 0, 1, 1), ErrorCode::Kernel, "the kernel could not extrude");
}

// A 2 x 2 square from x 5 to 7 on the XY plane, turned about the Y axis.
ShapePtr ringSection() { return face(profileOf(rectangle(5, 0, 2, 2, 41), {}, {400})); }

TEST(Revolve, FullTurnHasWallsButNoCaps) {
  Axis3d y{{0, 0, 0}, {0, 2, 0}};  // direction need not be unit
  auto r = revolve(ringSection(), y, 360, 5);
  ASSERT_TRUE(r.ok());
  // The section runs from radius 5 to 7 and is 2 high, which gives 48 pi, about 150.8. The axis of
  // length 2 must not scale it.
  EXPECT_NEAR(volumeOf((*r)->shape), kPi * (49 - 25) * 2, 1e-6);
  // One wall for each side of the square. After a full turn the start and end meet, so there is no
  // cap to name.
  EXPECT_EQ((*r)->names.size(), 4u);
  for (std::uint64_t e : {41, 42, 43, 44}) EXPECT_EQ(facesNamed(**r, ident(5, FaceRole::wall, {e})), 1) << e;
}

TEST(Revolve, QuarterTurnsClockwiseSeenFromTheTip) {
  Axis3d y{{0, 0, 0}, {0, 1, 0}};
  auto plus = revolve(ringSection(), y, 90, 5);
  auto minus = revolve(ringSection(), y, -90, 5);
  ASSERT_TRUE(plus.ok() && minus.ok());
  EXPECT_NEAR(volumeOf((*plus)->shape), kPi * 24 * 2 / 4, 1e-6);
  // The right-hand rule about +y would carry +x to -z. Here a positive angle carries it to +z, so
  // the outer edge at x = 7 ends at z = 7, and a negative angle mirrors that.
  EXPECT_NEAR(boundsOf((*plus)->shape).lo[2], 0, 1e-6);
  EXPECT_NEAR(boundsOf((*plus)->shape).hi[2], 7, 1e-6);
  EXPECT_NEAR(boundsOf((*minus)->shape).lo[2], -7, 1e-6);
  EXPECT_NEAR(boundsOf((*minus)->shape).hi[2], 0, 1e-6);
  EXPECT_EQ((*plus)->names.size(), 6u);
  // Both caps carry the same maker and entity; only the role tells them apart.
  EXPECT_EQ(facesNamed(**plus, ident(5, FaceRole::startCap, {400})), 1);
  EXPECT_EQ(facesNamed(**plus, ident(5, FaceRole::endCap, {400})), 1);
  // The end cap lies in the plane x = 0 after a quarter turn.
  for (auto const& named : (*plus)->names) {
    if (named.identity.role == FaceRole::endCap) {
      // The quarter ring lies wholly at x >= 0, so a highest x of 0 puts the whole cap in that
      // plane.
      EXPECT_NEAR(boundsOf(named.face).hi[0], 0, 1e-6);
    }
  }
  auto unnamed = revolve(ringSection(), y, 90, 0);
  ASSERT_TRUE(unnamed.ok());
  EXPECT_TRUE((*unnamed)->names.empty());
}

TEST(Revolve, Refusals) {
  auto f = ringSection();
  Axis3d y{{0, 0, 0}, {0, 1, 0}};
  struct Case {
    ShapePtr face;
    Axis3d axis;
    double degrees;
    ErrorCode code;
    const char* message;
  };
  Axis3d none{{0, 0, 0}, {0, 0, 0}};
  // The direction is good and only the origin is NaN, yet the refusal is the one for a missing
  // direction.
  Axis3d nanAxis{{0, std::nan(""), 0}, {0, 1, 0}};
  // The infinite angle must get the non-zero message and not the full-circle one, so finiteness
  // has to be tested before size.
  std::vector<Case> cases = {
      {nullptr, y, 90, ErrorCode::LostReference, "nothing to revolve"},
      {f, y, 0, ErrorCode::SolverDegenerate, "a revolve needs a non-zero angle"},
      {f, y, std::nan(""), ErrorCode::SolverDegenerate, "a revolve needs a non-zero angle"},
      {f, y, 360.5, ErrorCode::SolverDegenerate, "a revolve turns at most a full circle"},
      {f, y, -INFINITY, ErrorCode::SolverDegenerate, "a revolve needs a non-zero angle"},
      {f, none, 90, ErrorCode::SolverDegenerate, "the axis has no direction"},
      {f, nanAxis, 90, ErrorCode::SolverDegenerate, "the axis has no direction"},
  };
  for (auto const& c : cases) {
    auto r = revolve(c.face, c.axis, c.degrees, 1);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error->code, c.code) << c.message;
    EXPECT_EQ(r.error->message, c.message);
  }
  // The limit is inclusive: exactly one full turn is accepted, backwards too.
  EXPECT_TRUE(revolve(f, y, -360, 1).ok());
}

// The face builds (a region's loops never cross, so nothing checks them there), but no solid
// made from it is valid: each operation refuses it before the kernel sweeps it.
TEST(Solids, AProfileWhoseOutlineCrossesItselfMakesNone) {
  Loop2d bowTie;
  // The sides (0, 0) to (4, 4) and (4, 0) to (0, 4) cross at (2, 2).
  bowTie.points = {0, 0, 4, 4, 4, 0, 0, 4};
  ShapePtr const crossed = face(profileOf(bowTie));
  ASSERT_TRUE(crossed);
  Frame xz;  // the path's plane: u along x, v along z
  xz.v[1] = 0;
  xz.v[2] = 1;
  xz.normal[1] = -1;
  xz.normal[2] = 0;
  PathSegment up;
  // In that plane the path climbs from (2, 0, 0) to (2, 0, 10), square to the profile, so the
  // sweep has nothing but the outline to object to.
  up.start[0] = 2;
  up.end[0] = 2;
  up.end[1] = 10;
  struct Case {
    const char* what;
    Result<ShapePtr> made;
  };
  // The revolve axis at x = 10 stays clear of the outline, which spans x 0 to 4; an axis through
  // the profile could fail for a different reason.
  Case const cases[] = {
      {"extrude", extrude(crossed, Frame{}, 0, 5, 1)},
      {"revolve", revolve(crossed, Axis3d{{10, 0, 0}, {0, 1, 0}}, 90, 1)},
      {"sweep", sweep(crossed, xz, {up}, 1)},
  };
  for (Case const& c : cases) {
    ASSERT_FALSE(c.made.ok()) << c.what;
    EXPECT_EQ(c.made.error->code, ErrorCode::Kernel) << c.what;
    EXPECT_EQ(c.made.error->message,
              "the profile's outline crosses itself, so it makes no valid solid — redraw it, or for a text use "
              "another character or font")
        << c.what;
  }
}

// Among many loops the check looks only at loops that can meet; it must still find what the
// kernel's analyzer finds on the whole face: loops touching only at their boxes' edges, or lying
// in another's box, are sound; loops that cross, nest or leave the outline are not.
TEST(Solids, AProfileOfManyLoopsIsCheckedAsAWhole) {
  // This message is for a loop that crosses itself; the next one is for loops that are sound alone
  // but cross, nest or leave the outline.
  char const* const crossing =
      "the profile's outline crosses itself, so it makes no valid solid — redraw it, or for a text use another "
      "character or font";
  char const* const broken = "the profile's outline is not a valid closed loop, so it makes no valid solid — redraw it";
  auto polygon = [](std::vector<double> points) {
    Loop2d loop;
    loop.points = std::move(points);
    return loop;
  };
  struct Case {
    const char* what;
    std::vector<Loop2d> extra;  // holes beside a 4 x 4 grid of small square holes
    const char* message;        // nullptr: the profile is sound
  };
  // The grid's holes end at x = 74 and y = 74 in a 200 by 100 outline, so extras from x = 100 on
  // cannot touch them. The hole at (12, 12) overlaps the grid's first, which covers 10 to 14; the
  // one at x = 190 reaches 210, past the outline's edge.
  Case const cases[] = {
      {"the grid alone", {}, nullptr},
      {"boxes that touch only along an edge",
       {polygon({100, 10, 120, 10, 100, 30}), polygon({120, 30, 140, 30, 140, 10})}, nullptr},
      {"a square in an L's notch", {polygon({100, 10, 140, 10, 140, 20, 110, 20, 110, 50, 100, 50}),
                                    rectangle(120, 30, 10, 10)}, nullptr},
      {"a hole crossing one of the grid", {rectangle(12, 12, 4, 4)}, broken},
      {"a hole inside another", {rectangle(100, 10, 30, 30), rectangle(110, 20, 5, 5)}, broken},
      {"a hole crossing the outline", {rectangle(190, 50, 20, 10)}, broken},
      {"a hole outside the outline", {rectangle(250, 10, 10, 10)}, broken},
      {"a hole crossing itself", {polygon({100, 10, 120, 30, 120, 10, 100, 30})}, crossing},
  };
  // Each case also transposed, so that the loops are swept along the other side of the face.
  auto transposed = [](Loop2d loop) {
    // Swaps x and y of each point. It touches only the point list, which suffices because the
    // loops here are all polygons.
    for (std::size_t i = 0; i + 1 < loop.points.size(); i += 2) std::swap(loop.points[i], loop.points[i + 1]);
    return loop;
  };
  for (Case const& c : cases) {
    for (bool const flip : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (flip ? ", transposed" : ""));
      auto laid = [&](Loop2d const& loop) { return flip ? transposed(loop) : loop; };
      // The grid between the first extra hole and the others, so that loops which meet are far
      // apart in the face's order.
      std::vector<Loop2d> holes;
      // When a case has two extra holes, they end up at places 0 and 17, with the sixteen of the
      // grid between them.
      if (!c.extra.empty()) holes.push_back(laid(c.extra.front()));
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) holes.push_back(laid(rectangle(10 + 20 * i, 10 + 20 * j, 4, 4)));
      }
      for (std::size_t k = 1; k < c.extra.size(); ++k) holes.push_back(laid(c.extra[k]));
      ShapePtr const profile = face(profileOf(laid(rectangle(0, 0, 200, 100)), holes));
      ASSERT_TRUE(profile);
      // The analyzer on the whole face agrees with the case.
      EXPECT_EQ(BRepCheck_Analyzer(profile->shape).IsValid(), c.message == nullptr);
      // The check leaves the profile as it was: its edges are shared with every body made from it.
      (void)detail::unsoundProfile(profile->shape);
      // On a plane the kernel works out an edge's 2D curve on request when none is stored, so
      // getting a curve back proves nothing. The stored flag does: it would turn true if the check
      // had written curves into the shared edges.
      for (TopExp_Explorer edge(profile->shape, TopAbs_EDGE); edge.More(); edge.Next()) {
        double first = 0, last = 0;
        Standard_Boolean stored = Standard_False;
        BRep_Tool::CurveOnSurface(TopoDS::Edge(edge.Current()), TopoDS::Face(profile->shape), first, last, &stored);
        EXPECT_FALSE(stored);
      }
      Result<ShapePtr> const made = extrude(profile, Frame{}, 0, 5, 1);
      if (c.message == nullptr) {
        // The message is read only when the expectation fails, which is when made.error is set.
        EXPECT_TRUE(made.ok()) << made.error->message;
      } else {
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error->message, c.message);
      }
    }
  }
}

}  // namespace
}  // namespace dulko::geom
