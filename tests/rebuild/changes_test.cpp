// The single-step builds on models made by commands: fillets, chamfers, shells, threads, moves,
// copies, combines, imports, pastes and removals, with their refusals and warnings; and the
// extrude's reach and the bodies an extrusion would meet.
#include <gtest/gtest.h>

#include "core/constants.h"
#include "geom/exchange.h"
#include "tests/rebuild/model_fixtures.h"

namespace dulko::rebuild {
namespace {

using doc::CommandKind;
using doc::ExtrudeOp;
using doc::FeatureKind;
using doc::FeatureState;
using testing::boxShape;
using testing::DocBuilder;
using testing::meshBodies;
using testing::Model;

// Holds for a point at z = 5, halfway up the 10-high pads these tests build. A vertical edge has
// its middle there, while the edges of the bottom and top faces lie at z = 0 and z = 10.
bool vertical(const double* p) { return std::abs(p[2] - 5) < 1e-6; }
// Holds for a point at the top of a 10-high pad. After a fillet of the vertical edges this also
// takes in the arcs at the rounded corners, since they lie at z = 10 too.
bool onTop(const double* p) { return std::abs(p[2] - 10) < 1e-6; }

TEST(BodyChanges, FilletsAndChamfersKeepTheBodyAndItsPlace) {
  Model m;
  // A second body standing clear of the first lets the test see that the list of bodies keeps its
  // order and that the neighbour is not meshed again.
  Id first = m.pad(-30, 0, 10, 10, "10");
  Id body = m.pad(0, 0, 10, 10, "10");
  m.pump();
  Id fillet = m.onBody(CommandKind::CreateFillet, body, m.edges(body, vertical), {"1"});
  Report r = m.pump();
  ASSERT_EQ(m.f(fillet).state, FeatureState::ok) << m.f(fillet).failure;
  EXPECT_EQ(r.bodies, (std::vector<Id>{first, body}));
  // The neighbour got its mesh in the earlier pump and nothing changed it, so this report holds a
  // new mesh for the filleted body alone.
  EXPECT_EQ(meshBodies(r), (std::vector<Id>{body}));
  // A round of radius 1 takes 1 - pi/4, about 0.215, off the square corner for each unit of
  // length. Four edges of length 10 lose about 8.58, which leaves about 991.4.
  EXPECT_NEAR(m.volume(body), 1000 - 4 * 10 * (1 - kPi / 4), 0.5);  // the mesh's chords cut the rounds
  Id chamfer = m.onBody(CommandKind::CreateChamfer, body, m.edges(body, onTop), {"0.5"});
  m.pump();
  ASSERT_EQ(m.f(chamfer).state, FeatureState::ok) << m.f(chamfer).failure;
  // The chamfer works on the filleted body, so the volume has to fall below the exact filleted
  // value, not just below 1000.
  EXPECT_LT(m.volume(body), 1000 - 4 * 10 * (1 - kPi / 4));
  // Per-edge flats name the new faces after them.
  auto names = geom::faceNameList(m.shape(body));
  ASSERT_TRUE(names.ok());
  // The chamfer's record holds ids for its flats. A new face is recognised by the chamfer as
  // maker, the bevel role and exactly one of these ids as its entity.
  const auto& flats = std::get<doc::BevelPayload>(m.f(chamfer).payload).flats;
  ASSERT_FALSE(flats.empty());
  EXPECT_TRUE(std::any_of(names->begin(), names->end(), [&](const FaceIdentity& n) {
    return n.maker == chamfer && n.role == FaceRole::bevel && n.entities == std::vector<Id>{flats.front()};
  }));
}

TEST(BodyChanges, AnInexactEdgeWarnsOnceWithTheKindsText) {
  for (CommandKind kind : {CommandKind::CreateFillet, CommandKind::CreateChamfer}) {
    Model m;
    Id body = m.pad(0, 0, 10, 10, "10");
    m.pump();
    Id bevel = m.onBody(kind, body, m.edges(body, vertical), {"1"});
    // The second and third edges' names no longer match exactly.
    auto& edges = std::get<doc::BevelPayload>(m.f(bevel).payload).edges;
    // An extra entity leaves the maker intact but spoils the exact match, so the build has to look
    // for the closest edge instead. Two edges are spoiled to show that the warning text is still
    // given once, since the whole text is compared below.
    edges[1].edge.a.entities.push_back(999999);
    edges[2].edge.a.entities.push_back(999999);
    // Without a witness side, the names are all that is left to tell these two edges apart from
    // their neighbours. The bevel has not been built yet, so its first build already reads the
    // edited record.
    edges[1].edgeWitness = edges[2].edgeWitness = doc::EdgeWitnessSide::none;
    m.pump();
    EXPECT_EQ(m.f(bevel).state, FeatureState::warned);
    EXPECT_EQ(m.f(bevel).failure, kind == CommandKind::CreateFillet
                                      ? "the model changed under this fillet; the closest matching edges were used"
                                      : "the model changed under this chamfer; the closest matching edges were used");
  }
}

TEST(BodyChanges, AGoneEdgeFailsInTheKindsWords) {
  for (CommandKind kind : {CommandKind::CreateFillet, CommandKind::CreateChamfer}) {
    Model m;
    Id body = m.pad(0, 0, 10, 10, "10");
    m.pump();
    Id bevel = m.onBody(kind, body, m.edges(body, vertical), {"1"});
    // Here the maker itself is wrong, not just the list of entities. No feature has this id, so
    // there is no closest edge to fall back on and the build fails instead of warning.
    std::get<doc::BevelPayload>(m.f(bevel).payload).edges[0].edge.a.maker = 777777;
    m.pump();
    EXPECT_EQ(m.f(bevel).state, FeatureState::failed);
    EXPECT_EQ(m.f(bevel).failure, kind == CommandKind::CreateFillet ? "an edge this fillet rounds is gone"
                                                                    : "an edge this chamfer bevels is gone");
  }
}

TEST(BodyChanges, AShellHollowsAndAThreadCutsItsFace) {
  Model m;
  Id box = m.pad(0, 0, 10, 10, "10");
  m.pump();
  Id shell = m.onBody(CommandKind::CreateShell, box, {m.face(box, {0, 0, 1})}, {"1"});
  m.pump();
  ASSERT_EQ(m.f(shell).state, FeatureState::ok) << m.f(shell).failure;
  // Removing the top and keeping walls of 1 leaves a cavity of 8 by 8, and 9 deep because the
  // floor stays: 1000 - 576 = 424.
  EXPECT_NEAR(m.volume(box), 1000 - 8 * 8 * 9, 1e-6);

  Id s = m.sketch();
  m.circle(s, 30, 0, 5);
  Id boss = m.extrude({DocBuilder::profile(s, 0)}, "20");
  m.pump();
  // A cylinder has three faces, two flat caps and one round side. The loop keeps the index of the
  // face that is not planar, so the test does not depend on the order in which the extrude numbers
  // them.
  std::uint32_t side = 0;
  for (std::uint32_t i = 0; i < 3; ++i) {
    if (auto f = geom::faceAt(m.shape(boss), i); f && !f->planar) side = i;
  }
  // Taken before the thread is applied, because the thread changes the boss in place and the old
  // volume cannot be read afterwards.
  const double before = m.volume(boss);
  doc::Command c = doc::testing::onBody(CommandKind::CreateThread, boss, {side}, {"1", "10", "0.1"});
  Id thread = m.apply(c);
  m.pump();
  ASSERT_EQ(m.f(thread).state, FeatureState::ok) << m.f(thread).failure;
  EXPECT_LT(m.volume(boss), before - 1);
  // The thread may not take more than a full stretch of the boss of radius 5 and length 10, about
  // 785 of its roughly 1571. Together with the line above, this shows that a groove was cut and
  // that the core survived.
  EXPECT_GT(m.volume(boss), before - kPi * 25 * 10);
}

// Records the commands refuse, built directly: lists left empty, sizes not above zero.
TEST(BodyChanges, RefusalsLeaveTheBodyUntouched) {
  Model m;
  Id body = m.pad(0, 0, 10, 10, "10");
  m.pump();
  // The shape and mesh are held from before the refused builds, so that the comparisons at the end
  // can show that neither was replaced.
  auto shape = m.shape(body);
  auto mesh = m.cache.meshes.at(body);
  auto zero = m.d.symbols.addDimension("0", expr::Unit::Length);
  auto one = m.d.symbols.addDimension("1", expr::Unit::Length);
  ASSERT_TRUE(zero.ok() && one.ok());
  doc::Ref top = doc::testing::facePick(body, m.face(body, {0, 0, 1}));

  doc::ShellPayload thin;
  thin.faces = {top};
  thin.faces[0].face.maker = 777;  // would fail to match: the thickness is checked first
  thin.thickness = *zero;
  doc::ThreadPayload flat;
  flat.faces = {top};
  // Pitch and length are both zero, yet the expected text speaks of the pitch, which fixes the
  // order in which the two are checked.
  flat.pitch = flat.length = *zero;
  flat.offset = *one;
  doc::TransformPayload none;
  struct Case {
    FeatureKind kind;
    doc::Payload payload;
    std::string failure;
  };
  // The order of the rows matters. Feature names count up within a kind, so the empty shell and
  // thread come first and the rows with zero sizes become 'Shell2' and 'Thread2', as their texts
  // expect.
  const std::vector<Case> cases = {
      {FeatureKind::fillet, doc::BevelPayload{}, "a fillet rounds at least one edge"},
      {FeatureKind::chamfer, doc::BevelPayload{}, "a chamfer bevels at least one edge"},
      {FeatureKind::shell, doc::ShellPayload{}, "a shell removes at least one face"},
      {FeatureKind::thread, doc::ThreadPayload{}, "a thread rides at least one face"},
      {FeatureKind::move, none, "a move takes one body"},
      {FeatureKind::copy, none, "a copy takes one body"},
      {FeatureKind::combine, doc::CombinePayload{ExtrudeOp::join, DocBuilder::wholeBodies({body})},
       "a combine takes a body and at least one more"},
      {FeatureKind::shell, thin, "'Shell2' needs a thickness greater than zero"},
      {FeatureKind::thread, flat, "'Thread2' needs a pitch greater than zero"},
  };
  std::vector<Id> ids;
  for (const Case& c : cases) ids.push_back(m.b.feature(c.kind, c.payload));
  // These records were added through the builder and not by a command, so each one is marked dirty
  // by hand to make the pump build it.
  for (Id id : ids) m.dirty({id});
  Report r = m.pump();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(m.f(ids[i]).state, FeatureState::failed) << cases[i].failure;
    EXPECT_EQ(m.f(ids[i]).failure, cases[i].failure);
  }
  // The report lists the failures in document order, which is the order in which the rows were
  // added.
  EXPECT_EQ(r.failed, ids);
  EXPECT_EQ(m.shape(body), shape);
  EXPECT_EQ(m.cache.meshes.at(body), mesh);
  // A refused feature leaves its body as it was, so there is nothing to mesh again.
  EXPECT_TRUE(r.meshes.empty());
  testing::expectSettled(m.d, m.cache, r);
}

TEST(BodyChanges, AMoveKeepsItsBodyAndACopyAddsOneLast) {
  Model m;
  Id a = m.pad(0, 0, 10, 10, "10");
  Id b = m.pad(20, 0, 5, 5, "5");
  // The six texts are three shifts followed by three turns: 7 along z and 90 degrees about z.
  Id move = m.move(CommandKind::CreateMove, a, {"0", "0", "7", "0", "0", "90"});
  Id copy = m.move(CommandKind::CreateCopy, b, {"100", "0", "0", "0", "0", "0"});
  Report r = m.pump();
  ASSERT_EQ(m.f(move).state, FeatureState::ok) << m.f(move).failure;
  ASSERT_EQ(m.f(copy).state, FeatureState::ok) << m.f(copy).failure;
  // The copy's body goes by the id of the copy feature and comes after the bodies already there,
  // while the moved body stays in its own place.
  EXPECT_EQ(r.bodies, (std::vector<Id>{a, b, copy}));
  EXPECT_NEAR(m.box(a)[2], 7, 1e-6);
  // A quarter turn sends (x, y) to (-y, x), so a square spanning 0 to 10 in both directions ends
  // up spanning -10 to 0 in x.
  EXPECT_NEAR(m.box(a)[0], -10, 1e-6);  // turned a quarter about z
  // The source starts at x = 20 and the shift is 100. The next check shows that the source itself
  // stayed where it was.
  EXPECT_NEAR(m.box(copy)[0], 120, 1e-6);
  EXPECT_NEAR(m.box(b)[0], 20, 1e-6);
  EXPECT_NEAR(m.volume(copy), 125, 1e-6);
  // The copy's faces carry the copy step; the moved body's names are unchanged.
  auto names = geom::faceNameList(m.shape(copy));
  ASSERT_TRUE(names.ok());
  for (const FaceIdentity& n : *names) {
    ASSERT_EQ(n.steps.size(), 1u);
    // Exactly one step, carrying the copy's id, is what tells these faces apart from the source's,
    // whose names they otherwise share.
    EXPECT_EQ(n.steps[0], (NameStep{NameStepKind::copy, copy, 0, 0}));
  }
  auto moved = geom::faceNameList(m.shape(a));
  ASSERT_TRUE(moved.ok());
  // A move keeps the pad as maker, so references to faces made before the move can still find
  // them.
  for (const FaceIdentity& n : *moved) EXPECT_EQ(n.maker, a);
}

TEST(BodyChanges, ACombineFusesTheOthersIntoOneToolAndConsumesThem) {
  Model m;
  Id a = m.pad(0, 0, 10, 10, "10");
  Id b = m.pad(5, 0, 10, 10, "10");
  // This box spans x = 12 to 22, so it overlaps the second box (5 to 15) but does not reach the
  // first (0 to 10). It joins the tool without cutting anything itself.
  Id c = m.pad(12, 0, 10, 10, "10");
  Id d = m.pad(50, 0, 10, 10, "10");
  Id combine = m.bodies(CommandKind::CreateCombine, {a, b, c}, ExtrudeOp::cut);
  Report r = m.pump();
  ASSERT_EQ(m.f(combine).state, FeatureState::ok) << m.f(combine).failure;
  EXPECT_EQ(r.bodies, (std::vector<Id>{a, d}));
  EXPECT_EQ(m.output(combine).removed, (std::vector<Id>{b, c}));
  // The joined tool spans x = 5 to 22 and leaves the part of the first box from 0 to 5: 5 * 10 *
  // 10 = 500.
  EXPECT_NEAR(m.volume(a), 500, 1e-6);
  // Removing a consumed body fails; removing live ones takes them in order.
  Id late = m.bodies(CommandKind::CreateRemove, {d});
  // The first body listed is live and the second was consumed by the combine. The record is added
  // directly, so its id is read from the end of the feature list.
  m.b.feature(FeatureKind::remove, doc::RemovePayload{DocBuilder::wholeBodies({a, b})});
  const Id bad = m.d.features.back().id;
  m.dirty({bad});
  r = m.pump();
  EXPECT_EQ(m.f(late).state, FeatureState::ok);
  EXPECT_EQ(m.f(bad).failure, "body " + std::to_string(b) + " is not here — it was never built, or it failed, was suppressed or rolled back, or an earlier feature consumed it");
  // The fourth body went with the removal that succeeded. The first is still here, although the
  // failed removal lists it ahead of the missing one: a removal that fails takes none of its
  // bodies.
  EXPECT_EQ(r.bodies, (std::vector<Id>{a}));
}

TEST(BodyChanges, ImportsAndPastesReadUntrustedBytes) {
  Model m;
  const std::string good = testing::brepOf(boxShape(0, 10, 20, 30));
  const std::string truncated = good.substr(0, good.size() / 2);
  // Four assets under four digests: a whole box, the same text cut off halfway, an empty blob, and
  // a plausible first line followed by text that is no geometry.
  m.assets.blobs = {{testing::digest('1'), good}, {testing::digest('2'), truncated}, {testing::digest('3'), ""},
                    {testing::digest('4'), "CASCADE Topology V1\nnonsense"}};
  Id ok = m.apply(doc::testing::assetCommand(CommandKind::CreateImport, testing::digest('1')));
  std::vector<Id> bad;
  for (char c : {'2', '3', '4'}) bad.push_back(m.apply(doc::testing::assetCommand(CommandKind::CreateImport, testing::digest(c))));
  doc::Command paste = doc::testing::assetCommand(CommandKind::PasteBody, testing::digest('1'));
  paste.subject = ok;
  Id pasted = m.apply(paste);
  // The whole box is dropped after both commands have been applied, so the import meets a missing
  // asset when it is built, not when it is created.
  m.assets.blobs.erase(testing::digest('1'));
  m.assets.blobs[testing::digest('5')] = good;
  // The paste is pointed at the same bytes under a new digest. It can then succeed although the
  // import named as its subject fails.
  std::get<doc::ImportPayload>(m.f(pasted).payload).shape = testing::digest('5');
  Id missing = m.b.feature(FeatureKind::import, doc::ImportPayload{testing::digest('9'), "", "", {}});
  m.dirty({missing});
  Report r = m.pump();
  EXPECT_EQ(m.f(ok).failure, "the imported geometry is missing from this project");
  for (Id id : bad) {
    EXPECT_EQ(m.f(id).state, FeatureState::failed);
    // The reason for damaged geometry is not pinned to a wording; it is enough that there is one.
    EXPECT_FALSE(m.f(id).failure.empty());
  }
  EXPECT_EQ(m.f(missing).failure, "the imported geometry is missing from this project");
  // The walk went on past every refusal.
  ASSERT_EQ(m.f(pasted).state, FeatureState::ok) << m.f(pasted).failure;
  EXPECT_EQ(r.bodies, (std::vector<Id>{pasted}));
  EXPECT_NEAR(m.volume(pasted), 6000, 1e-6);
  auto names = geom::faceNameList(m.shape(pasted));
  ASSERT_TRUE(names.ok());
  // A face read from an asset is named by its place in it, counted from 1, with the pasted feature
  // as maker and no steps.
  EXPECT_EQ((*names)[0], (FaceIdentity{pasted, FaceRole::imported, {1}, {}}));
}

// --- Extrude reach and bodies met ---

struct Reaching : Model {
  Id sketch = kNoId;
  Reaching() {
    sketch = b.sketch();
    b.rect(sketch, 0, 0, 10, 10);
  }
  // Builds a payload over the square profile with the given bodies as targets and leaves every
  // other field at its default. It goes straight to the reach functions, so no extrude feature is
  // needed in the document.
  doc::ExtrudePayload through(std::vector<Id> targets) {
    doc::ExtrudePayload p;
    p.profiles = {DocBuilder::profile(sketch, 0)};
    p.targets = DocBuilder::wholeBodies(targets);
    return p;
  }
};

TEST(ExtrudeReach, TheFarthestTargetOnEachSide) {
  Reaching m;
  Id low = m.body(boxShape(0, 10, 10, 10));
  // This box stands at x = 30, clear of the 10 by 10 profile, and still counts: the reach follows
  // the heights of the targets, not whether the profile would hit them.
  Id high = m.body(boxShape(0, 10, 10, 25, 30));
  Id above = m.body(boxShape(0, 10, 10, 5, 0, 0, 5));
  // A position past the last feature, so that every body made so far counts as built. A lower
  // position hides the later ones, as the last of the cases below uses.
  const std::uint64_t all = m.d.features.size();
  auto both = extrudeReach(m.d, m.cache, m.through({low, high}), all);
  ASSERT_TRUE(both.ok()) << both.error->message;
  EXPECT_NEAR(both->along, 25, 1e-6);
  EXPECT_NEAR(both->against, 0, 1e-6);
  auto lifted = extrudeReach(m.d, m.cache, m.through({above}), all);
  EXPECT_NEAR(lifted->along, 10, 1e-6);
  // Both distances are signed. A body spanning z = 5 to 10 lies wholly on the positive side, so
  // its nearest point is -5 when measured against the normal.
  EXPECT_NEAR(lifted->against, -5, 1e-6);

  Id labelled = m.b.sketch();
  // The refusal calls a feature by its label if it has one and otherwise by its name. This sketch
  // exists but has no body, which is a different refusal from an id that names nothing.
  m.f(labelled).label = "Guide";
  doc::ExtrudePayload noProfiles = m.through({low});
  noProfiles.profiles.clear();
  struct Case {
    doc::ExtrudePayload payload;
    std::uint64_t asOf;
    Error error;
  };
  const Case cases[] = {
      {noProfiles, all, makeError(ErrorCode::LostReference, "the extrude has no profile")},
      {m.through({}), all, makeError(ErrorCode::InvalidArgument, "an extrude through all bodies needs bodies")},
      {m.through({424242}), all, makeError(ErrorCode::LostReference, "a body the extrude sweeps through is gone")},
      {m.through({labelled}), all,
       makeError(ErrorCode::LostReference, "'Guide' has no shape here for the extrude to sweep through")},
      {m.through({low, high}), m.d.featureIndexOf(high),
       makeError(ErrorCode::LostReference,
                 "'" + m.f(high).name + "' has no shape here for the extrude to sweep through")},
  };
  for (const Case& c : cases) {
    auto reach = extrudeReach(m.d, m.cache, c.payload, c.asOf);
    ASSERT_FALSE(reach.ok()) << c.error.message;
    EXPECT_EQ(*reach.error, c.error);
  }
}

TEST(ExtrudeReach, BodiesMetAreThoseTheExtrusionOverlaps) {
  Reaching m;
  Id inside = m.body(boxShape(0, 4, 4, 4, 2, 2, 2));
  Id beside = m.body(boxShape(0, 10, 10, 10, 20, 0));
  // Starts 0.00005 above the end of the extrusion at z = 10. A gap this small must not count as an
  // overlap.
  Id touching = m.body(boxShape(0, 10, 10, 10, 0, 0, 10.00005));
  Id over = m.body(boxShape(0, 20, 20, 10, -5, -5, 5));
  // The profile's face comes from the sketch's built output, so the sketch has to be built before
  // the bodies it meets can be asked for.
  m.dirty({m.sketch});
  m.pump();
  const std::vector<doc::Ref> profiles = {DocBuilder::profile(m.sketch, 0)};
  // The candidates are given out of document order and include an id that no feature has. The
  // answer keeps the given order and passes over the unknown id without an error.
  auto met = extrudeBodiesMet(m.d, m.cache, profiles, {0, 10}, {over, beside, touching, 987654, inside});
  ASSERT_TRUE(met.ok()) << met.error->message;
  EXPECT_EQ(*met, (std::vector<Id>{over, inside}));
  // Against the normal only the body below would count; there is none.
  EXPECT_TRUE(extrudeBodiesMet(m.d, m.cache, profiles, {0, -3}, {over, inside})->empty());

  // With no candidates the answer is an empty list, even though the profile points at a feature
  // that does not exist. An empty list of profiles, just below, is an error all the same.
  EXPECT_TRUE(extrudeBodiesMet(m.d, m.cache, {doc::wholeFeatureRef(31337)}, {0, 10}, {})->empty());
  auto none = extrudeBodiesMet(m.d, m.cache, {}, {0, 10}, {inside});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(*none.error, makeError(ErrorCode::InvalidArgument, "an extrude needs a profile"));
}

TEST(ExtrudeReach, AOneSidedThroughAllRunsTowardTheBodiesAndChecksItsSecondSide) {
  Model m;
  Id plate = m.pad(0, 0, 20, 20, "10");
  Id s = m.sketch();
  m.circle(s, 10, 10, 3);
  // The distance text is left empty, because the extent set on the next line makes the plate
  // decide how far the cut runs.
  doc::Command c = doc::testing::extrudeCommand({DocBuilder::profile(s, 0)}, "", ExtrudeOp::cut, {plate});
  c.extent = doc::ExtrudeExtent::all;
  Id hole = m.apply(c);
  m.pump();
  ASSERT_EQ(m.f(hole).state, FeatureState::ok) << m.f(hole).failure;
  // The hole of radius 3 through a thickness of 10 takes about 282.7 from 4000. The tolerance is
  // two percent of the hole, to allow for chords in place of the circle.
  EXPECT_NEAR(m.volume(plate), 4000 - kPi * 9 * 10, 0.02 * kPi * 9 * 10);

  // A second extent of all, which one side ignores, still asks for the reach.
  auto& payload = std::get<doc::ExtrudePayload>(m.f(hole).payload);
  payload.extent = doc::ExtrudeExtent::distance;
  // Borrowing the plate's distance gives the first side a valid dimension, so the failure can come
  // only from the second side's extent with no targets.
  payload.distance = std::get<doc::ExtrudePayload>(m.f(plate).payload).distance;
  payload.extent2 = doc::ExtrudeExtent::all;
  payload.targets.clear();
  payload.op = ExtrudeOp::newBody;
  m.dirty({hole});
  m.pump();
  EXPECT_EQ(m.f(hole).failure, "an extrude through all bodies needs bodies");
}

}  // namespace
}  // namespace dulko::rebuild
