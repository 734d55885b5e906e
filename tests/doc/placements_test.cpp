/*
 * Checks the frames a document derives for moved bodies, pattern instances and mirror images. Each
 * test builds a small timeline with the fixture's helpers, asks for a placement and maps known
 * points through it. Payloads are then edited in place and the question is asked again, so later
 * checks in a test depend on the earlier edits. The order of features matters, since a body's
 * placement is composed from the moves that follow one another in the timeline. A dimension that
 * divides by zero serves as a probe: the error appears only where the value is really read.
 */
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

// Members are initialised in the order they are declared, so the timeline is sketch, extrude,
// sketch, extrude. Generated names such as 'Extrude3' further down depend on this.
struct Bodies : FrameDoc {
  Square a = square();
  Id bodyA = pad(a.sketch, "10");
  Square c = square();
  Id bodyB = pad(c.sketch, "5");
};

TEST(Placements, MovesAreReadInTheirPartsAxes) {
  FrameDoc t;
  TransformPayload none;
  // A move with no dimensions set is the identity, not an error.
  EXPECT_TRUE(framesNear(*t.doc.transformPlacement(none, kDefaultPartId), Frame{}));
  const Id p = t.b.part();
  t.partFrame(p, 100, 0, 0);
  const Id m = t.move(1, 0, 0, 0, 0, 0, 90);
  auto placed = t.doc.transformPlacement(t.payload<TransformPayload>(m), p);
  ASSERT_TRUE(placed);
  // The quarter turn is about the part's own origin at x = 100, so that point stays put. The point
  // 10 along the part's x axis ends 10 along its y axis, at (100, 10, 0); a turn about the world
  // origin would send it to (0, 110, 0).
  EXPECT_TRUE(near3("pivot", applyPoint(*placed, {100, 0, 0}).data(), {100, 0, 0}, 1e-9));
  EXPECT_TRUE(near3("turned", applyPoint(*placed, {110, 0, 0}).data(), {100, 10, 0}, 1e-9));
  t.payload<TransformPayload>(m).offsetZ = t.brokenDim();
  EXPECT_EQ(t.doc.transformPlacement(t.payload<TransformPayload>(m), p).error->code, ErrorCode::ExprDivideByZero);
}

// The placement of a body gathers the moves between two timeline indices, the first included and
// the second not. Suppressed moves, moves of other bodies and copies are passed over.
TEST(Placements, ForwardPlacementFollowsMovesAndMerges) {
  Bodies t;
  const Id m1 = t.move(t.bodyA, 1, 0, 0);
  t.doc.findFeature(t.move(t.bodyA, 50, 0, 0))->suppressed = true;
  t.move(t.bodyB, 0, 0, 99);  // another body
  t.copy(t.bodyA, 0, 0, 77);  // copies do not move the source
  const Id m2 = t.move(t.bodyA, 0, 0, 0, 0, 0, 90);
  const std::uint64_t n = t.doc.features.size();
  // M2 after M1: (0,0,0) -> (1,0,0) -> (0,1,0).
  auto f = t.doc.forwardPlacement(t.bodyA, 0, n);
  ASSERT_TRUE(f);
  EXPECT_TRUE(near3("origin", applyPoint(*f, {0, 0, 0}).data(), {0, 1, 0}, 1e-9));
  EXPECT_TRUE(framesNear(*t.doc.forwardPlacement(t.bodyA, 0, n + 40), *f)) << "asOf past the end";
  // An empty range holds no moves and gives the identity.
  EXPECT_TRUE(framesNear(*t.doc.forwardPlacement(t.bodyA, n, n), Frame{}));
  // Starting just after the first move and stopping before the turn leaves only features that do
  // not move this body.
  EXPECT_TRUE(framesNear(*t.doc.forwardPlacement(t.bodyA, t.doc.featureIndexOf(m1) + 1, t.doc.featureIndexOf(m2)),
                         Frame{}));

  // A joins B into A: later moves of A carry B too; moves of B before the merge count.
  Bodies u;
  // This move comes before the join, while B is still a body of its own.
  u.move(u.bodyB, 0, 3, 0);
  const Id join = u.b.extrude({testing::DocBuilder::profile(u.square().sketch, 0)}, ExtrudeOp::join, {u.bodyA, u.bodyB});
  u.payload<ExtrudePayload>(join).distance = u.dim("1");
  const Id moveA = u.move(u.bodyA, 0, 0, 4);
  const Id moveB = u.move(u.bodyB, 100, 0, 0);  // B is gone into A: this moves nothing that B is part of
  auto g = u.doc.forwardPlacement(u.bodyB, 0, u.doc.features.size());
  ASSERT_TRUE(g);
  // 3 along y is B's own move before the join, and 4 along z comes from the later move of A. The
  // 100 along x is absent.
  EXPECT_TRUE(near3("merged", g->origin, {0, 3, 4}, 1e-9));
  // A broken move fails the bodies it carries, and only those.
  u.payload<TransformPayload>(moveB).offsetX = u.brokenDim();
  // The move of B after the join is skipped before its dimensions are read, so its broken offset
  // does no harm.
  EXPECT_TRUE(u.doc.forwardPlacement(u.bodyB, 0, u.doc.features.size()));
  u.payload<TransformPayload>(moveA).offsetX = u.brokenDim();
  EXPECT_EQ(u.doc.forwardPlacement(u.bodyB, 0, u.doc.features.size()).error->code, ErrorCode::ExprDivideByZero);
}

