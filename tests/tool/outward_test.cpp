// Which way the flat faces of built bodies look, as a user meets it: mirrored, revolved and
// chamfered bodies, alone and as later solids of one body, picked by direction, sketched on and
// padded; and over every stored model script, each flat face's reported normal against the
// kernel's own surface normal confirmed by a classifier of the face's solid.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capi/engine.h"
#include "geom/occt_shape.h"
#include "model_table.h"
#include "tests/common/outward_reference.h"
#include "tool_fixtures.h"

namespace dulko::harness::testing {
namespace {

namespace fs = std::filesystem;

// Half a block joined to its mirror image in YZ (faces of the mirrored half on left-handed planes).
const std::string kOutwardMirrorJoined =
    "sketch on XY -> $s\n"
    "rect $s at (0, -10) width \"40\" height \"20\"\n"
    "extrude profile ($s, 0) distance \"12\" -> $half\n"
    "!pump\n"
    "mirror body $half about YZ join -> $m\n"
    "!pump\n";

// A full turn of a 5 x 3 rectangle against the axis and a body of two copies of it along x.
const std::string kOutwardRevolvePattern =
    "sketch on XZ -> $s\n"
    "point $s at (0, 0) -> $a0\n"
    "point $s at (0, 10) -> $a1\n"
    "line $s from $a0 to $a1 -> $axis\n"
    "construction $s $axis on\n"
    "rect $s at (0, 0) width \"5\" height \"3\"\n"
    "revolve profile ($s, 0) axis $axis angle \"360\" -> $b\n"
    "pattern grid count \"3\" step \"20\" \"0\" \"0\" body $b -> $row\n"
    "!pump\n";

struct OutwardScript {
  const char* what;
  std::string body;     // without the header
  const char* refusal;  // null: every statement completes; else a text of the message that ends it
};

const std::vector<OutwardScript>& outwardScripts() {
  static const std::vector<OutwardScript> table = {
      {"a boss on the mirrored end of a mirror join", kOutwardMirrorJoined +
           "sketch on face ($half, facing (-1, 0, 0)) -> $t\n"
           "circle $t at (0, 6) radius \"3\"\n"
           "extrude profile ($t, 0) distance \"5\" join $half -> $boss\n"
           "!pump\n"
           "!assert feature $boss == ok\n"
           "!assert bbox $half ~= (85, 23, 12) tol 0.05\n"
           "!assert face $half 1 area ~= 225.863 tol 0.01\n"
           "!assert face $half 1 normal ~= (-1, 0, 0)\n"
           "!assert face $half 3 area ~= 28.274 tol 0.01\n"
           "!assert face $half 3 normal ~= (-1, 0, 0)\n",
       nullptr},
      // The end face and the boss's end cap both look along -x.
      {"a direction the mirrored end and the boss share", kOutwardMirrorJoined +
           "sketch on face ($half, facing (-1, 0, 0)) -> $t\n"
           "circle $t at (0, 6) radius \"3\"\n"
           "extrude profile ($t, 0) distance \"5\" join $half -> $boss\n"
           "!pump\n"
           "!assert face $half facing (-1, 0, 0) area ~= 225.863 tol 0.01\n",
       "has 2 faces facing (-1, 0, 0), ordinals 1 and 3 — a direction has to pick exactly one"},
      {"a pad on the mirrored half's top grows out of it", kOutwardMirrorJoined +
           "!assert face $half 4 normal ~= (0, 0, 1)\n"
           "sketch on face ($half, 4) -> $top\n"
           "rect $top at (-5, -5) width \"10\" height \"10\"\n"
           "extrude profile ($top, 0) distance \"5\" join $half -> $pad\n"
           "!pump\n"
           "!assert feature $pad == ok\n"
           "!assert bbox $half ~= (80, 20, 17)\n",
       nullptr},
      {"the bottom of a later copy of a revolve", kOutwardRevolvePattern +
           "!assert face $row 3 area ~= 78.54 tol 0.01\n"
           "!assert face $row 3 normal ~= (0, 0, -1)\n",
       nullptr},
      {"a direction two copies share", kOutwardRevolvePattern + "sketch on face ($row, facing (0, 0, -1)) -> $t\n",
       "has 2 faces facing (0, 0, -1), ordinals 0 and 3 — a direction has to pick exactly one"},
      {"a mirrored block combined first with a block",
       "sketch on XY -> $s\n"
       "rect $s at (5, 0) width \"10\" height \"20\"\n"
       "extrude profile ($s, 0) distance \"4\" -> $b\n"
       "mirror body $b about YZ -> $m\n"
       "!pump\n"
       "combine join $m $b\n"
       "!pump\n"
       "!assert face $m 11 area ~= 200\n"
       "!assert face $m 11 normal ~= (0, 0, 1)\n",
       nullptr},
      {"one revolve of two profiles",
       "sketch on XZ -> $s\n"
       "point $s at (0, 0) -> $a0\n"
       "point $s at (0, 10) -> $a1\n"
       "line $s from $a0 to $a1 -> $axis\n"
       "construction $s $axis on\n"
       "rect $s at (0, 0) width \"4\" height \"2\"\n"
       "rect $s at (10, 0) width \"3\" height \"6\"\n"
       "revolve profile ($s, 0) profile ($s, 1) axis $axis angle \"270\" -> $b\n"
       "!pump\n",
       nullptr},
  };
  return table;
}

TEST(OutwardFaces, MirroredRevolvedAndCombinedBodiesLookOut) {
  for (const OutwardScript& s : outwardScripts()) {
    SCOPED_TRACE(s.what);
    auto replay = makeReplay();
    const bool completed = play(*replay, s.body);
    if (s.refusal == nullptr) {
      EXPECT_TRUE(completed) << "line " << replay->errorLine << ": " << replay->error;
    } else {
      EXPECT_FALSE(completed);
      EXPECT_NE(replay->error.find(s.refusal), std::string::npos) << replay->error;
    }
  }
}

// Each flat face of every body of the engine's last pump: the normal the C interface lists
// against the reference. Gives the number of faces compared.
int expectOutward(DkEngine* engine, const std::string& model) {
  int compared = 0;
  for (std::uint32_t b = 0, n = dk_engine_body_count(engine); b < n; ++b) {
    const std::uint64_t body = dk_engine_body_at(engine, b);
    geom::ShapePtr const shape = engine->cache.bodyShape(body);
    if (!shape) continue;
    std::uint32_t count = 0;
    if (dk_engine_body_face_list(engine, body, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) !=
        DK_STATUS_OK) {
      ADD_FAILURE() << model << ": body " << body << " lists no faces";
      continue;
    }
    std::vector<std::int32_t> planar(count);
    std::vector<double> normals(3 * std::size_t{count});
    EXPECT_EQ(dk_engine_body_face_list(engine, body, &count, planar.data(), nullptr, normals.data(), nullptr, nullptr,
                                       nullptr),
              DK_STATUS_OK);
    std::vector<TopoDS_Face> const faces = geom::detail::facesOf(shape->shape);
    EXPECT_EQ(faces.size(), count);
    for (std::size_t i = 0; i < faces.size() && i < count; ++i) {
      if (planar[i] == 0) continue;
      double want[3];
      if (!test_support::referenceOutward(shape->shape, faces[i], want)) continue;
      ++compared;
      const double* got = &normals[3 * i];
      EXPECT_TRUE(test_support::sameDirection(got, want))
          << model << ": body " << body << " face " << i << " listed (" << got[0] << ", " << got[1] << ", " << got[2]
          << "), truly (" << want[0] << ", " << want[1] << ", " << want[2] << ")";
    }
  }
  return compared;
}

TEST(OutwardFaces, EveryStoredModelListsItsFlatFacesOutward) {
#ifdef DULKO_TOOL_SANITIZED
  // Replaying every stored model with the STEP writer's unwinder takes minutes, and it reads
  // geometry only: the examples run under the sanitizers on their own.
  GTEST_SKIP() << "the release run reads every stored model";
#endif
  std::vector<model_table::Model> models = model_table::allModels();
  std::vector<fs::path> more;
  for (const auto& entry : fs::directory_iterator(model_table::kToolTests / "history_models")) {
    if (entry.path().extension() == ".dcmd") more.push_back(entry.path());
  }
  std::sort(more.begin(), more.end());
  for (const fs::path& file : more) models.push_back({file.filename().string(), model_table::fileText(file)});
  for (const OutwardScript& s : outwardScripts()) models.push_back({s.what, "dcmd 1\n" + s.body});
  int compared = 0;
  for (const model_table::Model& model : models) {
    SCOPED_TRACE(model.name);
    auto parsed = serial::parse(model.script);
    if (!parsed) continue;
    auto replay = makeReplay();
    replay->baseDir =
        (model.folder.empty() ? model_table::kToolTests / "reports" : model.folder).string() + "/";
    replay->run(*parsed.value);  // a failing script: what ran before the failure is the model
    replay->settle();
    compared += expectOutward(replay->engine, model.name);
  }
  EXPECT_GT(compared, 400);
}

}  // namespace
}  // namespace dulko::harness::testing
