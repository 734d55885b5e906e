// Fillet and chamfer: volumes against the analytic values, bevel names, and every refusal.
#include "geom/bevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "geom/boolean.h"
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
  // The wing's end is a real edge and rounds as before. A real edge that ends on the seam gets a
  // round the kernel leaves open where the pieces meet: refused, not kept.
  auto const end = static_cast<std::uint32_t>(edgeAtPoint(*t, 30, 10, 5));
  EXPECT_TRUE(fillet(*t, &end, &size, 1, 40, nullptr, nullptr).ok());
  auto const rim = static_cast<std::uint32_t>(edgeAtPoint(*t, 25, 15, 5));
  auto open = fillet(*t, &rim, &size, 1, 40, nullptr, nullptr);
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error->code, ErrorCode::Kernel) << open.error->message;
  EXPECT_NE(open.error->message.find("edge " + std::to_string(rim) +
                                     " ends where a join left a flat face in coplanar pieces"),
            std::string::npos)
      << open.error->message;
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
