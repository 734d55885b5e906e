// Feature previews: where the copies of pattern and mirror previews land, fillets and chamfers of
// one size, a sweep's solid, the refusals of each, and that nothing in the engine changes.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/capi/body_fixtures.h"

namespace dulko::capi::testing {
namespace {

// Builds small bodies and sketches, asks the engine for meshes of features that are not in the
// document, and judges each mesh by its bounding box. The usual path is to build, take a snapshot
// of the engine's counters and cache sizes, ask for the preview, hand the mesh to expectMesh, and
// compare with a second snapshot. Where the queue is drained as well, it must be empty, because a
// preview queues no events. Tables of bad arguments check the status of each refusal, and for
// patterns and mirrors also part of its text.
class PreviewTest : public BodyTest {
 protected:
  // What a preview must leave as it was.
  struct Snapshot {
    std::uint64_t revision, history, generation;
    // These are numbers of entries. Whether an entry is still the same one is checked in
    // GridCopiesCoverBothPlaces, which compares the cached shape itself.
    std::size_t shapes, meshes, outputs;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() {
    // The braces fill Snapshot by position, so the order here must follow the order of its
    // members.
    return {d().revision, d().history.size(), e->generation, e->cache.shapes.size(), e->cache.meshes.size(),
            e->cache.outputs.size()};
  }

