// Bodies as of a position of the timeline, and the face oracle's answers, refusals and asset
// caches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geom/numbering.h"
#include "tests/rebuild/rebuild_fixtures.h"

namespace dulko::rebuild {
namespace {

using testing::bodyOf;
using testing::boxShape;
using testing::brepOf;
using testing::World;

// Extrudes a disc of radius 5 from 0 to 10. The cap faces take their identity from region entity
// 200 and the side from curve 21, both stamped with `maker`. An error from either kernel step ends
// as a null pointer.
geom::ShapePtr cylinderShape(std::uint64_t maker) {
  geom::Profile2d disc;
  disc.outer.kind = geom::LoopKind::circle;
  disc.outer.radius = 5;
  disc.outer.entity = 21;
  disc.entities = {200};
  auto face = geom::makePlanarFace(Frame{}, disc);
  auto solid = face ? geom::extrude(*face, Frame{}, 0, 10, maker) : Result<geom::ShapePtr>(*face.error);
  return solid ? *solid : nullptr;
}

// The features land at timeline positions 0 to 5: i, j, the change to s2, a sketch, the removal of
// j and the change to s3. Each shape is a separate object, so comparing pointers tells which
// output answered.
TEST(BodyShapeAt, ReplaysTheCachedOutputsOfThePrefix) {
  World w;
  const geom::ShapePtr s1 = boxShape(1), s2 = boxShape(2), s3 = boxShape(3), t1 = boxShape(4);
  Id i = w.body(s1);
  Id j = w.body(t1);
  w.change(i, {{}, {bodyOf(i, s2)}, {}});
  w.b.sketch();  // failed, suppressed or never built: no output, changes nothing
  w.remove({j});
  w.change(i, {{}, {bodyOf(i, s3)}, {}});
  struct Case {
    std::uint64_t asOf;
    Id body;
    geom::ShapePtr shape;
  };
  // `asOf` counts the features already applied, so position k takes effect from `asOf` k + 1. The
  // change to s2 sits at position 2: as of 2 body i is still s1, as of 3 it is s2. A count past
  // the end means the whole timeline, and an id that no feature made yields null.
  const Case cases[] = {
      {0, i, nullptr}, {1, i, s1}, {2, i, s1}, {3, i, s2}, {5, i, s2}, {6, i, s3}, {1000, i, s3},
      {1, j, nullptr}, {2, j, t1}, {4, j, t1}, {5, j, nullptr}, {6, j, nullptr}, {6, 99999, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bodyShapeAt(w.d, w.cache, c.asOf, c.body), c.shape) << "as of " << c.asOf << ", body " << c.body;
  }
}

// As of 0 the body's own feature has not been applied, so the body is absent although its output
// is cached; as of 1 it is there. Whole errors are compared, code and text alike.
TEST(CacheFaceOracle, BodiesWithoutShapeAreRefusedByName) {
  World w;
  Id body = w.body();
  const std::string missing = " has no geometry here — nothing has been built yet, or the body was consumed";
  const Error named = makeError(ErrorCode::NotFound, "body " + std::to_string(body) + missing);
  EXPECT_EQ(*w.oracle.face(body, 0, 0).error, named);
  EXPECT_EQ(*w.oracle.edge(body, 0, 0).error, named);
  EXPECT_EQ(*w.oracle.outline(body, 0, 0).error, named);
  // An id that was never a body gets the same words as one not built yet, even at a position where
  // other bodies exist.
  EXPECT_EQ(*w.oracle.face(99999, 1, 0).error, makeError(ErrorCode::NotFound, "body 99999" + missing));
  // The matchers speak for themselves.
  const FaceIdentity top{body, FaceRole::endCap, {100}, {}};
  // An edge is identified by the two faces that meet in it, here the top cap and the wall drawn
  // from curve 11, and not by its number.
  const EdgeIdentity rim{top, FaceIdentity{body, FaceRole::wall, {11}, {}}};
  EXPECT_EQ(w.oracle.match(body, 0, top, 0, nullptr).error->message, "the face this sketch was drawn on is gone");
  EXPECT_EQ(w.oracle.matchEdge(body, 0, rim, 0, nullptr).error->message, "an edge this fillet rounds is gone");
  // The identities refused as of 0 are found one position later, and exactly, so the refusals
  // above came from the missing shape and not from a wrong identity.
  EXPECT_TRUE(w.oracle.match(body, 1, top, 0, nullptr).value->exact);
  EXPECT_TRUE(w.oracle.matchEdge(body, 1, rim, 0, nullptr).value->exact);
  // A number past the last says how many the body has.
  EXPECT_EQ(*w.oracle.face(body, 1, 600).error,
            makeError(ErrorCode::NotFound, "body " + std::to_string(body) + " has no face 600 — it has 6 faces, numbered 0 to 5"));
  // Numbers start at 0, so 12 is the first one out of range on a box with 12 edges, just as 6 is
  // for its faces below.
  EXPECT_EQ(*w.oracle.edge(body, 1, 12).error,
            makeError(ErrorCode::NotFound, "body " + std::to_string(body) + " has no edge 12 — it has 12 edges, numbered 0 to 11"));
  EXPECT_EQ(*w.oracle.outline(body, 1, 6).error,
            makeError(ErrorCode::NotFound, "body " + std::to_string(body) + " has no face 6 — it has 6 faces, numbered 0 to 5"));
}

TEST(CacheFaceOracle, DescribesFacesEdgesAndOutlines) {
  World w;
  Id box = w.body();
  // The cylinder is stamped with the id the document hands out next, which the new body then
  // receives. Its faces therefore carry the id of `can`, and the lid identity below can match.
  Id can = w.body(cylinderShape(w.d.nextId));
  const FaceIdentity top{box, FaceRole::endCap, {100}, {}};
  // The face is looked up by identity first and described by the index that comes back, so the
  // test does not depend on the order in which the kernel numbers faces.
  auto topAt = w.oracle.match(box, 2, top, 0, nullptr);
  ASSERT_TRUE(topAt.ok());
  auto face = w.oracle.face(box, 2, topAt->index);
  ASSERT_TRUE(face.ok());
  EXPECT_TRUE(face->planar);
  EXPECT_EQ(face->identity, top);
  EXPECT_NEAR(face->normal[2], 1, 1e-9);
  EXPECT_NEAR(face->point[0], 5, 1e-9);
  EXPECT_NEAR(face->point[2], 10, 1e-9);

  auto outline = w.oracle.outline(box, 2, topAt->index);
  ASSERT_TRUE(outline.ok());
  ASSERT_EQ(outline->loops.size(), 1u);
  ASSERT_EQ(outline->loops[0].size(), 4u);
  for (const doc::OracleCurve& c : outline->loops[0]) EXPECT_EQ(c.kind, doc::OracleCurveKind::line);

  const FaceIdentity lid{can, FaceRole::endCap, {200}, {}};
  auto lidAt = w.oracle.match(can, 2, lid, 0, nullptr);
  ASSERT_TRUE(lidAt.ok());
  auto round = w.oracle.outline(can, 2, lidAt->index);
  ASSERT_TRUE(round.ok());
  ASSERT_EQ(round->loops.size(), 1u);
  // A full circle stays one curve in its loop; it is not split into arcs or line segments.
  ASSERT_EQ(round->loops[0].size(), 1u);
  EXPECT_EQ(round->loops[0][0].kind, doc::OracleCurveKind::circle);
  EXPECT_DOUBLE_EQ(round->loops[0][0].radius, 5);

  // The order of the two faces matters below: normalA belongs to the first, the cap, and normalB
  // to the second, the wall.
  const EdgeIdentity rim{top, FaceIdentity{box, FaceRole::wall, {11}, {}}};
  auto rimAt = w.oracle.matchEdge(box, 2, rim, 0, nullptr);
  ASSERT_TRUE(rimAt.ok());
  auto edge = w.oracle.edge(box, 2, rimAt->index);
  ASSERT_TRUE(edge.ok());
  EXPECT_EQ(edge->identity, rim);
  EXPECT_TRUE(edge->hasNormals);
  EXPECT_NEAR(edge->normalA[2], 1, 1e-9);   // the cap
  EXPECT_NEAR(edge->normalB[1], -1, 1e-9);  // the wall along y = 0
  EXPECT_NEAR(edge->point[0], 5, 1e-9);
}

struct AssetFrames : ::testing::Test {
  World w;
  std::string box = brepOf(boxShape(0, 10, 20, 30));
  std::string can = brepOf(cylinderShape(0));
};

// Asset faces are numbered from 1 while the geometry layer counts from 0, so ordinal 1 is compared
// with face 0 and ordinal 3 with face 2. Frames are cached under the asset's name, "#" and the
// ordinal.
TEST_F(AssetFrames, FramesPlanarFacesOnceAndKeepsTheShape) {
  w.assets.blobs["box"] = box;
  auto first = w.oracle.assetFaceFrame("box", 1);
  ASSERT_TRUE(first.ok()) << first.error->message;
  auto direct = geom::readBrep(box, 0);
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(*first, *geom::planarFaceFrame(*direct, 0));
  EXPECT_TRUE(w.cache.assetFrames.contains("box#1"));

  // With the bytes gone, the stored frame and the stored shape still answer.
  w.assets.blobs.clear();
  EXPECT_EQ(*w.oracle.assetFaceFrame("box", 1), *first);
  // Ordinal 3 was not asked for before the bytes went, so its frame can only come from the cached
  // shape. That makes two stored frames.
  auto third = w.oracle.assetFaceFrame("box", 3);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(*third, *geom::planarFaceFrame(*direct, 2));
  EXPECT_EQ(w.cache.assetFrames.size(), 2u);
  EXPECT_EQ(*w.oracle.assetFaceFrame("box", 99).error, makeError(ErrorCode::NotFound, "no such face"));
}

TEST_F(AssetFrames, RefusalsAreNotKept) {
  const Error noOrdinal = makeError(ErrorCode::LostReference, "that imported face names no ordinal");
  const Error missing = makeError(ErrorCode::LostReference, "the imported geometry is missing from this project");
  // Without an asset store, ordinal 0 is still refused for naming no face, so the ordinal is
  // checked before the store. A null store and a store lacking the blob give the same error.
  w.d.assets = nullptr;
  EXPECT_EQ(*w.oracle.assetFaceFrame("box", 0).error, noOrdinal);
  EXPECT_EQ(*w.oracle.assetFaceFrame("box", 1).error, missing);
  w.d.assets = &w.assets;
  EXPECT_EQ(*w.oracle.assetFaceFrame("box", 1).error, missing);

  // A damaged text fails with the layer's words and is read again once repaired.
  w.assets.blobs["box"] = "DBRep_DrawableShape\nnot a shape at all";
  auto damaged = w.oracle.assetFaceFrame("box", 1);
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.error->code, ErrorCode::Kernel);
  // Had the failed read left an entry here, the repaired bytes below would not be read.
  EXPECT_TRUE(w.cache.assetShapes.empty());
  w.assets.blobs["box"] = box;
  EXPECT_TRUE(w.oracle.assetFaceFrame("box", 1).ok());

  // A curved face fails each time; the shape stays, the failure does not.
  w.assets.blobs["can"] = can;
  auto faces = geom::faceList(*geom::readBrep(can, 0));
  std::uint32_t curved = 0;
  for (std::uint32_t i = 0; i < faces->size(); ++i) {
    // The list index becomes a 1-based ordinal, which leaves 0 free to mean that no curved face
    // was found.
    if (!(*faces)[i].planar) curved = i + 1;
  }
  ASSERT_NE(curved, 0u);
  const std::string key = "can#" + std::to_string(curved);
  // The second round runs with the shape already cached and must refuse in the same words as the
  // first.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto refused = w.oracle.assetFaceFrame("can", curved);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->message, "that face is curved, so it carries no plane");
  }
  EXPECT_FALSE(w.cache.assetFrames.contains(key));
  EXPECT_TRUE(w.cache.assetShapes.contains("can"));
}

}  // namespace
}  // namespace dulko::rebuild
