#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/model/document.h"
#include "doc_fixtures.h"

namespace dulko::doc {
namespace {

using expr::Unit;
using testing::DocBuilder;
using Ids = std::vector<Id>;

Ref faceRef(Id body, std::uint32_t index) {
  Ref r = wholeFeatureRef(body);
  r.selector = Selector::faceIndex;
  r.selectorIndex = index;
  return r;
}

// The default part: a sketch with a line, an arc, a cubic, a point and a circle; an extrude of
// it; a sketch on one of its faces and a join of that into the body; a fillet of the body. A
// second part: a sketch and an extrude, placed by a mate on the first extrude.
class Marking : public ::testing::Test {
 protected:
  Document d;
  DocBuilder b{d};
  Id base = 0, line = 0, arc = 0, cubic = 0, point = 0, circle = 0;
  Id boss = 0, onFace = 0, join = 0, fillet = 0, part2 = 0, sketch2 = 0, lid = 0, mate = 0;

  void SetUp() override {
    base = b.sketch();
    point = b.point(base, 0, 0);
    const Id q = b.point(base, 1, 0), r = b.point(base, 0, 1);
    line = b.line(base, point, q);
    arc = b.arc(base, point, q, r);
    cubic = b.cubic(base, point, q, r, point);
    circle = b.circle(base, 5, 5, 1);
    boss = b.extrude({DocBuilder::profile(base, 0)});
    onFace = b.sketch();
    b.sk(onFace).plane = kNoId;
    b.sk(onFace).face = faceRef(boss, 2);
    join = b.extrude({DocBuilder::profile(onFace, 0)}, ExtrudeOp::join, {boss});
    fillet = b.feature(FeatureKind::fillet, BevelPayload{{wholeFeatureRef(boss)}, {b.mint()}, kNoId});
    part2 = b.part();
    d.activePart = part2;
    sketch2 = b.sketch(d.part(part2)->planeXY);
    lid = b.extrude({DocBuilder::profile(sketch2, 0)});
    d.activePart = kDefaultPartId;
    Relation m;
    m.id = mate = b.mint();
    m.moved = faceRef(lid, 0);
    m.fixed = faceRef(boss, 1);
    d.relations.push_back(m);
  }

