// Previews of fillets, chamfers, patterns, mirrors and sweeps, and the copying of a mesh under a
// placement that the pattern and mirror previews are made of.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numbers>

#include "rebuild/preview_mesh.h"
#include "tests/geom/core_fixtures.h"
#include "tests/rebuild/model_fixtures.h"

namespace dulko::rebuild {
namespace {

using geom::testing::shifted;
using testing::DocBuilder;
using testing::Model;

// One triangle and one line over three vertices.
MeshData triangle() {
  // The corners run counterclockwise seen from +z, in agreement with the normals, so a copy whose
  // winding is wrong shows up in the index order.
  MeshData m;
  m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  m.indices = {0, 1, 2};
  m.lines = {0, 1};
  return m;
}

// The reflection across the plane x = 1.
Frame mirrorX1() {
  // Only u is flipped, so x maps to 2 - x: 0 goes to 2 and 1 stays put. The axes become
  // left-handed, which is what makes a copy reverse its triangles.
  Frame f;
  f.u[0] = -1;
  f.origin[0] = 2;
  return f;
}

TEST(AppendPlaced, IdentityReproducesTheMesh) {
  MeshData into;
  ASSERT_TRUE(appendPlaced(into, triangle(), Frame{}));
  EXPECT_EQ(into.positions, triangle().positions);
  EXPECT_EQ(into.normals, triangle().normals);
  EXPECT_EQ(into.indices, triangle().indices);
  EXPECT_EQ(into.lines, triangle().lines);
}

TEST(AppendPlaced, LaterCopiesAreOffsetMovedAndTurned) {
  MeshData into;
  ASSERT_TRUE(appendPlaced(into, triangle(), Frame{}));
  ASSERT_TRUE(appendPlaced(into, triangle(), shifted(5, 0, 0)));
  ASSERT_TRUE(appendPlaced(into, triangle(), mirrorX1()));
  // Three copies of three vertices with three coordinates each make 27 floats. Each copy's indices
  // are raised by the vertices already present, and the mirrored one, starting at 6, reads 6, 8, 7
  // to keep its faces outward. Line indices are only raised, since a segment has no winding.
  EXPECT_EQ(into.positions.size(), 27u);
  EXPECT_EQ(into.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 8, 7}));
  EXPECT_EQ(into.lines, (std::vector<std::uint32_t>{0, 1, 3, 4, 6, 7}));
  // Vertex 1 of the shifted copy, and of the mirrored one.
  EXPECT_EQ(std::vector<float>(into.positions.begin() + 12, into.positions.begin() + 15), (std::vector<float>{6, 0, 0}));
  EXPECT_EQ(std::vector<float>(into.positions.begin() + 21, into.positions.begin() + 24), (std::vector<float>{1, 0, 0}));
  // A turn about z by 90 degrees turns the normals and positions alike.
  Frame turned;
  // u now points along +y and v along -x, so (1, 0, 0) lands on (0, 1, 0). This is a proper
  // rotation, so the winding must stay 0, 1, 2.
  turned.u[0] = 0;
  turned.u[1] = 1;
  turned.v[0] = -1;
  turned.v[1] = 0;
  MeshData one;
  MeshData side = triangle();
  side.normals = {1, 0, 0, 1, 0, 0, 1, 0, 0};
  ASSERT_TRUE(appendPlaced(one, side, turned));
  EXPECT_EQ(std::vector<float>(one.normals.begin(), one.normals.begin() + 3), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(std::vector<float>(one.positions.begin() + 3, one.positions.begin() + 6), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(one.indices, (std::vector<std::uint32_t>{0, 1, 2}));
}

// The limit counts vertices and may be reached exactly: two triangles fill 6, and a third would
// need 9. The refused call must leave the earlier copies as they were. The default limit is the
// largest value a 32-bit index holds.
TEST(AppendPlaced, RefusesToPassTheVertexLimitAndAppendsNothing) {
  MeshData into;
  ASSERT_TRUE(appendPlaced(into, triangle(), Frame{}, 6));
  ASSERT_TRUE(appendPlaced(into, triangle(), Frame{}, 6));
  EXPECT_FALSE(appendPlaced(into, triangle(), Frame{}, 6));
  EXPECT_EQ(into.positions.size(), 18u);
  EXPECT_EQ(into.indices.size(), 6u);
  EXPECT_EQ(kMeshVertexLimit, std::numeric_limits<std::uint32_t>::max());
}

// Starts from a built 10 x 10 x 5 pad of volume 500. The pump in the constructor matters, because
// the previews work from cached results.
struct Previews : Model {
  Id box = 0;
  Previews() {
    box = pad(0, 0, 10, 10, "5");
    pump();
  }
  Result<std::shared_ptr<MeshData const>, Error> pattern(std::vector<Id> seeds, bool bodies,
                                                         std::vector<Frame> placements) {
    return patternPreview(d, cache, seeds, bodies, placements, geom::Deflection{});
  }
  // Returns the minima of x, y and z, then the maxima. An empty mesh gives back the starting
  // values, with each minimum above its maximum.
  static std::array<float, 6> extent(const MeshData& m) {
    std::array<float, 6> e = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
      e[i % 3] = std::min(e[i % 3], m.positions[i]);
      e[i % 3 + 3] = std::max(e[i % 3 + 3], m.positions[i]);
    }
    return e;
  }
};

TEST(PatternPreview, CopiesEachSeedToEveryPlacement) {
  Previews m;
  const MeshData& body = *m.cache.meshes.at(m.box);
  const std::size_t v = body.positions.size() / 3;
  // Two placements give exactly two copies; the seed in its own place is not part of the preview.
  auto two = m.pattern({m.box}, true, {shifted(20, 0, 0), mirrorX1()});
  ASSERT_TRUE(two.ok()) << two.error->message;
  EXPECT_EQ((*two)->positions.size(), 2 * body.positions.size());
  EXPECT_EQ((*two)->indices.size(), 2 * body.indices.size());
  EXPECT_EQ((*two)->indices[0], body.indices[0] + 0u);
  // The mirrored copy starts at v, with each triangle's last two corners swapped.
  const std::size_t half = body.indices.size();
  EXPECT_EQ((*two)->indices[half], body.indices[0] + v);
  EXPECT_EQ((*two)->indices[half + 1], body.indices[2] + v);
  EXPECT_EQ((*two)->indices[half + 2], body.indices[1] + v);
  // The volume is signed, so without the corner swap the mirrored copy would count as -500 and the
  // sum would be near 0 instead of 1000.
  EXPECT_NEAR(testing::meshVolume(**two), 2 * 500, 1e-3);
}

// The seed is the pad feature, not its body. Its tool spans z 0 to 5 as drawn, and the later move
// lifts it to 7 to 12 before the placement shifts it 20 along x.
TEST(PatternPreview, AFeatureSeedsToolFollowsWhereItsBodyWasMoved) {
  Previews m;
  m.move(doc::CommandKind::CreateMove, m.box, {"0", "0", "7", "0", "0", "0"});
  m.pump();
  auto preview = m.pattern({m.box}, false, {shifted(20, 0, 0)});
  ASSERT_TRUE(preview.ok()) << preview.error->message;
  const auto e = Previews::extent(**preview);
  EXPECT_NEAR(e[0], 20, 1e-5);
  EXPECT_NEAR(e[2], 7, 1e-5);
  EXPECT_NEAR(e[5], 12, 1e-5);
}

// No seeds, or a fillet alone, give a successful but empty mesh, not an error. Nothing is pumped
// after the new features are added, so the second pad stays unbuilt.
TEST(PatternPreview, EmptyWhenNothingIsRepeatedAndRefusals) {
  Previews m;
  Id fillet = m.onBody(doc::CommandKind::CreateFillet, m.box, {0}, {"1"});
  Id unbuilt = m.pad(30, 0, 5, 5, "5");
  Id suppressed = m.pad(50, 0, 5, 5, "5");
  m.f(suppressed).suppressed = true;
  for (const std::vector<Id>& seeds : {std::vector<Id>{}, std::vector<Id>{fillet}}) {
    auto empty = m.pattern(seeds, false, {shifted(20, 0, 0)});
    ASSERT_TRUE(empty.ok()) << empty.error->message;
    EXPECT_TRUE((*empty)->positions.empty());
    EXPECT_TRUE((*empty)->indices.empty());
  }
  struct Case {
    std::vector<Id> seeds;
    bool bodies;
    Error error;
  };
  // Every case leads with a valid seed, so one bad seed refuses the whole preview and no partial
  // mesh comes back.
  const Case cases[] = {
      {{m.box, 99999}, false, makeError(ErrorCode::LostReference, "a patterned feature is gone")},
      {{m.box, unbuilt}, true, makeError(ErrorCode::LostReference, "'" + m.f(unbuilt).name + "' has not been built yet")},
      {{m.box, suppressed},
       false,
       makeError(ErrorCode::InvalidArgument, "'" + m.f(suppressed).name + "' is suppressed, so there is nothing to repeat")},
  };
  for (const Case& c : cases) {
    auto refused = m.pattern(c.seeds, c.bodies, {shifted(20, 0, 0)});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(*refused.error, c.error);
  }
}

TEST(BevelPreview, RoundsTheBuiltBodyOrSaysItIsNotBuilt) {
  Previews m;
  // At height 5 lie the midpoints of the four top edges, 40 in total length; the upright edges
  // have theirs at 2.5.
  auto edges = m.edges(m.box, [](const double* p) { return std::abs(p[2] - 5) < 1e-6; });
  std::vector<std::uint32_t> picked(edges.begin(), edges.end());
  for (bool chamfer : {false, true}) {
    auto mesh = bevelPreview(m.d, m.cache, m.box, picked, 1, chamfer, geom::Deflection{});
    ASSERT_TRUE(mesh.ok()) << mesh.error->message;
    // Cross-section removed per unit of edge at size 1: a triangle of 0.5 for the chamfer, a
    // square less a quarter circle, about 0.215, for the round. That gives about 480 and 491.4.
    // The tolerance of 2 absorbs the overlap at the corners and the facets, yet still tells the
    // two apart.
    const double cut = chamfer ? 0.5 : 1 - std::numbers::pi / 4;
    EXPECT_NEAR(testing::meshVolume(**mesh), 500 - 40 * cut, 2) << chamfer;
  }
  // The body itself and the cache are unchanged.
  EXPECT_NEAR(m.volume(m.box), 500, 1e-6);
  Id unbuilt = m.pad(30, 0, 5, 5, "5");
  for (Id body : {unbuilt, Id{99999}}) {
    auto refused = bevelPreview(m.d, m.cache, body, {0}, 1, false, geom::Deflection{});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(*refused.error,
              makeError(ErrorCode::LostReference, "body " + std::to_string(body) + " has not been built yet"));
  }
}

TEST(SweepPreview, ShowsTheSweepsSolidAndRefusesAClosedPath) {
  Model m;
  const Model::SweepParts parts = m.sweepParts();
  const Id line = parts.line;
  m.pump();
  const std::vector<doc::Ref> profiles{DocBuilder::profile(parts.profileSketch, 0)};
  auto mesh = sweepPreview(m.d, m.cache, profiles, doc::sketchEntityRef(line), geom::Deflection{});
  ASSERT_TRUE(mesh.ok()) << mesh.error->message;
  // A disc of area 4 pi swept 30 along gives about 377. The 2 percent allows for the flat facets
  // of the mesh, which enclose slightly less.
  EXPECT_NEAR(testing::meshVolume(**mesh), std::numbers::pi * 4 * 30, 0.02 * std::numbers::pi * 4 * 30);
  EXPECT_TRUE(m.cache.shapes.empty());

  auto none = sweepPreview(m.d, m.cache, {}, doc::sketchEntityRef(line), geom::Deflection{});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error->message, "nothing to tessellate");

  // The reference still names the first line alone, so the refusal shows that the sweep follows
  // the lines joined to it and finds the triangle closed.
  m.closePath(parts);
  m.pump();
  auto closed = sweepPreview(m.d, m.cache, profiles, doc::sketchEntityRef(line), geom::Deflection{});
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error->message, "a sweep's path must be open — this one closes on itself");
}

}  // namespace
}  // namespace dulko::rebuild
