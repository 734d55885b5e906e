#include <gtest/gtest.h>

#include "frame_doc_fixtures.h"

namespace dulko::doc {
namespace {

using test::FrameDoc;
using testing::oracleEdge;
using testing::oracleFace;

// The 10 mm box as the oracle sees it, and a sweep whose faces have no derivable plane.
struct Picks : FrameDoc {
  testing::FakeFaceOracle oracle;
  Square sq = square();
  Id box = pad(sq.sketch, "10");
  Id sweep = [this] {
    SweepPayload s;
    s.profiles = {testing::DocBuilder::profile(sq.sketch, 0)};
    return b.feature(FeatureKind::sweep, s);
  }();
  FaceIdentity top = face(box, FaceRole::endCap);
  FaceIdentity bottom = face(box, FaceRole::startCap);
  FaceIdentity front = face(box, FaceRole::wall, {sq.lines[0]});
  FaceIdentity right = face(box, FaceRole::wall, {sq.lines[1]});
  FaceIdentity swept = face(sweep, FaceRole::endCap);

  Picks() {
    doc.faceOracle = &oracle;
    auto& body = oracle.bodies[box];
    body.madeAt = 1;
    body.faces = {
        oracleFace(true, top, {0, 0, 1}, {3, 4, 10}),     // 0
        oracleFace(true, front, {0, -1, 0}, {5, 0, 6}),   // 1
        oracleFace(false, top, {0, 0, 0}, {0, 0, 0}),     // 2: curved, named
        oracleFace(false, {}, {0, 0, 0}, {0, 0, 0}),      // 3: curved, unnamed
        oracleFace(true, {}, {0, 0, 1}, {0, 0, 0}),       // 4: planar, unnamed
        oracleFace(true, bottom, {0, 0, 1}, {2, 1, 0}),   // 5: points against its maker's normal
        oracleFace(true, swept, {0, 0, 1}, {0, 0, 0}),    // 6: no plane from its name
    };
    body.edges = {
        oracleEdge(front, top, {5, 0, 10}, true, {0, -1, 0}, {0, 0, 1}),  // 0: wall and cap
        oracleEdge(front, right, {10, 0, 5}, true, {0, -1, 0}, {1, 0, 0}),  // 1: two walls
        oracleEdge(swept, right, {10, 0, 5}),                              // 2: a without a plane, no normals
        oracleEdge(top, top, {0, 0, 10}),                                  // 3: a seam
        oracleEdge({}, top, {0, 0, 10}),                                   // 4: unnamed side
        oracleEdge(swept, swept, {0, 0, 0}),                               // 5
        oracleEdge(front, top, {5, 0, 10}, true, {0, 1, 0}, {0, 0, -1}),  // 6: both flipped
    };
  }
  std::uint64_t all() const { return doc.features.size(); }
};

TEST(Picks, NoOracleRefusesFacesAndEdges) {
  Picks t;
  t.doc.faceOracle = nullptr;
  EXPECT_TRUE(test::failsWith(t.doc.stampFace(t.box, t.all(), 0, true), ErrorCode::InvalidArgument,
                              "no geometry is available to pick a face from"));
  EXPECT_TRUE(test::failsWith(t.doc.stampEdge(t.box, t.all(), 0), ErrorCode::InvalidArgument,
                              "no geometry is available to pick an edge from"));
  EXPECT_EQ(t.oracle.calls, 0);
}

TEST(Picks, FaceStamps) {
  Picks t;
  auto top = t.doc.stampFace(t.box, t.all(), 0, true);
  ASSERT_TRUE(top) << top.error->message;
  EXPECT_EQ(top->anchorKind, AnchorKind::feature);
  EXPECT_EQ(top->anchor, t.box);
  EXPECT_EQ(top->selector, Selector::faceIndex);
  EXPECT_EQ(top->selectorIndex, 0u);
  EXPECT_EQ(top->face, t.top);
  EXPECT_FALSE(top->faceFlipped);
  EXPECT_TRUE(top->hasFaceWitness);
  EXPECT_DOUBLE_EQ(top->faceU, 3);
  EXPECT_DOUBLE_EQ(top->faceV, 4);
  EXPECT_TRUE(top->profileEntities.empty());
  EXPECT_FALSE(top->hasEdgeFlips);

  // The bottom's outward normal is up, against its maker's: flipped, and the witness is read
  // in the flipped frame (normal up, v = normal x u).
  auto bottom = t.doc.stampFace(t.box, t.all(), 5, true);
  ASSERT_TRUE(bottom);
  EXPECT_TRUE(bottom->faceFlipped);
  EXPECT_DOUBLE_EQ(bottom->faceU, 2);
  EXPECT_DOUBLE_EQ(bottom->faceV, 1);

  struct Refusal {
    std::uint32_t face;
    bool forSketch;
    const char* message;
  };
  const Refusal refusals[] = {
      {2, true, "a sketch needs a planar face — that one is curved"},
      {3, true, "a sketch needs a planar face — that one is curved"},
      {4, true, "that face has no stable identity to sketch on"},
      {3, false, "that face has no stable identity to remove"},
      {4, false, "that face has no stable identity to remove"},
      {6, true, "a swept face cannot host a sketch or seat a mate yet"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_TRUE(test::failsWith(t.doc.stampFace(t.box, t.all(), r.face, r.forSketch), ErrorCode::InvalidArgument,
                                r.message))
        << "face " << r.face;
  }
  // A curved named face is stamped for a shell; a face without a derivable plane without witness.
  auto curved = t.doc.stampFace(t.box, t.all(), 2, false);
  ASSERT_TRUE(curved);
  EXPECT_EQ(curved->face, t.top);
  auto blind = t.doc.stampFace(t.box, t.all(), 6, false);
  ASSERT_TRUE(blind);
  EXPECT_EQ(blind->face, t.swept);
  EXPECT_FALSE(blind->hasFaceWitness || blind->faceFlipped);
  // The oracle's own errors pass through.
  EXPECT_EQ(t.doc.stampFace(t.box, t.all(), 40, true).error->message, "no such face");
  EXPECT_EQ(t.doc.stampFace(t.box, 1, 0, true).error->message, "no such body at that point of the timeline");
}

TEST(Picks, EdgeStamps) {
  Picks t;
  auto capEdge = t.doc.stampEdge(t.box, t.all(), 0);
  ASSERT_TRUE(capEdge) << capEdge.error->message;
  EXPECT_EQ(capEdge->selector, Selector::edgeIndex);
  EXPECT_EQ(capEdge->selectorIndex, 0u);
  EXPECT_EQ(capEdge->edge.a, t.front);
  EXPECT_TRUE(capEdge->hasEdgeFlips);
  EXPECT_FALSE(capEdge->edgeFlippedA || capEdge->edgeFlippedB);
  EXPECT_EQ(capEdge->edgeWitness, EdgeWitnessSide::b) << "the cap carries the witness";
  EXPECT_DOUBLE_EQ(capEdge->edgeU, 5);
  EXPECT_DOUBLE_EQ(capEdge->edgeV, 0);
  EXPECT_FALSE(capEdge->hasFaceWitness);

  auto walls = t.doc.stampEdge(t.box, t.all(), 1);
  EXPECT_EQ(walls->edgeWitness, EdgeWitnessSide::a);
  // The wall's plane: origin at the line start, u along it, v up the extrusion, so that the
  // witness keeps its height (the sketch's v, which the raw frame carries, would lose it).
  EXPECT_DOUBLE_EQ(walls->edgeU, 10);
  EXPECT_DOUBLE_EQ(walls->edgeV, 5);
  EXPECT_FALSE(walls->edgeWitnessRaw);

  auto noPlaneA = t.doc.stampEdge(t.box, t.all(), 2);
  ASSERT_TRUE(noPlaneA);
  EXPECT_FALSE(noPlaneA->hasEdgeFlips);
  EXPECT_EQ(noPlaneA->edgeWitness, EdgeWitnessSide::b);

  auto flipped = t.doc.stampEdge(t.box, t.all(), 6);
  EXPECT_TRUE(flipped->edgeFlippedA && flipped->edgeFlippedB);

  auto none = t.doc.stampEdge(t.box, t.all(), 5);
  ASSERT_FALSE(none) << "two equal faces";
  for (std::uint32_t i : {3u, 4u, 5u}) {
    EXPECT_TRUE(test::failsWith(t.doc.stampEdge(t.box, t.all(), i), ErrorCode::InvalidArgument,
                                "that edge has no stable identity to round"));
  }
  // Neither face has a plane: stamped without witness.
  t.oracle.bodies[t.box].edges.push_back(oracleEdge(t.swept, FrameDoc::face(t.sweep, FaceRole::startCap), {0, 0, 0}));
  auto blind = t.doc.stampEdge(t.box, t.all(), 7);
  ASSERT_TRUE(blind);
  EXPECT_EQ(blind->edgeWitness, EdgeWitnessSide::none);
  // Two equally named pieces of one flat face: the seam between them is said to be one; where
  // the two faces of one name meet at an angle the edge only has no identity.
  t.oracle.bodies[t.box].edges.push_back(oracleEdge(t.top, t.top, {5, 5, 10}, true, {0, 0, 1}, {0, 0, 1}));
  t.oracle.bodies[t.box].edges.push_back(oracleEdge(t.top, t.top, {5, 5, 10}, true, {0, 0, 1}, {1, 0, 0}));
  EXPECT_TRUE(test::failsWith(t.doc.stampEdge(t.box, t.all(), 8), ErrorCode::InvalidArgument,
                              "that edge is a seam between two pieces of one flat face, not an edge of the solid: "
                              "there is nothing to round or bevel there; pick an edge where two faces meet at an angle"));
  EXPECT_TRUE(test::failsWith(t.doc.stampEdge(t.box, t.all(), 9), ErrorCode::InvalidArgument,
                              "that edge has no stable identity to round"));
}

TEST(Picks, ProfileStamps) {
  Picks t;
  t.doc.faceOracle = nullptr;
  Ref r = testing::DocBuilder::profile(t.sq.sketch, 0, {1});
  t.doc.stampProfile(r);
  std::vector<Id> lines = t.sq.lines;
  EXPECT_EQ(r.profileEntities, lines);
  Ref past = testing::DocBuilder::profile(t.sq.sketch, 5, {1});
  t.doc.stampProfile(past);
  EXPECT_TRUE(past.profileEntities.empty());
  Ref onExtrude = testing::DocBuilder::profile(t.box, 0, {1});
  t.doc.stampProfile(onExtrude);
  EXPECT_EQ(onExtrude.profileEntities, std::vector<Id>{1});
  Ref whole = wholeFeatureRef(t.sq.sketch);
  t.doc.stampProfile(whole);
  EXPECT_TRUE(whole.profileEntities.empty());
}

}  // namespace
}  // namespace dulko::doc
