#pragma once
// A replay over a fresh engine and a few model scripts shared by the harness tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "tests/common/temp_folder.h"
#include "serial/script/dcmd_parser.h"
#include "tool/cli.h"
#include "tool/replay.h"

namespace dulko::harness::testing {

inline std::unique_ptr<Replay> makeReplay() {
  auto replay = std::make_unique<Replay>();
  EXPECT_EQ(dk_engine_create(&replay->engine), DK_STATUS_OK);
  return replay;
}

inline serial::Script read(const std::string& body) {
  auto parsed = serial::parse("dcmd 1\n" + body);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? std::string() : parsed.error->message) << "\n" << body;
  return parsed.ok() ? *parsed.value : serial::Script{};
}

// Runs the lines (header added) and returns whether every statement completed.
inline bool play(Replay& replay, const std::string& body) { return replay.run(read(body)); }

// A 10 x 20 x 30 box from the origin, captured as $b, its sketch as $s.
inline const std::string kBox =
    "sketch on XY -> $s\n"
    "rect $s at (0, 0) width \"10\" height \"20\" -> $r\n"
    "extrude profile ($s, 0) distance \"30\" -> $b\n";

// A text the engine copies out: its length asked first, then the text.
inline std::string copiedText(const std::function<DkStatus(char*, std::size_t, std::size_t*)>& call) {
  std::size_t length = 0;
  EXPECT_EQ(call(nullptr, 0, &length), DK_STATUS_OK);
  std::string text(length + 1, '\0');
  EXPECT_EQ(call(text.data(), text.size(), &length), DK_STATUS_OK);
  text.resize(length);
  return text;
}

inline std::string savedText(DkEngine* e) {
  return copiedText([e](char* b, std::size_t c, std::size_t* l) { return dk_engine_save(e, b, c, l); });
}

inline std::string transcriptText(DkEngine* e) {
  return copiedText([e](char* b, std::size_t c, std::size_t* l) { return dk_engine_transcript(e, b, c, l); });
}

using EnginePtr = std::unique_ptr<DkEngine, void (*)(DkEngine*)>;

inline EnginePtr newEngine() {
  DkEngine* e = nullptr;
  EXPECT_EQ(dk_engine_create(&e), DK_STATUS_OK);
  return EnginePtr(e, dk_engine_destroy);
}

// A test with a temporary folder of its own, removed afterwards.
class FolderTest : public test_support::TempFolderTest {
 protected:

  // A recording replayed through the script runner on a new engine and through `dulko3d run`
  // must save `recorded`, each after a final pump as the recorded engine had.
  void expectReplaysTo(const std::string& transcript, const std::string& recorded) {
    EnginePtr runner = newEngine();
    std::int32_t line = 0;
    EXPECT_EQ(dk_engine_run_script(runner.get(), transcript.c_str(), &line), DK_STATUS_OK)
        << "line " << line << ": " << dk_engine_last_error(runner.get()) << "\n" << transcript;
    dk_engine_pump(runner.get());
    EXPECT_EQ(savedText(runner.get()), recorded) << transcript;

    const std::filesystem::path script = root / "recorded.dcmd", document = root / "document.json";
    std::ofstream(script, std::ios::binary) << transcript;
    std::string out, err, replayed;
    EXPECT_EQ(cli::main({"run", script.string(), "--save", document.string()}, out, err), 0) << err << transcript;
    EXPECT_TRUE(cli::readFile(document.string(), replayed));
    EXPECT_EQ(replayed, recorded) << transcript;
  }
};

}  // namespace dulko::harness::testing
