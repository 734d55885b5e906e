// Thread and cylinder descriptions: boss and hole threads, profile sizes, handedness, refusals.
#include "geom/thread.h"

#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax3.hxx>

#include <limits>

#include "geom/boolean.h"
#include "geom/occt_sweep.h"
#include "geom/transform.h"
#include "tests/geom/kernel_fixtures.h"
#include "tests/geom/ops_fixtures.h"

namespace dulko::geom {
namespace {

using namespace opstest;

// A boss of radius 5 and height 20, and a 30 x 30 x 12 plate with a hole of radius 4.25.
struct ThreadTest : ::testing::Test {
  ShapePtr bossBody = boss(5, 20);
  ShapePtr plate = plateWithHole(30, 12, 4.25);
  std::uint32_t bossWall = 0, bossTop = 0, holeWall = 0;

  void SetUp() override {
    ASSERT_TRUE(bossBody && plate);
    int w = faceNamed(bossBody, named(8, FaceRole::wall, {21}));
    int t = faceNamed(bossBody, named(8, FaceRole::endCap, {200}));
    int h = faceNamed(plate, named(9, FaceRole::wall, {22}));
    ASSERT_TRUE(w >= 0 && t >= 0 && h >= 0);
    bossWall = std::uint32_t(w), bossTop = std::uint32_t(t), holeWall = std::uint32_t(h);
  }
};

TEST(ThreadSizes, FollowTheIsoProportionsWithTheClearance) {
  struct Case {
    bool hole;
    double pitch, clearance, depth, half, outer, inner;
  } const cases[] = {
      {false, 1.5, 0.1, 1.0201, 0.713985, 0.800588, 0.125030},
      {true, 1.5, 0.1, 0.71195, 0.598515, 0.685118, 0.187470},
      {false, 1, 2, 2.6134, 0.49, 0.547735, 0.01},  // both clamps: 0.49 p wide, 0.01 p at the root
  };
  for (auto const& c : cases) {
    auto s = detail::threadSizes(c.hole, c.pitch, c.clearance);
    EXPECT_NEAR(s.depth, c.depth, 1e-6);
    EXPECT_NEAR(s.half, c.half, 1e-6);
    EXPECT_NEAR(s.outer, c.outer, 1e-6);
    EXPECT_NEAR(s.inner, c.inner, 1e-6);
  }
}

TEST_F(ThreadTest, FaceCylinderTellsABossFromAHole) {
  auto b = faceCylinder(bossBody, bossWall);
  ASSERT_TRUE(b.ok()) << b.error->message;
  EXPECT_NEAR(b->radius, 5, 1e-9);
  EXPECT_NEAR(b->length, 20, 1e-9);
  EXPECT_NEAR(std::abs(b->axis[2]), 1, 1e-12);
  EXPECT_NEAR(b->origin[0], 0, 1e-9);
  EXPECT_NEAR(b->origin[1], 0, 1e-9);
  EXPECT_NEAR(b->origin[2], b->axis[2] > 0 ? 0 : 20, 1e-9);  // the lower axial bound
  EXPECT_FALSE(b->inner);

  auto h = faceCylinder(plate, holeWall);
  ASSERT_TRUE(h.ok()) << h.error->message;
  EXPECT_NEAR(h->radius, 4.25, 1e-9);
  EXPECT_NEAR(h->length, 12, 1e-9);
  EXPECT_TRUE(h->inner);

  EXPECT_EQ(*faceCylinder(nullptr, 0).error, makeError(ErrorCode::LostReference, "no shape to ask"));
  EXPECT_EQ(*faceCylinder(bossBody, 3).error, makeError(ErrorCode::NotFound, "no such face"));
  EXPECT_EQ(*faceCylinder(bossBody, bossTop).error, makeError(ErrorCode::InvalidArgument, "that face is not a cylinder"));
}

// A mirror leaves its cylinders on left-handed placements, whose surface normal points toward
// the axis; as the later solid of a body no classifier of another solid may settle that.
TEST_F(ThreadTest, FaceCylinderOfMirroredSolidsLaterInABody) {
  Frame flip;
  flip.u[0] = -1;
  for (bool hole : {false, true}) {
    SCOPED_TRACE(hole ? "hole" : "boss");
    ShapePtr const source = hole ? plate : bossBody;
    auto image = mirror(source, flip, nullptr);
    ASSERT_TRUE(image.ok());
    ShapePtr const first = box(4, 4, 4, 40);
    auto both = gather({first, *image});
    ASSERT_TRUE(both.ok());
    std::uint32_t const offset = static_cast<std::uint32_t>(detail::facesOf(first->shape).size());
    std::uint32_t const wall = offset + (hole ? holeWall : bossWall);
    auto alone = faceCylinder(*image, hole ? holeWall : bossWall);
    auto later = faceCylinder(*both, wall);
    ASSERT_TRUE(alone.ok() && later.ok());
    EXPECT_EQ(alone->inner, hole);
    EXPECT_EQ(later->inner, hole);
    EXPECT_NEAR(later->radius, hole ? 4.25 : 5, 1e-9);
  }
}

TEST_F(ThreadTest, ABossGetsAGrooveCutAtTheChosenEnd) {
  double const full = volume(bossBody);
  auto low = thread(bossBody, &bossWall, 1, 1.5, 8, 0.1, false, false);
  auto high = thread(bossBody, &bossWall, 1, 1.5, 8, 0.1, false, true);
  ASSERT_TRUE(low.ok()) << low.error->message;
  ASSERT_TRUE(high.ok()) << high.error->message;
  for (auto const& out : {*low, *high}) {
    EXPECT_TRUE(valid(out));
    EXPECT_LT(volume(out), full);
    EXPECT_GT(volume(out), 0.8 * full);
    auto list = names(out);
    EXPECT_EQ(countName(list, named(8, FaceRole::startCap, {200})), 1u);
    EXPECT_EQ(countName(list, named(8, FaceRole::endCap, {200})), 1u);
    EXPECT_GE(countName(list, named(8, FaceRole::wall, {21})), 1u);
    EXPECT_GT(countRole(list, FaceRole::none), 0u);  // the thread's own faces
  }
  // The groove takes material from the face's lower axial end (along the surface's own axis),
  // or with `reversed` from its upper end, so the centre of mass moves the other way.
  auto cyl = faceCylinder(bossBody, bossWall);
  ASSERT_TRUE(cyl.ok());
  auto along = [&](ShapePtr const& s) {
    gp_Pnt c = centreOfMass(s);
    return (c.X() - cyl->origin[0]) * cyl->axis[0] + (c.Y() - cyl->origin[1]) * cyl->axis[1] +
           (c.Z() - cyl->origin[2]) * cyl->axis[2];
  };
  EXPECT_GT(along(*low), 10 + 1e-3);
  EXPECT_LT(along(*high), 10 - 1e-3);
  EXPECT_NEAR(volume(*low), volume(*high), 1e-2);
}

TEST_F(ThreadTest, AHoleGetsARidgeAdded) {
  double const full = volume(plate);
  auto out = thread(plate, &holeWall, 1, 1.5, 100, 0.1, false, false);  // cut to the face length
  ASSERT_TRUE(out.ok()) << out.error->message;
  EXPECT_TRUE(valid(*out));
  EXPECT_GT(volume(*out), full);
  EXPECT_LT(volume(*out), full + kPi * 4.25 * 4.25 * 12);
  EXPECT_GE(countName(names(*out), named(9, FaceRole::wall, {22})), 1u);
}

// What a cut opens in a hole's wall gets no ridge: the ridge ends at the cut's walls, as a thread
// made before the cut would. A slot across the hole opens two windows in its one face; a ring
// groove splits it in two pieces, both threaded.
TEST(ThreadRidesItsFace, AHoleRidgeKeepsOutOfWhatACutOpens) {
  ShapePtr const plate = plateWithHole(16, 8, 4);
  FaceIdentity const wall = named(9, FaceRole::wall, {22});
  TopoDS_Shape const ring =
      BRepAlgoAPI_Cut(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 3), gp_Dir(0, 0, 1)), 5, 2).Shape(),
                      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 2), gp_Dir(0, 0, 1)), 3, 4).Shape())
          .Shape();
  struct Case {
    char const* what;
    ShapePtr cutter;
    std::size_t pieces;
  } const cases[] = {
      {"a slot across the hole", kernel_testing::boxAt(-10, -1.5, 3, 20, 3, 2), 1},
      {"a ring groove in the hole", kernel_testing::wrap(ring), 2},
  };
  auto const hole = static_cast<std::uint32_t>(faceNamed(plate, wall));
  auto before = thread(plate, &hole, 1, 1, 100, 0.05, false, false);
  ASSERT_TRUE(before.ok()) << before.error->message;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = cut(plate, c.cutter);
    ASSERT_TRUE(opened.ok());
    std::vector<std::uint32_t> walls;
    auto const list = names(*opened);
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      if (list[i] == wall) walls.push_back(i);
    }
    ASSERT_EQ(walls.size(), c.pieces);
    auto after = thread(*opened, walls.data(), walls.size(), 1, 100, 0.05, false, false);
    ASSERT_TRUE(after.ok()) << after.error->message;
    auto thenOpened = cut(*before, c.cutter);
    ASSERT_TRUE(thenOpened.ok());
    EXPECT_TRUE(valid(*after));
    EXPECT_GT(volume(*after), volume(*opened) + 1);
    EXPECT_NEAR(volume(*after), volume(*thenOpened), 1e-3);
  }
}

