// A pick made before an upstream cut split its edge or face means the whole of it: fillets,
// chamfers, shells and threads take every piece that carries the picked name, while the pick's
// witness point still tells the pieces of one edge from another edge of the same two faces. A
// piece the kernel cannot take leaves the feature warned. Documents saved before the witness was
// kept on the edge still build.
#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "geom/numbering.h"

#include "tests/capi/capi_fixtures.h"

namespace dulko::capi::testing {
namespace {

// A block whose vertical edge at (40, 0) a notch at z 1..3 splits into a 1 mm stub and a 7 mm
// piece once the notch is switched on; the fillet is put on that edge while the notch is off.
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

class SplitPiecesTest : public EngineTest {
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

TEST_F(SplitPiecesTest, TheFilletRoundsEveryPieceOfTheEdge) {
  std::int32_t line = 0;
  ASSERT_EQ(dk_engine_run_script(e, kSplitEdge, &line), DK_STATUS_OK) << dk_engine_last_error(e) << " at " << line;
  EXPECT_EQ(named("Fillet1")->state, doc::FeatureState::ok) << named("Fillet1")->failure;
  std::vector<double> rounds = roundAreas(e);
  std::sort(rounds.begin(), rounds.end());
  ASSERT_EQ(rounds.size(), 2u);
  EXPECT_NEAR(rounds[0], kStub, 1e-3);
  EXPECT_NEAR(rounds[1], kLongPiece, 1e-3);
  // The witness lies on the edge where it was picked, in the plane of its face.
  const doc::Ref& edge = std::get<doc::BevelPayload>(named("Fillet1")->payload).edges.at(0);
  auto frame = d().edgeWitnessFrame(edge, d().features.size());
  ASSERT_TRUE(frame);
  const double picked[3] = {40, 0, 5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(frame->origin[i] + edge.edgeU * frame->u[i] + edge.edgeV * frame->v[i], picked[i], 1e-9) << i;
  }
  // A fresh load builds the same.
  EXPECT_EQ(reloaded(saved(e)).first.size(), 2u);
}

// A document of version 44 measured the witness in the raw frame of a wall, where the height
// along the extrusion is lost: its witness lies on the stub, which still singles the edge out, so
// the fillet builds without a warning and rounds both pieces, also once saved again in the newer
// version.
TEST_F(SplitPiecesTest, ADocumentSavedBeforeBuildsAsItDid) {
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

  DkEngine* again = nullptr;
  ASSERT_EQ(dk_engine_create(&again), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_load(again, text.c_str()), DK_STATUS_OK) << dk_engine_last_error(again);
  dk_engine_pump(again);
  std::swap(e, again);
  EXPECT_EQ(named("Fillet1")->state, doc::FeatureState::ok) << named("Fillet1")->failure;
  std::swap(e, again);
  dk_engine_destroy(again);

  const auto [rounds, resaved] = reloaded(text);
  EXPECT_EQ(rounds.size(), 2u);
  EXPECT_NE(resaved.find("\"edgeWitnessRaw\": true"), std::string::npos);
  const auto [again2, same] = reloaded(resaved);
  EXPECT_EQ(again2.size(), 2u);
  EXPECT_EQ(same, resaved);
}

// A 40 x 20 x 10 block with a cut made after it and switched off; `pick` is made on the whole
// block, then the cut is switched on and splits what was picked.
std::string splitLater(const std::string& cut, const std::string& pick) {
  return "dcmd 1\n"
         "sketch on XY -> $s\n"
         "rect $s at (0, 0) width \"40\" height \"20\"\n"
         "extrude profile ($s, 0) distance \"10\" -> $b\n"
         "!pump\n" +
         cut + " -> $cut\nsuppress $cut on\n!pump\n" + pick + "\n!pump\nsuppress $cut off\n!pump\n";
}

// A groove across the block's top at x 28..32, 4 deep.
const std::string kGroove = "sketch on XZ -> $g\nrect $g at (28, 6) width \"4\" height \"10\"\n"
                            "extrude profile ($g, 0) distance \"-30\" cut $b";
// A notch at the vertical edge through (40, 0), z 2..4.
const std::string kNotch = "plane on XY offset \"0\" \"0\" \"2\" rotate \"0\" \"0\" \"0\" -> $pl\n"
                           "sketch on $pl -> $n\nrect $n at (35, -5) width \"10\" height \"10\"\n"
                           "extrude profile ($n, 0) distance \"2\" cut $b";

std::vector<double> curvedAreas(const std::vector<geom::FaceInfo>& faces) {
  std::vector<double> out;
  for (const geom::FaceInfo& f : faces) {
    if (!f.planar) out.push_back(f.area);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(SplitPiecesTest, SetReadersTakeEveryPieceOfTheirPick) {
  struct Case {
    const char* what;
    std::string script;
    const char* feature;
    doc::FeatureState state;
    const char* warning;  // a part of the feature's warning; "" when it has none
    std::function<void(const std::vector<geom::FaceInfo>&)> check;
  };
  const Case cases[] = {
      {"a chamfer on the top edge the groove splits bevels both pieces",
       splitLater(kGroove, "chamfer edge ($b, 3) distance \"1\""), "Chamfer1", doc::FeatureState::ok, "",
       [](const std::vector<geom::FaceInfo>& faces) {
         EXPECT_EQ(faces.size(), 12u);
         double bevelled = 0;
         for (const geom::FaceInfo& f : faces) {
           if (f.planar && std::abs(f.normal[1] + M_SQRT1_2) < 1e-6) bevelled += f.area;
         }
         EXPECT_NEAR(bevelled, 36 * M_SQRT2, 1e-6);  // 28 + 8 mm of a 1 mm chamfer
       }},
      {"a fillet on the vertical edge the notch splits rounds both pieces",
       splitLater(kNotch, "fillet edge ($b, 1) radius \"1\""), "Fillet1", doc::FeatureState::ok, "",
       [](const std::vector<geom::FaceInfo>& faces) {
         const std::vector<double> rounds = curvedAreas(faces);
         ASSERT_EQ(rounds.size(), 2u);
         EXPECT_NEAR(rounds[0], 2 * M_PI / 2, 1e-3);  // z 0..2
         EXPECT_NEAR(rounds[1], 6 * M_PI / 2, 1e-3);  // z 4..10
       }},
      {"a radius the stub cannot take rounds the picked piece only, warned",
       splitLater(kNotch, "fillet edge ($b, 1) radius \"6\""), "Fillet1", doc::FeatureState::warned,
       "not every piece of a split edge could be rounded",
       [](const std::vector<geom::FaceInfo>& faces) { EXPECT_EQ(curvedAreas(faces).size(), 1u); }},
      {"a shell opens both pieces of the top face the groove splits",
       splitLater(kGroove, "shell face ($b, facing (0, 0, 1)) thickness \"1\""), "Shell1", doc::FeatureState::ok, "",
       [](const std::vector<geom::FaceInfo>& faces) {
         // What faces up at the top is the rim of the walls, which the shell leaves unnamed: no lid.
         double rims = 0;
         for (const geom::FaceInfo& f : faces) {
           if (!f.planar || f.normal[2] < 0.5 || std::abs(f.centroid[2] - 10) > 1e-6) continue;
           EXPECT_TRUE(f.identity.unnamed()) << "a lid of area " << f.area << " is left";
           rims += f.area;
         }
         EXPECT_NEAR(rims, (28 * 20 - 26 * 18) + (8 * 20 - 6 * 18), 1e-6);
       }},
      // A boss split by a ring groove at z 8..12; the thread, 6 mm from the boss's free end, is
      // measured over the whole face, so it stays on the upper piece. Its face has no frame to
      // hold a witness, but the tie is among the pieces alone, all of which it takes: ok.
      {"a thread runs over the joint extent of the pieces of its face",
       "dcmd 1\n"
       "sketch on XY -> $s\ncircle $s at (0, 0) radius \"5\"\nextrude profile ($s, 0) distance \"20\" -> $b\n!pump\n"
       "plane on XY offset \"0\" \"0\" \"8\" rotate \"0\" \"0\" \"0\" -> $pl\nsketch on $pl -> $g\n"
       "circle $g at (0, 0) radius \"10\"\ncircle $g at (0, 0) radius \"4\"\n"
       "extrude profile ($g, 0) distance \"4\" cut $b -> $cut\nsuppress $cut on\n!pump\n"
       "thread face ($b, 0) pitch \"1\" length \"6\" offset \"0\"\n!pump\nsuppress $cut off\n!pump\n",
       "Thread1", doc::FeatureState::ok, "",
       [](const std::vector<geom::FaceInfo>& faces) {
         int above = 0;
         for (const geom::FaceInfo& f : faces) {
           if (f.planar || !f.identity.unnamed()) continue;
           EXPECT_GT(f.centroid[2], 12) << "a thread face at z " << f.centroid[2];
           ++above;
         }
         EXPECT_GT(above, 0);
       }},
      // A peg on a plate whose top edge a groove at x 24..28 splits; the pattern repeats peg,
      // groove and chamfer 40 mm along x, each instance's chamfer on both of its pieces.
      {"a pattern repeats the chamfer on every piece of each instance",
       "dcmd 1\n"
       "sketch on XY -> $s\nrect $s at (0, 0) width \"100\" height \"40\"\n"
       "extrude profile ($s, 0) distance \"5\" -> $plate\n!pump\n"
       "sketch on face ($plate, facing (0, 0, 1)) -> $p\nrect $p at (10, 10) width \"20\" height \"10\"\n"
       "extrude profile ($p, 0) distance \"10\" join $plate -> $peg\n!pump\n"
       "sketch on XZ -> $g\nrect $g at (24, 10) width \"4\" height \"10\"\n"
       "extrude profile ($g, 0) distance \"-50\" cut $plate -> $groove\nsuppress $groove on\n!pump\n"
       "!assert edge $plate 3 midpoint ~= (20, 10, 15)\nchamfer edge ($plate, 3) distance \"1\" -> $c\n!pump\n"
       "suppress $groove off\n!pump\n"
       "pattern grid count \"2\" step \"40\" \"0\" \"0\" $peg $groove $c\n!pump\n",
       "Pattern1", doc::FeatureState::ok, "",
       [](const std::vector<geom::FaceInfo>& faces) {
         int count = 0;
         double bevelled = 0;
         for (const geom::FaceInfo& f : faces) {
           if (!f.planar || std::abs(f.normal[1] + M_SQRT1_2) > 1e-6) continue;
           ++count;
           bevelled += f.area;
         }
         EXPECT_EQ(count, 4);
         EXPECT_NEAR(bevelled, 2 * 16 * M_SQRT2, 1e-6);  // 14 + 2 mm on each peg
       }},
      // Where the two faces of a D-shaped block meet twice, the edges share a name but not a
      // line: a fillet on one leaves the other sharp.
      {"another edge of the same two faces is not a piece",
       "dcmd 1\nsketch on XY -> $s\npoint $s at (-10, 0) -> $p\npoint $s at (10, 0) -> $q\n"
       "point $s at (0, 0) -> $c\nline $s from $p to $q\narc $s centre $c from $q to $p\n"
       "extrude profile ($s, 0) distance \"10\" -> $b\n!pump\n"
       "!assert edge $b 1 midpoint ~= (10, 0, 5)\nfillet edge ($b, 1) radius \"1\"\n!pump\n",
       "Fillet1", doc::FeatureState::ok, "",
       [](const std::vector<geom::FaceInfo>& faces) {
         EXPECT_EQ(faces.size(), 5u);
         EXPECT_EQ(curvedAreas(faces).size(), 2u);  // the arc's wall and one round
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dk_engine_destroy(e);
    ASSERT_EQ(dk_engine_create(&e), DK_STATUS_OK);
    std::int32_t line = 0;
    ASSERT_EQ(dk_engine_run_script(e, c.script.c_str(), &line), DK_STATUS_OK)
        << dk_engine_last_error(e) << " at " << line;
    const doc::Feature* made = named(c.feature);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->state, c.state) << made->failure;
    if (*c.warning == '\0') {
      EXPECT_EQ(made->failure, "");
    } else {
      EXPECT_NE(made->failure.find(c.warning), std::string::npos) << made->failure;
    }
    auto faces = geom::faceList(e->cache.bodyShape(named("Extrude1")->id));
    ASSERT_TRUE(faces);
    c.check(*faces);
  }
}

}  // namespace
}  // namespace dulko::capi::testing
