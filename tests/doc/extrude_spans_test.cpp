/*
 * Checks how an extrude's settings become a span: a start and a signed length measured along the
 * sketch normal from the sketch plane. The fixture builds one square extruded by 10, and the tests
 * change its payload in place before asking the document for the span again. Settings therefore
 * carry over from one check to the next, and reordering the lines changes what is tested.
 * Distances and target objects come from the document, while sweeps through all bodies also need a
 * reach passed in by the caller. The last test calls the static helpers without a document.
 */
#include <gtest/gtest.h>

#include "frame_doc_fixtures.h"

namespace dulko::doc {
namespace {

using test::failsWith;
using test::FrameDoc;
using Span = Document::ExtrudeSpan;
using Reach = Document::ExtrudeReach;

// The square is declared before the extrude because the extrude's initialiser uses its sketch.
// Without a reach, span() passes null.
struct Spans : FrameDoc {
  Square sq = square();
  Id e = pad(sq.sketch, "10");
  ExtrudePayload& p() { return payload<ExtrudePayload>(e); }
  Result<Span, Error> span(const Reach* reach = nullptr) { return doc.extrudeSpan(p(), doc.features.size(), reach); }
};

::testing::AssertionResult spanIs(const Result<Span, Error>& r, double start, double length) {
  if (!r) return ::testing::AssertionFailure() << r.error->message;
  if (std::abs(r->start - start) > 1e-9 || std::abs(r->length - length) > 1e-9) {
    return ::testing::AssertionFailure() << "{" << r->start << ", " << r->length << "}";
  }
  return ::testing::AssertionSuccess();
}

TEST(ExtrudeSpans, Distances) {
  Spans t;
  EXPECT_TRUE(spanIs(t.span(), 0, 10));
  t.p().reversed = true;
  EXPECT_TRUE(spanIs(t.span(), 0, -10));
  t.p().direction = ExtrudeDirection::twoSides;
  t.p().distance2 = t.dim("4");
  // Two sides ignore the reversed flag, which is still set: 4 against the normal and 10 along it
  // give -4 and 4 + 10 = 14.
  EXPECT_TRUE(spanIs(t.span(), -4, 14));
  t.p().direction = ExtrudeDirection::symmetric;
  EXPECT_TRUE(spanIs(t.span(), -10, 20));
  t.p().direction = static_cast<ExtrudeDirection>(7);
  // An unknown direction gives an empty span, whereas an unknown extent is an error.
  EXPECT_TRUE(spanIs(t.span(), 0, 0));
  t.p().direction = ExtrudeDirection::oneSide;
  t.p().extent = static_cast<ExtrudeExtent>(9);
  EXPECT_TRUE(failsWith(t.span(), ErrorCode::InvalidArgument, "unknown extent"));
}

TEST(ExtrudeSpans, UpToObjects) {
  Spans t;
  const Id above = t.offsetPlane(kOriginPlaneXY, 0, 0, 25);
  // Shifted sideways and turned half round, to show that only where the normal meets the plane
  // counts.
  const Id below = t.offsetPlane(kOriginPlaneXY, 3, 0, -25, 180, 0, 0);
  t.p().extent = ExtrudeExtent::toObject;
  t.p().to = planeRef(above);
  EXPECT_TRUE(spanIs(t.span(), 0, 25));
  t.p().reversed = true;
  // The object's position decides the sign, so reversed changes nothing here.
  EXPECT_TRUE(spanIs(t.span(), 0, 25));
  t.p().to = planeRef(below);
  EXPECT_TRUE(spanIs(t.span(), 0, -25));
  t.p().to = planeRef(kOriginPlaneXZ);
  EXPECT_TRUE(failsWith(t.span(), ErrorCode::SolverDegenerate,
                        "the extrude's normal never meets that object — it lies along the sketch plane"));
  // Two sides up to a face and a plane: side 2 counts against the normal.
  t.p().direction = ExtrudeDirection::twoSides;
  t.p().to = FrameDoc::faceRef(t.e, FaceRole::wall, {t.sq.lines[0]});  // along the sketch plane
  t.p().extent2 = ExtrudeExtent::toObject;
  t.p().to2 = planeRef(below);
  EXPECT_TRUE(failsWith(t.span(), ErrorCode::SolverDegenerate,
                        "the extrude's normal never meets that object — it lies along the sketch plane"));
  t.p().to = planeRef(above);
  // The lower plane lies at -25, which is 25 against the normal, so the span runs from -25 to 25.
  EXPECT_TRUE(spanIs(t.span(), -25, 50));
  t.p().to2 = sketchEntityRef(t.sq.lines[0]);
  EXPECT_TRUE(failsWith(t.span(), ErrorCode::LostReference, "the extrude's object is not a plane or a face"));
  t.p().profiles.clear();
  // The second object is still invalid, so this message shows that the profile is checked first.
  EXPECT_TRUE(failsWith(t.span(), ErrorCode::LostReference, "the extrude has no profile"));
  // extentToObject itself: from the sketch origin along its normal.
  Frame tilted;
  // Moving the origin within the sketch plane leaves the distance at 25.
  tilted.origin[0] = 5;
  EXPECT_NEAR(*t.doc.extentToObject(tilted, planeRef(above), 0), 25, 1e-12);
}

TEST(ExtrudeSpans, ThroughAll) {
  Spans t;
  t.p().extent = ExtrudeExtent::all;
  EXPECT_TRUE(failsWith(t.span(), ErrorCode::InvalidArgument,
                        "that cap's plane is set by the bodies the extrude sweeps through, not by the recipe — host "
                        "the sketch on a face the extrude reached instead"));
  struct Case {
    Reach reach;
    bool reversed;
    double length;  // 0: refused, nothing to sweep through
  };
  // The reversed flag chooses only when bodies lie both ways: {30, 12} gives 30, or -12 reversed.
  // Otherwise the side with a body wins, and a reach of 1e-6 counts as none.
  const Case oneSide[] = {
      {{30, 0}, false, 30}, {{30, 0}, true, 30},   {{0, 12}, false, -12}, {{0, 12}, true, -12},
      {{30, 12}, false, 30}, {{30, 12}, true, -12}, {{0, 0}, false, 0},     {{1e-6, 0}, false, 0},
  };
  for (const Case& c : oneSide) {
    t.p().reversed = c.reversed;
    auto s = t.span(&c.reach);
    if (c.length == 0) {
      EXPECT_TRUE(failsWith(s, ErrorCode::SolverDegenerate,
                            "no body lies either way — nothing for the extrude to sweep through"));
    } else {
      EXPECT_TRUE(spanIs(s, 0, c.length)) << c.reach.along << " " << c.reach.against << " " << c.reversed;
    }
  }
  t.p().reversed = false;
  t.p().direction = ExtrudeDirection::twoSides;
  t.p().extent = ExtrudeExtent::distance;
  t.p().extent2 = ExtrudeExtent::all;
  const Reach ahead{30, 0};
  EXPECT_TRUE(failsWith(t.span(&ahead), ErrorCode::SolverDegenerate,
                        "no body lies against the sketch normal — nothing for the extrude to sweep through"));
  const Reach both{30, 7};
  // Side 1 keeps its distance of 10 and side 2 reaches 7, so the length is 17.
  EXPECT_TRUE(spanIs(t.span(&both), -7, 17));
  t.p().direction = ExtrudeDirection::symmetric;
  t.p().extent = ExtrudeExtent::all;
  const Reach behind{0, 7};
  EXPECT_TRUE(failsWith(t.span(&behind), ErrorCode::SolverDegenerate,
                        "no body lies either way — nothing for the extrude to sweep through"));
  // The reach of 30 along the normal is mirrored to the other side.
  EXPECT_TRUE(spanIs(t.span(&ahead), -30, 60));
}

TEST(ExtrudeSpans, StaticHelpers) {
  const Span twoSides = Document::composeExtrudeSpan(ExtrudeDirection::twoSides, true, 10, 4);
  EXPECT_EQ(twoSides.start, -4);
  EXPECT_EQ(twoSides.length, 14);
  const Span symmetric = Document::composeExtrudeSpan(ExtrudeDirection::symmetric, false, 10, 4);
  EXPECT_EQ(symmetric.start, -10);
  EXPECT_EQ(symmetric.length, 20);
  EXPECT_EQ(Document::composeExtrudeSpan(ExtrudeDirection::oneSide, true, 10, 4).length, -10);
  EXPECT_EQ(Document::composeExtrudeSpan(ExtrudeDirection::oneSide, false, 10, 4).length, 10);
  EXPECT_EQ(Document::composeExtrudeSpan(static_cast<ExtrudeDirection>(3), false, 10, 4).length, 0);
  EXPECT_FALSE(Document::allSideAlong(false, {0, 5}));
  EXPECT_FALSE(Document::allSideAlong(true, {5, 5}));
  EXPECT_TRUE(Document::allSideAlong(true, {5, 0}));
  // With nothing either way, the flag decides.
  EXPECT_TRUE(Document::allSideAlong(false, {1e-6, 1e-6}));
}

}  // namespace
}  // namespace dulko::doc
