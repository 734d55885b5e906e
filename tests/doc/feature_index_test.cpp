// Lookups by feature id and the marking of new features, which both go through the document's
// index of the timeline: they must answer as a scan of the timeline does after every change.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "cmd_fixtures.h"
#include "part_cmd_fixtures.h"

namespace dulko::doc {
namespace {

using testing::mustApply;

std::size_t scannedPosition(const Document& d, Id id) {
  for (std::size_t i = 0; i < d.features.size(); ++i) {
    if (d.features[i].id == id) return i;
  }
  return d.features.size();
}

void expectLookupsMatchScan(const Document& d, const std::vector<Id>& ids) {
  for (Id id : ids) {
    EXPECT_EQ(d.featureIndexOf(id), scannedPosition(d, id)) << id;
    const Feature* f = d.feature(id);
    EXPECT_EQ(f == nullptr ? d.features.size() : static_cast<std::size_t>(f - d.features.data()),
              scannedPosition(d, id));
  }
}

Command sketchOnXY(Id plane = kOriginPlaneXY) {
  Command c(CommandKind::CreateSketch);
  c.plane = plane;
  return c;
}

TEST(FeatureIndex, LookupsFollowEveryChangeOfTheTimeline) {
  Document d;
  std::vector<Id> ids = {kNoId, kOriginPlaneXY, kDefaultPartId, 999999};
  for (int i = 0; i < 6; ++i) ids.push_back(mustApply(d, sketchOnXY()).id);
  expectLookupsMatchScan(d, ids);
  Command remove(CommandKind::DeleteFeature);
  remove.subject = ids[6];
  mustApply(d, remove);  // from the middle
  expectLookupsMatchScan(d, ids);
  ids.push_back(mustApply(d, sketchOnXY()).id);  // the same size as before the delete
  expectLookupsMatchScan(d, ids);
  ASSERT_TRUE(d.undo().ok());
  ASSERT_TRUE(d.undo().ok());  // the deleted sketch back in its place
  expectLookupsMatchScan(d, ids);
  ASSERT_TRUE(d.redo().ok());
  expectLookupsMatchScan(d, ids);
  // Changes made straight to the list, without a note, between two lookups.
  Feature last = d.features.back();
  d.features.pop_back();
  last.id = 777777;
  d.features.push_back(last);
  ids.push_back(last.id);
  expectLookupsMatchScan(d, ids);
  d.features.erase(d.features.begin());
  expectLookupsMatchScan(d, ids);
}

// A new feature of a part on which a mate seats another part marks that part's features too;
// one in a part nothing is mated to marks itself alone.
TEST(FeatureIndex, NewFeaturesMarkWhatTheirPartCarries) {
  testing::PartsDoc t(3);
  mustApply(t.d, t.mate(1, 0));
  t.d.dirtyFeatures.clear();
  const Id onFixed = mustApply(t.d, sketchOnXY()).id;
  EXPECT_EQ(t.d.dirtyFeatures, (std::vector<Id>{onFixed, t.bodies[1]}));
  t.d.dirtyFeatures.clear();
  Command activate(CommandKind::ActivatePart);
  activate.subject = t.parts[2];
  mustApply(t.d, activate);
  const Id alone = mustApply(t.d, sketchOnXY(t.d.part(t.parts[2])->planeXY)).id;
  EXPECT_EQ(t.d.dirtyFeatures, (std::vector<Id>{alone}));
}

}  // namespace
}  // namespace dulko::doc