// A boss's groove only takes material away, and cuts commute: on a wall that a pocket, a flat, a
// cross hole or a slot opened, the thread is the one made before the cut, all of it. The stud is
// 24 high with the thread over 22 of it, where a pocket once lost the whole groove.
TEST(ThreadRidesItsFace, ABossGrooveAfterACutIsTheGrooveBeforeIt) {
  ShapePtr const stud = boss(8, 24);
  FaceIdentity const wall = named(8, FaceRole::wall, {21});
  auto const whole = static_cast<std::uint32_t>(faceNamed(stud, wall));
  auto first = thread(stud, &whole, 1, 2, 22, 0.1, false, false);
  ASSERT_TRUE(first.ok()) << first.error->message;
  using kernel_testing::boxAt;
  struct Case {
    char const* what;
    ShapePtr cutter;
  } const cases[] = {
      {"a pocket on -X", boxAt(-9, -1, 11, 3.8, 2, 3.4)},
      {"a pocket on +X", boxAt(5.2, -1, 11, 3.8, 2, 3.4)},
      {"a flat milled on the side", boxAt(6, -10, 2, 4, 20, 20)},
      {"a cross hole", kernel_testing::wrap(
                           BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, -10, 12), gp_Dir(0, 1, 0)), 2, 20).Shape())},
      {"a slot cut down from the top", boxAt(-10, -1.5, 18, 20, 3, 8)},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = cut(stud, c.cutter);
    auto thenOpened = cut(*first, c.cutter);
    ASSERT_TRUE(opened.ok() && thenOpened.ok());
    std::vector<std::uint32_t> walls;
    auto const list = names(*opened);
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      if (list[i] == wall) walls.push_back(i);
    }
    ASSERT_FALSE(walls.empty());
    auto after = thread(*opened, walls.data(), walls.size(), 2, 22, 0.1, false, false);
    ASSERT_TRUE(after.ok()) << after.error->message;
    EXPECT_TRUE(valid(*after));
    EXPECT_NEAR(volume(*after), volume(*thenOpened), 1e-6 * volume(*thenOpened));
  }
}

