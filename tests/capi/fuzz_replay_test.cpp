// The engine's fuzz entry points, replayed over every input that once broke them (one folder per
// entry point under tests/fuzz/reproducers) and over the seeds they start from. Each input must
// run through without a crash, a leak (in the sanitizer build) or a failed check of the entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int dulkoDocumentLoadFuzz(const std::uint8_t* data, std::size_t size);
extern "C" int dulkoScriptRunFuzz(const std::uint8_t* data, std::size_t size);
extern "C" int dulkoCapiSequenceFuzz(const std::uint8_t* data, std::size_t size);

namespace dulko::capi {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzz = DULKO_FUZZ_DIR;

std::vector<fs::path> inputsOf(const std::vector<fs::path>& folders) {
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().filename() != "README") files.push_back(entry.path());
    }
  }
  return files;
}

int replay(int (*entry)(const std::uint8_t*, std::size_t), const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string data = bytes.str();
  return entry(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

TEST(FuzzReproducers, EveryEntryPointRunsItsInputs) {
  struct Entry {
    const char* name;
    int (*entry)(const std::uint8_t*, std::size_t);
    std::vector<fs::path> folders;
  };
  const fs::path documents = kFuzz / ".." / "serial" / "fuzz" / "document_corpus";
  const std::vector<Entry> entries = {
      {"document_load", dulkoDocumentLoadFuzz, {kFuzz / "reproducers" / "document_load", documents}},
      {"script_run", dulkoScriptRunFuzz, {kFuzz / "reproducers" / "script_run", kFuzz / "dcmd_corpus"}},
      {"capi_sequence", dulkoCapiSequenceFuzz, {kFuzz / "reproducers" / "capi_sequence"}},
  };
  for (const Entry& e : entries) {
    for (const fs::path& file : inputsOf(e.folders)) EXPECT_EQ(replay(e.entry, file), 0) << e.name << ": " << file;
  }
  // Empty and one-byte inputs reach every entry point.
  for (const Entry& e : entries) {
    const std::uint8_t zero = 0;
    EXPECT_EQ(e.entry(&zero, 0), 0) << e.name;
    EXPECT_EQ(e.entry(&zero, 1), 0) << e.name;
  }
}

}  // namespace
}  // namespace dulko::capi
