// The JSON reader and the reference reader meet untrusted bytes: the fuzzing seed corpus replayed,
// every prefix of a document text, and random byte changes of it give a value or an error, never
// a crash (also under the sanitizer build).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "serial/document/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace dulko::serial {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string seedDocument() { return readFile(std::filesystem::path(DULKO_JSON_CORPUS_DIR) / "document.json"); }

int fuzzJson(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(JsonFuzz, SeedCorpusReplays) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DULKO_JSON_CORPUS_DIR)) {
    const std::string bytes = readFile(entry.path());
    EXPECT_EQ(fuzzJson(bytes), 0) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 5);
  ASSERT_TRUE(parseJson(seedDocument()).ok());
}

TEST(JsonFuzz, EveryPrefixOfADocumentIsRefusedInsideTheText) {
  const std::string text = seedDocument();
  const std::size_t end = text.find_last_not_of(" \n");
  ASSERT_NE(end, std::string::npos);
  for (std::size_t n = 0; n <= end; ++n) {
    auto r = parseJson(std::string_view(text).substr(0, n));
    ASSERT_FALSE(r.ok()) << n;
    EXPECT_FALSE(r.error->message.empty());
    EXPECT_GE(r.error->position, 0);
    EXPECT_LE(r.error->position, static_cast<std::int32_t>(n)) << n;
  }
}

TEST(JsonFuzz, RandomByteChangesNeverCrash) {
  const std::string text = seedDocument();
  std::mt19937 random(20261217);
  const std::string interesting = "{}[]\",:\\u0-.eE \t\nxtfn\x01\x7f\x80\xff";
  int refused = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string mutated = text;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes && !mutated.empty(); ++c) {
      const std::size_t at = random() % mutated.size();
      switch (random() % 4) {
        case 0: mutated[at] = static_cast<char>(random() % 256); break;
        case 1: mutated[at] = interesting[random() % interesting.size()]; break;
        case 2: mutated.erase(at, 1 + random() % 8); break;
        default: mutated.insert(at, 1, interesting[random() % interesting.size()]); break;
      }
    }
    ASSERT_EQ(fuzzJson(mutated), 0);
    refused += parseJson(mutated).ok() ? 0 : 1;
  }
  EXPECT_GT(refused, 1000);  // the changes do reach the reader's refusals
}

}  // namespace
}  // namespace dulko::serial
