// Undo and redo give back exactly what was there: scripts that once moved a mated part or left a
// step half redone, and the round trip over the suite's models.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tool/tool_fixtures.h"

namespace dulko::harness {
namespace {

using testing::makeReplay;
using testing::play;

// A lid seated on a base: both parts in one step, the mate in the next.
const std::string kMatedLid =
    "begin_group\n"
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"40\" height \"20\"\n"
    "extrude profile ($s, 0) distance \"10\" -> $base\n"
    "part -> $p2 $xy2\n"
    "activate part $p2\n"
    "sketch on $xy2 -> $s2\n"
    "rect $s2 at (0, 0) width \"6\" height \"4\"\n"
    "extrude profile ($s2, 0) distance \"2\" -> $lid\n"
    "end_group\n"
    "!pump\n"
    "begin_group\n"
    "mate face ($lid, facing (0, 0, -1)) to face ($base, facing (0, 0, 1))\n"
    "end_group\n"
    "!pump\n"
    "!assert part $p2 origin ~= (17, 8, 10)\n";
const std::string kSeated = "!pump\n!assert part $p2 origin ~= (17, 8, 10)\n";

// One step makes a body and rounds one of its edges; a pump inside the step gives the edge.
const std::string kRoundedBlock =
    "begin_group\n"
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"10\" height \"20\"\n"
    "extrude profile ($s, 0) distance \"5\" -> $b\n"
    "!pump\n"
    "fillet edge ($b, 0) radius \"1\"\n"
    "end_group\n"
    "!pump\n"
    "!assert features == 3\n";

TEST(HistoryScripts, RedoReappliesWhatTheStepApplied) {
  struct Case {
    const char* what;
    std::string script;
  };
  const std::vector<Case> cases{
      {"undo, redo of a mate", kMatedLid + "!undo\n!redo\n" + kSeated},
      {"undo-all, redo-all of mated parts", kMatedLid + "!undo\n!undo\n!redo\n!redo\n" + kSeated},
      {"undo-all, pump, redo-all of mated parts", kMatedLid + "!undo\n!undo\n!pump\n!redo\n!redo\n" + kSeated},
      {"undo, pump, redo of a mate", kMatedLid + "!undo\n!pump\n!redo\n" + kSeated},
      {"undo, pump, redo of a rounded body", kRoundedBlock + "!undo\n!pump\n!redo\n!pump\n!assert features == 3\n"},
      {"undo, redo of a rounded body", kRoundedBlock + "!undo\n!redo\n!pump\n!assert features == 3\n"},
  };
  for (const Case& c : cases) {
    auto replay = makeReplay();
    EXPECT_TRUE(play(*replay, c.script)) << c.what << ": " << replay->error << " at line " << replay->errorLine;
    EXPECT_EQ(dk_engine_redo_depth(replay->engine), 0u) << c.what;
    EXPECT_EQ(dk_engine_undo_depth(replay->engine), c.script.starts_with(kMatedLid) ? 2u : 1u) << c.what;
  }
}

// A block with one hole, then a pattern of the hole that cuts the same block again.
const std::string kPatternedHole =
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"40\" height \"20\"\n"
    "extrude profile ($s, 0) distance \"10\" -> $base\n"
    "!pump\n"
    "sketch on face ($base, facing (0, 0, 1)) -> $s3\n"
    "circle $s3 at (8, 8) radius \"3\"\n"
    "extrude profile ($s3, 0) distance \"-30\" cut $base -> $hole\n"
    "!pump\n"
    "pattern grid count \"3\" step \"6\" \"0\" \"0\" $hole -> $pat\n"
    "!pump\n";

// The STEP text of every body of the last pump from its data on (the header carries the time),
// without the number the kernel's writer counts its products by over the whole process.
std::string stepData(DkEngine* e) {
  static const std::regex product(R"(STEP translator ([0-9.]+) [0-9]+)");
  std::string text = testing::copiedText(
      [e](char* b, std::size_t c, std::size_t* l) { return dk_engine_export_step(e, nullptr, 0, b, c, l); });
  std::size_t const data = text.find("\nDATA;");
  EXPECT_NE(data, std::string::npos);
  return std::regex_replace(data == std::string::npos ? text : text.substr(data), product, "STEP translator $1 _");
}

// A body an earlier state handed back must be the one that state built: the pattern's Boolean
// must not have changed it on the way (its tolerances would say so in the STEP).
TEST(HistoryScripts, APatternSuppressedOrUndoneHandsBackTheBodyAFreshLoadBuilds) {
  struct Case {
    const char* what;
    std::string tail;
  };
  for (const Case& c : {Case{"suppressed", "suppress $pat on\n!pump\n"}, Case{"undone", "!undo\n!pump\n"}}) {
    SCOPED_TRACE(c.what);
    auto replay = makeReplay();
    ASSERT_TRUE(play(*replay, kPatternedHole + c.tail)) << replay->error << " at line " << replay->errorLine;
    ASSERT_EQ(dk_engine_body_count(replay->engine), 1u);
    const std::string edited = stepData(replay->engine);
    EXPECT_NE(edited.find("LENGTH_MEASURE(1.E-07)"), std::string::npos);

    testing::EnginePtr fresh = testing::newEngine();
    ASSERT_EQ(dk_engine_load(fresh.get(), testing::savedText(replay->engine).c_str()), DK_STATUS_OK);
    dk_engine_pump(fresh.get());
    EXPECT_TRUE(stepData(fresh.get()) == edited);
  }
}

// --- The round trip over the suite's models ---

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The saved document without what every undo and redo changes by design: the revision, and for
// a comparison with a new document also the id and name counters, which never go back.
std::string comparable(std::string saved, bool counters) {
  static const std::regex revision(R"("revision": *[0-9]+)");
  static const std::regex nextId(R"("nextId": *[0-9]+)");
  static const std::regex names(R"("counters": *\{[^}]*\})");
  saved = std::regex_replace(saved, revision, "\"revision\": _");
  if (counters) {
    saved = std::regex_replace(saved, nextId, "\"nextId\": _");
    saved = std::regex_replace(saved, names, "\"counters\": _");
  }
  return saved;
}

struct BodyShape {
  std::uint64_t id = 0;
  std::uint32_t faces = 0;
  double area = 0;
  double volume = 0;
  std::array<float, 6> bounds{};
};

// The bodies of the last pump: faces and their area from the engine, volume and bounds from the
// body's last mesh.
std::vector<BodyShape> bodiesOf(Replay& replay) {
  std::vector<BodyShape> out;
  for (std::uint32_t i = 0; i < dk_engine_body_count(replay.engine); ++i) {
    BodyShape b;
    b.id = dk_engine_body_at(replay.engine, i);
    EXPECT_EQ(dk_engine_body_face_count(replay.engine, b.id, &b.faces), DK_STATUS_OK);
    std::vector<double> areas(b.faces);
    std::uint32_t n = b.faces;
    if (n > 0) {
      EXPECT_EQ(
          dk_engine_body_face_list(replay.engine, b.id, &n, nullptr, nullptr, nullptr, nullptr, areas.data(), nullptr),
          DK_STATUS_OK);
    }
    for (double a : areas) b.area += a;
    auto mesh = replay.meshes.find(b.id);
    if (mesh != replay.meshes.end() && mesh->second != nullptr) {
      DkMeshView view = dk_mesh_view(mesh->second);
      std::copy(view.bounds, view.bounds + 6, b.bounds.begin());
      for (std::uint32_t t = 0; t < view.triangleCount; ++t) {
        const float* p[3];
        for (int k = 0; k < 3; ++k) p[k] = view.positions + std::size_t{view.indices[3 * t + k]} * 3;
        b.volume +=
            (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
             p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
            6.0;
      }
    }
    out.push_back(b);
  }
  return out;
}

void expectSameBodies(const std::vector<BodyShape>& got, const std::vector<BodyShape>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  auto close = [](double a, double b) { return std::abs(a - b) <= 1e-6 * (1 + std::abs(b)); };
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id) << what;
    EXPECT_EQ(got[i].faces, want[i].faces) << what << ", body " << want[i].id;
    EXPECT_TRUE(close(got[i].area, want[i].area)) << what << ", body " << want[i].id;
    EXPECT_TRUE(close(got[i].volume, want[i].volume)) << what << ", body " << want[i].id;
    for (int k = 0; k < 6; ++k)
      EXPECT_TRUE(close(got[i].bounds[k], want[i].bounds[k])) << what << ", body " << want[i].id;
  }
}

struct Model {
  std::string name;
  std::string script;  // with its header

