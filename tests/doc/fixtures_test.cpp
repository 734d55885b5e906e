// The shared doubles answer as the engine's oracle and asset store do.
#include <gtest/gtest.h>

#include "doc_fixtures.h"

namespace dulko::doc {
namespace {

using testing::FakeAssetLibrary;
using testing::FakeFaceOracle;

// Makes an upward-facing planar face. Two faces with the same maker and role get equal identities,
// so only x tells them apart.
OracleFace named(Id maker, FaceRole role, double x) {
  OracleFace f;
  f.planar = true;
  f.identity.maker = maker;
  f.identity.role = role;
  f.normal[2] = 1;
  f.point[0] = x;
  return f;
}

TEST(FaceOracleDouble, AnswersFromItsTables) {
  FakeFaceOracle oracle;
  auto& body = oracle.bodies[1030];
  // The body exists for positions after 2: position 2 is refused below and position 3 answers.
  body.madeAt = 2;
  body.faces = {named(1030, FaceRole::startCap, 0), named(1030, FaceRole::wall, 1), named(1030, FaceRole::wall, 5)};
  OracleEdge e;
  e.identity.a = body.faces[0].identity;
  e.identity.b = body.faces[1].identity;
  body.edges = {e};
  OracleOutline square;
  square.loops = {{OracleCurve{}, OracleCurve{}, OracleCurve{}, OracleCurve{}}};
  body.outlines = {square};
  oracle.assetFrames[{"abc", 1}] = Frame{};
  const FaceOracle& o = oracle;

  EXPECT_FALSE(o.face(1030, 2, 0).ok());  // not made yet at that point of the timeline
  EXPECT_FALSE(o.face(1040, 9, 0).ok());
  ASSERT_TRUE(o.face(1030, 3, 1).ok());
  EXPECT_EQ(o.face(1030, 3, 1)->identity.role, FaceRole::wall);
  EXPECT_FALSE(o.face(1030, 3, 3).ok());
  // Only one face bears this name, so the match is certain (true) and the hint of 2 is ignored.
  EXPECT_EQ(*o.match(1030, 3, body.faces[0].identity, 2, nullptr), (FaceMatch{0, true}));
  // Two walls share a name: the witness settles it, else the hint, else the first.
  const double nearFive[3] = {4.5, 0, 0};
  // x = 4.5 lies 0.5 from the wall at 5 and 3.5 from the one at 1, so index 2 wins over the hint.
  EXPECT_EQ(*o.match(1030, 3, body.faces[1].identity, 0, nearFive), (FaceMatch{2, true}));
  EXPECT_EQ(*o.match(1030, 3, body.faces[1].identity, 2, nullptr), (FaceMatch{2, false}));
  // Hint 0 is the start cap, which doesn't bear the name, so the first wall, index 1, is taken and
  // marked uncertain.
  EXPECT_EQ(*o.match(1030, 3, body.faces[1].identity, 0, nullptr), (FaceMatch{1, false}));
  EXPECT_EQ(o.match(1030, 3, FaceIdentity{}, 0, nullptr).error->code, ErrorCode::LostReference);
  EXPECT_EQ(*o.matchEdge(1030, 3, e.identity, 5, nullptr), (FaceMatch{0, true}));
  EXPECT_TRUE(o.edge(1030, 3, 0).ok());
  EXPECT_FALSE(o.edge(1030, 3, 1).ok());
  EXPECT_EQ(o.outline(1030, 3, 0)->loops[0].size(), 4u);
  EXPECT_FALSE(o.outline(1030, 3, 1).ok());
  EXPECT_TRUE(o.assetFaceFrame("abc", 1).ok());
  EXPECT_FALSE(o.assetFaceFrame("abc", 0).ok());
  // Failed queries count too: five for face, five for match, one for matchEdge and two each for
  // edge, outline and assetFaceFrame. A query added above changes this total.
  EXPECT_EQ(oracle.calls, 17);
}

TEST(AssetLibraryDouble, HasAndBytes) {
  FakeAssetLibrary assets;
  // The explicit length keeps the leading zero byte; built from the bare literal, the string would
  // be empty.
  assets.blobs["d1"] = std::string("\0\x01", 2);
  const AssetLibrary& a = assets;
  EXPECT_TRUE(a.has("d1"));
  EXPECT_FALSE(a.has("d2"));
  ASSERT_NE(a.bytes("d1"), nullptr);
  EXPECT_EQ(a.bytes("d1")->size(), 2u);
  EXPECT_EQ(a.bytes("d2"), nullptr);
}

}  // namespace
}  // namespace dulko::doc
