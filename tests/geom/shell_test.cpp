// Shell: hollowed volumes against the analytic values, inner-wall names, lumps and refusals.
#include "geom/shell.h"

#include <gtest/gtest.h>

#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "geom/boolean.h"
#include "tests/geom/ops_fixtures.h"

namespace dulko::geom {
namespace {

using namespace opstest;

NameStep shellStep(std::uint64_t maker) { return NameStep{NameStepKind::shell, maker, 0, 0}; }

// A 20 x 20 x 10 box with its top cap as the face to open.
struct ShellTest : ::testing::Test {
  ShapePtr body = box(20, 20, 10);
  std::uint32_t top = 0;

  void SetUp() override {
    ASSERT_TRUE(body);
    int t = faceNamed(body, named(7, FaceRole::endCap, {100}));
    ASSERT_GE(t, 0);
    top = static_cast<std::uint32_t>(t);
  }
};

TEST_F(ShellTest, OpeningTheTopLeavesAWallOfTheGivenThickness) {
  auto out = shell(body, &top, 1, 1, 50);
  ASSERT_TRUE(out.ok()) << out.error->message;
  EXPECT_TRUE(valid(*out));
  EXPECT_NEAR(volume(*out), 4000 - 18 * 18 * 9, 1e-6);
  auto list = names(*out);
  EXPECT_EQ(countName(list, named(7, FaceRole::endCap, {100})), 0u);  // opened: its name is gone
  EXPECT_EQ(countName(list, named(7, FaceRole::startCap, {100})), 1u);
  EXPECT_EQ(countName(list, named(7, FaceRole::startCap, {100}, {shellStep(50)})), 1u);
  for (std::uint64_t wall = 11; wall <= 14; ++wall) {
    EXPECT_EQ(countName(list, named(7, FaceRole::wall, {wall})), 1u);
    EXPECT_EQ(countName(list, named(7, FaceRole::wall, {wall}, {shellStep(50)})), 1u);
  }
  EXPECT_NEAR(volume(body), 4000, 1e-6);
}

// Face numbers of a hollowed body do not depend on the kernel's working order: what each kept
// face became comes first, in the input's numbering, then the inner wall of each, in the same
// order. (The kernel alone orders them by the addresses of its records.)
TEST_F(ShellTest, FacesFollowTheInputsNumbering) {
  auto out = shell(body, &top, 1, 1, 50);
  ASSERT_TRUE(out.ok()) << out.error->message;
  const auto input = names(body);
  int lastOuter = -1, lastInner = -1, firstInner = -1;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (i == top) continue;
    const int outer = faceNamed(*out, input[i]);
    FaceIdentity wall = input[i];
    wall.steps.push_back(shellStep(50));
    const int inner = faceNamed(*out, wall);
    ASSERT_GE(outer, 0);
    ASSERT_GE(inner, 0);
    EXPECT_GT(outer, lastOuter);
    EXPECT_GT(inner, lastInner);
    lastOuter = outer;
    lastInner = inner;
    if (firstInner < 0) firstInner = inner;
  }
  EXPECT_GT(firstInner, lastOuter);
}

// Two 5 high blocks joined, whose shared top and bottom the join leaves in coplanar pieces, and
// the same outline drawn as one profile.
struct JoinedBlocks {
  char const* name;
  Loop2d first, second, outline;
};

Loop2d polygon(std::vector<double> points) {
  Loop2d loop;
  loop.kind = LoopKind::polygon;
  loop.points = std::move(points);
  return loop;
}

ShapePtr block(Loop2d loop, std::uint64_t maker) {
  auto out = extrude(planar(std::move(loop)), Frame{}, 0, 5, maker);
  return out.ok() ? *out : nullptr;
}

ShapePtr joined(JoinedBlocks const& c) {
  ShapePtr const a = block(c.first, 7), b = block(c.second, 8);
  if (!a || !b) return nullptr;
  auto out = fuse(a, b);
  return out.ok() ? *out : nullptr;
}

// The faces facing +Z at height z.
std::vector<std::uint32_t> flatAt(ShapePtr const& body, double z) {
  std::vector<std::uint32_t> out;
  auto list = faceList(body);
  if (!list.ok()) return out;
  for (std::size_t i = 0; i < list->size(); ++i) {
    FaceInfo const& f = (*list)[i];
    if (f.planar && std::abs(f.normal[2] - 1) < 1e-9 && std::abs(f.centroid[2] - z) < 1e-9) {
      out.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return out;
}

JoinedBlocks const kJoined[] = {
    {"T", rectangle(0, 0, 20, 20, 11), rectangle(10, 5, 20, 10, 21),
     polygon({0, 0, 20, 0, 20, 5, 30, 5, 30, 15, 20, 15, 20, 20, 0, 20})},
    {"L", rectangle(0, 0, 20, 10, 11), rectangle(0, 0, 10, 30, 21), polygon({0, 0, 20, 0, 20, 10, 10, 10, 10, 30, 0, 30})},
};

// Hollowed with the arc join, a 40 x 20 x 10 block with a 10 x 10 x 5 boss joined on its top and
// the boss's top opened has walls rounded around the boss by faces the kernel makes from edges;
// the joined T with its top pieces opened is made whole first. The kernel keys its working maps
// by the addresses of its records, so the numbers it would give the faces and their edges change
// with what the heap held before; they must not. Blocks of different sizes left allocated between
// the runs move the records to other addresses.
TEST(ShellOrder, TheSameBodyHollowedAgainNumbersItsFacesAndEdgesAlike) {
  auto base = box(40, 20, 10);
  auto raised = extrude(planar(rectangle(25, 5, 10, 10, 41), {}, {400}), Frame{}, 10, 5, 8);
  ASSERT_TRUE(base && raised.ok());
  auto boss = fuse(base, *raised);
  ASSERT_TRUE(boss.ok()) << boss.error->message;
  int const top = faceNamed(*boss, named(8, FaceRole::endCap, {400}));
  ASSERT_GE(top, 0);
  ShapePtr const t = joined(kJoined[0]);
  ASSERT_TRUE(t);
  struct Case {
    ShapePtr body;
    std::vector<std::uint32_t> faces;
    std::size_t curved;
    int runs;  // the T's faces are slow to describe: fewer runs
  } const cases[] = {{*boss, {static_cast<std::uint32_t>(top)}, 4, 8}, {t, flatAt(t, 5), 2, 3}};
  for (Case const& c : cases) {
    std::vector<std::unique_ptr<char[]>> held;
    std::vector<FaceInfo> firstFaces;
    std::vector<EdgeInfo> firstEdges;
    for (int run = 0; run < c.runs; ++run) {
      for (int k = 0; k < 40 * run; ++k) {
        held.push_back(std::make_unique<char[]>(static_cast<std::size_t>(24 + 56 * (k % 7))));
      }
      auto out = shell(c.body, c.faces.data(), c.faces.size(), 1, 50);
      ASSERT_TRUE(out.ok()) << out.error->message;
      auto faces = faceList(*out);
      auto edges = edgeList(*out);
      ASSERT_TRUE(faces.ok() && edges.ok());
      if (run == 0) {
        std::size_t curved = 0;
        for (FaceInfo const& f : *faces) curved += f.planar ? 0 : 1;
        EXPECT_EQ(curved, c.curved);  // the rounds around the boss, or in the T's inner corners
        firstFaces = *faces;
        firstEdges = *edges;
        continue;
      }
      ASSERT_EQ(faces->size(), firstFaces.size());
      for (std::size_t i = 0; i < faces->size(); ++i) {
        EXPECT_EQ((*faces)[i], firstFaces[i]) << "run " << run << " face " << i;
      }
      ASSERT_EQ(edges->size(), firstEdges.size());
      for (std::size_t i = 0; i < edges->size(); ++i) {
        EXPECT_EQ((*edges)[i], firstEdges[i]) << "run " << run << " edge " << i;
      }
    }
  }
}

TEST_F(ShellTest, WithoutAMakerTheInnerWallsStayUnnamed) {
  auto out = shell(body, &top, 1, 1, 0);
  ASSERT_TRUE(out.ok()) << out.error->message;
  auto list = names(*out);
  std::size_t named = 0, stepped = 0;
  for (auto const& id : list) {
    named += id.unnamed() ? 0 : 1;
    stepped += id.steps.empty() ? 0 : 1;
  }
  EXPECT_EQ(named, 5u);
  EXPECT_EQ(stepped, 0u);
}

TEST_F(ShellTest, AFaceListedTwiceIsOpenedOnce) {
  std::uint32_t const twice[] = {top, top};
  auto out = shell(body, twice, 2, 2, 50);
  ASSERT_TRUE(out.ok()) << out.error->message;
  EXPECT_NEAR(volume(*out), 4000 - 16 * 16 * 8, 1e-6);
}

TEST_F(ShellTest, AFaceWhoseNameHoldsAStepGivesItsInnerWallNoName) {
  Shape copied;
  copied.shape = body->shape;
  copied.names = body->names;
  NameStep const copy{NameStepKind::copy, 70, 0, 0};
  for (auto& n : copied.names) {
    if (n.identity == named(7, FaceRole::wall, {11})) n.identity.steps.push_back(copy);
  }
  ShapePtr const input = detail::makeShapePtr(std::move(copied));
  auto out = shell(input, &top, 1, 1, 50);
  ASSERT_TRUE(out.ok()) << out.error->message;
  auto list = names(*out);
  EXPECT_EQ(countName(list, named(7, FaceRole::wall, {11}, {copy})), 1u);
  EXPECT_EQ(countName(list, named(7, FaceRole::wall, {11}, {copy, shellStep(50)})), 0u);
  EXPECT_EQ(countName(list, named(7, FaceRole::wall, {12}, {shellStep(50)})), 1u);
  EXPECT_EQ(countRole(list, FaceRole::wall), 4u + 3u);
}

// Two separate boxes in one body: only the lump owning the opened face is hollowed.
TEST(ShellLumps, OnlyTheLumpWithAnOpenedFaceIsHollowed) {
  ShapePtr first = box(20, 20, 10, 0, 7);
  ShapePtr second = box(10, 10, 10, 30, 8);
  ASSERT_TRUE(first && second);
  Shape both;
  TopoDS_Compound compound;
  BRep_Builder builder;
  builder.MakeCompound(compound);
  builder.Add(compound, first->shape);
  builder.Add(compound, second->shape);
  both.shape = compound;
  both.names = first->names;
  both.names.insert(both.names.end(), second->names.begin(), second->names.end());
  ShapePtr body = detail::makeShapePtr(std::move(both));

  int top = faceNamed(body, named(7, FaceRole::endCap, {100}));
  ASSERT_GE(top, 0);
  std::uint32_t const face = static_cast<std::uint32_t>(top);
  auto out = shell(body, &face, 1, 1, 50);
  ASSERT_TRUE(out.ok()) << out.error->message;
  EXPECT_EQ((*out)->shape.ShapeType(), TopAbs_COMPOUND);
  EXPECT_NEAR(volume(*out), 4000 - 18 * 18 * 9 + 1000, 1e-6);
  auto list = names(*out);
  for (std::uint64_t wall = 11; wall <= 14; ++wall) EXPECT_EQ(countName(list, named(8, FaceRole::wall, {wall})), 1u);
  EXPECT_EQ(countName(list, named(8, FaceRole::endCap, {100})), 1u);
  EXPECT_EQ(countName(list, named(7, FaceRole::wall, {11}, {shellStep(50)})), 1u);
  EXPECT_EQ(countName(list, named(8, FaceRole::wall, {11}, {shellStep(50)})), 0u);
}

// Opening every top piece hollows the joined body as its one-piece twin: the same volume, a
// valid solid, the kept faces' names carried and the inner walls named.
TEST(ShellPieces, AJoinedBodyOpensItsFlatFaceWholeAsItsOnePieceTwin) {
  for (JoinedBlocks const& c : kJoined) {
    SCOPED_TRACE(c.name);
    ShapePtr const body = joined(c), twin = block(c.outline, 9);
    ASSERT_TRUE(body && twin);
    std::vector<std::uint32_t> const top = flatAt(body, 5), twinTop = flatAt(twin, 5);
    ASSERT_GE(top.size(), 2u);
    ASSERT_EQ(twinTop.size(), 1u);
    auto out = shell(body, top.data(), top.size(), 1, 50);
    auto expected = shell(twin, twinTop.data(), 1, 1, 50);
    ASSERT_TRUE(out.ok()) << out.error->message;
    ASSERT_TRUE(expected.ok()) << expected.error->message;
    EXPECT_TRUE(valid(*out));
    EXPECT_NEAR(volume(*out), volume(*expected), 1e-6);
    EXPECT_EQ(*faceCount(*out), *faceCount(*expected));
    if (std::string(c.name) == "T") {
      EXPECT_NEAR(volume(*out), 882.2832, 1e-4);
    }
    auto list = names(*out);
    EXPECT_EQ(countName(list, named(7, FaceRole::endCap, {100})), 0u);
    EXPECT_EQ(countName(list, named(8, FaceRole::endCap, {100})), 0u);
    // The bottom is one face now, named after its first piece, with one inner wall.
    EXPECT_EQ(countName(list, named(7, FaceRole::startCap, {100})), 1u);
    EXPECT_EQ(countName(list, named(7, FaceRole::startCap, {100}, {shellStep(50)})), 1u);
    EXPECT_EQ(countName(list, named(8, FaceRole::wall, {23}, {shellStep(50)})), 1u);
  }
}

// Opening the T's inner corner face fails at any thickness. The joined T and its twin fail in the
// same words, which do not blame the thickness.
TEST(ShellPieces, AJoinedBodyAndItsTwinFailInTheSameWords) {
  ShapePtr const body = joined(kJoined[0]), twin = block(kJoined[0].outline, 9);
  ASSERT_TRUE(body && twin);
  auto corner = [](ShapePtr const& shape) {
    auto list = faceList(shape);
    for (std::size_t i = 0; list.ok() && i < list->size(); ++i) {
      FaceInfo const& f = (*list)[i];
      if (std::abs(f.normal[0] - 1) < 1e-9 && std::abs(f.centroid[0] - 20) < 1e-9 && f.centroid[1] > 15) {
        return static_cast<std::uint32_t>(i);
      }
    }
    return std::uint32_t{999};
  };
  std::uint32_t const face = corner(body), twinFace = corner(twin);
  auto out = shell(body, &face, 1, 1, 50);
  auto expected = shell(twin, &twinFace, 1, 1, 50);
  ASSERT_FALSE(out.ok());
  ASSERT_FALSE(expected.ok());
  Error const words = makeError(ErrorCode::Kernel,
                                "the kernel could not hollow that body with those faces open, neither at that "
                                "thickness nor at a thinner one: open other faces");
  EXPECT_EQ(*out.error, words);
  EXPECT_EQ(*expected.error, words);
}

// Some pieces of a flat face opened and others not is no face the twin has: refused, naming them.
TEST(ShellPieces, OpeningOnlySomePiecesOfAFlatFaceIsRefused) {
  ShapePtr const body = joined(kJoined[0]);
  ASSERT_TRUE(body);
  std::vector<std::uint32_t> const top = flatAt(body, 5);
  ASSERT_GE(top.size(), 2u);
  auto out = shell(body, top.data(), top.size() - 1, 1, 50);
  ASSERT_FALSE(out.ok());
  std::string pieces = "faces ";
  for (std::size_t i = 0; i < top.size(); ++i) {
    pieces += (i == 0 ? "" : i + 1 == top.size() ? " and " : ", ") + std::to_string(top[i]);
  }
  EXPECT_EQ(*out.error, makeError(ErrorCode::InvalidArgument,
                                  pieces + " are pieces of one flat face, and only some of them were picked: a shell "
                                           "opens a flat face whole, so pick all of them or none"))
      << out.error->message;
}

TEST_F(ShellTest, Refusals) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const inf = std::numeric_limits<double>::infinity();
  std::uint32_t const all[] = {0, 1, 2, 3, 4, 5, 0, 3};
  std::uint32_t const outOfRange[] = {top, 6};
  struct Case {
    ShapePtr body;
    std::uint32_t const* faces;
    std::size_t count;
    double thickness;
    Error expected;
  } const cases[] = {
      {nullptr, &top, 1, 1, makeError(ErrorCode::LostReference, "nothing to hollow")},
      {body, nullptr, 1, 1, makeError(ErrorCode::InvalidArgument, "no faces to open")},
      {body, &top, 0, 1, makeError(ErrorCode::InvalidArgument, "no faces to open")},
      {body, &top, 1, 0, makeError(ErrorCode::InvalidArgument, "a wall thickness is a positive length")},
      {body, &top, 1, -1, makeError(ErrorCode::InvalidArgument, "a wall thickness is a positive length")},
      {body, &top, 1, nan, makeError(ErrorCode::InvalidArgument, "a wall thickness is a positive length")},
      {body, &top, 1, inf, makeError(ErrorCode::InvalidArgument, "a wall thickness is a positive length")},
      {body, outOfRange, 2, 1, makeError(ErrorCode::NotFound, "no such face")},
      {body, all, 8, 1, makeError(ErrorCode::InvalidArgument, "a shell has to leave at least one face standing")},
  };
  for (auto const& c : cases) {
    auto out = shell(c.body, c.faces, c.count, c.thickness, 50);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(*out.error, c.expected);
  }
}

TEST_F(ShellTest, AWallThickerThanTheBodyIsAKernelFailure) {
  auto out = shell(body, &top, 1, 12, 50);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error->code, ErrorCode::Kernel);
  EXPECT_TRUE(out.error->message == "the kernel could not hollow that body at that thickness" ||
              out.error->message == "that thickness leaves nothing of the body")
      << out.error->message;
}

}  // namespace
}  // namespace dulko::geom