  friend void PrintTo(const Model& model, std::ostream* out) { *out << model.name; }
};

// The example, the stored reports' scripts, the scripts above, and models of the command tables.
std::vector<Model> suiteModels() {
  std::vector<Model> models;
  const fs::path source(DULKO_TOOL_TESTS);
  models.push_back({"examples/plate.dcmd", fileText(source / ".." / ".." / "examples" / "plate.dcmd")});
  models.push_back({"mated lid", "dcmd 1\n" + kMatedLid});
  models.push_back({"rounded block", "dcmd 1\n" + kRoundedBlock});
  for (const char* folder : {"reports", "history_models"}) {
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::directory_iterator(source / folder)) {
      if (entry.path().extension() == ".dcmd") scripts.push_back(entry.path());
    }
    std::sort(scripts.begin(), scripts.end());
    for (const fs::path& script : scripts) {
      models.push_back({std::string(folder) + "/" + script.filename().string(), fileText(script)});
    }
  }
  return models;
}

std::string saved(Replay& replay) {
  std::string text;
  EXPECT_TRUE(replay.save(replay.engine, text)) << replay.error;
  return text;
}

// Undo everything gives the new document; redo after undo (with or without a pump between) gives
// the same document and, pumped, the same bodies, for one step and for all of them.
void expectRoundTrips(const Model& model, const std::string& fresh) {
  auto parsed = serial::parse(model.script);
  if (!parsed.ok()) return;  // a stored report of a script that does not parse
  auto replay = makeReplay();
  // Scripts that stop early (a failed assertion, a refusal) leave the model they built so far.
  (void)replay->run(*parsed.value);
  (void)dk_engine_end_group(replay->engine);
  replay->settle();
  DkEngine* e = replay->engine;
  auto document = [&](bool counters) { return comparable(saved(*replay), counters); };
  const std::string& empty = fresh;
  const std::uint64_t steps = dk_engine_undo_depth(e);
  ASSERT_GT(steps, 0u);
  const std::string original = document(false);
  const std::vector<BodyShape> originalBodies = bodiesOf(*replay);

  // Each step from the top: undo, pump, redo, pump gives back the step's document and bodies. The
  // undo that moves on to the next step follows without a pump, on the geometry of the step above.
  std::string here = original;
  std::vector<BodyShape> bodies = originalBodies;
  for (std::uint64_t k = steps; k > 0; --k) {
    const std::string step = "step " + std::to_string(k);
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK) << step << ": " << dk_engine_last_error(e);
    replay->settle();
    std::string below = document(false);
    std::vector<BodyShape> belowBodies = bodiesOf(*replay);
    ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK) << step << ": " << dk_engine_last_error(e);
    replay->settle();
    EXPECT_EQ(document(false), here) << step;
    expectSameBodies(bodiesOf(*replay), bodies, step);
    ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK) << step << ": " << dk_engine_last_error(e);
    here = std::move(below);
    bodies = std::move(belowBodies);
  }
  EXPECT_EQ(document(true), empty);

  // Undo-all, pump, redo-all; then undo-all and redo-all with no pump between.
  replay->settle();
  EXPECT_EQ(dk_engine_body_count(e), 0u);
  for (int round = 0; round < 2; ++round) {
    for (std::uint64_t k = 0; k < steps; ++k) ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK) << dk_engine_last_error(e);
    EXPECT_EQ(document(false), original) << "round " << round << ", before the pump";
    replay->settle();
    EXPECT_EQ(document(false), original) << "round " << round;
    expectSameBodies(bodiesOf(*replay), originalBodies, "redo-all");
    for (std::uint64_t k = 0; k < steps; ++k) ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK) << dk_engine_last_error(e);
  }
  EXPECT_EQ(document(true), empty);
}

