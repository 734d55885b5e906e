// Round trips over every model the suite builds: the example scripts, the scripts of the stored
// reports and a table of models that between them use every family of commands. For each model,
// built by the replay harness with recording on:
//   - save, load, save gives the same bytes;
//   - the recording replayed through the script runner and through `dulko3d run` saves the same
//     bytes as the engine that was recorded;
//   - regenerating the saved document from scratch, twice, gives the same geometry as the engine
//     that built it step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model_table.h"
#include "tool_fixtures.h"

namespace dulko::harness::testing {
namespace {

using model_table::allModels;
using model_table::kToolTests;
using model_table::Model;

// Every body of the last pump as binary STL: the same solids give the same bytes, faces in the
// same order.
std::string geometry(DkEngine* e) {
  std::size_t size = 0;
  if (dk_engine_body_count(e) == 0) return {};
  EXPECT_EQ(dk_engine_export_stl(e, 0.1, nullptr, 0, &size), DK_STATUS_OK) << dk_engine_last_error(e);
  std::string bytes(size, '\0');
  EXPECT_EQ(dk_engine_export_stl(e, 0.1, reinterpret_cast<std::uint8_t*>(bytes.data()), size, &size), DK_STATUS_OK);
  return bytes;
}

// Where two STL byte strings part, for a failure message that does not print them.
std::string firstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(at.first - a.begin());
}

// A fresh engine holding the document and the asset bytes (imported solids) of `from`.
EnginePtr loaded(const std::string& text, DkEngine* from) {
  EnginePtr e = newEngine();
  for (std::uint32_t i = 0, n = dk_engine_asset_count(from); i < n; ++i) {
    std::int32_t kind = 0;
    char id[65] = {};
    EXPECT_EQ(dk_engine_asset_at(from, i, &kind, id), DK_STATUS_OK);
    std::size_t size = 0;
    EXPECT_EQ(dk_engine_asset_bytes(from, id, nullptr, 0, &size), DK_STATUS_OK);
    std::string bytes(size, '\0');
    EXPECT_EQ(dk_engine_asset_bytes(from, id, bytes.data(), size, &size), DK_STATUS_OK);
    EXPECT_EQ(dk_engine_put_asset(e.get(), id, bytes.data(), size), DK_STATUS_OK);
  }
  EXPECT_EQ(dk_engine_load(e.get(), text.c_str()), DK_STATUS_OK) << dk_engine_last_error(e.get());
  return e;
}

TEST(ModelTable, HoldsTheSuitesModels) { EXPECT_GE(allModels().size(), 12u); }

class ModelRoundTrip : public FolderTest, public ::testing::WithParamInterface<Model> {};

TEST_P(ModelRoundTrip, SavesReplaysAndRegeneratesAsBuilt) {
  const Model& model = GetParam();
  auto parsed = serial::parse(model.script);
  if (!parsed) return;  // a stored report of a script that does not read builds nothing
  auto replay = makeReplay();
  replay->baseDir = (model.folder.empty() ? kToolTests / "reports" : model.folder).string() + "/";
  ASSERT_EQ(dk_engine_set_recording(replay->engine, 1), DK_STATUS_OK);
  // The stored reports include failing scripts: what ran before the failure is the model.
  const bool completed = replay->run(*parsed.value);
  if (model.name.find("refused") == std::string::npos && model.name.find("assert_failed") == std::string::npos) {
    EXPECT_TRUE(completed) << "line " << replay->errorLine << ": " << replay->error;
  }
  replay->settle();
  DkEngine* built = replay->engine;
  const std::string text = savedText(built);
  const std::string shape = geometry(built);

  // Save, load, save.
  EnginePtr again = loaded(text, built);
  EXPECT_EQ(savedText(again.get()), text);

  // Regenerated from the file, twice over the same engine: the geometry built step by step.
  dk_engine_pump(again.get());
  EXPECT_EQ(firstDifference(geometry(again.get()), shape), "");
  ASSERT_EQ(dk_engine_load(again.get(), text.c_str()), DK_STATUS_OK);
  dk_engine_pump(again.get());
  EXPECT_EQ(firstDifference(geometry(again.get()), shape), "");

  // Record, replay through the runner and through the tool. A transcript names imported solids
  // by their asset ids, whose bytes a fresh runner or a run of the tool does not hold.
  if (dk_engine_asset_count(built) == 0) expectReplaysTo(transcriptText(built), text);
}

INSTANTIATE_TEST_SUITE_P(EveryModel, ModelRoundTrip, ::testing::ValuesIn(allModels()),
                         [](const ::testing::TestParamInfo<Model>& info) { return model_table::testName(info.param.name); });

}  // namespace
}  // namespace dulko::harness::testing
