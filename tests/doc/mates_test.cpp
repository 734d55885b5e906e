#include <gtest/gtest.h>

#include <cmath>

#include "doc/frames/frames.h"
#include "frame_doc_fixtures.h"

namespace dulko::doc {
namespace {

using test::applyPoint;
using test::failsWith;
using test::FrameDoc;
using test::frameNear;
using test::framesNear;
using test::near3;

// Two parts, each a 10 x 10 x 10 box on its own XY plane; part 2 stands 100 along x.
struct TwoParts : FrameDoc {
  Square s1 = square();
  Id box1 = pad(s1.sketch, "10");
  Id part2 = b.part();
  Square s2 = [this] {
    doc.activePart = part2;
    return square(doc.part(part2)->planeXY);
  }();
  Id box2 = pad(s2.sketch, "10");
  TwoParts() { partFrame(part2, 100, 0, 0); }

  // Seats part 2's bottom on part 1's top.
  Id seatOnTop() { return mate(faceRef(box2, FaceRole::startCap), faceRef(box1, FaceRole::endCap)); }
};

TEST(Mates, SeatPutsFaceOnFace) {
  TwoParts t;
  const Id m = t.seatOnTop();
  auto placed = t.doc.partFrame(t.part2);
  ASSERT_TRUE(placed) << placed.error->message;
  // The bottom's frame lands on the top's: part 2 stands on part 1, its dimensions ignored.
  EXPECT_TRUE(framesNear(*placed, Frame{[] {
                           Frame f;
                           f.origin[2] = 10;
                           return f;
                         }()}));
  auto bottom = t.doc.faceFrame(FrameDoc::faceRef(t.box2, FaceRole::startCap), t.doc.features.size());
  EXPECT_TRUE(frameNear(*bottom, {0, 0, 10}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}));
  EXPECT_TRUE(t.doc.placingParts.empty());

  // Seat points move the moved part by the difference, in the faces' axes.
  t.relation(m).fixedU = 3;
  t.relation(m).movedU = 1;
  EXPECT_TRUE(near3("seated", t.doc.partFrame(t.part2)->origin, {2, 0, 10}, 1e-9));
  t.relation(m).fixedU = t.relation(m).movedU = 0;

  // Twist turns a quarter about the seat normal; offset opens a gap along the fixed normal.
  t.relation(m).twist = 90;
  auto twisted = t.doc.partFrame(t.part2);
  EXPECT_TRUE(frameNear(*twisted, {0, 0, 10}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}));
  t.relation(m).twist = 0;
  t.relation(m).offset = t.dim("5");
  EXPECT_TRUE(near3("gap", t.doc.partFrame(t.part2)->origin, {0, 0, 15}, 1e-9));

  // Flipped: the faces point the same way; the offset still opens along the fixed normal.
  t.relation(m).flipped = true;
  auto flipped = t.doc.partFrame(t.part2);
  EXPECT_TRUE(frameNear(*flipped, {0, 0, 15}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}));
  EXPECT_TRUE(near3("moved normal", applyPoint(*flipped, {0, 0, -1}).data(), {0, 0, 16}, 1e-9));
}

TEST(Mates, FallbacksAndTheFirstMateOnly) {
  TwoParts t;
  const Id m = t.seatOnTop();
  // A second mate of the same part is never consulted.
  const Id second = t.mate(FrameDoc::faceRef(t.box2, FaceRole::endCap), FrameDoc::faceRef(t.box1, FaceRole::startCap));
  EXPECT_NEAR(t.doc.partFrame(t.part2)->origin[2], 10, 1e-9);
  t.relation(m).suppressed = true;
  EXPECT_TRUE(near3("own frame", t.doc.partFrame(t.part2)->origin, {100, 0, 0}, 1e-9));
  t.relation(m).suppressed = false;
  t.relation(m).offset = t.brokenDim();
  EXPECT_TRUE(near3("own frame", t.doc.partFrame(t.part2)->origin, {100, 0, 0}, 1e-9));
  EXPECT_EQ(t.doc.matePlacement(t.relation(m)).error->code, ErrorCode::ExprDivideByZero);
  (void)second;
}

TEST(Mates, FixedFaceErrorComesFirst) {
  TwoParts t;
  const Id m = t.mate(FrameDoc::faceRef(9001, FaceRole::endCap), FrameDoc::faceRef(9002, FaceRole::endCap));
  t.relation(m).moved.face.maker = 9001;
  EXPECT_TRUE(failsWith(t.doc.matePlacement(t.relation(m)), ErrorCode::LostReference,
                        "the feature that made this face is gone"));
  t.relation(m).fixed = FrameDoc::faceRef(t.box1, FaceRole::wall, {1, 2});
  EXPECT_TRUE(failsWith(t.doc.matePlacement(t.relation(m)), ErrorCode::LostReference,
                        "a wall face names exactly one swept edge"));
}

TEST(Mates, SettleReportsEachChangeOnce) {
  TwoParts t;
  const Id m = t.seatOnTop();
  EXPECT_TRUE(t.doc.settleRelations().empty());
  // The seat face vanishes: reported once, with the face's message.
  t.relation(m).fixed.face.maker = 7777;
  EXPECT_EQ(t.doc.settleRelations(), std::vector<Id>{m});
  EXPECT_TRUE(t.relation(m).failed);
  EXPECT_EQ(t.relation(m).failure, "the feature that made this face is gone");
  EXPECT_TRUE(t.doc.settleRelations().empty());
  // Failing for another reason is a change too.
  t.relation(m).fixed.face.maker = t.box1;
  t.relation(m).offset = t.brokenDim();
  EXPECT_EQ(t.doc.settleRelations(), std::vector<Id>{m});
  EXPECT_NE(t.relation(m).failure, "the feature that made this face is gone");
  // Suppressing clears the failure at the next settle.
  t.relation(m).suppressed = true;
  EXPECT_EQ(t.doc.settleRelations(), std::vector<Id>{m});
  EXPECT_FALSE(t.relation(m).failed);
  EXPECT_EQ(t.relation(m).failure, "");
  EXPECT_TRUE(t.doc.settleRelations().empty());
  EXPECT_TRUE(t.doc.placingParts.empty());
}

TEST(Mates, CyclesSettle) {
  TwoParts t;
  const Id m1 = t.seatOnTop();  // part 2 on part 1
  // Part 1 seated on part 2's top in turn.
  const Id m2 = t.mate(FrameDoc::faceRef(t.box1, FaceRole::startCap), FrameDoc::faceRef(t.box2, FaceRole::endCap));
  // Part 1: placed by m2 on part 2, which stands by m1 on part 1 counted unplaced: at z 10, so part 1 at 20.
  EXPECT_TRUE(near3("part 1", t.doc.partFrame(kDefaultPartId)->origin, {0, 0, 20}, 1e-9));
  EXPECT_TRUE(near3("part 2", t.doc.partFrame(t.part2)->origin, {0, 0, 20}, 1e-9));
  EXPECT_TRUE(t.doc.settleRelations().empty());
  EXPECT_FALSE(t.relation(m1).failed || t.relation(m2).failed);
  EXPECT_TRUE(t.doc.placingParts.empty());
}

}  // namespace
}  // namespace dulko::doc
