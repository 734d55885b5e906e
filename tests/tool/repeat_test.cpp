// Runs are repeatable: one script run by `dulko3d run` gives the same report, diagnostics, STEP,
// STL and saved document every time. Each run is a process of its own, started side by side with the others:
// the heap's addresses differ from one process to the next (and with the other threads' timing),
// which repeated runs inside one process would not show.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model_table.h"
#include "tests/common/temp_folder.h"
#include "tool/cli.h"

extern char** environ;

namespace dulko::harness::testing {
namespace repeat_runs {

namespace fs = std::filesystem;

// What one run wrote.
struct Output {
  int status = -1;
  std::string report, diagnostics, step, stl, document;

  friend bool operator==(const Output&, const Output&) = default;
};

std::string bytesAt(const fs::path& path) {
  std::string bytes;
  if (fs::exists(path)) {
    EXPECT_TRUE(cli::readFile(path.string(), bytes)) << path;
  }
  return bytes;
}

// Runs `script` `runs` times at once, each run writing into a folder of its own under `work`.
std::vector<Output> runSideBySide(const fs::path& script, const fs::path& work, int runs) {
  std::vector<pid_t> started;
  for (int i = 0; i < runs; ++i) {
    const fs::path folder = work / std::to_string(i);
    fs::create_directories(folder / "p.dulko");
    std::vector<std::string> words{DULKO3D_PROGRAM,
                                   "run",
                                   script.string(),
                                   "--save",
                                   (folder / "p.dulko" / "document.json").string(),
                                   "--step",
                                   (folder / "out.step").string(),
                                   "--stl",
                                   (folder / "out.stl").string()};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string report = (folder / "report").string(), diagnostics = (folder / "diagnostics").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, diagnostics.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    started.push_back(pid);
  }
  std::vector<Output> outputs;
  for (int i = 0; i < runs; ++i) {
    Output out;
    int status = 0;
    EXPECT_EQ(::waitpid(started[static_cast<std::size_t>(i)], &status, 0), started[static_cast<std::size_t>(i)]);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const fs::path folder = work / std::to_string(i);
    out.report = bytesAt(folder / "report");
    out.diagnostics = bytesAt(folder / "diagnostics");
    out.step = bytesAt(folder / "out.step");
    out.stl = bytesAt(folder / "out.stl");
    out.document = bytesAt(folder / "p.dulko" / "document.json");
    outputs.push_back(std::move(out));
  }
  return outputs;
}

// Every run wrote what the first one did; `name` says which script.
void expectAlike(const std::vector<Output>& outputs, const std::string& name) {
  ASSERT_FALSE(outputs.empty());
  const Output& first = outputs.front();
  EXPECT_NE(first.status, -1) << name;
  EXPECT_FALSE(first.report.empty() && first.diagnostics.empty()) << name;
  for (std::size_t i = 1; i < outputs.size(); ++i) {
    EXPECT_EQ(outputs[i].status, first.status) << name << ", run " << i;
    EXPECT_EQ(outputs[i].report, first.report) << name << ", run " << i;
    EXPECT_EQ(outputs[i].diagnostics, first.diagnostics) << name << ", run " << i;
    EXPECT_TRUE(outputs[i].step == first.step) << name << ", run " << i << ": the STEP differs";
    EXPECT_TRUE(outputs[i].stl == first.stl) << name << ", run " << i << ": the STL differs";
    EXPECT_TRUE(outputs[i].document == first.document) << name << ", run " << i << ": the document differs";
  }
}

using Repeat = test_support::TempFolderTest;

// A block with a joined boss, hollowed with the boss's top opened: the kernel numbered the rounds
// it makes around the boss, and their edges, by the addresses of its records.
TEST_F(Repeat, AShelledBlockWithABossGivesOneReport) {
  const fs::path script = root / "shelled.dcmd";
  std::ofstream(script, std::ios::binary) << "dcmd 1\n"
                                             "sketch on XY -> $s\n"
                                             "rect $s at (0, 0) width \"40\" height \"20\"\n"
                                             "extrude profile ($s, 0) distance \"10\" -> $base\n"
                                             "!pump\n"
                                             "sketch on face ($base, facing (0, 0, 1)) -> $t\n"
                                             "rect $t at (25, 5) width \"10\" height \"10\"\n"
                                             "extrude profile ($t, 0) distance \"5\" join $base -> $boss\n"
                                             "!pump\n"
                                             "shell face ($base, 4) thickness \"1\" -> $r\n"
                                             "!pump\n"
                                             "!assert feature $r == ok\n";
  const std::vector<Output> outputs = runSideBySide(script, root / "runs", 6);
  ASSERT_EQ(outputs.front().status, 0) << outputs.front().report;
  EXPECT_NE(outputs.front().report.find("faces 25:"), std::string::npos) << outputs.front().report;
  expectAlike(outputs, "the shelled block");
}

// Every example and every script the tests keep (the stored reports', the history models', the
// fuzzer's seeds and the model table's), three runs each.
TEST_F(Repeat, EveryStoredScriptGivesOneOutcome) {
#ifdef DULKO_TOOL_SANITIZED
  // Three runs of every stored script take minutes under the sanitizers; the shelled block above
  // runs there, and the release run covers every script.
  GTEST_SKIP() << "the release run repeats every stored script";
#endif
  std::vector<fs::path> scripts;
  for (const fs::path& folder : {model_table::kToolTests / "reports", model_table::kToolTests / "history_models",
                                 model_table::kToolTests / ".." / "fuzz" / "dcmd_corpus",
                                 model_table::kToolTests / ".." / ".." / "examples"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".dcmd") scripts.push_back(entry.path());
    }
  }
  std::sort(scripts.begin(), scripts.end());
  ASSERT_GE(scripts.size(), 25u);
  const std::vector<model_table::Model>& table = model_table::tableModels();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const fs::path script = root / ("table" + std::to_string(i) + ".dcmd");
    std::ofstream(script, std::ios::binary) << table[i].script;
    scripts.push_back(script);
  }
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    expectAlike(runSideBySide(scripts[i], root / ("runs" + std::to_string(i)), 3), scripts[i].filename().string());
  }
}

}  // namespace repeat_runs
}  // namespace dulko::harness::testing
