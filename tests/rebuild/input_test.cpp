// Records as a document file may hold them, however damaged: every feature ends the walk in a
// state with its reason, and the walk neither stops nor reads past a list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/rebuild/rebuild_fixtures.h"

namespace dulko::rebuild {
namespace {

using doc::FeatureState;
using testing::expectSettled;
using testing::World;

// Builds a reference to a face of the given feature. The face name is blank unless one is passed,
// and a blank name matches no face, which several cases rely on.
doc::Ref faceOf(Id body, FaceIdentity face = {}) {
  doc::Ref r = doc::wholeFeatureRef(body);
  r.selector = doc::Selector::faceIndex;
  r.face = std::move(face);
  return r;
}

TEST(RebuildInput, DamagedRecordsEndWithAReason) {
  struct Case {
    const char* what;
    // Adds its records to the world it is given and returns the id of the feature under test. It
    // runs twice, in the shared world and in a fresh one, so it must not keep anything between
    // runs.
    std::function<Id(World&)> add;
    const char* failure;  // null: any reason
  };
  const Case cases[] = {
      {"a sketch on no plane", [](World& w) { return w.b.sketch(kNoId); }, "that plane does not exist"},
      {"a sketch on a face of a sketch",
       [](World& w) {
         Id other = w.b.sketch();
         Id s = w.b.sketch();
         // The host feature exists but is itself a sketch, so this must be told apart from a host
         // that is gone, which the next case covers.
         w.b.sk(s).face = faceOf(other);
         return s;
       },
       "a sketch's host face must belong to a body"},
      {"a sketch on a face of a feature that is gone",
       [](World& w) {
         Id s = w.b.sketch();
         w.b.sk(s).face = faceOf(99999);
         return s;
       },
       "the referenced feature is gone"},
      {"a sketch on an unnamed face of a live body",
       [](World& w) {
         Id body = w.body();
         Id s = w.b.sketch();
         w.b.sk(s).face = faceOf(body);
         return s;
       },
       "the face this sketch was drawn on is gone"},
      {"a line between points that do not exist",
       [](World& w) {
         Id s = w.b.sketch();
         w.b.sk(s).lines.push_back({w.b.mint(), 777771, 777772, false, false});
         return s;
       },
       nullptr},
      {"a distance without its dimension",
       [](World& w) {
         Id s = w.b.sketch();
         w.b.rect(s, 0, 0, 10, 10);
         // Both points are taken from the sketch and exist, so the dimension's id is the one
         // broken link.
         w.b.sk(s).distances.push_back({888888, w.b.sk(s).points[3].id, w.b.sk(s).points[4].id});
         return s;
       },
       nullptr},
      {"a constraint on nothing",
       [](World& w) {
         Id s = w.b.sketch();
         // The constraint has an id of its own, but each of the three entities it names is 0.
         w.b.sk(s).constraints.push_back({w.b.mint(), doc::ConstraintKind::coincident, 0, 0, 0});
         return s;
       },
       nullptr},
      {"a circle driven by a dimension that is gone",
       [](World& w) {
         Id s = w.b.sketch();
         w.b.circle(s, 0, 0, 5);
         // The radius field holds a dimension's id and not a length, so this number is a broken
         // link and not a very large circle.
         w.b.sk(s).circles.back().radius = 888888;
         return s;
       },
       nullptr},
      {"a midplane with empty sides",
       [](World& w) {
         doc::PlanePayload p;
         // The kind asks for two sides while both references stay at their defaults, so the
         // failure comes from reading an empty reference.
         p.kind = doc::PlaneKind::between;
         return w.b.feature(doc::FeatureKind::plane, p);
       },
       "reference points nowhere"},
      {"a plane along no path",
       [](World& w) {
         doc::PlanePayload p;
         p.kind = doc::PlaneKind::alongPath;
         return w.b.feature(doc::FeatureKind::plane, p);
       },
       nullptr},
      {"a canvas on no plane",
       [](World& w) {
         doc::CanvasPayload c;
         // The image is named and its bytes are supplied below, so the canvas gets past the check
         // for its image and fails on its plane.
         c.image = "picture";
         return w.b.feature(doc::FeatureKind::canvas, c);
       },
       "that plane does not exist"},
      {"a canvas on a face of a body that is gone",
       [](World& w) {
         doc::CanvasPayload c;
         c.image = "picture";
         // The name is complete and its maker is the same absent feature, so the failure is due to
         // the feature and not to a blank name.
         c.face = faceOf(99999, FaceIdentity{99999, FaceRole::endCap, {100}, {}});
         return w.b.feature(doc::FeatureKind::canvas, c);
       },
       "the referenced feature is gone"},
      {"a fillet without edges",
       [](World& w) { return w.b.feature(doc::FeatureKind::fillet, doc::BevelPayload{}); }, nullptr},
      {"a move without bodies",
       [](World& w) { return w.b.feature(doc::FeatureKind::move, doc::TransformPayload{}); }, nullptr},
  };
  // All in one document, in order, and each alone.
  World all;
  all.assets.blobs["picture"] = "image bytes";
  std::vector<Id> ids;
  for (const Case& c : cases) ids.push_back(c.add(all));
  // Puts exactly the returned ids on the dirty list. Helper features that a case adds, such as the
  // host sketch or the body, are left out.
  all.d.dirtyFeatures = ids;
  Report together = all.pump();
  expectSettled(all.d, all.cache, together);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const doc::Feature& f = all.f(ids[i]);
    // Without an expected text, a case may end in any state here. It is still held to the checks
    // for a settled document and to the comparison with its run alone.
    if (cases[i].failure) {
      EXPECT_EQ(f.state, FeatureState::failed);
      EXPECT_EQ(f.failure, cases[i].failure);
    }
    // A fresh world has none of the other damaged records. Ending with the same state and the same
    // text in both shows that one bad feature does not change the outcome of its neighbours.
    World alone;
    alone.assets.blobs["picture"] = "image bytes";
    Id id = cases[i].add(alone);
    alone.dirty({id});
    Report r = alone.pump();
    expectSettled(alone.d, alone.cache, r);
    EXPECT_EQ(alone.f(id).state, f.state);
    // Comparing the texts works because a feature's own id, which differs between the two worlds,
    // does not show up in these reasons.
    EXPECT_EQ(alone.f(id).failure, f.failure);
  }
}

}  // namespace
}  // namespace dulko::rebuild
