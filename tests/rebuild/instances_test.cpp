// Patterns and mirrors built by the walk from models made by commands: the order and names of
// their instances, copies of new bodies, seeds that cut, join or round, mirrors of bodies, and
// failures that leave every body as the features before them left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <utility>

#include "doc/frames/frames.h"
#include "tests/rebuild/model_fixtures.h"

namespace dulko::rebuild {
namespace {

using doc::ExtrudeOp;
using doc::FeatureState;
using testing::DocBuilder;
using testing::Model;

// A hole of radius 2 through 5 mm, and what meshing its wall may leave of it.
constexpr double kHole = std::numbers::pi * 4 * 5;
constexpr double kChord = 0.03 * kHole;

struct Patterns : Model {
  // A grid of `count` along x at `step`, and `rows` along y at `stepV`.
  Id grid(std::vector<Id> seeds, bool bodies, int count, double step, int rows = 1, double stepV = 0) {
    return apply(doc::testing::seedsCommand(
        doc::CommandKind::CreatePatternGrid, std::move(seeds), bodies,
        {std::to_string(count), std::to_string(step), "0", "0", std::to_string(rows), "0", std::to_string(stepV), "0"}));
  }
  // About the world z axis, drawn as a line of a sketch on XZ.
  Id circular(std::vector<Id> seeds, int count, double angle) {
    Id s = sketch(kOriginPlaneXZ);
    Id axis = line(s, point(s, 0, 0), point(s, 0, 10));
    doc::Command c = doc::testing::seedsCommand(doc::CommandKind::CreatePatternCircular, std::move(seeds), false,
                                                {std::to_string(count), std::to_string(angle)});
    c.axis = doc::sketchEntityRef(axis);
    return apply(c);
  }
  Id mirror(std::vector<Id> seeds, bool bodies, doc::Ref plane, ExtrudeOp op = ExtrudeOp::newBody) {
    doc::Command c = doc::testing::seedsCommand(doc::CommandKind::CreateMirror, std::move(seeds), bodies);
    c.refs = {std::move(plane)};
    c.op = op;
    return apply(c);
  }
  // A circle of radius r at (x, y) on XY, extruded 10 up and cut from `target`.
  Id hole(Id target, double x, double y, double r) {
    Id s = sketch();
    circle(s, x, y, r);
    return extrude({DocBuilder::profile(s, 0)}, "10", ExtrudeOp::cut, {target});
  }
  // The top circle edge of the hole at (x, y) in a plate 5 thick.
  std::vector<Id> holeTop(Id plate, double x, double y) {
    return edges(plate, [&](const double* p) { return std::abs(p[2] - 5) < 1e-6 && std::hypot(p[0] - x, p[1] - y) < 3; });
  }
  std::vector<Id> topEdges(Id body, double z) {
    return edges(body, [&](const double* p) { return std::abs(p[2] - z) < 1e-6; });
  }
  std::size_t solids(Id body) const { return geom::solidCount(shape(body)); }
  // The instance steps on the body's faces, in the order they first appear.
  std::vector<NameStep> steps(Id body) const {
    std::vector<NameStep> out;
    auto names = geom::faceNameList(shape(body));
    for (const FaceIdentity& name : names ? *names : std::vector<FaceIdentity>{}) {
      for (const NameStep& s : name.steps) {
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
      }
    }
    return out;
  }
  std::size_t facesMadeBy(Id body, Id maker, FaceRole role) const {
    auto names = geom::faceNameList(shape(body));
    if (!names) return 0;
    return std::count_if(names->begin(), names->end(),
                         [&](const FaceIdentity& n) { return n.maker == maker && n.role == role; });
  }
};

std::vector<NameStep> stepsOf(NameStepKind kind, Id feature, std::vector<std::pair<std::uint32_t, std::uint32_t>> slots) {
  std::vector<NameStep> out;
  for (auto [i, j] : slots) out.push_back({kind, feature, i, j});
  return out;
}

TEST(RebuildInstances, CopiesComeInInstanceOrderAndCarryTheirSteps) {
  struct Case {
    const char* name;
    std::function<Id(Patterns&, Id)> make;
    NameStepKind kind;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots;
  };
  const Case cases[] = {
      {"grid 3 x 2", [](Patterns& m, Id e) { return m.grid({e}, false, 3, 20, 2, 20); }, NameStepKind::pattern,
       {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
      {"circle of 4", [](Patterns& m, Id e) { return m.circular({e}, 4, 90); }, NameStepKind::pattern,
       {{1, 0}, {2, 0}, {3, 0}}},
      {"mirror", [](Patterns& m, Id e) { return m.mirror({e}, false, doc::planeRef(kOriginPlaneYZ)); },
       NameStepKind::mirror, {{1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Patterns m;
    Id seed = m.pad(5, 5, 10, 10, "5");
    Id made = c.make(m, seed);
    Report r = m.pump();
    ASSERT_EQ(m.f(made).state, FeatureState::ok) << m.f(made).failure;
    // The seed's body is untouched; the copies are one new body under the pattern's id.
    EXPECT_EQ(r.bodies, (std::vector<Id>{seed, made}));
    EXPECT_TRUE(m.steps(seed).empty());
    EXPECT_NEAR(m.volume(seed), 500, 1e-6);
    EXPECT_EQ(m.steps(made), stepsOf(c.kind, made, c.slots));
    EXPECT_EQ(m.solids(made), c.slots.size());
    EXPECT_NEAR(m.volume(made), 500.0 * c.slots.size(), 1e-3);
    testing::expectSettled(m.d, m.cache, r);
  }
}

TEST(RebuildInstances, TouchingCopiesOfANewBodyFuseIntoOneSolid) {
  Patterns m;
  Id seed = m.pad(0, 0, 10, 10, "5");
  Id pattern = m.grid({seed}, false, 4, 5);
  m.pump();
  ASSERT_EQ(m.f(pattern).state, FeatureState::ok) << m.f(pattern).failure;
  EXPECT_EQ(m.solids(pattern), 1u);
  // Copies at 5, 10 and 15 along x: one block from 5 to 25.
  EXPECT_NEAR(m.volume(pattern), 20 * 10 * 5, 1e-3);
  EXPECT_NEAR(m.box(pattern)[0], m.box(seed)[0] + 5, 1e-6);
}

TEST(RebuildInstances, ACutSeedCutsItsOutsideTargetAtEveryInstance) {
  Patterns m;
  Id plate = m.pad(0, 0, 60, 20, "5");
  Id cut = m.hole(plate, 5, 10, 2);
  Id pattern = m.grid({cut}, false, 3, 20);
  Report r = m.pump();
  ASSERT_EQ(m.f(pattern).state, FeatureState::ok) << m.f(pattern).failure;
  // The plate keeps its id and place; the pattern makes no body of its own.
  EXPECT_EQ(r.bodies, (std::vector<Id>{plate}));
  EXPECT_NEAR(m.volume(plate), 60 * 20 * 5 - 3 * kHole, 3 * kChord);
  ASSERT_EQ(m.output(pattern).bodies.size(), 1u);
  EXPECT_EQ(m.output(pattern).bodies[0].body, plate);
  EXPECT_EQ(m.facesMadeBy(plate, cut, FaceRole::wall), 3u);
}

TEST(RebuildInstances, ACutOfANewBodySeedCutsThePatternsCopiesAndSeedsSortByTimeline) {
  Patterns m;
  Id block = m.pad(0, 0, 10, 10, "5");
  Id cut = m.hole(block, 5, 5, 2);
  // Listed out of timeline order: the cut still works on the copies of the block.
  Id pattern = m.grid({cut, block}, false, 3, 20);
  Report r = m.pump();
  ASSERT_EQ(m.f(pattern).state, FeatureState::ok) << m.f(pattern).failure;
  EXPECT_EQ(r.bodies, (std::vector<Id>{block, pattern}));
  const double holed = 500 - kHole;
  EXPECT_NEAR(m.volume(block), holed, kChord);
  EXPECT_NEAR(m.volume(pattern), 2 * holed, 2 * kChord);
  EXPECT_EQ(m.solids(pattern), 2u);
  // The cut changed the pattern's own body, not the block.
  ASSERT_EQ(m.output(pattern).bodies.size(), 1u);
  EXPECT_EQ(m.output(pattern).bodies[0].body, pattern);
}

TEST(RebuildInstances, AFilletSeedListedFirstRoundsTheCopiesOfItsBody) {
  Patterns m;
  Id block = m.pad(0, 0, 10, 10, "5");
  m.pump();
  Id fillet = m.onBody(doc::CommandKind::CreateFillet, block, m.topEdges(block, 5), {"1"});
  Id pattern = m.grid({fillet, block}, false, 3, 20);
  m.pump();
  ASSERT_EQ(m.f(pattern).state, FeatureState::ok) << m.f(pattern).failure;
  EXPECT_EQ(m.solids(pattern), 2u);
  EXPECT_NEAR(m.volume(pattern), 2 * m.volume(block), 0.01 * m.volume(block));
  EXPECT_LT(m.volume(block), 499);
  // The rounds of the copies are named for the fillet with the instance's step.
  auto names = geom::faceNameList(m.shape(pattern));
  ASSERT_TRUE(names.ok());
  std::set<std::uint32_t> rounded;
  for (const FaceIdentity& n : *names) {
    if (n.maker != fillet) continue;
    EXPECT_EQ(n.role, FaceRole::bevel);
    ASSERT_EQ(n.steps.size(), 1u);
    EXPECT_EQ(n.steps[0].feature, pattern);
    rounded.insert(n.steps[0].slot);
  }
  EXPECT_EQ(rounded, (std::set<std::uint32_t>{1, 2}));
}

// A plate with a hole whose top edge is rounded; the pattern repeats the hole and its round.
struct RoundedHoles : Patterns {
  Id plate = 0, cut = 0, fillet = 0;
  RoundedHoles() {
    plate = pad(0, 0, 60, 20, "5");
    cut = hole(plate, 5, 10, 2);
    pump();
    fillet = onBody(doc::CommandKind::CreateFillet, plate, holeTop(plate, 5, 10), {"0.5"});
    pump();
  }
};

TEST(RebuildInstances, AFilletSeedOnALiveBodyRoundsEveryInstanceInOneStep) {
  RoundedHoles m;
  const double one = m.volume(m.plate);
  Id pattern = m.grid({m.cut, m.fillet}, false, 3, 20);
  Report r = m.pump();
  ASSERT_EQ(m.f(pattern).state, FeatureState::ok) << m.f(pattern).failure;
  EXPECT_EQ(r.bodies, (std::vector<Id>{m.plate}));
  EXPECT_EQ(m.facesMadeBy(m.plate, m.fillet, FaceRole::bevel), 3u);
  EXPECT_NEAR(m.volume(m.plate), 60 * 20 * 5 - 3 * (60 * 20 * 5 - one), 0.5);
  // The cut's and the fillet's steps replayed at once give the plate its final state.
  const FeatureOutput& out = m.output(pattern);
  ASSERT_EQ(out.bodies.size(), 2u);
  EXPECT_EQ(out.bodies[1].body, m.plate);
  EXPECT_EQ(out.bodies[1].mesh, m.cache.meshes.at(m.plate));
}

TEST(RebuildInstances, AFailedSeedAppliesNothingAndTheOracleAgreesWithTheWalk) {
  RoundedHoles m;
  const double before = m.volume(m.plate);
  const unsigned faces = *geom::faceCount(m.shape(m.plate));
  // The fourth hole falls off the plate: its cut misses, so it has no edge to round.
  Id pattern = m.grid({m.cut, m.fillet}, false, 4, 20);
  // A later feature that reads the plate through the oracle (a sketch on its top face).
  Id later = m.sketchOnFace(m.plate, m.face(m.plate, {0, 0, 1}));
  Report r = m.pump();
  EXPECT_EQ(m.f(pattern).state, FeatureState::failed);
  EXPECT_EQ(m.f(pattern).failure, "'" + m.f(m.fillet).name + "' has no edge to round on instance (3, 0)");
  EXPECT_FALSE(m.cache.outputs.contains(pattern));
  // The holes the cut seed made before the fillet failed are not kept.
  EXPECT_NEAR(m.volume(m.plate), before, 1e-6);
  EXPECT_EQ(*geom::faceCount(m.shape(m.plate)), faces);
  for (const BodyMesh& mesh : r.meshes) EXPECT_NE(mesh.body, m.plate);
  // The body the oracle replays for later features is the body the walk handed on.
  geom::ShapePtr replayed = bodyShapeAt(m.d, m.cache, m.d.featureIndexOf(later), m.plate);
  EXPECT_EQ(replayed, m.shape(m.plate));
  EXPECT_EQ(m.f(later).state, FeatureState::ok) << m.f(later).failure;
  auto frame = m.d.sketchFrame(later);
  ASSERT_TRUE(frame.ok());
  EXPECT_NEAR(frame->origin[2], 5, 1e-9);
  testing::expectSettled(m.d, m.cache, r);
}

TEST(RebuildInstances, AMirrorOfBodiesWithJoinFusesEachBodyWithItsImage) {
  struct Case {
    double x;
    std::size_t solids;
    bool warned;
  };
  for (const Case& c : {Case{0, 1, false}, Case{5, 2, true}}) {
    SCOPED_TRACE(c.x);
    Patterns m;
    Id body = m.pad(c.x, 0, 10, 10, "5");
    Id mirror = m.mirror({body}, true, doc::planeRef(kOriginPlaneYZ), ExtrudeOp::join);
    Report r = m.pump();
    EXPECT_EQ(r.bodies, (std::vector<Id>{body}));
    EXPECT_EQ(m.solids(body), c.solids);
    EXPECT_NEAR(m.volume(body), 1000, 1e-3);
    EXPECT_EQ(m.f(mirror).state, c.warned ? FeatureState::warned : FeatureState::ok);
    EXPECT_EQ(m.f(mirror).failure, c.warned ? "the mirrored copy of '" + m.f(body).name + "' does not touch it" : "");
    EXPECT_EQ(m.box(body)[0], -m.box(body)[3]);
  }
}

TEST(RebuildInstances, APatternOfBodiesCopiesThemIntoOneNewBody) {
  Patterns m;
  Id a = m.pad(0, 0, 10, 10, "5");
  Id b = m.pad(0, 20, 10, 10, "2");
  Id pattern = m.grid({a, b}, true, 3, 15);
  Report r = m.pump();
  ASSERT_EQ(m.f(pattern).state, FeatureState::ok) << m.f(pattern).failure;
  EXPECT_EQ(r.bodies, (std::vector<Id>{a, b, pattern}));
  EXPECT_EQ(m.solids(pattern), 4u);
  EXPECT_NEAR(m.volume(pattern), 2 * (500 + 200), 1e-3);
  EXPECT_EQ(m.steps(pattern), stepsOf(NameStepKind::pattern, pattern, {{1, 0}, {2, 0}}));
}

TEST(RebuildInstances, AMirrorOnALostFaceFailsBeforeBuildingAnything) {
  Patterns m;
  Id body = m.pad(0, 0, 10, 10, "5");
  m.pump();
  Id mirror = m.mirror({body}, true, doc::testing::facePick(body, m.face(body, {1, 0, 0})));
  m.pump();
  ASSERT_EQ(m.f(mirror).state, FeatureState::ok) << m.f(mirror).failure;
  EXPECT_NEAR(m.box(mirror)[0], 10, 1e-6);
  // The face's name no longer matches anything on the body.
  auto& plane = std::get<doc::MirrorPayload>(m.f(mirror).payload).plane;
  plane.face.role = FaceRole::bevel;
  auto lost = matchFace(m.shape(body), plane.face, plane.selectorIndex, nullptr);
  ASSERT_FALSE(lost.ok());
  m.dirty({mirror});
  Report r = m.pump();
  EXPECT_EQ(m.f(mirror).state, FeatureState::failed);
  EXPECT_EQ(m.f(mirror).failure, lost.error->message);
  EXPECT_EQ(r.bodies, (std::vector<Id>{body}));
}

TEST(RebuildInstances, Refusals) {
  struct Case {
    const char* name;
    std::function<void(Patterns&, Id seed)> spoil;  // after every feature was marked dirty
    std::function<std::string(Patterns&, Id seed)> text;
  };
  const Case cases[] = {
      {"suppressed seed", [](Patterns& m, Id seed) { m.f(seed).suppressed = true; },
       [](Patterns& m, Id seed) { return "'" + m.f(seed).name + "' is suppressed, so there is nothing to repeat"; }},
      {"seed without a profile",
       [](Patterns& m, Id seed) {
         // The seed replays its cached body; only the pattern asks for its tool again.
         std::get<doc::ExtrudePayload>(m.f(seed).payload).profiles.clear();
         std::erase(m.d.dirtyFeatures, seed);
       },
       [](Patterns& m, Id seed) { return "'" + m.f(seed).name + "' has no profile"; }},
      {"too many instances",
       [](Patterns& m, Id) {
         const Id count = std::get<doc::PatternPayload>(m.d.features.back().payload).count;
         ASSERT_TRUE(m.d.symbols.setDefinition(count, "257").ok());
       },
       [](Patterns&, Id) { return doc::patternCountsFrom(257, 1).error->message; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Patterns m;
    Id seed = m.pad(0, 0, 10, 10, "5");
    Id pattern = m.grid({seed}, false, 3, 20);
    m.pump();
    ASSERT_EQ(m.f(pattern).state, FeatureState::ok) << m.f(pattern).failure;
    m.dirtyAll();
    c.spoil(m, seed);
    Report r = m.pump();
    EXPECT_EQ(m.f(pattern).state, FeatureState::failed);
    EXPECT_EQ(m.f(pattern).failure, c.text(m, seed));
    EXPECT_EQ(std::find(r.bodies.begin(), r.bodies.end(), pattern), r.bodies.end());
  }
}

TEST(RebuildInstances, AnEmptySeedListBuildsNothing) {
  Patterns m;
  Id seed = m.pad(0, 0, 10, 10, "5");
  Id pattern = m.grid({seed}, false, 3, 20);
  std::get<doc::PatternPayload>(m.f(pattern).payload).seeds.clear();
  Report r = m.pump();
  EXPECT_EQ(m.f(pattern).state, FeatureState::ok) << m.f(pattern).failure;
  EXPECT_TRUE(m.output(pattern).bodies.empty());
  EXPECT_EQ(r.bodies, (std::vector<Id>{seed}));
}

}  // namespace
}  // namespace dulko::rebuild