// Copies of a feature must start where the bodies it shaped stand now, so the moves made after the
// feature are carried over. With several targets this works only while all of them have moved
// alike.
TEST(Placements, PatternSeedCarry) {
  Bodies t;
  const Id cut = t.b.extrude({testing::DocBuilder::profile(t.square().sketch, 0)}, ExtrudeOp::cut, {t.bodyA, t.bodyB});
  EXPECT_TRUE(framesNear(*t.doc.patternSeedCarry(*t.doc.feature(cut), t.doc.features.size()), Frame{}));
  t.move(t.bodyA, 2, 0, 0);
  // The difference of 1e-7 is within the tolerance, so both targets count as moved together. The
  // tight bound below then tells whose placement is returned.
  t.move(t.bodyB, 2 + 1e-7, 0, 0);
  auto together = t.doc.patternSeedCarry(*t.doc.feature(cut), t.doc.features.size());
  ASSERT_TRUE(together);
  EXPECT_NEAR(together->origin[0], 2, 1e-12) << "the first target's placement";
  // One more unit along y for B alone parts the two targets, and no single placement fits both.
  t.move(t.bodyB, 0, 1, 0);
  EXPECT_TRUE(failsWith(t.doc.patternSeedCarry(*t.doc.feature(cut), t.doc.features.size()),
                        ErrorCode::InvalidArgument,
                        "'Extrude3' shaped bodies that have since moved apart, so its copies have nowhere to stand"));
  // Evaluated just after the cut, the later moves do not count yet, so the disagreement does not
  // arise.
  EXPECT_TRUE(framesNear(*t.doc.patternSeedCarry(*t.doc.feature(cut), t.doc.featureIndexOf(cut) + 1), Frame{}));
  // This extrude made its own body, so it follows that body's move of 2 along x.
  EXPECT_TRUE(near3("own body", t.doc.patternSeedCarry(*t.doc.feature(t.bodyA), t.doc.features.size())->origin,
                    {2, 0, 0}, 1e-12));
  EXPECT_TRUE(failsWith(t.doc.patternSeedCarry(*t.doc.feature(t.a.sketch), 9), ErrorCode::WrongFeatureKind,
                        "'Sketch1' makes no solid to repeat"));
  // A join that names no targets and has no later moves gives the identity, not an error.
  const Id noTargets = t.b.extrude({testing::DocBuilder::profile(t.a.sketch, 0)}, ExtrudeOp::join);
  EXPECT_TRUE(framesNear(*t.doc.patternSeedCarry(*t.doc.feature(noTargets), t.doc.features.size()), Frame{}));
}