  // Checks a preview mesh: a body of its own, its bounds as given; releases it.
  void expectMesh(DkMesh* mesh, std::vector<float> bounds) {
    // An ASSERT in a helper leaves only the helper, so after a null mesh the calling test still
    // goes on.
    ASSERT_NE(mesh, nullptr);
    // A mesh from the pump carries the id of its feature; a preview belongs to no feature and
    // reports 0.
    EXPECT_EQ(dk_mesh_feature(mesh), 0u);
    const DkMeshView view = dk_mesh_view(mesh);
    EXPECT_GT(view.triangleCount, 0u);
    // The bounds hold the smallest x, y and z, then the largest x, y and z.
    for (std::size_t i = 0; i < bounds.size(); ++i) EXPECT_NEAR(view.bounds[i], bounds[i], 1e-3) << i;
    dk_mesh_release(mesh);
  }
};

TEST_F(PreviewTest, GridCopiesCoverBothPlaces) {
  Id box = boxBody(0, 0, 10, 10, 5);
  const Snapshot before = snapshot();
  // Held across the call and compared afterwards, because equal cache sizes alone would not show
  // that the seed's shape had been replaced.
  const geom::ShapePtr shape = e->cache.bodyShape(box);
  DkMesh* mesh = nullptr;
  // Three places 20 apart start at x 0, 20 and 40, and the box is 10 wide, so the last copy ends
  // at 40 + 10 = 50. The other extents are those of the box.
  ASSERT_EQ(dk_engine_pattern_preview_grid(e, &box, 1, 1, "3", "20", "0", "0", "1", "0", "0", "0", &mesh),
            DK_STATUS_OK);
  // The seed itself is not repeated: copies at 20 and 40 only.
  expectMesh(mesh, {20, 0, 0, 50, 10, 5});
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(e->cache.bodyShape(box), shape);
  EXPECT_TRUE(drain().empty());
}

TEST_F(PreviewTest, MirrorAndCircularCopies) {
  Id box = boxBody(0, 0, 10, 10, 5);
  const Snapshot before = snapshot();
  DkMesh* mesh = nullptr;
  // Mirroring in the YZ plane changes the sign of x, so 0 to 10 becomes -10 to 0. The seed is not
  // part of the mesh, or the bounds would reach x 10.
  ASSERT_EQ(dk_engine_mirror_preview(e, &box, 1, 1, dk_ref_plane(kOriginPlaneYZ), &mesh), DK_STATUS_OK);
  expectMesh(mesh, {-10, 0, 0, 0, 10, 5});

  // Half a turn about the x axis of the box's own sketch.
  const Id xAxis = d().features.front().sketch()->xAxis;
  // expectMesh has released the old handle. Clearing the pointer keeps its null check meaningful
  // for the next call.
  mesh = nullptr;
  // A half turn about x changes the signs of y and z: y 0 to 10 becomes -10 to 0, and z 0 to 5
  // becomes -5 to 0.
  ASSERT_EQ(dk_engine_pattern_preview_circular(e, &box, 1, 1, "2", "180", dk_ref_sketch_entity(xAxis), &mesh),
            DK_STATUS_OK);
  expectMesh(mesh, {0, -10, -5, 10, 0, 0});
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(drain().empty());
}

TEST_F(PreviewTest, PatternRefusals) {
  Id box = boxBody(0, 0, 10, 10, 5);
  // The box's sketch is a real feature without a body, so seeding it as a body must give the wrong
  // kind and not a missing id.
  const Id sketch = d().features.front().id;
  const Id xAxis = d().features.front().sketch()->xAxis;
  const char* one = "1";
  const char* zero = "0";
  struct Case {
    const char* what;
    const Id* seeds;
    std::uint32_t count;
    const char* first;  // the first count text, or the circular count
    bool withOut;
    int status;
    const char* told;  // what the last error says, after the call's name
  };
  // Each row has one thing wrong, and the grid and circular calls must refuse it with the same
  // status.
  const Case cases[] = {
      {"no result pointer", &box, 1, "2", false, DK_STATUS_INVALID_ARGUMENT, "a place for the preview's mesh handle"},
      {"a NULL text", &box, 1, nullptr, true, DK_STATUS_INVALID_ARGUMENT, "expression"},
      {"NULL seeds", nullptr, 1, "2", true, DK_STATUS_INVALID_ARGUMENT, "the seed ids it counts"},
      {"a sketch seeded as a body", &sketch, 1, "2", true, DK_STATUS_WRONG_FEATURE_KIND, "is not a body"},
      {"an unknown name", &box, 1, "n", true, DK_STATUS_EXPR_UNKNOWN_NAME, "unknown name 'n'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e->lastError = "before";
    DkMesh* mesh = nullptr;
    DkMesh** out = c.withOut ? &mesh : nullptr;
    EXPECT_EQ(dk_engine_pattern_preview_grid(e, c.seeds, c.count, 1, c.first, "20", zero, zero, one, zero, zero, zero,
                                             out),
              c.status);
    EXPECT_EQ(mesh, nullptr);
    // Each message starts with the name of its own call, so only the part shared by the calls is
    // searched for.
    EXPECT_NE(std::string(dk_engine_last_error(e)).find(c.told), std::string::npos) << dk_engine_last_error(e);
    // Set again so that the text left by the grid call cannot satisfy the check on the circular
    // one.
    e->lastError = "before";
    EXPECT_EQ(dk_engine_pattern_preview_circular(e, c.seeds, c.count, 1, c.first, "90", dk_ref_sketch_entity(xAxis),
                                                 out),
              c.status);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_NE(std::string(dk_engine_last_error(e)).find(c.told), std::string::npos) << dk_engine_last_error(e);
    // A mirror takes no count text, so the row with a NULL text has nothing wrong to show it. The
    // row with the unknown name does reach the mirror, which must then succeed.
    if (c.first != nullptr) {
      e->lastError = "before";
      const int mirrored = dk_engine_mirror_preview(e, c.seeds, c.count, 1, dk_ref_plane(kOriginPlaneYZ), out);
      EXPECT_EQ(mirrored, std::string(c.first) == "n" ? DK_STATUS_OK : c.status);
      if (mirrored != DK_STATUS_OK) {
        EXPECT_NE(std::string(dk_engine_last_error(e)).find(c.told), std::string::npos) << dk_engine_last_error(e);
      }
      // Only the unknown name row leaves a mesh here, and its handle belongs to the test.
      dk_mesh_release(mesh);
    }
  }
  DkMesh* mesh = nullptr;
  EXPECT_EQ(dk_engine_pattern_preview_grid(nullptr, &box, 1, 1, one, one, one, one, one, one, one, one, &mesh),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_pattern_preview_circular(e, &box, 1, 1, "2", "90", dk_ref_plane(kOriginPlaneXY), &mesh),
            DK_STATUS_INVALID_ARGUMENT);  // an axis must be a sketch line
  EXPECT_EQ(mesh, nullptr);
}

// One preview shows one size: the texts must agree byte for byte, not just in value.
TEST_F(PreviewTest, FilletsAndChamfers) {
  Id box = boxBody(0, 0, 10, 10, 5);
  const Snapshot before = snapshot();
  // The two opposite long edges of the top, at y 0 and y 10.
  const std::uint32_t edges[2] = {edgeAt(box, 5, 0, 5), edgeAt(box, 5, 10, 5)};
  const std::uint32_t twice[2] = {edges[0], edges[0]};
  const char* same[2] = {"2", "2"};
  const char* agreeing[2] = {"2", "2.0"};
  const char* missing[2] = {"2", nullptr};
  // No parameter called r exists, so both texts agree and the refusal comes from evaluating them.
  const char* unknown[2] = {"r", "r"};
  struct Case {
    const char* what;
    Id body;
    const std::uint32_t* edges;
    const char* const* texts;
    std::uint32_t count;
    int status;
  };
  const Case cases[] = {
      {"one size", box, edges, same, 2, DK_STATUS_OK},
      {"2 and 2.0", box, edges, agreeing, 2, DK_STATUS_INVALID_ARGUMENT},
      {"count 0", box, edges, same, 0, DK_STATUS_INVALID_ARGUMENT},
      {"NULL edges", box, nullptr, same, 2, DK_STATUS_INVALID_ARGUMENT},
      {"NULL texts", box, edges, nullptr, 2, DK_STATUS_INVALID_ARGUMENT},
      {"a NULL text", box, edges, missing, 2, DK_STATUS_INVALID_ARGUMENT},
      {"an unknown name", box, edges, unknown, 2, DK_STATUS_EXPR_UNKNOWN_NAME},
      {"an edge twice", box, twice, same, 2, DK_STATUS_INVALID_ARGUMENT},
      {"no such body", 999999, edges, same, 2, DK_STATUS_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fillet and chamfer take the same arguments and must answer each row with the same status.
    for (bool chamfer : {false, true}) {
      DkMesh* mesh = nullptr;
      const int status = chamfer ? dk_engine_chamfer_preview(e, c.body, c.edges, c.texts, c.count, &mesh)
                                 : dk_engine_fillet_preview(e, c.body, c.edges, c.texts, c.count, &mesh);
      EXPECT_EQ(status, c.status) << chamfer;
      if (c.status == DK_STATUS_OK) {
        // The mesh shows the whole body after the cut. Size 2 takes y 0 to 2 and 8 to 10 off the
        // top, so the top still reaches z 5 in between and the sides still reach y 0 and 10 lower
        // down. The bounds are therefore those of the uncut box.
        expectMesh(mesh, {0, 0, 0, 10, 10, 5});
      } else {
        EXPECT_EQ(mesh, nullptr);
      }
    }
  }
  EXPECT_EQ(dk_engine_fillet_preview(e, box, edges, same, 2, nullptr), DK_STATUS_INVALID_ARGUMENT);
  // One comparison after the loop covers the successful previews and the refused ones.
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(drain().empty());
}

TEST_F(PreviewTest, SweepOfACircleAlongALine) {
  Id profile = apply(doc::testing::sketchOn(kOriginPlaneXY));
  apply(doc::testing::addCircle(profile, 0, 0, "2"));
  Id path = apply(doc::testing::sketchOn(kOriginPlaneXZ));
  apply(doc::testing::addPoint(path, 0, 0));
  apply(doc::testing::addPoint(path, 0, 30));
  // The sketch may hold points of its own, so the two just added are taken from the end of the
  // list. This refers into the document; the ids are read before the line is applied, and the
  // sketch is looked up anew afterwards.
  const auto& points = d().findFeature(path)->sketch()->points;
  apply(doc::testing::addLine(path, points[points.size() - 2].id, points.back().id));
  const Id line = d().findFeature(path)->sketch()->lines.back().id;
  // Pumped before the snapshot, so that the pump's own changes to the generation and the cache are
  // not put down to the preview.
  pump();
  const Snapshot before = snapshot();
  const DkRef region = dk_ref_sketch_profile(profile, 0);
  DkMesh* mesh = nullptr;
  ASSERT_EQ(dk_engine_sweep_preview(e, &region, 1, dk_ref_sketch_entity(line), &mesh), DK_STATUS_OK);
  ASSERT_NE(mesh, nullptr);
  const DkMeshView view = dk_mesh_view(mesh);
  float longest = 0;
  // Taking the longest extent avoids relying on how the path sketch's axes lie in space. The path
  // is 30 long and the circle is much smaller than that.
  for (int axis = 0; axis < 3; ++axis) longest = std::max(longest, view.bounds[axis + 3] - view.bounds[axis]);
  EXPECT_NEAR(longest, 30, 1e-3);
  EXPECT_EQ(snapshot(), before);
  // The mesh outlives its engine.
  dk_engine_destroy(e);
  e = nullptr;
  // Only the addresses are compared: the same positions buffer must still be there after the
  // engine is gone.
  EXPECT_EQ(dk_mesh_view(mesh).positions, view.positions);
  dk_mesh_release(mesh);
  // A new engine for the remaining calls, and e again holds a live one when the test ends.
  ASSERT_EQ(dk_engine_create(&e), DK_STATUS_OK);

  // The region and the line were made in the destroyed engine's document, which this engine does
  // not have. A missing pointer must be reported even so.
  EXPECT_EQ(dk_engine_sweep_preview(e, nullptr, 1, dk_ref_sketch_entity(line), &mesh), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_sweep_preview(e, &region, 1, dk_ref_sketch_entity(line), nullptr), DK_STATUS_INVALID_ARGUMENT);
}

TEST_F(PreviewTest, SweepRefusalsComeFromTheDocument) {
  Id profile = apply(doc::testing::sketchOn(kOriginPlaneXY));
  apply(doc::testing::addCircle(profile, 0, 0, "2"));
  pump();
  const Snapshot before = snapshot();
  const DkRef region = dk_ref_sketch_profile(profile, 0);
  DkMesh* mesh = nullptr;
  // Only failure is required here, not a particular status. The first call has a good region and
  // an unknown path, the second has no region at all.
  EXPECT_NE(dk_engine_sweep_preview(e, &region, 1, dk_ref_sketch_entity(999999), &mesh), DK_STATUS_OK);
  EXPECT_NE(dk_engine_sweep_preview(e, nullptr, 0, dk_ref_sketch_entity(999999), &mesh), DK_STATUS_OK);
  EXPECT_EQ(mesh, nullptr);
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace dulko::capi::testing