  Ids markedBy(Id id) {
    d.dirtyFeatures.clear();
    d.markFeatureDirty(id);
    return d.dirtyFeatures;
  }
};

TEST_F(Marking, ZeroAndListedIdsMarkNothingMore) {
  d.markFeatureDirty(0);
  EXPECT_TRUE(d.dirtyFeatures.empty());
  d.dirtyFeatures = {join};
  d.markFeatureDirty(join);
  EXPECT_EQ(d.dirtyFeatures, Ids{join});
  // A listed id ends that branch of the walk, not the walk: the sketch reaches the mated part.
  d.markFeatureDirty(onFace);
  EXPECT_EQ(d.dirtyFeatures, (Ids{join, onFace, sketch2, lid}));
}

// Depth first: the parts mated onto the feature's part, then the referrers, then the later
// features on the same bodies.
TEST_F(Marking, FollowsMatesReferrersAndBodies) {
  EXPECT_EQ(markedBy(base), (Ids{base, sketch2, lid, boss, onFace, join, fillet}));
  EXPECT_EQ(markedBy(boss), (Ids{boss, sketch2, lid, onFace, join, fillet}));
  EXPECT_EQ(markedBy(join), (Ids{join, sketch2, lid, fillet}));
  // The placed part reaches nothing back, but its seated body places the whole part.
  EXPECT_EQ(markedBy(lid), (Ids{lid, sketch2}));
  // No feature has the id: it is listed, and what refers to it.
  EXPECT_EQ(markedBy(kOriginPlaneXY), (Ids{kOriginPlaneXY, base, sketch2, lid, boss, onFace, join, fillet}));
  EXPECT_EQ(markedBy(4242), Ids{4242});
}

TEST_F(Marking, MatedPartsOnly) {
  d.markPartsMatedTo(part2);
  d.markPartsMatedTo(kNoId);
  EXPECT_TRUE(d.dirtyFeatures.empty());
  d.markPartsMatedTo(kDefaultPartId);
  EXPECT_EQ(d.dirtyFeatures, (Ids{sketch2, lid}));
  // A mate whose fixed face names no feature places nothing.
  d.dirtyFeatures.clear();
  d.relations[0].fixed = wholeFeatureRef(4242);
  d.markPartsMatedTo(kDefaultPartId);
  EXPECT_TRUE(d.dirtyFeatures.empty());
}

TEST_F(Marking, ASketchReachesUsersOfItsCurvesOnly) {
  Document e;
  DocBuilder c{e};
  const Id s = c.sketch();
  const Id p = c.point(s, 0, 0), q = c.point(s, 1, 0);
  const Id l = c.line(s, p, q);
  const Id k = c.circle(s, 0, 0, 1);
  const Id cu = c.cubic(s, p, q, q, p);
  const Id path = c.sketch(kOriginPlaneXZ);
  SweepPayload sweep;
  sweep.path = sketchEntityRef(l);
  const Id alongLine = c.feature(FeatureKind::sweep, sweep);
  sweep.path = sketchEntityRef(cu);
  const Id alongCubic = c.feature(FeatureKind::sweep, sweep);
  PatternPayload ring;
  ring.axis = sketchEntityRef(p);  // a point or a circle of the sketch does not count
  const Id byPoint = c.feature(FeatureKind::pattern, ring);
  ring.axis = sketchEntityRef(k);
  c.feature(FeatureKind::pattern, ring);
  e.markFeatureDirty(s);
  EXPECT_EQ(e.dirtyFeatures, (Ids{s, alongLine, alongCubic}));
  e.dirtyFeatures.clear();
  e.markFeatureDirty(p);  // the id itself is named: that counts whatever it is
  EXPECT_EQ(e.dirtyFeatures, (Ids{p, byPoint}));
  (void)path;
}

TEST_F(Marking, LaterFeaturesOnTheBodyOnly) {
  // A cut made before the join is not reached from the join; one after it is.
  const Id later = b.extrude({DocBuilder::profile(base, 1)}, ExtrudeOp::cut, {boss});
  EXPECT_EQ(markedBy(fillet), (Ids{fillet, sketch2, lid, later}));
  // A mate whose two faces lie on one part adds nothing.
  d.relations[0].moved = faceRef(join, 0);
  EXPECT_EQ(markedBy(fillet), (Ids{fillet, later}));
}

TEST_F(Marking, EverythingInWalkOrderEachOnce) {
  d.markEverythingDirty();
  EXPECT_EQ(d.dirtyFeatures, (Ids{base, sketch2, lid, boss, onFace, join, fillet}));
  d.markEverythingDirty();
  EXPECT_EQ(d.dirtyFeatures.size(), 7u);
}

// Features that refer to each other's bodies (a file may hold anything) are each listed once.
TEST(MarkingGraphs, CyclesEnd) {
  Document d;
  DocBuilder b{d};
  const Id a = b.mint(), c = b.mint();
  CombinePayload ab{ExtrudeOp::join, {wholeFeatureRef(c), wholeFeatureRef(a)}};
  Feature fa;
  fa.id = a;
  fa.kind = FeatureKind::combine;
  fa.part = kDefaultPartId;
  fa.payload = ab;
  Feature fc = fa;
  fc.id = c;
  d.features = {fa, fc};
  d.markFeatureDirty(c);
  EXPECT_EQ(d.dirtyFeatures, (Ids{c, a}));
  // Two parts that place each other.
  const Id p2 = b.part();
  d.features[1].part = p2;
  d.relations = {Relation{}, Relation{}};
  d.relations[0].moved = wholeFeatureRef(c);
  d.relations[0].fixed = wholeFeatureRef(a);
  d.relations[1].moved = wholeFeatureRef(a);
  d.relations[1].fixed = wholeFeatureRef(c);
  d.dirtyFeatures.clear();
  d.markEverythingDirty();
  EXPECT_EQ(d.dirtyFeatures, (Ids{a, c}));
}

// A chain as long as a file may make: each plane placed on the one before. The walk keeps its
// own stack.
TEST(MarkingGraphs, LongChainsNeedNoDeepStack) {
  Document d;
  DocBuilder b{d};
  Id parent = kOriginPlaneXY;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    PlanePayload p;
    p.parent = parent;
    parent = b.feature(FeatureKind::plane, p);
  }
  // And a long run of joins into one body.
  const Id body = b.extrude({});
  for (int i = 0; i < n; ++i) b.extrude({}, ExtrudeOp::join, {body});
  d.markFeatureDirty(d.features[0].id);
  EXPECT_EQ(d.dirtyFeatures.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(d.dirtyFeatures.back(), parent);
  d.dirtyFeatures.clear();
  d.markEverythingDirty();
  EXPECT_EQ(d.dirtyFeatures.size(), d.features.size());
}

TEST_F(Marking, SymbolsReachOwnersFramesAndOffsets) {
  const Id w = *d.symbols.addParameter("w", "1 mm", Unit::Length);
  const Id own = *d.symbols.addDimension("w", Unit::Length);
  const Id frame = *d.symbols.addDimension("w * 2", Unit::Length);
  const Id offset = *d.symbols.addDimension("3 mm", Unit::Length);
  const Id free = *d.symbols.addDimension("4 mm", Unit::Length);
  std::get<BevelPayload>(d.findFeature(fillet)->payload).size = own;
  d.findPartRecord(part2)->offsetZ = frame;
  d.relations[0].offset = offset;
  d.markSymbolDirty(w);
  EXPECT_EQ(d.dirtyFeatures, (Ids{fillet, sketch2, lid}));
  d.dirtyFeatures.clear();
  d.markSymbolDirty(offset);
  EXPECT_EQ(d.dirtyFeatures, (Ids{sketch2, lid}));
  d.dirtyFeatures.clear();
  d.markSymbolDirty(free);
  d.markSymbolDirty(0);
  EXPECT_TRUE(d.dirtyFeatures.empty());
}

TEST_F(Marking, ByCommandKind) {
  // Parts and relations to act on.
  const Id own = *d.symbols.addDimension("1 mm", Unit::Length);
  std::get<BevelPayload>(d.findFeature(fillet)->payload).size = own;
  struct Case {
    CommandKind kind;
    Id subject;
    Ids marked;
  };
  const std::vector<Case> cases = {
      {CommandKind::SetDimensionExpression, own, {fillet, sketch2, lid}},
      {CommandKind::RenameBody, fillet, {}},
      {CommandKind::SetBodyMaterial, boss, {}},
      {CommandKind::RenameFeature, boss, {}},
      {static_cast<CommandKind>(80), own, {fillet, sketch2, lid}},
      {CommandKind::CreatePart, part2, {}},
      {CommandKind::RenamePart, part2, {}},
      {CommandKind::ActivatePart, part2, {}},
      {CommandKind::DeletePart, part2, {base, sketch2, lid, boss, onFace, join, fillet}},
      {CommandKind::DeleteRelation, mate, {base, sketch2, lid, boss, onFace, join, fillet}},
      {CommandKind::SetPartFrame, part2, {sketch2, lid}},
      {CommandKind::DuplicatePart, kDefaultPartId, {base, sketch2, lid, boss, onFace, join, fillet}},
      {CommandKind::CreateMate, mate, {sketch2, lid}},
      {CommandKind::SetRelationSuppressed, mate, {sketch2, lid}},
      {CommandKind::SetRelationOffset, 4242, {}},
      {CommandKind::SketchAddPoint, onFace, {onFace, sketch2, lid, join, fillet}},
      {CommandKind::CreateFillet, fillet, {fillet, sketch2, lid}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    d.dirtyFeatures.clear();
    d.markDirtyFor(Command(c.kind), c.subject);
    EXPECT_EQ(d.dirtyFeatures, c.marked);
  }
}

TEST_F(Marking, DeletingAFeatureFailsAndMarksItsDependents) {
  d.findFeature(lid)->state = FeatureState::blocked;
  d.findFeature(lid)->failure = "the sketch did not build";
  // The deleted extrude's dependents: the sketch on its face, the join (twice over), the
  // fillet and the mate's placed part. Deleting it takes it out of the timeline first.
  const std::size_t at = d.featureIndexOf(boss);
  d.features.erase(d.features.begin() + static_cast<std::ptrdiff_t>(at));
  std::vector<SavedState> saved;
  d.failDependentsOf(boss, saved);
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0], (SavedState{onFace, FeatureState::ok, ""}));
  EXPECT_EQ(saved[1].feature, join);
  EXPECT_EQ(saved[2].feature, fillet);
  for (Id id : {onFace, join, fillet}) {
    EXPECT_EQ(d.feature(id)->state, FeatureState::failed);
    EXPECT_EQ(d.feature(id)->failure, "lost reference");
  }
  EXPECT_EQ(d.feature(lid)->state, FeatureState::blocked);
  d.dirtyFeatures.clear();
  d.markDirtyFor(Command(CommandKind::DeleteFeature), boss);
  EXPECT_EQ(d.dirtyFeatures, (Ids{onFace, join, fillet}));
}

}  // namespace
}  // namespace dulko::doc