TEST(Placements, GridAndCircularInstances) {
  FrameDoc t;
  const Id p = t.b.part();
  t.partFrame(p, 0, 0, 0, 0, 0, 90);  // the part's x axis is world y
  PatternPayload grid;
  grid.count = t.dim("3", expr::Unit::Number);
  grid.stepX = t.dim("10");
  grid.countV = t.dim("2", expr::Unit::Number);
  grid.stepVY = t.dim("5");
  // Instance (2, 1) lies 2 x 10 along x and 1 x 5 along y. In the turned part x is world y and y
  // is world -x, so the same steps lead to (-5, 20, 0).
  auto f = t.doc.patternPlacement(grid, kDefaultPartId, 2, 1);
  EXPECT_TRUE(frameNear(*f, {20, 5, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));
  EXPECT_TRUE(near3("in part axes", t.doc.patternPlacement(grid, p, 2, 1)->origin, {-5, 20, 0}, 1e-9));
  // Instance (0, 0) is the seed itself and is answered without reading the steps. Instance (1, 0)
  // needs stepY and reports its error.
  grid.stepY = t.brokenDim();
  EXPECT_TRUE(framesNear(*t.doc.patternPlacement(grid, kDefaultPartId, 0, 0), Frame{}));
  EXPECT_EQ(t.doc.patternPlacement(grid, kDefaultPartId, 1, 0).error->code, ErrorCode::ExprDivideByZero);

  const Id s = t.b.sketch(kOriginPlaneXZ);
  const Id axis = t.b.line(s, t.b.point(s, 10, 0), t.b.point(s, 10, 3));  // world line x = 10 along z
  PatternPayload round;
  round.axis = sketchEntityRef(axis);
  round.angle = t.dim("30", expr::Unit::Angle);
  round.countV = t.brokenDim(expr::Unit::Number);
  // Instance 3 turns by 3 x 30 = 90 degrees about the line x = 10. The point (20, 0, 0) is 10 away
  // from the line and ends at (10, 10, 0).
  auto r = t.doc.patternPlacement(round, p, 3, 7);  // j and the part frame are not used
  ASSERT_TRUE(r);
  EXPECT_TRUE(near3("turned", applyPoint(*r, {20, 0, 0}).data(), {10, 10, 0}, 1e-9));
  auto w = t.doc.patternAxisWorld(round.axis);
  EXPECT_TRUE(near3("point", w->point, {10, 0, 0}, 1e-12));
  // The line is 3 long, but the direction comes back with length 1.
  EXPECT_TRUE(near3("direction", w->direction, {0, 0, 1}, 1e-12));

  EXPECT_TRUE(failsWith(t.doc.patternAxisWorld(Ref{}), ErrorCode::LostReference, "the pattern's axis line is gone"));
  // The circle exists but is no line, so it gets the same answer as an empty reference.
  EXPECT_TRUE(failsWith(t.doc.patternAxisWorld(sketchEntityRef(t.b.circle(s, 0, 0, 1))), ErrorCode::LostReference,
                        "the pattern's axis line is gone"));
  // Both ends are the same point, so the line is found but has no length to take a direction from.
  const Id q = t.b.point(s, 1, 1);
  EXPECT_TRUE(failsWith(t.doc.patternAxisWorld(sketchEntityRef(t.b.line(s, q, q))), ErrorCode::SolverDegenerate,
                        "the pattern's axis has no direction"));
}

TEST(Placements, PatternCountsFromDimensions) {
  FrameDoc t;
  PatternPayload p;
  p.count = t.dim("4", expr::Unit::Number);
  // Without a second count the pattern has a single row, so the count is 1.
  EXPECT_EQ(*patternCounts(p, t.doc.symbols), PatternCounts(4, 1));
  p.countV = t.dim("3", expr::Unit::Number);
  EXPECT_EQ(*patternCounts(p, t.doc.symbols), PatternCounts(4, 3));
  p.countV = t.brokenDim(expr::Unit::Number);
  EXPECT_EQ(patternCounts(p, t.doc.symbols).error->code, ErrorCode::ExprDivideByZero);
  // The id is not in the document. A set axis alone makes the pattern circular, and the broken
  // countV left from the step above no longer matters.
  p.axis = sketchEntityRef(12345);  // circular: its countV is never read
  EXPECT_EQ(*patternCounts(p, t.doc.symbols), PatternCounts(4, 1));
  p.count = t.dim("1", expr::Unit::Number);
  EXPECT_EQ(patternCounts(p, t.doc.symbols).error->message, "a pattern needs at least two instances");
}

TEST(Placements, MirrorReflections) {
  FrameDoc t;
  MirrorPayload m;
  m.plane = planeRef(kOriginPlaneXY);
  auto xy = t.doc.mirrorPlacement(m, 0);
  ASSERT_TRUE(xy);
  EXPECT_TRUE(near3("image", applyPoint(*xy, {1, 2, 3}).data(), {1, 2, -3}, 1e-12));
  // Reflection in the plane z = 5 sends the origin to 2 x 5 = 10. The normal turns round while u
  // and v stay, so the resulting frame is left-handed, unlike that of a move.
  m.plane = planeRef(t.offsetPlane(kOriginPlaneXY, 0, 0, 5));
  auto up = t.doc.mirrorPlacement(m, 0);
  EXPECT_TRUE(frameNear(*up, {0, 0, 10}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}));
  m.plane = planeRef(t.offsetPlane(kOriginPlaneYZ, 0, 0, 4, 0, 45, 0));
  auto oblique = t.doc.mirrorPlacement(m, 0);
  const auto p = applyPoint(*oblique, {7, 1, 2});
  // For a tilted plane the test needs no worked-out image: reflecting twice must give back the
  // starting point.
  EXPECT_TRUE(near3("twice", applyPoint(*oblique, p).data(), {7, 1, 2}, 1e-9));
  // A reference to a sketch entity is refused by its kind, since a mirror takes a plane or a face.
  m.plane = sketchEntityRef(1);
  EXPECT_TRUE(failsWith(t.doc.mirrorPlacement(m, 0), ErrorCode::LostReference,
                        "the mirror's plane is not a plane or a face"));
}

}  // namespace
}  // namespace dulko::doc