// A rib joined onto a boss's side covers a strip of its wall: the groove leaves the rib whole.
TEST(ThreadRidesItsFace, ABossGrooveLeavesARibJoinedOntoItWhole) {
  ShapePtr const stud = boss(5, 5);
  auto ribbed = fuse(stud, kernel_testing::boxAt(4, -1, 0, 5, 2, 5));
  ASSERT_TRUE(stud && ribbed.ok());
  auto const wall = static_cast<std::uint32_t>(faceNamed(*ribbed, named(8, FaceRole::wall, {21})));
  auto out = thread(*ribbed, &wall, 1, 1, 100, 0, false, false);
  ASSERT_TRUE(out.ok()) << out.error->message;
  EXPECT_TRUE(valid(*out));
  EXPECT_LT(volume(*out), volume(*ribbed) - 1);  // grooved where the wall is
  BRepClass3d_SolidClassifier classifier;
  classifier.Load((*out)->shape);
  for (int i = 1; i < 50; ++i) {
    classifier.Perform(gp_Pnt(5.05, 0, 0.1 * i), 1e-7);  // in the rib, within the groove's reach
    EXPECT_EQ(classifier.State(), TopAbs_IN) << "z " << 0.1 * i;
  }
}

// At a quarter turn the right-handed groove is a quarter pitch up, the left-handed one three.
TEST_F(ThreadTest, HandednessSetsWhichWayTheHelixClimbs) {
  double const pitch = 2;
  auto cyl = faceCylinder(bossBody, bossWall);
  ASSERT_TRUE(cyl.ok());
  gp_Pnt const origin(cyl->origin[0], cyl->origin[1], cyl->origin[2]);
  gp_Dir const axis(cyl->axis[0], cyl->axis[1], cyl->axis[2]);
  gp_Ax3 const placement(origin, axis);
  gp_Dir const y = placement.YDirection();
  auto d = detail::threadSizes(false, pitch, 0).depth;
  gp_Pnt const probe = origin.Translated(gp_Vec(axis) * (4 * pitch + pitch / 4) + gp_Vec(y) * (5 - d / 2));
  for (bool left : {false, true}) {
    auto out = thread(bossBody, &bossWall, 1, pitch, 20, 0, left, false);
    ASSERT_TRUE(out.ok()) << out.error->message;
    BRepClass3d_SolidClassifier classifier((*out)->shape, probe, 1e-7);
    EXPECT_EQ(classifier.State(), left ? TopAbs_IN : TopAbs_OUT) << left;
  }
}

