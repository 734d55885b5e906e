// Long chains of planes, faces and parts: bounded depth, linear cost, nothing kept between calls.
#include <gtest/gtest.h>

#include <cmath>

#include "frame_doc_fixtures.h"

namespace dulko::doc {
namespace {

using test::failsWith;
using test::FrameDoc;
using test::frameNear;

const char* kTooLong = "that placement depends on too long a chain of planes, faces and parts";

// planeFrame of the top of n offset planes nests n datum planes, the origin plane and its part.
struct PlaneStack : FrameDoc {
  std::vector<Id> planes;
  explicit PlaneStack(int n) {
    Id parent = kOriginPlaneXY;
    for (int i = 0; i < n; ++i) planes.push_back(parent = offsetPlane(parent, 0, 0, 1));
  }
};

TEST(FrameChains, PlaneChainAtTheBoundRunsAndOneMoreIsRefused) {
  PlaneStack t(999);
  auto atBound = t.doc.planeFrame(t.planes[997]);  // 998 planes + XY + part: 1,000 nested frames
  ASSERT_TRUE(atBound) << atBound.error->message;
  EXPECT_TRUE(frameNear(*atBound, {0, 0, 998}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1e-6));
  EXPECT_TRUE(failsWith(t.doc.planeFrame(t.planes[998]), ErrorCode::InvalidArgument, kTooLong));
  EXPECT_TRUE(t.doc.placingParts.empty());
  EXPECT_EQ(t.doc.frameSession, nullptr);
  // Nothing of the refusal is kept: the shorter chain still works afterwards.
  EXPECT_TRUE(t.doc.planeFrame(t.planes[997]));
}

// Sketches each on the end cap of the pad below: one raw face frame per level, then the bottom
// sketch's plane and its part.
TEST(FrameChains, FaceChainAtTheBoundRunsAndOneMoreIsRefused) {
  FrameDoc t;
  std::vector<Id> sketches{t.square().sketch};
  for (int i = 0; i < 998; ++i) {
    const Id pad = t.pad(sketches.back(), "1");
    sketches.push_back(t.squareOn(FrameDoc::faceRef(pad, FaceRole::endCap)).sketch);
  }
  auto atBound = t.doc.sketchFrame(sketches[998]);  // 998 faces + XY + part
  ASSERT_TRUE(atBound) << atBound.error->message;
  EXPECT_NEAR(atBound->origin[2], 998, 1e-6);
  EXPECT_TRUE(failsWith(t.doc.sketchFrame(t.squareOn(FrameDoc::faceRef(t.pad(sketches.back(), "1"), FaceRole::endCap))
                                              .sketch),
                        ErrorCode::InvalidArgument, kTooLong));
  EXPECT_TRUE(t.doc.placingParts.empty());
  EXPECT_EQ(t.doc.frameSession, nullptr);
}

TEST(FrameChains, CyclesAreRefused) {
  FrameDoc t;
  // A plane placed on itself, and a sketch on a cap of its own extrude.
  const Id plane = t.offsetPlane(kOriginPlaneXY, 0, 0, 1);
  t.payload<PlanePayload>(plane).parent = plane;
  EXPECT_TRUE(failsWith(t.doc.planeFrame(plane), ErrorCode::InvalidArgument, kTooLong));
  auto sq = t.square();
  const Id e = t.pad(sq.sketch, "5");
  t.b.sk(sq.sketch).plane = kNoId;
  t.b.sk(sq.sketch).face = FrameDoc::faceRef(e, FaceRole::endCap);
  EXPECT_TRUE(failsWith(t.doc.sketchFrame(sq.sketch), ErrorCode::InvalidArgument, kTooLong));
  EXPECT_TRUE(t.doc.placingParts.empty());
  EXPECT_EQ(t.doc.frameSession, nullptr);
}

// Each level: a sketch on the previous level's face, a 1 mm pad, and a chamfer of its top front
// edge; the next sketch sits on the chamfer face. A chamfer face reads both faces of its edge,
// and both read the pad's sketch frame: 2^n frames without reuse. The bottom sketch sits on an
// imported face, so the oracle's call count shows how often the chain is walked.
struct ChamferStack : FrameDoc {
  testing::FakeFaceOracle oracle;
  std::vector<Id> sketches;
  explicit ChamferStack(int n) {
    doc.faceOracle = &oracle;
    ImportPayload ip;
    ip.shape = "base";
    const Id imported = b.feature(FeatureKind::import, ip);
    oracle.assetFrames[{"base", 1}] = Frame{};
    Ref host = faceRef(imported, FaceRole::imported, {1});
    for (int i = 0; i < n; ++i) {
      Square sq = squareOn(host);
      sketches.push_back(sq.sketch);
      const Id e = pad(sq.sketch, "1");
      BevelPayload bevel;
      Ref edge = wholeFeatureRef(e);
      edge.selector = Selector::edgeIndex;
      edge.edge.a = face(e, FaceRole::endCap);
      edge.edge.b = face(e, FaceRole::wall, {sq.lines[0]});
      edge.hasEdgeFlips = true;
      bevel.edges = {edge};
      const Id flat = b.mint();
      bevel.flats = {flat};
      bevel.size = dim("0.25");
      const Id chamfer = b.feature(FeatureKind::chamfer, bevel);
      host = faceRef(chamfer, FaceRole::bevel, {flat});
    }
  }
};

TEST(FrameChains, ChamferChainsCostLinearTime) {
  ChamferStack t(60);
  auto top = t.doc.sketchFrame(t.sketches.back());
  ASSERT_TRUE(top) << top.error->message;
  EXPECT_EQ(t.oracle.calls, 1);
  // Every level turns the sketch 45 degrees further about its x axis.
  auto second = t.doc.sketchFrame(t.sketches[1]);
  const double h = std::sqrt(0.5);
  EXPECT_TRUE(test::near3("normal", second->normal, {0, -h, h}, 1e-9));
  auto third = t.doc.sketchFrame(t.sketches[2]);
  EXPECT_TRUE(test::near3("normal", third->normal, {0, -1, 0}, 1e-9));
  EXPECT_EQ(t.oracle.calls, 3);
}

// Pads each stopping at a datum plane one higher, each sketch on the previous pad's end cap: a
// cap reads its sketch frame for its plane and again for the span up to the object.
TEST(FrameChains, CapsOfPadsUpToObjectsReadTheirSketchOnce) {
  FrameDoc t;
  testing::FakeFaceOracle oracle;
  t.doc.faceOracle = &oracle;
  ImportPayload ip;
  ip.shape = "base";
  const Id imported = t.b.feature(FeatureKind::import, ip);
  oracle.assetFrames[{"base", 1}] = Frame{};
  Ref host = FrameDoc::faceRef(imported, FaceRole::imported, {1});
  Id top = kNoId;
  for (int i = 1; i <= 60; ++i) {
    top = t.squareOn(host).sketch;
    const Id e = t.padTo(top, planeRef(t.offsetPlane(kOriginPlaneXY, 0, 0, i)));
    host = FrameDoc::faceRef(e, FaceRole::endCap);
  }
  auto frame = t.doc.sketchFrame(top);
  ASSERT_TRUE(frame) << frame.error->message;
  EXPECT_NEAR(frame->origin[2], 59, 1e-9);
  EXPECT_EQ(oracle.calls, 1);
}

TEST(FrameChains, NothingIsKeptBetweenCalls) {
  FrameDoc t;
  auto sq = t.square();
  const Id e = t.pad(sq.sketch, "10");
  const Id top = t.sketchOnFace(FrameDoc::faceRef(e, FaceRole::endCap));
  EXPECT_NEAR(t.doc.sketchFrame(top)->origin[2], 10, 1e-12);
  ASSERT_TRUE(t.doc.symbols.setDefinition(t.payload<ExtrudePayload>(e).distance, "25"));
  EXPECT_NEAR(t.doc.sketchFrame(top)->origin[2], 25, 1e-12);
  EXPECT_EQ(t.doc.frameSession, nullptr);
}

// Part k is seated on part k - 1's box; part 1 stands on the world.
struct MateStack : FrameDoc {
  std::vector<Id> parts{kDefaultPartId};
  std::vector<Id> boxes;
  std::vector<Id> mates;
  explicit MateStack(int n) {
    boxes.push_back(pad(square().sketch, "1"));
    for (int i = 1; i < n; ++i) {
      const Id p = b.part();
      doc.activePart = p;
      parts.push_back(p);
      boxes.push_back(pad(square(doc.part(p)->planeXY).sketch, "1"));
      mates.push_back(mate(faceRef(boxes[i], FaceRole::startCap), faceRef(boxes[i - 1], FaceRole::endCap)));
    }
  }
};

TEST(FrameChains, MateChains) {
  MateStack t(200);
  auto top = t.doc.partFrame(t.parts.back());
  ASSERT_TRUE(top) << top.error->message;
  EXPECT_NEAR(top->origin[2], 199, 1e-9);
  EXPECT_TRUE(t.doc.settleRelations().empty());

  // Too long a chain: the far mates fail, the part stands at its own frame, and settling says why.
  MateStack longer(400);
  auto far = longer.doc.partFrame(longer.parts.back());
  ASSERT_TRUE(far);
  EXPECT_NEAR(far->origin[2], 0, 1e-9);
  const auto changed = longer.doc.settleRelations();
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(longer.relation(changed.front()).failure, kTooLong);
  EXPECT_FALSE(longer.relation(longer.mates.front()).failed) << "short chains still settle";
  EXPECT_TRUE(longer.doc.placingParts.empty());
}

}  // namespace
}  // namespace dulko::doc