// Two squares side by side, the left one w wide; w shrinks, then the right square is extruded
// ("ok" only on the region it was picked on).
const std::string kSquares =
    "param w = \"30\" -> $w\n"
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"w\" height \"10\"\n"
    "rect $s at (30, 0) width \"10\" height \"10\"\n"
    "!pump\n";
const std::string kUndoTwoRedoTwo = "!undo\n!undo\n!pump\n!redo\n!redo\n!pump\n";

// Several steps redone before a pump: each gives back what its undo took, not picks drawn again
// from a sketch that is not solved yet.
TEST(HistoryScripts, RedoneStepsKeepTheirPicksWhateverWasPumped) {
  struct Case {
    const char* what;
    std::string script;
  };
  const std::vector<Case> cases{
      {"an extrude on a moved region",
       kSquares + "set param $w = \"20\"\n!pump\nextrude profile ($s, 1) distance \"5\" -> $e\n!pump\n" +
           kUndoTwoRedoTwo + "!assert feature $e == ok\n"},
      {"an accepted profile",
       "param w = \"10\" -> $w\n"
       "sketch on XY -> $s\n"
       "rect $s at (0, 0) width \"w * 2\" height \"w\"\n"
       "extrude profile ($s, 0) distance \"5\" -> $b\n"
       "rect $s at (2.5, 1) width \"6\" height \"3.3\"\n"
       "!pump\n"
       "set param $w = \"6\"\n"
       "!pump\n"
       "accept profile $b\n"
       "!pump\n" +
           kUndoTwoRedoTwo + "!assert feature $b == ok\n"},
  };
  for (const Case& c : cases) {
    auto replay = makeReplay();
    EXPECT_TRUE(play(*replay, c.script)) << c.what << ": " << replay->error << " at line " << replay->errorLine;
    EXPECT_EQ(dk_engine_redo_depth(replay->engine), 0u) << c.what;
  }
}