TEST_F(ThreadTest, Refusals) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const inf = std::numeric_limits<double>::infinity();
  ShapePtr thin = boss(0.6, 5);
  ShapePtr tall = boss(5, 100);
  std::uint32_t const outOfRange[] = {bossWall, 99};
  std::uint32_t const planarSecond[] = {bossWall, bossTop};
  Error const pitchError = makeError(ErrorCode::SolverDegenerate, "a thread needs a pitch greater than zero");
  Error const lengthError = makeError(ErrorCode::SolverDegenerate, "a thread needs a length greater than zero");
  Error const clearanceError = makeError(ErrorCode::SolverDegenerate, "a thread's clearance cannot be negative");
  struct Case {
    ShapePtr body;
    std::uint32_t const* faces;
    std::size_t count;
    double pitch, length, clearance;
    Error expected;
  } const cases[] = {
      {nullptr, &bossWall, 1, 1, 5, 0, makeError(ErrorCode::LostReference, "nothing to thread")},
      {bossBody, nullptr, 1, 1, 5, 0, makeError(ErrorCode::InvalidArgument, "a thread needs at least one face")},
      {bossBody, &bossWall, 0, 1, 5, 0, makeError(ErrorCode::InvalidArgument, "a thread needs at least one face")},
      {bossBody, &bossWall, 1, 1e-6, 5, 0, pitchError},
      {bossBody, &bossWall, 1, nan, 5, 0, pitchError},
      {bossBody, &bossWall, 1, inf, 5, 0, pitchError},
      {bossBody, &bossWall, 1, 1, 0, 0, lengthError},
      {bossBody, &bossWall, 1, 1, nan, 0, lengthError},
      {bossBody, &bossWall, 1, 1, inf, 0, lengthError},
      {bossBody, &bossWall, 1, 1, 5, -0.1, clearanceError},
      {bossBody, &bossWall, 1, 1, 5, nan, clearanceError},
      {bossBody, &bossWall, 1, 1, 5, inf, clearanceError},
      {bossBody, outOfRange, 2, 1, 5, 0, makeError(ErrorCode::NotFound, "no such face")},
      {bossBody, planarSecond, 2, 1, 5, 0, makeError(ErrorCode::InvalidArgument, "that face is not a cylinder")},
      {plate, &holeWall, 1, 1.5, 5, 0.75,
       makeError(ErrorCode::Kernel,
                 "the clearance eats the whole thread at that pitch — use a smaller clearance or a coarser pitch")},
      {thin, &bossWall, 1, 1, 5, 0,
       makeError(ErrorCode::Kernel, "that pitch would cut the thread to the boss's own axis — use a finer pitch")},
      {bossBody, &bossWall, 1, 1, 0.25, 0,
       makeError(ErrorCode::Kernel, "the length is too short to thread at that pitch")},
      {tall, &bossWall, 1, 1, 64.0001, 0,
       makeError(ErrorCode::Kernel,
                 "that length is over 64 turns at that pitch — shorten the thread or coarsen the pitch")},
  };
  for (auto const& c : cases) {
    auto out = thread(c.body, c.faces, c.count, c.pitch, c.length, c.clearance, false, false);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(*out.error, c.expected) << c.expected.message;
  }
}

}  // namespace
}  // namespace dulko::geom
