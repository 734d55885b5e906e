// The document reader meets untrusted text: the seed corpus and random changes of its documents
// go through the fuzzing entry point; whatever reads and loads is written, read and loaded again
// to the same bytes. Documents at the edges load or are refused, without blowing up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "doc/model/document.h"
#include "document_test_util.h"
#include "serial/document/document_json.h"

extern "C" int dulkoReadDocumentFuzz(const std::uint8_t* data, std::size_t size);

namespace dulko::serial {
namespace {

using namespace testing;

std::vector<std::string> corpus() {
  // In name order, so the random changes below meet the same texts on every run.
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(DULKO_DOCUMENT_CORPUS_DIR)) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    texts.push_back(s.str());
  }
  return texts;
}

int fuzzDocument(const std::string& bytes) {
  return dulkoReadDocumentFuzz(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// For a text that reads and loads: its written form reads, loads and writes to itself.
// Returns whether the text loaded.
bool writesBackStably(const std::string& text) {
  auto read = readDocument(text);
  if (!read) return false;
  doc::Document d;
  if (!d.load(std::move(*read))) return false;
  const std::string written = writeDocument(d);
  auto again = readDocument(written);
  EXPECT_TRUE(again) << (again ? "" : again.error->message + " @ " + std::to_string(again.error->position)) << "\n"
                     << text;
  if (!again) return true;
  doc::Document e;
  EXPECT_TRUE(e.load(std::move(*again)));
  EXPECT_EQ(writeDocument(e), written) << text;
  return true;
}

TEST(DocumentFuzz, SeedCorpusReadsAndWritesBack) {
  const std::vector<std::string> texts = corpus();
  EXPECT_GE(texts.size(), 5u);
  for (const std::string& text : texts) {
    EXPECT_EQ(fuzzDocument(text), 0);
    // The seeds are written documents: they come back byte for byte.
    auto read = readDocument(text);
    ASSERT_TRUE(read);
    doc::Document d;
    ASSERT_TRUE(d.load(std::move(*read)));
    EXPECT_EQ(writeDocument(d), text);
  }
}

TEST(DocumentFuzz, RandomChangesAreRefusedInPlaceOrWrittenBackStably) {
  const std::vector<std::string> texts = corpus();
  std::mt19937 random(20261217);
  // Changes that keep the JSON well-formed more often than bytes alone would.
  const std::vector<std::string> pieces = {"0", "1", "4", "1024", "9007199254740992", "-1", "2.5", "true", "\"\"",
                                           "\"sketch\"", "[]", "{}", "null", "\"d3\"", "\"Part 2\"", "1e400"};
  int loaded = 0, refused = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = texts[random() % texts.size()];
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int c = 0; c < changes; ++c) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: {  // replace a number or a word by a piece
          std::size_t end = at;
          while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
          text.replace(at, end - at, pieces[random() % pieces.size()]);
          break;
        }
        case 1:  // drop a member up to the next comma
          text.erase(at, text.find(',', at) == std::string::npos ? 0 : text.find(',', at) - at + 1);
          break;
        default:
          text[at] = static_cast<char>(random() % 256);
          break;
      }
    }
    ASSERT_EQ(fuzzDocument(text), 0);
    if (writesBackStably(text)) {
      ++loaded;
    } else {
      ++refused;
    }
  }
  EXPECT_GT(loaded, 50);
  EXPECT_GT(refused, 1000);
}

// Sketches from id `first` on, each a frame of one datum point and one datum line.
std::string sketches(std::size_t count, std::size_t first = 2000) {
  std::string features;
  features.reserve(count * 220);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string id = std::to_string(first + 3 * i), p = std::to_string(first + 1 + 3 * i),
                      l = std::to_string(first + 2 + 3 * i);
    if (i > 0) features += ", ";
    features += "{\"id\": " + id + R"(, "kind": "sketch", "name": "S", "plane": 1, "points": [{"id": )" + p +
                R"(, "u": 0, "v": 0, "datum": true}], "lines": [{"id": )" + l + R"(, "a": )" + p + R"(, "b": )" + p +
                R"(, "datum": true}], "origin": )" + p + R"(, "xAxis": )" + l + R"(, "yAxis": )" + l + "}";
  }
  return features;
}

TEST(DocumentEdges, IdsAndCountersAtTheirLimits) {
  const std::string big = R"({"format": "dulko-document", "version": 44, "nextId": 9007199254740992, )";
  const doc::Document::Loaded l = mustRead(
      big + R"("symbols": [{"id": 9007199254740991, "kind": "parameter", "name": "a", "unit": "length", "expression": "1"}], )"
            R"("parts": [{"id": 9007199254740990, "name": "P", "planeXY": 1, "planeXZ": 2, "planeYZ": 3}]})");
  EXPECT_EQ(l.symbols[0].id, 9007199254740991u);
  EXPECT_EQ(l.activePart, 9007199254740990u);
  doc::Document d;
  ASSERT_TRUE(d.load(l));
  EXPECT_EQ(d.nextId, 9007199254740992u);
  const std::string atLimit = big + R"("symbols": [{"id": 9007199254740992, "kind": "parameter", "name": "a", "unit": "length", "expression": "1"}]})";
  EXPECT_EQ(outcome(atLimit), refusal(atLimit, "id 9007199254740992 is not below nextId (9007199254740992)", "{\"id"));
  EXPECT_EQ(mustRead(docText(R"("counters": {"part": 4294967297, "dimension": 4294967298})")).dimensionCounter, 2u);
}

