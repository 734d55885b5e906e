// The walk over the timeline: markers, suppression, reference checks and blocking, replay of
// clean features, the body list and the changed meshes, and what every walk leaves behind.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/rebuild/rebuild_fixtures.h"

namespace dulko::rebuild {
namespace {

using testing::bodyOf;
using testing::DocBuilder;
using testing::boxShape;
using testing::expectSettled;
using testing::World;
using doc::FeatureState;

// Sets just the body list and checks nothing about the id, so tests also pass ids that name no
// feature, or a sketch, to get a reference that breaks during the walk.
doc::TransformPayload moving(Id body) {
  doc::TransformPayload move;
  move.bodies = {doc::wholeFeatureRef(body)};
  return move;
}

// Keeps the order of the ids, so comparing the result also checks timeline order. An id the
// document cannot find becomes "?" and shows up as a mismatch instead of a null dereference.
std::vector<std::string> namesOf(const doc::Document& d, const std::vector<Id>& ids) {
  std::vector<std::string> names;
  for (Id id : ids) names.push_back(d.feature(id) ? d.feature(id)->name : "?");
  return names;
}

// Two parts, interleaved: Import1, Sketch1 (part 1), Sketch2 (part 2), Sketch3, Sketch4 (part 1).
struct TwoParts : World {
  Id part2 = kNoId;
  std::map<std::string, Id> ids;

