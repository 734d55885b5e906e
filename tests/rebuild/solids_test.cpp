// Extrudes, revolves and sweeps built by the walk from models made by commands: their body
// operations (ids, places, what is consumed, failures that leave the bodies untouched), their
// refusals, and the meshing of each body once per pump in the state the walk leaves it.
#include <gtest/gtest.h>

#include "core/constants.h"
#include "tests/rebuild/model_fixtures.h"

namespace dulko::rebuild {
namespace {

using doc::ExtrudeOp;
using doc::FeatureState;
using testing::DocBuilder;
using testing::meshBodies;
using testing::Model;

TEST(RebuildSolids, ANewBodyPadComesLastUnderItsOwnId) {
  Model m;
  Id first = m.pad(0, 0, 10, 10, "5");
  Id second = m.pad(20, 0, 10, 20, "3");
  Report r = m.pump();
  EXPECT_EQ(r.bodies, (std::vector<Id>{first, second}));
  EXPECT_EQ(meshBodies(r), (std::vector<Id>{first, second}));
  EXPECT_NEAR(m.volume(first), 500, 1e-6);
  EXPECT_NEAR(m.volume(second), 600, 1e-6);
  EXPECT_EQ(m.f(second).state, FeatureState::ok);
  testing::expectSettled(m.d, m.cache, r);
}

TEST(RebuildSolids, AJoinKeepsTheFirstTargetsIdAndPlaceAndConsumesTheOthersInOrder) {
  Model m;
  Id before = m.pad(-40, 0, 5, 5, "5");
  Id a = m.pad(0, 0, 10, 10, "10");
  Id b = m.pad(10, 0, 10, 10, "10");
  Id c = m.pad(20, 0, 10, 10, "10");
  Id s = m.sketch();
  m.rectangle(s, 0, 0, 30, 10);
  Id join = m.extrude({DocBuilder::profile(s, 0)}, "12", ExtrudeOp::join, {a, b, c});
  Report r = m.pump();
  EXPECT_EQ(m.f(join).state, FeatureState::ok) << m.f(join).failure;
  EXPECT_EQ(r.bodies, (std::vector<Id>{before, a}));
  EXPECT_EQ(m.output(join).removed, (std::vector<Id>{b, c}));
  ASSERT_EQ(m.output(join).bodies.size(), 1u);
  EXPECT_EQ(m.output(join).bodies[0].body, a);
  EXPECT_NEAR(m.volume(a), 30 * 10 * 12, 1e-6);
}

TEST(RebuildSolids, CutAndIntersectChangeEveryTargetInPlace) {
  Model m;
  Id a = m.pad(0, 0, 10, 10, "10");
  Id b = m.pad(20, 0, 10, 10, "10");
  Id s = m.sketch();
  m.rectangle(s, 2, 2, 4, 4);
  // The tool misses b: b is still rebuilt, so its mesh is new.
  Id cut = m.extrude({DocBuilder::profile(s, 0)}, "20", ExtrudeOp::cut, {a, b});
  Report r = m.pump();
  ASSERT_EQ(m.f(cut).state, FeatureState::ok) << m.f(cut).failure;
  EXPECT_EQ(r.bodies, (std::vector<Id>{a, b}));
  EXPECT_NEAR(m.volume(a), 1000 - 160, 1e-6);
  EXPECT_NEAR(m.volume(b), 1000, 1e-6);
  ASSERT_EQ(m.output(cut).bodies.size(), 2u);
  EXPECT_TRUE(m.output(cut).removed.empty());

  auto meshB = m.cache.meshes.at(b);
  m.dirty({cut});
  r = m.pump();
  EXPECT_EQ(meshBodies(r), (std::vector<Id>{a, b}));
  EXPECT_NE(m.cache.meshes.at(b), meshB);

  Model n;
  Id x = n.pad(0, 0, 10, 10, "10");
  Id t = n.sketch();
  n.rectangle(t, 5, 5, 10, 10);
  Id common = n.extrude({DocBuilder::profile(t, 0)}, "4", ExtrudeOp::intersect, {x});
  n.pump();
  ASSERT_EQ(n.f(common).state, FeatureState::ok) << n.f(common).failure;
  EXPECT_NEAR(n.volume(x), 5 * 5 * 4, 1e-6);
  EXPECT_EQ(n.cache.shapes.size(), 1u);
}

TEST(RebuildSolids, AFailedOperationAppliesNothing) {
  struct Case {
    const char* what;
    ExtrudeOp op;
    double x, y, w, h;  // the tool's rectangle
    const char* failure;
  };
  const Case cases[] = {
      // a is cut fine, then b vanishes: a keeps its old shape.
      {"cut removing a whole target", ExtrudeOp::cut, -1, -1, 40, 12, "the cut removes the entire body"},
      {"intersect missing a target", ExtrudeOp::intersect, 0, 0, 5, 5, "the bodies do not overlap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    Id a = m.pad(0, 0, 20, 10, "10");
    Id b = m.pad(25, 0, 10, 10, "10");
    m.pump();
    auto meshA = m.cache.meshes.at(a);
    auto shapeA = m.shape(a);
    Id s = m.sketch();
    m.rectangle(s, c.x, c.y, c.w, c.h);
    Id op = m.extrude({DocBuilder::profile(s, 0)}, "20", c.op, {a, b});
    Report r = m.pump();
    EXPECT_EQ(m.f(op).state, FeatureState::failed);
    EXPECT_EQ(m.f(op).failure, c.failure);
    EXPECT_EQ(r.failed, (std::vector<Id>{op}));
    EXPECT_EQ(m.shape(a), shapeA);
    EXPECT_EQ(m.cache.meshes.at(a), meshA);
    EXPECT_TRUE(r.meshes.empty());
    testing::expectSettled(m.d, m.cache, r);
  }
}

TEST(RebuildSolids, ATargetConsumedEarlierHasNoBodyHere) {
  Model m;
  Id a = m.pad(0, 0, 10, 10, "10");
  Id b = m.pad(5, 0, 10, 10, "10");
  Id s = m.sketch();
  m.rectangle(s, 0, 0, 15, 10);
  m.extrude({DocBuilder::profile(s, 0)}, "2", ExtrudeOp::join, {a, b});
  Id late = m.extrude({DocBuilder::profile(s, 0)}, "1", ExtrudeOp::cut, {b});
  m.pump();
  EXPECT_EQ(m.f(late).failure, "body " + std::to_string(b) + " is not here — it was never built, or it failed, was suppressed or rolled back, or an earlier feature consumed it");
  EXPECT_EQ(m.f(b).name, "Extrude2");
}

// Damaged records the commands never make: a solid without profiles, a revolve without
// profiles (its axis is not looked up), a revolve whose axis line lies in another sketch.
TEST(RebuildSolids, FeaturesWithoutProfilesOrAxisFail) {
  Model m;
  Id s = m.sketch();
  m.rectangle(s, 0, 0, 10, 10);
  Id other = m.sketch();
  Id line = m.line(other, m.point(other, 0, 0), m.point(other, 0, 10));
  Id pad = m.extrude({DocBuilder::profile(s, 0)}, "5");
  m.pump();
  doc::ExtrudePayload noProfile = std::get<doc::ExtrudePayload>(m.f(pad).payload);
  noProfile.profiles.clear();
  Id bare = m.b.feature(doc::FeatureKind::extrude, noProfile);
  doc::RevolvePayload noProfiles;
  noProfiles.axis.anchorKind = doc::AnchorKind::sketchEntity;
  noProfiles.axis.anchor = line;
  Id turn = m.b.feature(doc::FeatureKind::revolve, noProfiles);
  doc::RevolvePayload elsewhere;
  elsewhere.profiles = {DocBuilder::profile(s, 0)};
  elsewhere.axis.anchorKind = doc::AnchorKind::sketchEntity;
  elsewhere.axis.anchor = line;
  Id axisGone = m.b.feature(doc::FeatureKind::revolve, elsewhere);
  m.dirty({bare, turn, axisGone});
  Report r = m.pump();
  EXPECT_EQ(m.f(bare).failure, "'Extrude2' has no profile");
  EXPECT_EQ(m.f(turn).failure, "'Revolve1' has no profile");
  EXPECT_EQ(m.f(axisGone).failure, "the axis line is gone");
  EXPECT_EQ(r.failed, (std::vector<Id>{bare, turn, axisGone}));
  testing::expectSettled(m.d, m.cache, r);
}

TEST(RebuildSolids, ARevolveTurnsItsProfileAboutAnAxisLineOfItsSketch) {
  Model m;
  Id s = m.sketch();
  m.rectangle(s, 10, 0, 5, 20);  // r from 10 to 15, 20 high
  Id a = m.point(s, 0, 0);
  Id b = m.point(s, 0, 10);
  Id axis = m.line(s, a, b);
  doc::Command c(doc::CommandKind::CreateRevolve);
  c.refs = {DocBuilder::profile(s, 0)};
  c.axis.anchorKind = doc::AnchorKind::sketchEntity;
  c.axis.anchor = axis;
  c.expression = "360";
  Id ring = m.apply(c);
  m.pump();
  ASSERT_EQ(m.f(ring).state, FeatureState::ok) << m.f(ring).failure;
  EXPECT_NEAR(m.volume(ring), kPi * (15 * 15 - 10 * 10) * 20, 0.01 * kPi * 125 * 20);

  // The same profile pulled across the axis line.
  m.apply(doc::testing::setPositions(s, {a, b}, {12, 0, 12, 10}));
  Report r = m.pump();
  EXPECT_EQ(m.f(ring).failure, "the profile crosses its axis");
  EXPECT_TRUE(r.bodies.empty());
}

TEST(RebuildSolids, ASweepFollowsItsPathAndRefusesAClosedOne) {
  Model m;
  const Model::SweepParts parts = m.sweepParts();
  doc::Command c(doc::CommandKind::CreateSweep);
  c.refs = {DocBuilder::profile(parts.profileSketch, 0)};
  c.path.anchorKind = doc::AnchorKind::sketchEntity;
  c.path.anchor = parts.line;
  Id sweep = m.apply(c);
  m.pump();
  ASSERT_EQ(m.f(sweep).state, FeatureState::ok) << m.f(sweep).failure;
  EXPECT_NEAR(m.volume(sweep), kPi * 4 * 30, 0.02 * kPi * 4 * 30);

  m.closePath(parts);
  m.pump();
  EXPECT_EQ(m.f(sweep).failure, "a sweep's path must be open — this one closes on itself");
}

TEST(RebuildSolids, ThroughAllCutsEveryHoleOfAGridInOneTool) {
  Model m;
  Id plate = m.pad(0, 0, 60, 40, "10");
  m.pump();
  Id s = m.sketchOnFace(plate, m.face(plate, {0, 0, 1}));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) m.circle(s, 10 + 20 * i, 10 + 20 * j, 2);
  }
  m.pump();
  doc::Command c = doc::testing::extrudeCommand(m.regions(s, 6), "", ExtrudeOp::cut, {plate});
  c.extent = doc::ExtrudeExtent::all;
  Id holes = m.apply(c);
  m.pump();
  ASSERT_EQ(m.f(holes).state, FeatureState::ok) << m.f(holes).failure;
  EXPECT_NEAR(m.volume(plate), 60 * 40 * 10 - 6 * kPi * 4 * 10, 6 * 0.02 * kPi * 4 * 10);
  EXPECT_EQ(geom::solidCount(m.shape(plate)), 1u);
}

// Strokes of a glyph that overlap are one region. A profile kept from when they were two (its key
// the glyph's id twice) still finds that glyph, with a warning, and the fold makes one solid of
// the two profiles.
TEST(RebuildSolids, OverlappingGlyphStrokesBecomeOneSolid) {
  Model m;
  Id s = m.sketch();
  Id anchor = m.point(s, 0, 0);
  m.apply(doc::testing::addText(s, anchor, "+", "inter", 0, 0, "20"));
  m.pump();
  ASSERT_EQ(m.cache.outputs.at(s).shapes.size(), 1u);
  Id plus = m.extrude(m.regions(s, 1), "2");
  m.pump();
  ASSERT_EQ(m.f(plus).state, FeatureState::ok) << m.f(plus).failure;
  const double volume = m.volume(plus);

  const Id glyph = m.d.feature(s)->sketch()->texts[0].glyphs[0];
  std::vector<doc::Ref> profiles = m.regions(s, 2);
  profiles[0].profileEntities = {glyph};
  profiles[1].profileEntities = {glyph, glyph};
  doc::Feature* feature = m.d.findFeature(plus);
  ASSERT_NE(feature, nullptr);
  std::get<doc::ExtrudePayload>(feature->payload).profiles = profiles;
  m.dirty({plus});
  m.pump();
  ASSERT_EQ(m.f(plus).state, FeatureState::warned) << m.f(plus).failure;
  EXPECT_EQ(geom::solidCount(m.shape(plus)), 1u);
  EXPECT_NEAR(m.volume(plus), volume, 1e-6 * volume);
}

// --- Meshing: once per pump, in the state the walk leaves ---

struct MovedTenTimes : Model {
  Id body = kNoId;
  std::vector<Id> moves;
  MovedTenTimes() {
    body = pad(0, 0, 10, 10, "10");
    for (int i = 0; i < 10; ++i) moves.push_back(move(doc::CommandKind::CreateMove, body, {"1", "0", "0", "0", "0", "0"}));
  }
};

TEST(RebuildMeshing, ABodyChangedTenTimesInOnePumpIsMeshedOnce) {
  MovedTenTimes m;
  Report r = m.pump();
  ASSERT_EQ(r.meshes.size(), 1u);
  EXPECT_EQ(r.meshes[0].body, m.body);
  EXPECT_NEAR(m.box(m.body)[0], 10, 1e-6);
  // Only the output that made the final state holds the mesh.
  EXPECT_EQ(m.output(m.moves.back()).bodies[0].mesh, r.meshes[0].mesh);
  EXPECT_EQ(m.output(m.body).bodies[0].mesh, nullptr);
  for (std::size_t i = 0; i + 1 < m.moves.size(); ++i) EXPECT_EQ(m.output(m.moves[i]).bodies[0].mesh, nullptr);

  // An idle pump sends nothing and keeps the objects.
  m.d.reevaluate = true;
  Report idle = m.pump();
  EXPECT_TRUE(idle.meshes.empty());
  EXPECT_EQ(m.cache.meshes.at(m.body), r.meshes[0].mesh);
}

TEST(RebuildMeshing, ALaterFailureShowsTheEarlierStateWithAnEvent) {
  MovedTenTimes m;
  m.pump();
  // The last move now points at a body that does not exist.
  std::get<doc::TransformPayload>(m.f(m.moves.back()).payload).bodies[0].anchor = 424242;
  m.dirty({m.moves.back()});
  Report r = m.pump();
  EXPECT_EQ(r.failed, (std::vector<Id>{m.moves.back()}));
  ASSERT_EQ(r.meshes.size(), 1u);
  EXPECT_NEAR(m.box(m.body)[0], 9, 1e-6);
  EXPECT_NEAR(m.volume(m.body), 1000, 1e-6);
  // The replayed output without a mesh got it now, and hands the same one out later.
  const Id ninth = m.moves[m.moves.size() - 2];
  EXPECT_EQ(m.output(ninth).bodies[0].mesh, r.meshes[0].mesh);
  m.d.reevaluate = true;
  EXPECT_TRUE(m.pump().meshes.empty());
}

}  // namespace
}  // namespace dulko::rebuild