TEST(DocumentEdges, OneIdDeclaredByTwoThingsInTurn) {
  // 2001 stands for a symbol, a part, a feature, a sketch item, a glyph and a relation in turn;
  // each later claimant is refused where it stands.
  const std::string symbol = R"({"id": 2001, "kind": "parameter", "name": "q", "unit": "length", "expression": "1"})";
  const std::string part = R"({"id": 2001, "name": "P", "planeXY": 1, "planeXZ": 2, "planeYZ": 3})";
  const std::string relation = R"({"id": 2001, "kind": "mate", "moved": {"anchorKind": "feature", "anchor": 1030, "selector": "faceIndex"}, "fixed": {"anchorKind": "feature", "anchor": 1031, "selector": "faceIndex"}})";
  const std::string feature = R"({"id": 2001, "kind": "sketch", "name": "Sketch1", "plane": 1})";
  struct Case {
    std::string members;
    std::string marker;
  };
  const Case cases[] = {
      {R"("symbols": [)" + symbol + R"(], "parts": [)" + part + "]", part},
      {R"("symbols": [)" + symbol + R"(], "features": [)" + feature + "]", feature},
      {R"("symbols": [)" + symbol + R"(], "features": [)" + sketchFeature() + "]", "{\"id\": 2001, \"u\""},
      {R"("parts": [)" + part + R"(], "activePart": 2001, "features": [)" + feature + "]", feature},
      {R"("features": [)" + sketchFeature() + R"(], "relations": [)" + relation + "]", relation},
      {R"("features": [)" + sketchFeature({{"texts", R"([{"id": 2015, "anchor": 2009, "text": "A", "font": {"source": "bundled", "id": "x"}, "height": 1100, "angle": 1101, "align": "left", "glyphs": [2001]}])"}}) + "]",
       "{\"id\": 2001, \"u\""},
  };
  for (const Case& c : cases) {
    const std::string text = docText(R"("counters": {"sketch": 2}, )" +
                                     (c.members.find("\"symbols\"") == std::string::npos ? sketchSymbols() + ", " : std::string()) +
                                     c.members);
    const std::string got = outcome(text);
    EXPECT_EQ(got.substr(0, got.find(" @ ")), "id 2001 appears twice") << c.members;
  }
}

TEST(DocumentEdges, LargeDocumentsReadInLinearTime) {
  // 100,000 sketches, then one sketch of 100,000 points, then 100,000 symbols.
  std::string many = docText(R"("counters": {"sketch": 1}, "features": [)" + sketches(100000) + "]");
  many.replace(many.find("5000"), 4, "400000");
  const doc::Document::Loaded l = mustRead(many);
  EXPECT_EQ(l.features.size(), 100000u);

  std::string points = R"([{"id": 2001, "u": 0, "v": 0, "datum": true})";
  for (int i = 0; i < 100000; ++i) points += ", {\"id\": " + std::to_string(3000 + i) + R"(, "u": 1, "v": 2})";
  points += "]";
  const std::string wide = docText(R"("counters": {"sketch": 1}, "features": [{"id": 2000, "kind": "sketch", "name": "S", "plane": 1, "points": )" +
                                   points + R"(, "lines": [{"id": 2002, "a": 2001, "b": 2001, "datum": true}], "origin": 2001, "xAxis": 2002, "yAxis": 2002}])");
  auto wideRead = readDocument(wide);
  ASSERT_FALSE(wideRead) << "nextId 5000 is below the ids";
  EXPECT_EQ(wideRead.error->message, "id 5000 is not below nextId (5000)");
  std::string raised = wide;
  raised.replace(raised.find("5000"), 4, "200000");
  EXPECT_EQ(mustRead(raised).features[0].sketch()->points.size(), 100001u);

  // The wide sketch first, then many small ones: what the wide one left behind is not walked
  // again for each of them.
  std::string both = raised.substr(0, raised.size() - 2) + ", " + sketches(50000, 200000) + "]}";
  both.replace(both.find("\"nextId\": 200000"), 16, "\"nextId\": 400000");
  EXPECT_EQ(mustRead(both).features.size(), 50001u);

  std::string symbols;
  for (int i = 0; i < 100000; ++i) {
    if (i > 0) symbols += ", ";
    symbols += "{\"id\": " + std::to_string(1100 + i) + R"(, "kind": "parameter", "name": "s)" + std::to_string(i) +
               R"(", "unit": "number", "expression": "1"})";
  }
  std::string text = docText("\"symbols\": [" + symbols + "]");
  text.replace(text.find("5000"), 4, "200000");
  EXPECT_EQ(mustRead(text).symbols.size(), 100000u);
}

}  // namespace
}  // namespace dulko::serial