// A change that the command's own solve spread to other points (a new rectangle solved with the
// new height) is undone to the positions stored before it, bit for bit, not solved back to them.
TEST(HistoryScripts, UndoGivesBackTheStoredPositions) {
  const std::string model =
      "param h = \"5\" -> $h\n"
      "sketch on XZ -> $s\n"
      "rect $s at (-3, 1) width \"20\" height \"h + 1\"\n"
      "!pump\n";
  const std::string change = "set param $h = \"20\"\nrect $s at (1, 0) width \"1\" height \"10\"\n";
  for (const std::string& step : {change, "begin_group\n" + change + "end_group\n"}) {
    auto replay = makeReplay();
    ASSERT_TRUE(play(*replay, model)) << replay->error;
    const std::string before = comparable(testing::savedText(replay->engine), true);
    ASSERT_TRUE(play(*replay, step + "!pump\n!undo\n" + (step == change ? "!undo\n" : "") + "!pump\n"))
        << replay->error << " at line " << replay->errorLine;
    EXPECT_EQ(comparable(testing::savedText(replay->engine), true), before) << step;
  }
}

// Of two changes pumped together, the undo takes back the later one and a pump solves the earlier.
// An undo right after the redo gives back that solved document, so the edit that follows is solved
// from the same positions as without the redo and undo: on a sketch not fully constrained, the
// body would land elsewhere.
TEST(HistoryScripts, AnUndoAfterARedoGivesBackTheDocumentTheRedoFound) {
  struct Case {
    const char* what;
    std::string model;  // ends with the earlier change, not pumped
    std::string edit;   // after the undo
    std::string later = "param x = \"1 mm\"\n";
  };
  std::vector<Case> cases{
      {"a rectangle with a new width",
       "sketch on XY -> $s\n"
       "rect $s at (0, 0) width \"40\" height \"20\" -> $p0 $p1 $p2 $p3 $l0 $l1 $l2 $l3 $c0 $c1 $c2 $c3 $wd $ht\n"
       "!pump\n"
       "set dim $wd = \"20\"\n",
       "!assert point $s $p0 ~= (10, 0)\n"},
      {"a free triangle with a new angle",
       "sketch on XY -> $s\n"
       "point $s at (0, 0) -> $a\n"
       "point $s at (30, 0) -> $b\n"
       "point $s at (10, 20) -> $c\n"
       "line $s from $a to $b -> $ab\n"
       "line $s from $b to $c\n"
       "line $s from $c to $a -> $ca\n"
       "dim $s angle $ab $ca = \"60 deg\" -> $angle\n"
       "dim $s from $a to $b = \"30\" -> $side\n"
       "extrude profile ($s, 0) distance \"5\" -> $e\n"
       "!pump\n"
       "set dim $angle = \"80 deg\"\n",
       "set dim $side = \"12\"\n!pump\n"},
  };
  cases.push_back(cases[0]);
  cases.back().what = "a rectangle with a new width, then a group";
  cases.back().later = "begin_group\nparam x = \"1 mm\"\nset dim $ht = \"7\"\nend_group\n";
  for (const Case& c : cases) {
    const std::string walk = c.later + "!pump\n!undo\n!pump\n";
    SCOPED_TRACE(c.what);
    auto reference = makeReplay();
    ASSERT_TRUE(play(*reference, c.model + walk + c.edit)) << reference->error << " at line " << reference->errorLine;

    auto replay = makeReplay();
    ASSERT_TRUE(play(*replay, c.model + walk)) << replay->error << " at line " << replay->errorLine;
    const std::string found = comparable(saved(*replay), false);
    ASSERT_TRUE(play(*replay, "!redo\n!undo\n")) << replay->error;
    EXPECT_EQ(comparable(saved(*replay), false), found);
    EXPECT_TRUE(play(*replay, c.edit)) << replay->error << " at line " << replay->errorLine;
    EXPECT_EQ(comparable(saved(*replay), false), comparable(saved(*reference), false));
    expectSameBodies(bodiesOf(*replay), bodiesOf(*reference), c.what);
  }
}

