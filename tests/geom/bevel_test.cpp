// Fillet and chamfer: volumes against the analytic values, bevel names, and every refusal.
#include "geom/bevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geom/boolean.h"
#include "geom/numbering.h"
#include "tests/geom/ops_fixtures.h"

namespace dulko::geom {
namespace {

using namespace opstest;

// A 10 x 20 x 30 box; the vertical edge on the Z axis is 30 long.
struct BevelTest : ::testing::Test {
  ShapePtr body = box(10, 20, 30);
  std::uint32_t vertical = 0;
  std::uint32_t topFront = 0;  // between wall 11 (y = 0) and the top cap

  void SetUp() override {
    ASSERT_TRUE(body);
    int v = edgeAtPoint(body, 0, 0, 15);
    int t = edgeAtPoint(body, 5, 0, 30);
    ASSERT_GE(v, 0);
    ASSERT_GE(t, 0);
    vertical = static_cast<std::uint32_t>(v);
    topFront = static_cast<std::uint32_t>(t);
  }

  void expectCarriedNames(ShapePtr const& result) {
    auto list = names(result);
    for (std::uint64_t wall = 11; wall <= 14; ++wall) EXPECT_EQ(countName(list, named(7, FaceRole::wall, {wall})), 1u);
    EXPECT_EQ(countName(list, named(7, FaceRole::startCap, {100})), 1u);
    EXPECT_EQ(countName(list, named(7, FaceRole::endCap, {100})), 1u);
  }
};

TEST_F(BevelTest, FilletTakesTheCornerAwayAndNamesTheRound) {
  double const r = 2;
  std::uint64_t const slot = 5;
  auto out = fillet(body, &vertical, &r, 1, 40, &slot, nullptr);
  ASSERT_TRUE(out.ok()) << out.error->message;
  EXPECT_TRUE(valid(*out));
  EXPECT_NEAR(volume(*out), 6000 - (1 - kPi / 4) * r * r * 30, 1e-3);
  auto list = names(*out);
  EXPECT_EQ(countName(list, named(40, FaceRole::bevel, {5})), 1u);
  EXPECT_EQ(countRole(list, FaceRole::bevel), 1u);
  expectCarriedNames(*out);
  EXPECT_TRUE((*out)->edges.empty());
  EXPECT_TRUE((*out)->entities.empty());
  EXPECT_NEAR(volume(body), 6000, 1e-6);  // the input is untouched
}

TEST_F(BevelTest, ChamferCutsAnEqualDistanceOffBothFaces) {
  double const d = 2;
  std::uint64_t const slot = 9;
  auto out = chamfer(body, &vertical, &d, 1, 41, &slot, nullptr);
  ASSERT_TRUE(out.ok()) << out.error->message;
  EXPECT_TRUE(valid(*out));
  EXPECT_NEAR(volume(*out), 6000 - d * d / 2 * 30, 1e-6);
  auto list = names(*out);
  EXPECT_EQ(countName(list, named(41, FaceRole::bevel, {9})), 1u);
  expectCarriedNames(*out);
}

TEST_F(BevelTest, EachBevelNameEndsWithItsOwnEdgesStep) {
  std::uint32_t const edges[] = {vertical, topFront};
  double const sizes[] = {1, 1};
  std::uint64_t const slots[] = {5, 6};
  NameStep const steps[] = {{NameStepKind::pattern, 60, 1, 0}, {NameStepKind::pattern, 60, 2, 0}};
  for (bool round : {true, false}) {
    auto out = round ? fillet(body, edges, sizes, 2, 40, slots, steps) : chamfer(body, edges, sizes, 2, 40, slots, steps);
    ASSERT_TRUE(out.ok()) << out.error->message;
    auto list = names(*out);
    EXPECT_EQ(countName(list, named(40, FaceRole::bevel, {5}, {steps[0]})), 1u) << round;
    EXPECT_EQ(countName(list, named(40, FaceRole::bevel, {6}, {steps[1]})), 1u) << round;
    EXPECT_EQ(countRole(list, FaceRole::bevel), 2u) << round;
  }
}

TEST_F(BevelTest, BevelNamesNeedAMakerAndANonZeroSlot) {
  std::uint32_t const edges[] = {vertical, topFront};
  double const sizes[] = {1, 1};
  std::uint64_t const slots[] = {5, 6};
  std::uint64_t const firstUnnamed[] = {0, 6};
  struct Case {
    std::uint64_t maker;
    std::uint64_t const* slots;
    std::size_t bevels;
  } const cases[] = {{40, slots, 2}, {0, slots, 0}, {40, nullptr, 0}, {40, firstUnnamed, 1}};
  for (auto const& c : cases) {
    auto out = fillet(body, edges, sizes, 2, c.maker, c.slots, nullptr);
    ASSERT_TRUE(out.ok()) << out.error->message;
    auto list = names(*out);
    EXPECT_EQ(countRole(list, FaceRole::bevel), c.bevels) << c.maker;
    expectCarriedNames(*out);
  }
}

TEST_F(BevelTest, AnEdgeListedTwiceKeepsItsFirstSize) {
  std::uint32_t const edges[] = {vertical, vertical};
  double const sizes[] = {2, 3};
  auto out = fillet(body, edges, sizes, 2, 0, nullptr, nullptr);
  ASSERT_TRUE(out.ok()) << out.error->message;
  EXPECT_NEAR(volume(*out), 6000 - (1 - kPi / 4) * 2 * 2 * 30, 1e-3);
}

// A stadium 10 long with end radius 5, 5 high: the top line and the top arc form one tangent
// chain, which the kernel rounds as one contour with the size given first.
TEST(BevelChain, ATangentChainTakesTheFirstSizeGiven) {
  auto seg = [](PathSegmentKind kind, double sx, double sy, double ex, double ey, double cx = 0, double cy = 0) {
    PathSegment s;
    s.kind = kind;
    s.start[0] = sx, s.start[1] = sy, s.end[0] = ex, s.end[1] = ey, s.centre[0] = cx, s.centre[1] = cy;
    return s;
  };
  Loop2d stadium;
  stadium.kind = LoopKind::path;
  stadium.segments = {seg(PathSegmentKind::line, 0, 0, 10, 0), seg(PathSegmentKind::arc, 10, 0, 10, 10, 10, 5),
                      seg(PathSegmentKind::line, 10, 10, 0, 10), seg(PathSegmentKind::arc, 0, 10, 0, 0, 0, 5)};
  auto body = extrude(opstest::planar(stadium), Frame{}, 0, 5, 7);
  ASSERT_TRUE(body.ok());
  int line = edgeAtPoint(*body, 5, 0, 5);
  int arc = edgeAtPoint(*body, 15, 5, 5);
  ASSERT_GE(line, 0);
  ASSERT_GE(arc, 0);
  std::uint32_t const lineFirst[] = {std::uint32_t(line), std::uint32_t(arc)};
  std::uint32_t const arcFirst[] = {std::uint32_t(arc), std::uint32_t(line)};
  double const big = 1, small = 0.5;
  double const bigFirst[] = {big, small};
  double const smallFirst[] = {small, big};

  auto lineOnly = fillet(*body, lineFirst, &big, 1, 0, nullptr, nullptr);
  auto chainBig = fillet(*body, lineFirst, bigFirst, 2, 0, nullptr, nullptr);
  auto chainSmall = fillet(*body, arcFirst, smallFirst, 2, 0, nullptr, nullptr);
  ASSERT_TRUE(lineOnly.ok() && chainBig.ok() && chainSmall.ok());
  EXPECT_NEAR(volume(*chainBig), volume(*lineOnly), 1e-6);
  // The whole top rim loses a (1 - pi/4) r^2 section; along the arcs its centroid runs on
  // radius 5 - c r (Pappus), c = (10 - 3 pi) / (12 - 3 pi).
  double const c = (10 - 3 * kPi) / (12 - 3 * kPi);
  auto removed = [&](double r) { return (1 - kPi / 4) * r * r * (20 + 2 * kPi * (5 - c * r)); };
  double const full = volume(*body);
  EXPECT_NEAR(full - volume(*chainBig), removed(big), 1e-3);
  EXPECT_NEAR(full - volume(*chainSmall), removed(small), 1e-3);
}

TEST_F(BevelTest, RefusalsComeBeforeAnyKernelWork) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const inf = std::numeric_limits<double>::infinity();
  double const one = 1;
  std::uint32_t const outOfRange[] = {0, 99};
  double const twoSizes[] = {1, 1};
  struct Case {
    ShapePtr shape;
    std::uint32_t const* edges;
    double const* sizes;
    std::size_t count;
    ErrorCode code;
    char const* filletText;
    char const* chamferText;
  };
  static double const zero = 0, negative = -1;
  static double const nanSize = nan, infSize = inf;
  Case const cases[] = {
      {nullptr, &vertical, &one, 1, ErrorCode::LostReference, "nothing to round", "nothing to bevel"},
      {body, nullptr, &one, 1, ErrorCode::InvalidArgument, "no edges to round", "no edges to bevel"},
      {body, &vertical, nullptr, 1, ErrorCode::InvalidArgument, "no edges to round", "no edges to bevel"},
      {body, &vertical, &one, 0, ErrorCode::InvalidArgument, "no edges to round", "no edges to bevel"},
      {body, outOfRange, twoSizes, 2, ErrorCode::NotFound, "no such edge", "no such edge"},
      {body, &vertical, &zero, 1, ErrorCode::InvalidArgument, "a fillet radius is a positive length",
       "a chamfer distance is a positive length"},
      {body, &vertical, &negative, 1, ErrorCode::InvalidArgument, "a fillet radius is a positive length",
       "a chamfer distance is a positive length"},
      {body, &vertical, &nanSize, 1, ErrorCode::InvalidArgument, "a fillet radius is a positive length",
       "a chamfer distance is a positive length"},
      {body, &vertical, &infSize, 1, ErrorCode::InvalidArgument, "a fillet radius is a positive length",
       "a chamfer distance is a positive length"},
  };
  for (auto const& c : cases) {
    auto f = fillet(c.shape, c.edges, c.sizes, c.count, 40, nullptr, nullptr);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(*f.error, makeError(c.code, c.filletText));
    auto h = chamfer(c.shape, c.edges, c.sizes, c.count, 40, nullptr, nullptr);
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(*h.error, makeError(c.code, c.chamferText));
  }
}

// A T joined from two blocks keeps its top in coplanar pieces; the line between two of them is
// no edge of the solid, and neither operation takes it.
TEST(BevelSeam, ASeamBetweenPiecesOfAFlatFaceIsRefused) {
  auto wing = extrude(planar(rectangle(10, 5, 20, 10, 21)), Frame{}, 0, 5, 8);
  ASSERT_TRUE(wing.ok());
  auto t = fuse(box(20, 20, 5), *wing);
  ASSERT_TRUE(t.ok()) << t.error->message;
  int const at = edgeAtPoint(*t, 20, 10, 5);
  ASSERT_GE(at, 0);
  auto const seam = static_cast<std::uint32_t>(at);
  double const size = 1;
  std::string const said = "edge " + std::to_string(seam) +
                           " is a seam between two pieces of one flat face, not an edge of the solid: there is "
                           "nothing to ";
  std::string const way = " there; pick an edge where two faces meet at an angle";
  auto f = fillet(*t, &seam, &size, 1, 40, nullptr, nullptr);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(*f.error, makeError(ErrorCode::InvalidArgument, said + "round" + way)) << f.error->message;
  auto h = chamfer(*t, &seam, &size, 1, 40, nullptr, nullptr);
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(*h.error, makeError(ErrorCode::InvalidArgument, said + "bevel" + way)) << h.error->message;
}

// Blocks of one height joined leave their bottom and top in coplanar pieces. A real edge that ends
// where two pieces meet is blended as on the same outline drawn as one profile: the pieces it
// runs into are made one face for it, and the result is a valid solid.
struct JoinedEdge {
  char const* name;
  std::vector<Loop2d> blocks;
  Loop2d outline;
  double at[3];     // the edge's midpoint
  double length;
};

Loop2d polygon(std::vector<double> points) {
  Loop2d loop;
  loop.kind = LoopKind::polygon;
  loop.points = std::move(points);
  return loop;
}

// The names of the faces lying flat at height z, sorted.
std::vector<FaceIdentity> flatNames(ShapePtr const& body, double z) {
  std::vector<FaceIdentity> out;
  auto faces = faceList(body);
  auto list = names(body);
  if (!faces.ok() || list.size() != faces->size()) return out;
  for (std::size_t i = 0; i < faces->size(); ++i) {
    FaceInfo const& f = (*faces)[i];
    if (f.planar && std::abs(std::abs(f.normal[2]) - 1) < 1e-9 && std::abs(f.centroid[2] - z) < 1e-9) {
      out.push_back(list[i]);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

ShapePtr joinedBlocks(std::vector<Loop2d> const& blocks, double height) {
  ShapePtr body;
  std::uint64_t maker = 7;
  for (Loop2d const& loop : blocks) {
    auto block = extrude(planar(loop), Frame{}, 0, height, maker++);
    if (!block.ok()) return nullptr;
    if (!body) {
      body = *block;
      continue;
    }
    auto joined = fuse(body, *block);
    if (!joined.ok()) return nullptr;
    body = *joined;
  }
  return body;
}

TEST(BevelSeam, AnEdgeEndingWhereJoinedPiecesMeetBlendsAsOnItsOnePieceTwin) {
  // A 20 x 40 block, a 40 x 20 one under it, a 5 x 5 one in their corner and a 30 x 10 one inside
  // the second, all 10 high: the small block's outer bottom edges end on the seams between its
  // bottom and theirs. The T's wing ends on the seam across its top.
  std::vector<JoinedEdge> const cases = {
      {"corner block, side", {rectangle(0, 10, 20, 40, 11), rectangle(0, 0, 40, 20, 21), rectangle(20, 20, 5, 5, 31),
                              rectangle(10, 5, 30, 10, 41)},
       polygon({0, 0, 40, 0, 40, 20, 25, 20, 25, 25, 20, 25, 20, 50, 0, 50}), {25, 22.5, 0}, 5},
      {"corner block, end", {rectangle(0, 10, 20, 40, 11), rectangle(0, 0, 40, 20, 21), rectangle(20, 20, 5, 5, 31),
                             rectangle(10, 5, 30, 10, 41)},
       polygon({0, 0, 40, 0, 40, 20, 25, 20, 25, 25, 20, 25, 20, 50, 0, 50}), {22.5, 25, 0}, 5},
      {"T wing", {rectangle(0, 0, 20, 20, 11), rectangle(10, 5, 20, 10, 21)},
       polygon({0, 0, 20, 0, 20, 5, 30, 5, 30, 15, 20, 15, 20, 20, 0, 20}), {25, 15, 10}, 10},
  };
  double const size = 0.5;
  std::uint64_t const slot = 5;
  for (JoinedEdge const& c : cases) {
    SCOPED_TRACE(c.name);
    ShapePtr const body = joinedBlocks(c.blocks, 10);
    ShapePtr const twin = joinedBlocks({c.outline}, 10);
    ASSERT_TRUE(body && twin);
    int const at = edgeAtPoint(body, c.at[0], c.at[1], c.at[2]);
    int const twinAt = edgeAtPoint(twin, c.at[0], c.at[1], c.at[2]);
    ASSERT_GE(at, 0);
    ASSERT_GE(twinAt, 0);
    auto const edge = static_cast<std::uint32_t>(at), twinEdge = static_cast<std::uint32_t>(twinAt);
    double const full = volume(twin);
    // The section each takes off, along the whole edge: both ends stop on a wall.
    double const filletSection = (1 - kPi / 4) * size * size, chamferSection = size * size / 2;
    struct Op {
      char const* name;
      decltype(&fillet) run;
      double section;
    } const ops[] = {{"fillet", &fillet, filletSection}, {"chamfer", &chamfer, chamferSection}};
    for (Op const& op : ops) {
      SCOPED_TRACE(op.name);
      auto out = op.run(body, &edge, &size, 1, 40, &slot, nullptr);
      auto expected = op.run(twin, &twinEdge, &size, 1, 40, &slot, nullptr);
      ASSERT_TRUE(expected.ok()) << expected.error->message;
      ASSERT_TRUE(out.ok()) << out.error->message;
      EXPECT_TRUE(valid(*out));
      EXPECT_NEAR(volume(*out), volume(*expected), 1e-6);
      EXPECT_NEAR(volume(*out), full - op.section * c.length, 1e-3);
      auto list = names(*out);
      EXPECT_EQ(countName(list, named(40, FaceRole::bevel, {slot})), 1u);
      // The flat face the edge runs into is one named face now; the one across the body is still
      // in its pieces, each with the name it had.
      EXPECT_EQ(flatNames(*out, c.at[2]).size(), 1u);
      EXPECT_NE(flatNames(*out, c.at[2]).front().role, FaceRole::none);
      EXPECT_EQ(flatNames(*out, 10 - c.at[2]), flatNames(body, 10 - c.at[2]));
    }
  }
}

// An L joined from two bars: the edge along its back runs on into the other bar's edge, and the
// kernel blends both on the pieces as they are. Such a blend is kept as it always was: the flat
// faces stay in their pieces, with their names.
TEST(BevelSeam, ABlendThatHoldsOnThePiecesLeavesThemInPieces) {
  ShapePtr const body = joinedBlocks({rectangle(0, 0, 20, 10, 11), rectangle(0, 0, 10, 30, 21)}, 5);
  ASSERT_TRUE(body);
  int const at = edgeAtPoint(body, 0, 5, 5);
  ASSERT_GE(at, 0);
  auto const edge = static_cast<std::uint32_t>(at);
  double const size = 1;
  auto out = chamfer(body, &edge, &size, 1, 40, nullptr, nullptr);
  ASSERT_TRUE(out.ok()) << out.error->message;
  EXPECT_TRUE(valid(*out));
  EXPECT_GE(flatNames(body, 5).size(), 2u);
  EXPECT_EQ(flatNames(*out, 5), flatNames(body, 5));
}

TEST_F(BevelTest, ASizeTheBodyCannotTakeIsAKernelFailure) {
  double const huge = 50;
  auto f = fillet(body, &vertical, &huge, 1, 40, nullptr, nullptr);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error->code, ErrorCode::Kernel);
  EXPECT_TRUE(f.error->message == "the kernel could not round those edges at that radius" ||
              f.error->message == "that radius leaves nothing of the body")
      << f.error->message;
  auto h = chamfer(body, &vertical, &huge, 1, 40, nullptr, nullptr);
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(h.error->code, ErrorCode::Kernel);
  EXPECT_TRUE(h.error->message == "the kernel could not bevel those edges at that distance" ||
              h.error->message == "that distance leaves nothing of the body")
      << h.error->message;
}

}  // namespace
}  // namespace dulko::geom
