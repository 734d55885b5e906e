// An edge pick keeps a point of its edge, so that the fillet follows the piece it was put on
// when an upstream cut splits the edge; documents saved before the point was kept on the edge
// still build as they did.
#include <cmath>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "geom/numbering.h"

#include "tests/capi/capi_fixtures.h"

namespace dulko::capi::testing {
namespace {

// A block whose vertical edge at (40, 0) a notch at z 1..3 splits once the notch is switched on;
// the fillet is put on that edge while the notch is off.
constexpr const char* kSplitEdge = R"(dcmd 1
sketch on XY -> $s
rect $s at (0, 0) width "40" height "20"
extrude profile ($s, 0) distance "10" -> $b
!pump
plane on XY offset "0" "0" "1" rotate "0" "0" "0" -> $pl
sketch on $pl -> $n
rect $n at (35, -5) width "10" height "10"
extrude profile ($n, 0) distance "2" cut $b -> $notch
suppress $notch on
!pump
!assert edge $b 1 midpoint ~= (40, 0, 5)
fillet edge ($b, 1) radius "2" -> $f
!pump
suppress $notch off
!pump
)";

class EdgeWitnessTest : public EngineTest {
 protected:
  const doc::Feature* named(const char* name) {
    for (const doc::Feature& f : d().features) {
      if (f.name == name) return &f;
    }
    return nullptr;
  }

  // The areas of the block's curved faces: the rounds the fillet made.
  std::vector<double> roundAreas(DkEngine* engine) {
    std::vector<double> out;
    auto faces = geom::faceList(engine->cache.bodyShape(named("Extrude1")->id));
    if (!faces) return out;
    for (const geom::FaceInfo& face : *faces) {
      if (!face.planar) out.push_back(face.area);
    }
    return out;
  }

  std::string saved(DkEngine* engine) {
    std::size_t length = 0;
    EXPECT_EQ(dk_engine_save(engine, nullptr, 0, &length), DK_STATUS_OK);
    std::string text(length + 1, '\0');
    EXPECT_EQ(dk_engine_save(engine, text.data(), text.size(), &length), DK_STATUS_OK);
    text.resize(length);
    return text;
  }

  // The text loaded into a new engine and regenerated there: the rounds it makes and its save.
  std::pair<std::vector<double>, std::string> reloaded(const std::string& text) {
    DkEngine* again = nullptr;
    EXPECT_EQ(dk_engine_create(&again), DK_STATUS_OK);
    EXPECT_EQ(dk_engine_load(again, text.c_str()), DK_STATUS_OK) << dk_engine_last_error(again);
    dk_engine_pump(again);
    std::swap(e, again);
    auto result = std::make_pair(roundAreas(e), saved(e));
    std::swap(e, again);
    dk_engine_destroy(again);
    return result;
  }
};

constexpr double kLongPiece = 7 * M_PI;  // a quarter round of radius 2 along the 7 mm piece
constexpr double kStub = 1 * M_PI;       // the same along the 1 mm stub

TEST_F(EdgeWitnessTest, TheFilletStaysOnThePieceItWasPutOn) {
  std::int32_t line = 0;
  ASSERT_EQ(dk_engine_run_script(e, kSplitEdge, &line), DK_STATUS_OK) << dk_engine_last_error(e) << " at " << line;
  EXPECT_EQ(named("Fillet1")->state, doc::FeatureState::ok) << named("Fillet1")->failure;
  const std::vector<double> rounds = roundAreas(e);
  ASSERT_EQ(rounds.size(), 1u);
  EXPECT_NEAR(rounds[0], kLongPiece, 1e-3);
  // The witness lies on the edge where it was picked, in the plane of its face.
  const doc::Ref& edge = std::get<doc::BevelPayload>(named("Fillet1")->payload).edges.at(0);
  auto frame = d().edgeWitnessFrame(edge, d().features.size());
  ASSERT_TRUE(frame);
  const double picked[3] = {40, 0, 5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(frame->origin[i] + edge.edgeU * frame->u[i] + edge.edgeV * frame->v[i], picked[i], 1e-9) << i;
  }
  // A fresh load builds the same.
  EXPECT_NEAR(reloaded(saved(e)).first.at(0), kLongPiece, 1e-3);
}

// A document of version 44 measured the witness in the raw frame of a wall, where the height
// along the extrusion is lost: its fillet went onto the stub, and still does, also once saved
// again in the newer version.
TEST_F(EdgeWitnessTest, ADocumentSavedBeforeBuildsAsItDid) {
  ASSERT_EQ(dk_engine_run_script(e, kSplitEdge, nullptr), DK_STATUS_OK) << dk_engine_last_error(e);
  const doc::Ref& edge = std::get<doc::BevelPayload>(named("Fillet1")->payload).edges.at(0);
  const FaceIdentity& face = edge.edgeWitness == doc::EdgeWitnessSide::a ? edge.edge.a : edge.edge.b;
  auto raw = d().faceFrameRaw(face, d().features.size());
  ASSERT_TRUE(raw);
  // What the older stamp wrote: the picked point (40, 0, 5) in the raw frame's u and v.
  const double picked[3] = {40, 0, 5};
  double u = 0, v = 0;
  for (int i = 0; i < 3; ++i) {
    u += (picked[i] - raw->origin[i]) * raw->u[i];
    v += (picked[i] - raw->origin[i]) * raw->v[i];
  }
  std::string text = saved(e);
  ASSERT_NE(text.find("\"version\": 45"), std::string::npos);
  ASSERT_EQ(text.find("edgeWitnessRaw"), std::string::npos);
  text = std::regex_replace(text, std::regex("\"version\": 45"), "\"version\": 44");
  text = std::regex_replace(text, std::regex("\"edgeU\": [^,]+, \"edgeV\": [^,}]+"),
                            "\"edgeU\": " + std::to_string(u) + ", \"edgeV\": " + std::to_string(v));

  const auto [rounds, resaved] = reloaded(text);
  ASSERT_EQ(rounds.size(), 1u);
  EXPECT_NEAR(rounds[0], kStub, 1e-3);
  EXPECT_NE(resaved.find("\"edgeWitnessRaw\": true"), std::string::npos);
  const auto [again, same] = reloaded(resaved);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NEAR(again[0], kStub, 1e-3);
  EXPECT_EQ(same, resaved);
}

}  // namespace
}  // namespace dulko::capi::testing