// An undo and its redo with no pump between give back the bodies the last pump built: a pick on
// them is taken before the next pump.
TEST(HistoryScripts, AnUndoAndItsRedoLeaveTheBodiesAsBuilt) {
  auto replay = makeReplay();
  EXPECT_TRUE(play(*replay,
                   "param h = \"10 mm\" -> $h\n"
                   "sketch on XY -> $s\n"
                   "rect $s at (0, 0) width \"40\" height \"20\"\n"
                   "extrude profile ($s, 0) distance \"h\" -> $b\n"
                   "!pump\n"
                   "set param $h = \"15 mm\"\n"
                   "!pump\n"
                   "!undo\n"
                   "!redo\n"
                   "sketch on face ($b, facing (0, 0, 1)) -> $t\n"
                   "circle $t at (20, 10) radius \"3\"\n"
                   "extrude profile ($t, 0) distance \"5\" join $b\n"
                   "!pump\n"
                   "!assert bbox $b ~= (40, 20, 20)\n"))
      << replay->error << " at line " << replay->errorLine;
}

// The save after undo and redo, with or without a pump between and however many steps are redone
// before the next pump, is the save before the undo: only the revision differs.
TEST(HistoryScripts, RedoGivesBackTheSavedDocument) {
  const std::string model =
      kSquares +
      "begin_group\n"
      "set param $w = \"20\"\n"
      "!pump\n"
      "extrude profile ($s, 1) distance \"5\" -> $e\n"
      "end_group\n"
      "!pump\n"
      "sketch on face ($e, facing (0, 0, 1)) -> $t\n"
      "circle $t at (35, 5) radius \"2\"\n"
      "!pump\n"
      "set param $w = \"25\"\n"
      "!pump\n";
  auto replay = makeReplay();
  ASSERT_TRUE(play(*replay, model)) << replay->error << " at line " << replay->errorLine;
  DkEngine* e = replay->engine;
  const std::string original = comparable(testing::savedText(e), false);
  const std::uint64_t steps = dk_engine_undo_depth(e);
  ASSERT_GE(steps, 4u);
  for (std::uint64_t n = 1; n <= steps; ++n) {
    for (bool pumpBetween : {false, true}) {
      const std::string what = std::to_string(n) + (pumpBetween ? " steps, pumped between" : " steps");
      for (std::uint64_t k = 0; k < n; ++k) ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK) << what;
      if (pumpBetween) replay->settle();
      for (std::uint64_t k = 0; k < n; ++k) {
        ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK) << what << ": " << dk_engine_last_error(e);
      }
      EXPECT_EQ(comparable(testing::savedText(e), false), original) << what;
      replay->settle();
      EXPECT_EQ(comparable(testing::savedText(e), false), original) << what << ", pumped";
    }
  }
}

class HistoryRoundTrip : public ::testing::TestWithParam<Model> {};

TEST_P(HistoryRoundTrip, UndoAndRedoGiveBackWhatWasThere) {
  auto empty = makeReplay();
  expectRoundTrips(GetParam(), comparable(saved(*empty), true));
}

INSTANTIATE_TEST_SUITE_P(SuiteModels, HistoryRoundTrip, ::testing::ValuesIn(suiteModels()),
                         [](const ::testing::TestParamInfo<Model>& info) {
                           std::string name;
                           for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace dulko::harness
