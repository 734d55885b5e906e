// Finding stored face and edge names again: the score, the choice over candidate lists with its
// tie-breaks, and the kernel's witness, area and length tests on real bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "geom/numbering.h"
#include "geom/transform.h"
#include "tests/rebuild/rebuild_fixtures.h"

namespace dulko::rebuild {
namespace {

using testing::boxShape;
using Ids = std::vector<std::uint64_t>;

constexpr FaceRole kWall = FaceRole::wall;
constexpr FaceRole kCap = FaceRole::endCap;

// The id lists go into the name as given, with no sorting here, so the tables below write each
// list in ascending order. A new row should do the same.
FaceIdentity name(std::uint64_t maker, FaceRole role, Ids entities, std::vector<NameStep> steps = {}) {
  return FaceIdentity{maker, role, std::move(entities), std::move(steps)};
}

// Feature 50, slot 1, slotV 2. The rows that test steps alter one of these values, or the kind, at
// a time, so a comparison that skipped a field would let one of those candidates through.
const NameStep kStep{NameStepKind::pattern, 50, 1, 2};

TEST(FaceScore, CountsSharedIdsOfCompatibleNames) {
  struct Case {
    FaceIdentity a, b;
    // The number of ids both names hold, or -1 when maker, role or steps differ. 0 is not the same
    // as -1: the names are compatible but share nothing, as with {} against {1}. For {1, 5, 9} and
    // {2, 5, 9, 12} the shared ids are 5 and 9, so the score is 2.
    std::int64_t score;
  };
  const Case cases[] = {
      {name(7, kWall, {1, 2, 3}), name(7, kWall, {2, 3, 4}), 2},
      {name(7, kWall, {1, 5, 9}), name(7, kWall, {2, 5, 9, 12}), 2},
      {name(7, kWall, {}), name(7, kWall, {1}), 0},
      {name(7, kWall, {1}), name(8, kWall, {1}), -1},
      {name(7, kWall, {1}), name(7, kCap, {1}), -1},
      {name(7, kWall, {1}, {kStep}), name(7, kWall, {1}), -1},
      {name(7, kWall, {1}, {kStep}), name(7, kWall, {1}, {{NameStepKind::pattern, 50, 1, 3}}), -1},
      {name(7, kWall, {1, 2}, {kStep}), name(7, kWall, {2}, {kStep}), 1},
      // Ids compare unsigned: the largest id sorts last.
      {name(7, kWall, {1, 0xFFFFFFFFFFFFFFFFull}), name(7, kWall, {0xFFFFFFFFFFFFFFFFull}), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(faceScore(c.a, c.b), c.score);
    // The score must not depend on which name is the stored one, so every row is also run with its
    // sides swapped.
    EXPECT_EQ(faceScore(c.b, c.a), c.score);
  }
}

struct Expect {
  std::optional<doc::FaceMatch> match;  // none: the name is gone
};

// The kernel's answers for a table row: which candidates hold the witness (none: no witness)
// and the size of each.
struct Kernel {
  // An empty set and no set are different cases. The empty set means a witness was given and no
  // candidate holds it; no set means there is no witness to ask about, and the tests then pass a
  // null probe.
  std::optional<std::set<std::uint32_t>> hits;
  std::map<std::uint32_t, double> sizes;
  // Counts the calls of both functions together. It is mutable because the table rows are const
  // and the functions are built by const methods.
  mutable int calls = 0;

  // The returned function keeps a pointer to this Kernel, so the Kernel must outlive it. It also
  // reads the set without a check, so it may be called only when hits holds one.
  detail::Probe probe() const {
    return [this](std::uint32_t i) {
      ++calls;
      return hits->contains(i);
    };
  }
  // An ordinal with no entry in sizes measures 0, which is how a row describes a face or edge
  // whose size cannot be found. The function points back to this Kernel, as the probe does.
  detail::Measure measure() const {
    return [this](std::uint32_t i) {
      ++calls;
      auto it = sizes.find(i);
      return it != sizes.end() ? it->second : 0.0;
    };
  }
};

// Exact names are tried first: a single one wins outright, and several are settled by a witness
// that only one holds, then the hint if it is among them, then the larger size, then the lower
// ordinal. Without an exact name the best partial score decides. The flag in the expected match is
// true only for a single exact name or one the witness singled out.
TEST(MatchFace, ChoosesAmongCandidateNames) {
  const FaceIdentity stored = name(7, kWall, {1, 2, 3});
  // Shares two ids with the stored name, so it is a real candidate, yet it must lose to any exact
  // one. Where the hint points at it, the hint has to be ignored.
  const FaceIdentity other = name(7, kWall, {1, 2});
  struct Case {
    const char* what;
    FaceIdentity stored;
    std::vector<FaceIdentity> names;
    // May lie past the end of the list, as 9 does in a row with two names. It then matches no
    // candidate and has no say.
    std::uint32_t hint;
    Kernel kernel;
    std::optional<doc::FaceMatch> expected;
  };
  // How the partial rows work out against {1, 2, 3}: {1, 2, 3, 4} shares three ids and beats {1,
  // 2} with two, despite its extra id. {1, 2, 8, 9} and {1, 2, 9} both share two, but the second
  // has one extra against two. {0, 3} and {3, 4} tie on both counts, so the earlier face is taken
  // even though the hint names the later one.
  const Case cases[] = {
      {"one exact candidate wins whatever the hint and witness", stored,
       {other, stored, name(7, kWall, {1, 2, 3, 4})}, 0, {std::set<std::uint32_t>{0}, {}}, doc::FaceMatch{1, true}},
      {"the witness singles out one of two", stored, {stored, other, stored}, 0, {std::set<std::uint32_t>{2}, {}},
       doc::FaceMatch{2, true}},
      {"a witness in both falls to the hint", stored, {stored, other, stored}, 2,
       {std::set<std::uint32_t>{0, 2}, {}}, doc::FaceMatch{2, false}},
      {"a witness in none falls to the larger area", stored, {stored, other, stored}, 1,
       {std::set<std::uint32_t>{}, {{0, 5}, {2, 9}}}, doc::FaceMatch{2, false}},
      {"no witness, hint among them", stored, {stored, stored}, 1, {}, doc::FaceMatch{1, false}},
      {"no witness, hint elsewhere: larger area", stored, {stored, stored, other}, 2, {{}, {{0, 9}, {1, 5}}},
       doc::FaceMatch{0, false}},
      {"equal areas: the lower ordinal", stored, {other, stored, stored}, 0, {{}, {{1, 4}, {2, 4}}},
       doc::FaceMatch{1, false}},
      {"unmeasurable areas count as 0", stored, {stored, stored}, 9, {{}, {{1, 0.5}}}, doc::FaceMatch{1, false}},
      {"more shared ids win", stored, {name(7, kWall, {1, 2}), name(7, kWall, {1, 2, 3, 4})}, 0, {},
       doc::FaceMatch{1, false}},
      {"equal shares: fewer extras win", stored, {name(7, kWall, {1, 2, 8, 9}), name(7, kWall, {1, 2, 9})}, 0, {},
       doc::FaceMatch{1, false}},
      {"equal shares and extras: the earlier face", stored, {name(7, kWall, {0, 3}), name(7, kWall, {3, 4})}, 1, {},
       doc::FaceMatch{0, false}},
      {"nothing shared is never chosen", stored, {name(7, kWall, {4, 5}), name(7, kWall, {})}, 0, {}, std::nullopt},
      {"other makers and roles are no candidates", stored, {name(8, kWall, {1, 2, 3}), name(7, kCap, {1, 2, 3})}, 0,
       {}, std::nullopt},
      {"no faces at all", stored, {}, 0, {}, std::nullopt},
      {"an empty name matches an empty one exactly", name(7, kCap, {}), {name(7, kCap, {5}), name(7, kCap, {})}, 0,
       {}, doc::FaceMatch{1, true}},
      {"an empty name against named candidates", name(7, kCap, {}), {name(7, kCap, {5}), name(7, kCap, {6})}, 0, {},
       std::nullopt},
      {"steps must agree in kind, feature, slot and slotV", name(7, kWall, {1}, {kStep}),
       {name(7, kWall, {1}, {{NameStepKind::mirror, 50, 1, 2}}), name(7, kWall, {1}, {{NameStepKind::pattern, 51, 1, 2}}),
        name(7, kWall, {1}, {{NameStepKind::pattern, 50, 0, 2}}), name(7, kWall, {1}, {{NameStepKind::pattern, 50, 1, 0}}),
        name(7, kWall, {1})},
       0, {}, std::nullopt},
      {"a stored name without a maker is gone", name(0, kWall, {1}), {name(0, kWall, {1})}, 0, {}, std::nullopt},
      {"a stored name without a role is gone", name(7, FaceRole::none, {1}), {name(7, FaceRole::none, {1})}, 0, {},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const detail::Probe probe = c.kernel.probe();
    // The probe is handed over only when the row has a witness; calling it without one would read
    // an empty optional. The measure is handed over in every row, since sizes can decide with or
    // without a witness.
    auto got = detail::chooseFace(c.names, c.stored, c.hint, c.kernel.hits ? &probe : nullptr, c.kernel.measure());
    if (!c.expected) {
      ASSERT_FALSE(got.ok());
      // Compares the whole error, code and message. The message names the sketch because a face is
      // looked up here on a sketch's behalf; the edge version has its own text.
      EXPECT_EQ(*got.error, makeError(ErrorCode::LostReference, "the face this sketch was drawn on is gone"));
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error->message;
    EXPECT_EQ(*got, *c.expected);
  }
}

TEST(MatchFace, AsksTheKernelOnlyAboutSeveralExactCandidates) {
  const FaceIdentity stored = name(7, kWall, {1});
  // The witness lies in candidate 0 alone. One Kernel serves all the calls below, so its count
  // runs on from one to the next.
  Kernel kernel{std::set<std::uint32_t>{0}, {}};
  const detail::Probe probe = kernel.probe();
  // One exact name next to a partial one is already decided, and the two partial names after it
  // are ranked by their ids alone. Neither case may cost a geometry query.
  ASSERT_TRUE(detail::chooseFace({stored, name(7, kWall, {1, 2})}, stored, 1, &probe, kernel.measure()).ok());
  ASSERT_TRUE(detail::chooseFace({name(7, kWall, {1, 2}), name(7, kWall, {1, 3})}, stored, 1, &probe,
                                 kernel.measure()).ok());
  EXPECT_EQ(kernel.calls, 0);
  // Every exact candidate is tested against the witness, also after a first hit.
  ASSERT_TRUE(detail::chooseFace({stored, stored, stored}, stored, 1, &probe, kernel.measure()).ok());
  // Three probes and no measurement: the witness singled out candidate 0, so sizes were never
  // needed.
  EXPECT_EQ(kernel.calls, 3);
}

TEST(MatchEdge, ChoosesAmongCandidateNames) {
  const FaceIdentity cap = name(7, FaceRole::startCap, {100});
  const FaceIdentity wall = name(7, kWall, {11});
  // The order of the two faces matters. An edge with the same faces swapped can still be found by
  // score, but it does not count as exact.
  const EdgeIdentity stored{cap, wall};
  struct Case {
    const char* what;
    EdgeIdentity stored;
    std::vector<EdgeIdentity> names;
    std::uint32_t hint;
    Kernel kernel;
    std::optional<doc::FaceMatch> expected;
  };
  // In the row on equal pair scores, the first candidate matches crossed: it shares 11 and 100 and
  // has the extras 12 and 101. The second matches straight with the same two ids and only 102
  // extra, so it wins. In the row that picks the longest edge, the hint points at the swapped
  // edge, which is not exact, so length 7 beats length 3.
  const Case cases[] = {
      {"the exact edge", stored, {{cap, name(7, kWall, {12})}, stored}, 0, {}, doc::FaceMatch{1, true}},
      {"a crossed edge scores but is never exact", stored, {{wall, cap}}, 0, {}, doc::FaceMatch{0, false}},
      {"equal pair scores: fewer extras win, straight or crossed", stored,
       {{name(7, kWall, {11, 12}), name(7, FaceRole::startCap, {100, 101})},
        {name(7, FaceRole::startCap, {100, 102}), name(7, kWall, {11})}},
       0, {}, doc::FaceMatch{1, false}},
      {"unnamed faces and twin faces are no candidates", stored, {{FaceIdentity{}, wall}, {cap, cap}, {wall, wall}}, 0,
       {}, std::nullopt},
      {"a stored edge between twin faces is gone", EdgeIdentity{cap, cap}, {{cap, cap}}, 0, {}, std::nullopt},
      {"a stored edge with an unnamed face is gone", EdgeIdentity{FaceIdentity{}, wall}, {{FaceIdentity{}, wall}}, 0,
       {}, std::nullopt},
      {"several exact: the witness", stored, {stored, stored}, 0, {std::set<std::uint32_t>{1}, {}},
       doc::FaceMatch{1, true}},
      {"several exact, hint elsewhere: the longest", stored, {stored, {wall, cap}, stored}, 1, {{}, {{0, 3}, {2, 7}}},
       doc::FaceMatch{2, false}},
      {"several exact of equal length: the lower ordinal", stored, {stored, stored}, 5, {{}, {{0, 7}, {1, 7}}},
       doc::FaceMatch{0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const detail::Probe probe = c.kernel.probe();
    auto got = detail::chooseEdge(c.names, c.stored, c.hint, c.kernel.hits ? &probe : nullptr, c.kernel.measure());
    if (!c.expected) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(*got.error, makeError(ErrorCode::LostReference, "an edge this fillet rounds is gone"));
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error->message;
    EXPECT_EQ(*got, *c.expected);
  }
}

// A tie is among pieces only when every face carrying the name lies on the chosen one's surface.
TEST(MatchFace, ATieAmongPiecesOnlyIsTakenWhole) {
  const FaceIdentity stored = name(7, kWall, {1, 2, 3});
  const FaceIdentity other = name(7, kWall, {1, 2});
  // Faces 0, 2 and 3 carry the stored name exactly; face 1 has only part of it and must never be
  // counted as a piece.
  const std::vector<FaceIdentity> names{stored, other, stored, stored};
  // Says every face except 3 lies on the surface of the chosen one, which arrives as the first
  // argument.
  const detail::Joined notThree = [](std::uint32_t, std::uint32_t b) { return b != 3; };
  const detail::Joined all = [](std::uint32_t, std::uint32_t) { return true; };
  EXPECT_EQ(detail::otherPieces(names, 0, notThree), (std::vector<std::uint32_t>{2}));
  EXPECT_FALSE(detail::onlyPieces(names, stored, 0, 1));  // face 3 carries the name elsewhere
  EXPECT_EQ(detail::otherPieces(names, 0, all), (std::vector<std::uint32_t>{2, 3}));
  // The chosen face and its two other pieces account for all three carriers of the name. With one
  // other piece, as above, a carrier is left over and the tie is a real one.
  EXPECT_TRUE(detail::onlyPieces(names, stored, 0, 2));
  EXPECT_FALSE(detail::onlyPieces(names, stored, 1, 0));  // a partial name is no tie
}

// Two boxes under one maker, so every name is carried twice: a small one at the origin and a
// larger one beside it.
struct TwinBoxes : ::testing::Test {
  geom::ShapePtr shape;
  void SetUp() override {
    auto both = geom::gather({boxShape(7, 10, 10, 10), boxShape(7, 20, 20, 10, 50)});
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the shape
    // without checking it.
    ASSERT_TRUE(both.ok());
    shape = *both;
  }
  // The ordinals carrying a name, small box first.
  std::vector<std::uint32_t> facesNamed(const FaceIdentity& face) {
    std::vector<std::uint32_t> out;
    auto names = geom::faceNameList(shape);
    for (std::uint32_t i = 0; i < names->size(); ++i) {
      if ((*names)[i] == face) out.push_back(i);
    }
    // The order of faces in the gathered shape is not relied on. Sorting by the x of the centroid
    // puts the small box at the origin first, so twins[0] is its face.
    std::sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) {
      return geom::faceAt(shape, a)->centroid[0] < geom::faceAt(shape, b)->centroid[0];
    });
    return out;
  }
  std::vector<std::uint32_t> edgesNamed(const EdgeIdentity& edge) {
    std::vector<std::uint32_t> out;
    auto names = geom::edgeNameList(shape);
    for (std::uint32_t i = 0; i < names->size(); ++i) {
      if ((*names)[i] == edge) out.push_back(i);
    }
    // Sorted by length, since the same edge is 10 long on the small box and 20 on the large one.
    // twins[0] is therefore the short edge.
    std::sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) {
      return geom::edgeAt(shape, a)->length < geom::edgeAt(shape, b)->length;
    });
    return out;
  }
};

TEST_F(TwinBoxes, FacesByWitnessOrArea) {
  const FaceIdentity top = name(7, kCap, {100});
  auto twins = facesNamed(top);
  ASSERT_EQ(twins.size(), 2u);
  const double onSmall[3] = {5, 5, 10};
  const double onNeither[3] = {30, 5, 10};
  // A hint that is neither twin, so that the witness or the area has to decide. It is 0 unless
  // face 0 is a twin, and then 99, which is past the 12 faces of two boxes.
  const std::uint32_t elsewhere = 0 == twins[0] || 0 == twins[1] ? 99 : 0;
  EXPECT_EQ(*matchFace(shape, top, elsewhere, onSmall), (doc::FaceMatch{twins[0], true}));
  // The tops lie in one plane, so a tie between them is a tie among pieces only.
  EXPECT_EQ(*matchFace(shape, top, elsewhere, onNeither), (doc::FaceMatch{twins[1], false, true}));
  // With no witness and a useless hint the larger top wins, 20 by 20 against 10 by 10. On the next
  // line the hint names the small top and outranks its smaller area.
  EXPECT_EQ(*matchFace(shape, top, elsewhere, nullptr), (doc::FaceMatch{twins[1], false, true}));
  EXPECT_EQ(*matchFace(shape, top, twins[0], nullptr), (doc::FaceMatch{twins[0], false, true}));
  // A null shape is reported as a lost reference, the same as a name that is not found.
  EXPECT_EQ(matchFace(nullptr, top, 0, nullptr).error->message, "the face this sketch was drawn on is gone");
}

TEST_F(TwinBoxes, EdgesByWitnessOrLength) {
  const EdgeIdentity rim{name(7, kCap, {100}), name(7, kWall, {11})};
  auto twins = edgesNamed(rim);
  ASSERT_EQ(twins.size(), 2u);
  // The middle of the small box's top edge along y = 0. The hint of 99 used below is past the 24
  // edges of two boxes, so only the witness or the length can choose.
  const double onShort[3] = {5, 0, 10};
  EXPECT_EQ(*matchEdge(shape, rim, 99, onShort), (doc::FaceMatch{twins[0], true}));
  EXPECT_EQ(*matchEdge(shape, rim, 99, nullptr), (doc::FaceMatch{twins[1], false, true}));  // on one line
  EXPECT_EQ(matchEdge(nullptr, rim, 0, nullptr).error->message, "an edge this fillet rounds is gone");
}

}  // namespace
}  // namespace dulko::rebuild