  TwoParts() {
    part2 = b.part();
    ids["Import1"] = body();
    ids["Sketch1"] = b.sketch();
    // The active part decides which part the next sketch joins, so it is switched around Sketch2
    // to interleave the two parts.
    d.activePart = part2;
    ids["Sketch2"] = b.sketch();
    d.activePart = kDefaultPartId;
    ids["Sketch3"] = b.sketch();
    ids["Sketch4"] = b.sketch();
    // Stale text on each feature lets the test tell a text that the walk cleared from one that was
    // never set.
    for (doc::Feature& feature : d.features) feature.failure = "left from before";
    // Import1 stays clean, so the walk replays it from its stored output while the four sketches
    // are built.
    for (auto& [name, id] : ids) {
      if (name != "Import1") dirty({id});
    }
  }
  // The id must name an existing part, because the lookup result is dereferenced unchecked.
  doc::Part& part(Id id) { return *d.findPartRecord(id); }
};

// A rollback marker takes out its own feature and the later ones of the same part. A sketch scope
// keeps its own feature and takes out just the later ones of that part, and it has no effect once
// the part has a rollback marker.
TEST(RebuildWalk, RollbackAndScopeMarkers) {
  // A null marker leaves that setting untouched. The expected names are listed in timeline order
  // across both parts, not grouped by part.
  struct Case {
    const char* what;
    const char* rollback1;  // marker of part 1 by name; "gone" names no feature
    const char* rollback2;
    const char* scope;
    std::vector<std::string> rolledBack;
  };
  // In the last case the scope on Sketch1 takes out Sketch3 and Sketch4, and part 2's own marker
  // takes out Sketch2. The result is Sketch2, Sketch3, Sketch4, while Import1 and Sketch1 stay.
  const Case cases[] = {
      {"no markers", nullptr, nullptr, nullptr, {}},
      {"part 1 at its first feature", "Import1", nullptr, nullptr, {"Import1", "Sketch1", "Sketch3", "Sketch4"}},
      {"part 1 at a later feature", "Sketch3", nullptr, nullptr, {"Sketch3", "Sketch4"}},
      {"part 2 alone", nullptr, "Sketch2", nullptr, {"Sketch2"}},
      {"a marker no longer in the timeline", "gone", nullptr, nullptr, {}},
      {"scope: the part's next feature, other parts skipped", nullptr, nullptr, "Sketch1", {"Sketch3", "Sketch4"}},
      {"scope ignored under a later rollback", "Sketch4", nullptr, "Sketch1", {"Sketch4"}},
      {"scope ignored under an earlier rollback", "Import1", nullptr, "Sketch3",
       {"Import1", "Sketch1", "Sketch3", "Sketch4"}},
      {"scope on its part's last feature", nullptr, nullptr, "Sketch4", {}},
      {"scope in part 1, rollback in part 2", nullptr, "Sketch2", "Sketch1", {"Sketch2", "Sketch3", "Sketch4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The walk changes states, texts and the cache, so each case needs a world of its own.
    TwoParts w;
    // 99999 stands for a marker whose feature does not exist. A misspelt name in the table throws
    // from at() instead of quietly testing nothing.
    auto idOf = [&](const char* name) { return std::string(name) == "gone" ? Id{99999} : w.ids.at(name); };
    if (c.rollback1) w.part(kDefaultPartId).rollback = idOf(c.rollback1);
    if (c.rollback2) w.part(w.part2).rollback = idOf(c.rollback2);
    if (c.scope) w.d.sketchScope = idOf(c.scope);
    w.d.reevaluate = true;
    Report r = w.pump();
    expectSettled(w.d, w.cache, r);
    EXPECT_EQ(namesOf(w.d, r.rolledBack), c.rolledBack);
    // Import1 gives the one body here, so the expected body list is either that id or empty.
    const bool bodyGone = std::count(c.rolledBack.begin(), c.rolledBack.end(), "Import1") == 1;
    EXPECT_EQ(r.bodies, bodyGone ? std::vector<Id>{} : std::vector<Id>{w.ids["Import1"]});
    for (auto& [name, id] : w.ids) {
      const doc::Feature& f = w.f(id);
      const bool rolled = std::count(c.rolledBack.begin(), c.rolledBack.end(), name) == 1;
      EXPECT_EQ(f.state, rolled ? FeatureState::rolledBack : FeatureState::ok) << name;
      // Rolled-back features lose their text; the replayed import keeps its own.
      if (name != "Import1" || rolled) {
        EXPECT_EQ(f.failure, "") << name;
      }
    }
  }
}

// Both sketches are suppressed, and each has a second reason to be left out. The one with the bad
// plane must count as suppressed, not failed, and the one at the rollback marker as rolled back,
// not suppressed.
TEST(RebuildWalk, SuppressionComesAfterRollbackAndBeforeReferences) {
  World w;
  Id broken = w.b.sketch(999);  // its plane does not exist
  Id rolled = w.b.sketch();
  w.f(broken).suppressed = true;
  w.f(rolled).suppressed = true;
  w.f(broken).failure = "left from before";
  w.d.parts[0].rollback = rolled;
  // With a stored output the sketch could otherwise pass for a replayable feature; suppression has
  // to win over that too.
  w.store(broken, {});
  w.dirty({broken, rolled});
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(r.suppressed, std::vector<Id>{broken});
  EXPECT_EQ(r.rolledBack, std::vector<Id>{rolled});
  EXPECT_TRUE(r.failed.empty());
}

// A suppressed source gives a failure of the dependent sketch, not a block: blocking is for
// sources that failed or were blocked themselves, while here the body is simply not found.
TEST(RebuildWalk, SuppressedBodyIsMissingForLaterFeatures) {
  World w;
  Id body = w.body();
  Id sketch = w.b.sketch();
  // Starts as a reference to the whole feature and is then narrowed to one face by changing the
  // selector and adding the face identity.
  doc::Ref host = doc::wholeFeatureRef(body);
  host.selector = doc::Selector::faceIndex;
  host.face = FaceIdentity{body, FaceRole::endCap, {100}, {}};
  w.b.sk(sketch).face = host;
  w.f(body).suppressed = true;
  w.dirty({body, sketch});
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(r.suppressed, std::vector<Id>{body});
  EXPECT_EQ(r.failed, std::vector<Id>{sketch});
  EXPECT_EQ(w.f(sketch).failure, "body " + std::to_string(body) + " is not here — it was never built, or it failed, was suppressed or rolled back, or an earlier feature consumed it");
  EXPECT_TRUE(r.bodies.empty());
}

// The chain runs plane, sketch, extrude, sketch on the extrude's face. Only the plane has a fault
// of its own, so it alone is failed and the other three are blocked, each through the feature just
// before it.
TEST(RebuildWalk, FailuresBlockWholeChainsThroughFeatureAndPlaneAnchors) {
  World w;
  doc::PlanePayload offPlane;
  offPlane.parent = 999;
  Id plane = w.b.feature(doc::FeatureKind::plane, offPlane);
  Id sketch = w.b.sketch(plane);
  w.b.rect(sketch, 0, 0, 10, 10);
  Id extrude = w.b.extrude({DocBuilder::profile(sketch, 0)});
  Id onFace = w.b.sketch();
  doc::Ref host = doc::wholeFeatureRef(extrude);
  host.selector = doc::Selector::faceIndex;
  w.b.sk(onFace).face = host;
  Id origin = w.b.sketch(kOriginPlaneXY);  // origin planes never block
  w.store(extrude, {});  // clean and cached, still blocked
  w.dirtyAll();
  // The extrude must be in the list for this erase to be valid, which dirtyAll() has just ensured.
  // Taking it out leaves a clean feature with a stored output, which must still be blocked.
  w.d.dirtyFeatures.erase(std::find(w.d.dirtyFeatures.begin(), w.d.dirtyFeatures.end(), extrude));
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(r.failed, std::vector<Id>{plane});
  EXPECT_EQ(w.f(plane).failure, "that plane does not exist");
  EXPECT_EQ(r.blocked, (std::vector<Id>{sketch, extrude, onFace}));
  for (Id id : r.blocked) EXPECT_EQ(w.f(id).failure, "an upstream feature failed");
  EXPECT_EQ(r.rebuilt, std::vector<Id>{origin});
}

TEST(RebuildWalk, ReferencesAreCheckedOneByOneInOrder) {
  // Each reference is resolved and then checked upstream before the next one is looked at.
  for (bool failedFirst : {true, false}) {
    SCOPED_TRACE(failedFirst ? "failed feature first" : "unresolvable reference first");
    World w;
    Id broken = w.b.sketch(999);
    doc::CombinePayload combine;
    combine.op = doc::ExtrudeOp::join;
    combine.bodies = {doc::wholeFeatureRef(broken), doc::wholeFeatureRef(99999)};
    // Both references are bad in either order, so the outcome shows which one was looked at first:
    // the failed sketch gives blocked, the unknown id 99999 gives failed.
    if (!failedFirst) std::swap(combine.bodies[0], combine.bodies[1]);
    Id id = w.b.feature(doc::FeatureKind::combine, combine);
    w.dirtyAll();
    Report r = w.pump();
    expectSettled(w.d, w.cache, r);
    EXPECT_EQ(w.f(id).state, failedFirst ? FeatureState::blocked : FeatureState::failed);
    EXPECT_EQ(w.f(id).failure, failedFirst ? "an upstream feature failed" : "the referenced feature is gone");
  }
}

TEST(RebuildWalk, ALaterFeatureBlocksByTheStateItWasLeftIn) {
  // A reference forward in the timeline (only a damaged file holds one) sees the state of the
  // previous walk: failed now, though the feature builds later in this walk.
  World w;
  // The later sketch has no id yet, so the move starts with kNoId and gets its real reference once
  // the sketch exists.
  Id early = w.b.feature(doc::FeatureKind::move, moving(kNoId));
  Id later = w.b.sketch();
  w.f(early).payload = moving(later);
  w.store(early, {});
  // This state is what the move sees, since the walk reaches it before the sketch. The sketch then
  // builds, so the same walk reports one blocked and one rebuilt.
  w.f(later).state = FeatureState::failed;
  w.f(later).failure = "failed last time";
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(r.blocked, std::vector<Id>{early});
  EXPECT_EQ(r.rebuilt, std::vector<Id>{later});
}

// Having a stored output spares a feature its build but not its reference checks. Of the clean
// features here, the warned sketch keeps state and text, lostRef fails, upstream is blocked, and
// failedBefore is built because it has no output to replay.
TEST(RebuildWalk, CleanCachedFeaturesReplayUntouchedUnlessTheirReferencesBroke) {
  World w;
  Id a = w.body();
  Id warned = w.b.sketch();
  w.f(warned).state = FeatureState::warned;
  w.f(warned).failure = "an old warning";
  w.store(warned, {});
  Id brokenPlane = w.b.sketch(999);  // fails this walk
  geom::ShapePtr moved = boxShape(a, 20);
  // The stored output would put the 20-size shape in place of body a. Swapping the payload
  // afterwards breaks the reference while that output stays in the cache.
  Id lostRef = w.change(a, {{}, {bodyOf(a, moved)}, {}});
  w.f(lostRef).payload = moving(99999);
  Id upstream = w.change(a, {{}, {bodyOf(a, moved)}, {}});
  w.f(upstream).payload = moving(brokenPlane);
  Id failedBefore = w.b.sketch();  // failed last time: no output, not dirty
  w.f(failedBefore).state = FeatureState::failed;
  w.f(failedBefore).failure = "old failure";
  // Just one feature is marked dirty, so anything else that gets built was picked for lack of a
  // stored output.
  w.dirty({brokenPlane});
  // Taken before the walk, to compare with the cached shape of the body at the end.
  const geom::ShapePtr original = w.cache.outputs.at(a).bodies[0].shape;

  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(w.f(warned).state, FeatureState::warned);
  EXPECT_EQ(w.f(warned).failure, "an old warning");
  EXPECT_TRUE(w.cache.outputs.contains(warned));
  EXPECT_EQ(r.failed, (std::vector<Id>{brokenPlane, lostRef}));
  EXPECT_EQ(w.f(lostRef).failure, "the referenced feature is gone");
  EXPECT_EQ(r.blocked, std::vector<Id>{upstream});
  EXPECT_EQ(r.rebuilt, std::vector<Id>{failedBefore});
  EXPECT_EQ(w.f(failedBefore).state, FeatureState::ok);
  // Neither change reached the body.
  EXPECT_EQ(w.cache.bodyShape(a), original);
}

// Three walks over one world: the first fills the mesh cache, the second must report no change,
// and the third must report just the body whose mesh object was swapped.
TEST(RebuildWalk, BodyOrderAndChangedMeshesByObject) {
  World w;
  Id a = w.body();
  Id b = w.body();
  Id gone = w.body();
  // Body a still comes first afterwards, although this change sits after b and gone in the
  // timeline.
  w.change(a, {{}, {bodyOf(a, boxShape(a, 20))}, {}});  // a move keeps the body's place
  Id copy = w.b.feature(doc::FeatureKind::copy, moving(b));
  w.store(copy, {{}, {bodyOf(copy, boxShape(copy))}, {}});  // a copy appends
  Id removal = w.remove({gone});

  Report first = w.pump();
  expectSettled(w.d, w.cache, first);
  EXPECT_EQ(first.bodies, (std::vector<Id>{a, b, copy}));
  ASSERT_EQ(first.meshes.size(), 3u) << "the cache held no meshes before";
  EXPECT_FALSE(w.cache.shapes.contains(gone));
  EXPECT_EQ(w.cache.bodyShape(gone), nullptr);
  // Everything came from stored outputs, so bodies and meshes can change without a single build.
  EXPECT_TRUE(first.rebuilt.empty());
  auto meshesBefore = w.cache.meshes;

  // Only replays: nothing changed, the very same mesh objects stay.
  w.d.reevaluate = true;
  Report replay = w.pump();
  expectSettled(w.d, w.cache, replay);
  EXPECT_TRUE(replay.meshes.empty());
  EXPECT_EQ(w.cache.meshes, meshesBefore);

  // Same geometry under a new mesh object counts as changed; the others do not.
  w.cache.outputs.at(b).bodies[0].mesh = testing::freshMesh();
  w.d.reevaluate = true;
  Report again = w.pump();
  // Stops here on a wrong count, since the next lines index the first entry.
  ASSERT_EQ(again.meshes.size(), 1u);
  EXPECT_EQ(again.meshes[0].body, b);
  EXPECT_EQ(again.meshes[0].mesh, w.cache.meshes.at(b));
  (void)removal;
}

TEST(RebuildWalk, LeavesNothingDirtyAndDropsOutputsOfDeletedFeatures) {
  World w;
  Id sketch = w.b.sketch();
  w.store(99999, {});  // a feature deleted since
  // 424242 names no feature. The walk must drop it from the dirty list without reporting it, and
  // still build the sketch.
  w.d.dirtyFeatures = {sketch, 424242};
  w.d.reevaluate = true;
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_FALSE(w.cache.outputs.contains(99999));
  EXPECT_EQ(r.rebuilt, std::vector<Id>{sketch});
}

TEST(RebuildWalk, EveryFeatureEndsWithAStateAndAText) {
  // Kinds whose builds are not here yet, and a payload emptied by a failed assignment, fail with
  // a reason rather than being skipped.
  World w;
  Id extrude = w.b.extrude({});
  // The reference is taken after the last feature is added, so no later growth of the feature list
  // can leave it dangling.
  doc::Feature& empty = w.f(w.b.feature(doc::FeatureKind::import, doc::ImportPayload{}));
  // Throws while being converted to the payload. By then emplace has already destroyed the old
  // value, which leaves the variant holding nothing.
  struct Throws {
    operator doc::ImportPayload() const { throw std::runtime_error("no"); }
  };
  EXPECT_THROW(empty.payload.emplace<doc::ImportPayload>(Throws{}), std::runtime_error);
  // Without this state the rest would test an ordinary empty import, so the test stops if the
  // variant kept a value.
  ASSERT_TRUE(empty.payload.valueless_by_exception());
  w.dirtyAll();
  Report r = w.pump();
  expectSettled(w.d, w.cache, r);
  EXPECT_EQ(r.failed, (std::vector<Id>{extrude, empty.id}));
}

}  // namespace
}  // namespace dulko::rebuild
