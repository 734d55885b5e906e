// The document file's top level: the golden empty document, the order in which members are read
// and refused, the name counters, meta, parts, symbols with their written order, and relations.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "doc/model/document.h"
#include "document_test_util.h"
#include "expr/symbol_table.h"
#include "serial/document/document_json.h"
#include "serial/document/document_json_reader.h"
#include "serial/document/json.h"

namespace dulko::expr {

// Gives a symbol a definition past the cycle test, as only a damaged table could hold one.
struct SymbolTableInternals {
  // Swaps the symbols a definition is said to use without touching its text, so refs and the
  // expression may disagree afterwards. Two sides are kept in step: refs lists what the symbol
  // uses, and users_ lists, for each symbol, who uses it. id must be in the table.
  static void forceDefinition(SymbolTable& t, std::uint64_t id, const std::vector<std::uint64_t>& uses) {
    Symbol& s = t.symbols_.at(id);
    // The old links have to go before refs is overwritten, since refs tells which users_ lists
    // hold this id. erase with remove drops all repeats, so a symbol used twice needs no special
    // case.
    for (std::uint64_t u : s.expression.refs) {
      auto& list = t.users_[u];
      list.erase(std::remove(list.begin(), list.end(), id), list.end());
    }
    s.expression.refs = uses;
    for (std::uint64_t u : uses) t.users_[u].push_back(id);
  }
};

}  // namespace dulko::expr

namespace dulko::serial {
namespace {

using namespace testing;

// The comparison with this text is byte for byte, including the indents, the one-line counters and
// the final newline. The part counter is 2 since Part 1 exists already, while each other counter
// stands at 1. An added counter or a new version number has to be entered here as well.
constexpr const char* kGolden = R"({
  "format": "dulko-document",
  "version": 45,
  "nextId": 1024,
  "counters": { "dimension": 1, "sketch": 1, "extrude": 1, "plane": 1, "revolve": 1, "combine": 1, "fillet": 1, "chamfer": 1, "shell": 1, "move": 1, "copy": 1, "import": 1, "pattern": 1, "sweep": 1, "thread": 1, "mirror": 1, "canvas": 1, "remove": 1, "paste": 1, "part": 2 },
  "meta": { "mode": "manual", "revision": 0 },
  "activePart": 4,
  "parts": [
    { "id": 4, "name": "Part 1", "planeXY": 1, "planeXZ": 2, "planeYZ": 3 }
  ],
  "symbols": [],
  "features": []
}
)";

doc::Part defaultPart() {
  doc::Part p;
  p.id = kDefaultPartId;
  p.name = "Part 1";
  p.planeXY = 1;
  p.planeXZ = 2;
  p.planeYZ = 3;
  return p;
}

TEST(DocumentTop, NewDocumentIsWrittenAsTheGoldenText) {
  doc::Document d;
  EXPECT_EQ(writeDocument(d), kGolden);
}

// The second text is the least the reader takes: format, version and nextId. Without "parts" the
// reader supplies Part 1 with planes 1 to 3, so the result is the same as for the golden text.
TEST(DocumentTop, TheGoldenTextAndTheBareMinimumReadAsANewDocument) {
  doc::Document::Loaded expected;
  expected.parts = {defaultPart()};
  for (const std::string& text : {std::string(kGolden), std::string(R"({"format": "dulko-document", "version": 1, "nextId": 1024})")}) {
    const doc::Document::Loaded l = mustRead(text);
    EXPECT_EQ(l.nextId, 1024u);
    EXPECT_EQ(l.dimensionCounter, 1u);
    // expected.counters was not filled in, so this also says that a default record starts with the
    // counts of the golden text, part at 2 included.
    EXPECT_EQ(l.counters, expected.counters);
    EXPECT_EQ(l.mode, doc::DocumentMode::manual);
    EXPECT_EQ(l.revision, 0u);
    EXPECT_EQ(l.parts, expected.parts);
    EXPECT_EQ(l.activePart, kDefaultPartId);
    EXPECT_TRUE(l.symbols.empty() && l.features.empty() && l.relations.empty());
  }
}

// The order matters because the first fault ends the reading and is the one reported. Cases with
// two faults prove that order, since only the earlier step's message may appear.
TEST(DocumentTop, TopLevelMembersAreReadInOrder) {
  struct Case {
    std::string text;
    std::string message;
    std::string marker;
  };
  const std::string head = R"({"format": "dulko-document", "version": 44)";
  // Version 46 with nextId 1 has two faults, and the newer version wins. The last two cases share
  // a dimension d2 with its counter at 2, one too low: with "relations": 1 present the relations
  // are refused, and only without it does the counter message appear, so counters are compared
  // with names after the relations are read.
  const Case cases[] = {
      {"[]", "a document must be an object", ""},
      {"{}", "'format' must be a string", ""},
      {R"({"format": 7, "version": 46})", "'format' must be a string", "7"},
      {R"({"format": "dulko", "version": 46})", "this is not a Dulko document", "\"dulko\""},
      {R"({"format": "dulko-document", "nextId": 1})", "'version' is missing", ""},
      {R"({"format": "dulko-document", "version": 0})", "'version' must be at least 1", "0"},
      {R"({"format": "dulko-document", "version": 4.5})", "'version' must be a non-negative whole number", "4.5"},
      {R"({"format": "dulko-document", "version": 46, "nextId": 1})",
       "this project was saved by a newer version of Dulko", ""},
      {head + "}", "'nextId' is missing", ""},
      {head + R"(, "nextId": 1023})", "'nextId' must be at least 1024", "1023"},
      {head + R"(, "nextId": 9007199254740994})", "'nextId' must be a non-negative whole number", "900"},
      // Each member before the next: counters, meta, symbols, parts, features, relations, and
      // the counters against the names last.
      {docText(R"("counters": [], "meta": 1)"), "'counters' must be an object", "[]"},
      {docText(R"("counters": {"sketch": 0}, "meta": 1)"), "name counters start at 1", "{\"sketch"},
      {docText(R"("meta": 1, "symbols": 1)"), "'meta' must be an object", "1, \"symbols"},
      {docText(R"("symbols": 1, "parts": 1)"), "'symbols' must be an array", "1, \"parts"},
      {docText(R"("parts": 1, "features": 1)"), "'parts' must be an array", "1, \"features"},
      {docText(R"("features": 1, "relations": 1)"), "'features' must be an array", "1, \"relations"},
      {docText(R"("counters": {"sketch": 1}, "relations": 1, "features": [{"id": 1030, "kind": "sketch", "name": "Sketch1"}])"),
       "a sketch sits on a plane or on a face \xE2\x80\x94 exactly one", "{\"id\": 1030"},
      {docText(R"("counters": {"dimension": 2}, "symbols": [{"id": 1030, "kind": "dimension", "name": "d2", "unit": "length", "expression": "1"}], "relations": 1)"),
       "'relations' must be an array", "1}"},
      {docText(R"("counters": {"dimension": 2}, "symbols": [{"id": 1030, "kind": "dimension", "name": "d2", "unit": "length", "expression": "1"}])"),
       "the dimension counter is behind 'd2'", "{\"dimension"},
  };
  for (const Case& c : cases) {
    std::string expected = refusal(c.text, c.message, c.marker);
    // The newer-version refusal has no place in the text, hence position -1, and a code other than
    // DocumentInvalid, so outcome adds the code to the string.
    if (c.message.find("newer") != std::string::npos) expected = c.message + " @ -1 code 19";
    EXPECT_EQ(outcome(c.text), expected) << c.text;
  }
  // Both ends of the range of nextId are accepted: 1024, the first id a new document mints, and
  // 2^53, up to which a double holds each whole number exactly.
  EXPECT_EQ(outcome(head + R"(, "nextId": 1024})"), "ok");
  EXPECT_EQ(outcome(head + R"(, "nextId": 9007199254740992})"), "ok");
  EXPECT_EQ(outcome(docText(R"("unknown": {"deep": [1, 2]}, "features": [])")), "ok");

  // Text that is not JSON gives the parser's error unchanged.
  const std::string broken = R"({"format": "dulko-document", "version": 44,})";
  // The trailing comma makes the text invalid JSON. The document reader must hand on the parser's
  // message and position as they are, so both are run on the same text and compared instead of
  // spelling the message out.
  auto parsed = parseJson(broken);
  auto read = readDocument(broken);
  ASSERT_FALSE(parsed.ok());
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error->message, parsed.error->message);
  EXPECT_EQ(read.error->position, parsed.error->position);
}

// The counter of file member `i` inside a record.
std::uint32_t& counterAt(doc::Document::Loaded& l, std::size_t i) {
  // Position in the file to slot in the record. -1 marks the dimension counter, which is a field
  // of its own, so sketch at 1 uses slot 0 and the others are one lower as well, except two that
  // change places: import is 11 in both orders, and pattern is 12 in the file but slot 10.
  static constexpr int kSlot[kNamePrefixCount] = {-1, 0,  1,  2,  3,  4,  5,  6,  7,  8,
                                                  9,  11, 10, 12, 13, 14, 15, 16, 17, 18};
  return kSlot[i] < 0 ? l.dimensionCounter : l.counters[static_cast<std::size_t>(kSlot[i])];
}

// The order must match kNamePrefixes, since the tests use one index for the member's word, its
// name prefix and its slot.
constexpr const char* kCounterMembers[kNamePrefixCount] = {
    "dimension", "sketch", "extrude", "plane",  "revolve", "combine", "fillet", "chamfer", "shell", "move",
    "copy",      "import", "pattern", "sweep",  "thread",  "mirror",  "canvas", "remove",  "paste", "part"};

// Runs two separate checks for each counter: a zero read from a text, and a counter behind a name.
// The second uses a Reader filled by hand, so no features of each kind have to be written out.
TEST(DocumentCounters, EachCounterAtZeroAndBehindItsNames) {
  // Zero refused for dimension to shell and part; raised (not refused) when behind from shell on,
  // part and chamfer apart.
  const bool zeroRefused[kNamePrefixCount] = {true,  true,  true,  true,  true,  true,  true,  true,  true,  false,
                                              false, false, false, false, false, false, false, false, false, true};
  // Shell is the one counter that is true in both arrays: a written 0 is refused, yet a counter
  // that is merely behind is raised.
  const bool raised[kNamePrefixCount] = {false, false, false, false, false, false, false, false, true, true,
                                         true,  true,  true,  true,  true,  true,  true,  true,  true, false};
  for (std::size_t i = 0; i < kNamePrefixCount; ++i) {
    SCOPED_TRACE(kCounterMembers[i]);
    const std::string text = docText(std::string(R"("counters": {")") + kCounterMembers[i] + "\": 0}");
    if (zeroRefused[i]) {
      EXPECT_EQ(outcome(text), refusal(text, "name counters start at 1", std::string("{\"") + kCounterMembers[i]));
    } else {
      const doc::Document::Loaded l = mustRead(text);
      doc::Document::Loaded copy = l;
      EXPECT_EQ(counterAt(copy, i), 1u);  // raised past no name at all
    }

    // With the highest name at 5 the next free number is 6. A counter of 5 would hand out that
    // name again and counts as behind; 6 is just enough and must be left alone.
    for (std::uint32_t counter : {5u, 6u}) {
      Reader r;
      // An arbitrary offset, recognisable in the error: it proves that the refusal points at the
      // counters member.
      r.countersOffset = 77;
      r.highestOrdinals[i] = 5;
      counterAt(r.loaded, i) = counter;
      const bool passed = r.checkCounters();
      if (counter == 6) {
        EXPECT_TRUE(passed);
        EXPECT_EQ(counterAt(r.loaded, i), 6u);
      } else if (raised[i]) {
        EXPECT_TRUE(passed);
        EXPECT_EQ(counterAt(r.loaded, i), 6u);
      } else {
        ASSERT_FALSE(passed);
        EXPECT_EQ(r.error->message, std::string("the ") + kCounterMembers[i] + " counter is behind '" +
                                        std::string(kNamePrefixes[i]) + "5'");
        EXPECT_EQ(r.error->position, 77);
      }
    }
  }
}

// Starts with each counter behind and repairs only the one named in the refusal, then checks
// again. The sequence of refusals is the order in which the reader looks; raised counters repair
// themselves and do not show up in it.
TEST(DocumentCounters, RefusalsComeInTheirOrder) {
  // Refused ones first in file order, then chamfer and part after every raised one.
  Reader r;
  r.highestOrdinals.fill(3);
  for (std::size_t i = 0; i < kNamePrefixCount; ++i) counterAt(r.loaded, i) = 1;
  std::vector<std::string> order;
  // The cap of 20 rounds stops a check that never passes. Nine refusals are expected, so the tenth
  // call passes and ends the loop.
  for (int round = 0; round < 20 && !r.checkCounters(); ++round) {
    order.push_back(r.error->message);
    // Cuts the member's word out of the message: in "the fillet counter is behind ..." it starts
    // at 4, the next blank is at 10, and 6 letters remain.
    const std::string word = r.error->message.substr(4, r.error->message.find(' ', 4) - 4);
    for (std::size_t i = 0; i < kNamePrefixCount; ++i) {
      if (word == kCounterMembers[i]) counterAt(r.loaded, i) = 4;
    }
    r.error.reset();
  }
  std::vector<std::string> words;
  for (const std::string& m : order) words.push_back(m.substr(4, m.find(' ', 4) - 4));
  EXPECT_EQ(words, (std::vector<std::string>{"dimension", "sketch", "extrude", "plane", "revolve", "combine", "fillet",
                                             "chamfer", "part"}));
  EXPECT_EQ(counterAt(r.loaded, 8), 4u);  // shell was raised before chamfer was looked at
}

TEST(DocumentCounters, ValuesAndNamesFromTheText) {
  // Builds a document with one full template sketch per name. Ids and dimension claims must be
  // unique across a document, so the copies are renumbered; otherwise a repeated id would be
  // refused before the counters are looked at.
  auto sketches = [](const std::string& counter, const std::vector<std::string>& names) {
    std::string features;
    Id id = 2000;
    for (const std::string& n : names) {
      if (!features.empty()) features += ", ";
      std::string f = sketchFeature({}, id);
      // Each sketch needs ids of its own: shift every item id of the template.
      for (Id item = 2016; item >= 2001; --item) {
        const std::string from = std::to_string(item);
        const std::string to = std::to_string(item + id - 2000);
        // The search goes on behind the inserted text. For the first sketch the shift is 0 and
        // from equals to, so searching again from the same place would never end. For the second
        // sketch 2016 becomes 2116, and so on down to 2001.
        for (std::size_t at = f.find(from); at != std::string::npos; at = f.find(from, at + to.size())) {
          f.replace(at, from.size(), to);
        }
      }
      f.replace(f.find("Sketch1"), 7, n);
      features += f;
      id += 100;
    }
    const std::string dims =
        R"({"id": 1100, "kind": "dimension", "name": "w0", "unit": "length", "expression": "1"}, )"
        R"({"id": 1101, "kind": "dimension", "name": "w1", "unit": "angle", "expression": "0"})";
    std::string allDims = dims;
    for (std::size_t k = 1; k < names.size(); ++k) {
      // Later sketches get dimensions ten apart: k = 1 gives height 1110 and angle 1111, k = 2
      // gives 1120 and 1121. They stay clear of w0 and w1 and below nextId 5000.
      const Id h = 1100 + 10 * k, a = h + 1;
      allDims += ", {\"id\": " + std::to_string(h) + R"(, "kind": "dimension", "name": "h)" + std::to_string(k) +
                 R"(", "unit": "length", "expression": "1"}, {"id": )" + std::to_string(a) +
                 R"(, "kind": "dimension", "name": "a)" + std::to_string(k) + R"(", "unit": "angle", "expression": "0"})";
    }
    std::string text = docText("\"counters\": {" + counter + R"(}, "symbols": [)" + allDims + R"(], "features": [)" +
                               features + "]");
    // The texts of later sketches claim their own height and angle.
    for (std::size_t k = 1; k < names.size(); ++k) {
      const std::string h = std::to_string(1100 + 10 * k), a = std::to_string(1101 + 10 * k);
      // The inner find starts the search at the sketch's own id, such as 2100 for k = 1, so the
      // first sketch keeps 1100. Without the change the second text would claim 1100 again and be
      // refused. 14 and 13 are the lengths of the two texts replaced.
      const std::size_t at = text.find("\"height\": 1100", text.find("\"id\": " + std::to_string(2000 + 100 * k)));
      text.replace(at, 14, "\"height\": " + h);
      const std::size_t at2 = text.find("\"angle\": 1101", at);
      text.replace(at2, 13, "\"angle\": " + a);
    }
    return text;
  };
  const std::string three = sketches(R"("sketch": 3)", {"Sketch1", "Sketch2", "Sketch3"});
  EXPECT_EQ(outcome(three), refusal(three, "the sketch counter is behind 'Sketch3'", "{\"sketch"));
  EXPECT_EQ(outcome(sketches(R"("sketch": 4)", {"Sketch1", "Sketch2", "Sketch3"})), "ok");
  // Leading zeros do not hide a number: Sketch007 counts as 7, and the message shows the number
  // without them.
  const std::string padded = sketches(R"("sketch": 7)", {"Sketch007"});
  EXPECT_EQ(outcome(padded), refusal(padded, "the sketch counter is behind 'Sketch7'", "{\"sketch"));
  // None of these counts as a numbered sketch name: text after the digits, a small first letter,
  // no digits, and the prefix of another kind. "Part 9" as a sketch name must not count against
  // the part counter either.
  for (const char* name : {"Sketch7a", "sketch7", "Sketch", "Part 9"}) {
    EXPECT_EQ(outcome(sketches(R"("sketch": 1)", {name})), "ok") << name;
  }

  // Counters keep their low 32 bits; 2^32 is a zero.
  EXPECT_EQ(mustRead(docText(R"("counters": {"sketch": 4294967297})")).counters[0], 1u);
  const std::string wrapped = docText(R"("counters": {"sketch": 4294967296})");
  EXPECT_EQ(outcome(wrapped), refusal(wrapped, "name counters start at 1", "{\"sketch"));
  // The part counter 5 is just past Part 4, and the 0 for move is raised to 1 instead of being
  // refused.
  const doc::Document::Loaded l = mustRead(docText(
      R"("counters": {"dimension": 9, "move": 0, "canvas": 12, "part": 5}, "parts": [{"id": 4, "name": "Part 4", "planeXY": 1, "planeXZ": 2, "planeYZ": 3}])"));
  EXPECT_EQ(l.dimensionCounter, 9u);
  EXPECT_EQ(l.counters[static_cast<std::size_t>(doc::FeatureKind::move)], 1u);
  EXPECT_EQ(l.counters[static_cast<std::size_t>(doc::FeatureKind::canvas)], 12u);
  EXPECT_EQ(l.counters[doc::Document::Loaded::kPartCounter], 5u);

  // Names: dimensions count, parameters do not; parts count with the space only.
  const std::string dimension = R"("counters": {"dimension": 12}, "symbols": [{"id": 1030, "kind": "dimension", "name": "d12", "unit": "length", "expression": "1"}])";
  EXPECT_EQ(outcome(docText(dimension)), refusal(docText(dimension), "the dimension counter is behind 'd12'", "{\"dim"));
  EXPECT_EQ(outcome(docText(R"("counters": {"dimension": 12}, "symbols": [{"id": 1030, "kind": "parameter", "name": "d12", "unit": "length", "expression": "1"}])")),
            "ok");
  const std::string part3 = docText(R"("counters": {"part": 3}, "parts": [{"id": 4, "name": "Part 3", "planeXY": 1, "planeXZ": 2, "planeYZ": 3}])");
  EXPECT_EQ(outcome(part3), refusal(part3, "the part counter is behind 'Part 3'", "{\"part"));
  EXPECT_EQ(outcome(docText(R"("counters": {"part": 3}, "parts": [{"id": 4, "name": "Part3", "planeXY": 1, "planeXZ": 2, "planeYZ": 3}])")),
            "ok");
  // Without "counters" the counter messages point at the document.
  const std::string bare = docText(R"("parts": [{"id": 4, "name": "Part 2", "planeXY": 1, "planeXZ": 2, "planeYZ": 3}])");
  // The part counter starts at 2 when the text gives none, and Part 2 needs 3. With no counters
  // object to point at, the position is 0.
  EXPECT_EQ(outcome(bare), "the part counter is behind 'Part 2' @ 0");
}

// Both members of meta are optional: a missing mode reads as manual and a missing revision as 0.
TEST(DocumentMeta, ModeAndRevision) {
  const doc::Document::Loaded ai = mustRead(docText(R"("meta": {"mode": "ai", "revision": 31})"));
  EXPECT_EQ(ai.mode, doc::DocumentMode::ai);
  EXPECT_EQ(ai.revision, 31u);
  EXPECT_EQ(mustRead(docText(R"("meta": {"mode": "manual"})")).mode, doc::DocumentMode::manual);
  EXPECT_EQ(mustRead(docText(R"("meta": {})")).revision, 0u);
  const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
      {R"("meta": [])", {"'meta' must be an object", "[]"}},
      {R"("meta": {"mode": "AI"})", {"'mode' must be \"manual\" or \"ai\"", "\"AI\""}},
      {R"("meta": {"mode": 1})", {"'mode' must be a string", "1}"}},
      {R"("meta": {"revision": -1})", {"'revision' must be a non-negative whole number", "-1"}},
  };
  for (const auto& [members, expected] : cases) {
    const std::string text = docText(members);
    EXPECT_EQ(outcome(text), refusal(text, expected.first, expected.second)) << members;
  }

  doc::Document d;
  d.mode = doc::DocumentMode::ai;
  d.revision = 12;
  EXPECT_NE(writeDocument(d).find(R"("meta": { "mode": "ai", "revision": 12 })"), std::string::npos);
  // A value outside the enumeration is written as "manual", a word the reader accepts.
  d.mode = static_cast<doc::DocumentMode>(7);
  EXPECT_NE(writeDocument(d).find(R"("mode": "manual")"), std::string::npos);
}

// planes follows a comma and must not be empty, while extra, when given, starts with its own
// comma.
std::string partObject(Id id, const std::string& name, const std::string& planes, const std::string& extra = "") {
  return "{\"id\": " + std::to_string(id) + ", \"name\": \"" + name + "\", " + planes + extra + "}";
}

TEST(DocumentParts, ReadWithTheirPlanesFramesAndActivePart) {
  const std::string p123 = R"("planeXY": 1, "planeXZ": 2, "planeYZ": 3)";
  const std::string frameDims =
      R"("symbols": [{"id": 1100, "kind": "dimension", "name": "x", "unit": "length", "expression": "0"}, )"
      R"({"id": 1101, "kind": "dimension", "name": "y", "unit": "length", "expression": "0"}, )"
      R"({"id": 1102, "kind": "dimension", "name": "z", "unit": "length", "expression": "0"}, )"
      R"({"id": 1103, "kind": "dimension", "name": "rx", "unit": "angle", "expression": "0"}, )"
      R"({"id": 1104, "kind": "dimension", "name": "ry", "unit": "angle", "expression": "0"}, )"
      R"({"id": 1105, "kind": "dimension", "name": "rz", "unit": "angle", "expression": "0"}], )";
  const std::string six =
      R"(, "offsetX": 1100, "offsetY": 1101, "offsetZ": 1102, "rotateX": 1103, "rotateY": 1104, "rotateZ": 1105)";
  // The minted part 1030 stands first, so the order of the file is kept even though the default
  // part has the smaller id. The part counter must be 3 because of Part 2, and the six dimensions
  // are read from "symbols" before the parts claim them.
  const doc::Document::Loaded l = mustRead(docText(frameDims + R"("counters": {"part": 3}, "parts": [)" +
                                                   partObject(1030, "Part 2", R"("planeXY": 1031, "planeXZ": 1032, "planeYZ": 1033)", six) +
                                                   ", " + partObject(4, "Part 1", p123) + "]"));
  ASSERT_EQ(l.parts.size(), 2u);
  EXPECT_EQ(l.parts[0].id, 1030u);
  EXPECT_EQ(l.parts[0].planeYZ, 1033u);
  EXPECT_EQ(l.parts[0].rotateZ, 1105u);
  EXPECT_EQ(l.parts[0].rollback, kNoId);
  EXPECT_EQ(l.parts[1], defaultPart());
  EXPECT_EQ(l.activePart, kDefaultPartId);  // the smallest id

  // Without the default part the smallest id still wins over the first in the list: 1025 comes
  // second and becomes active. Its planes 1 to 3 show that the origin planes may belong to a
  // minted part.
  const std::string twoMinted = docText(R"("parts": [)" + partObject(1030, "A", R"("planeXY": 1031, "planeXZ": 1032, "planeYZ": 1033)") +
                                        ", " + partObject(1025, "B", p123) + "]");
  EXPECT_EQ(mustRead(twoMinted).activePart, 1025u);
  // "activePart" stands before "parts" in this text and is still resolved, so it is checked after
  // the parts are read.
  EXPECT_EQ(mustRead(docText(R"("activePart": 1030, "parts": [)" + partObject(1030, "A", p123) + "]")).activePart, 1030u);

  struct Case {
    std::string members;
    std::string message;
    std::string marker;
  };
  // A part id is 4 or a minted one below nextId, so 5 and 5000 both fail. A plane is claimed once,
  // within one part as well as between two. A repeated offset dimension is refused at its second
  // use, before the count of six is looked at. In the last case the text has no parts, so only the
  // default part 4 exists and 1030 names nothing.
  const Case cases[] = {
      {R"("parts": {})", "'parts' must be an array", "{}"},
      {R"("parts": [])", "a document holds at least one part", "[]"},
      {R"("parts": [7])", "a part must be an object", "7"},
      {R"("parts": [{"name": "A"}])", "'id' is missing", "{\"name"},
      {R"("parts": [)" + partObject(5, "A", p123) + "]", "a part id must be the default part's or one this document could have minted", "5,"},
      {R"("parts": [)" + partObject(5000, "A", p123) + "]", "a part id must be the default part's or one this document could have minted", "5000, \"name"},
      {R"("parts": [)" + partObject(4, "A", p123) + ", " + partObject(4, "B", p123) + "]", "id 4 appears twice", "{\"id\": 4, \"name\": \"B"},
      {R"("symbols": [{"id": 1030, "kind": "parameter", "name": "q", "unit": "length", "expression": "1"}], "parts": [)" +
           partObject(1030, "A", p123) + "]",
       "id 1030 appears twice", "{\"id\": 1030, \"name"},
      {R"("parts": [)" + partObject(4, "", p123) + "]", "a part has no name", "\"\""},
      {R"("parts": [)" + partObject(4, "A", R"("planeXY": 1, "planeXZ": 1, "planeYZ": 3)") + "]", "origin plane 1 belongs to two parts", "1, \"planeYZ"},
      {R"("parts": [)" + partObject(4, "A", p123) + ", " + partObject(1030, "B", R"("planeXY": 1, "planeXZ": 1031, "planeYZ": 1032)") + "]",
       "origin plane 1 belongs to two parts", "1, \"planeXZ\": 1031"},
      {R"("parts": [)" + partObject(4, "A", R"("planeXY": 1, "planeXZ": 2, "planeYZ": 9)") + "]",
       "id 9 is below the first dynamic id; ids 1-3 are the origin planes", "9}"},
      {R"("parts": [)" + partObject(4, "A", R"("planeXY": 1, "planeXZ": 2, "planeYZ": 4)") + "]",
       "id 4 is below the first dynamic id; ids 1-3 are the origin planes", "4}"},
      {R"("parts": [)" + partObject(4, "A", R"("planeXY": 1, "planeXZ": 2)") + "]", "'planeYZ' is missing", "{\"id\": 4"},
      {frameDims + R"("parts": [)" + partObject(4, "A", p123, R"(, "offsetX": 1100, "offsetY": 1101, "offsetZ": 1102, "rotateX": 1103)") + "]",
       "a part frame is six placement dimensions or none", "{\"id\": 4"},
      {frameDims + R"("parts": [)" + partObject(4, "A", p123, R"(, "offsetX": 1100, "offsetY": 1100)") + "]",
       "dimension 1100 is driven by more than one thing", "1100}"},
      {R"("parts": [)" + partObject(4, "A", p123, R"(, "offsetX": 1300)") + "]", "offsetX names 1300, which nothing in this document declares", "1300"},
      {R"("activePart": 1030, "parts": [)" + partObject(4, "A", p123) + "]", "'activePart' must name a part in this document", "1030"},
      {R"("activePart": 1030)", "'activePart' must name a part in this document", "1030"},
  };
  for (const Case& c : cases) {
    const std::string text = docText(c.members);
    EXPECT_EQ(outcome(text), refusal(text, c.message, c.marker)) << c.members;
  }
}

TEST(DocumentSymbols, ReadInFileOrderWithTheirChecks) {
  // The parameter with the larger id stands first and stays first, as d3 uses w and must come
  // after it. The name d3 asks for a dimension counter of 4. Definitions are compared as text, not
  // as values.
  const doc::Document::Loaded l = mustRead(docText(
      R"("counters": {"dimension": 4}, "symbols": [{"id": 1031, "kind": "parameter", "name": "w", "unit": "ratio", "expression": "3"}, )"
      R"({"id": 1030, "kind": "dimension", "name": "d3", "unit": "angle", "expression": "w * 2"}])"));
  ASSERT_EQ(l.symbols.size(), 2u);
  EXPECT_EQ(l.symbols[0], (doc::Document::Loaded::SymbolRecord{1031, expr::SymbolKind::Parameter, "w", expr::Unit::Ratio, "3"}));
  EXPECT_EQ(l.symbols[1], (doc::Document::Loaded::SymbolRecord{1030, expr::SymbolKind::Dimension, "d3", expr::Unit::Angle,
                                                               "w * 2"}));
  auto symbol = [](const std::string& id, const std::string& kind, const std::string& name, const std::string& unit) {
    return "{\"id\": " + id + ", \"kind\": \"" + kind + "\", \"name\": \"" + name + "\", \"unit\": \"" + unit +
           "\", \"expression\": \"1\"}";
  };
  auto defined = [](const std::string& id, const std::string& name, const std::string& expression) {
    return "{\"id\": " + id + ", \"kind\": \"parameter\", \"name\": \"" + name +
           "\", \"unit\": \"number\", \"expression\": \"" + expression + "\"}";
  };
  struct Case {
    std::string list;
    std::string message;
    std::string marker;
    // Must match the way outcome writes a code, with a leading blank; empty where the code is
    // DocumentInvalid, for which outcome adds nothing.
    std::string code = "";  // where the refusal keeps the code the expressions give it
  };
  // For the cycles the refusal points at the first symbol listed, and the message names the
  // members in order of use; the ring of six shows s0, s1, s2 and counts the other 3. A use of a
  // later symbol without a cycle, such as w in d3, gets a different message that tells the order
  // to keep. A name found nowhere, such as nan, gets a third.
  const Case cases[] = {
      {"[1]", "a symbol must be an object", "1]"},
      {"[" + symbol("1030", "unit", "a", "length") + "]", "'unit' is not a symbol kind", "\"unit\", "},
      {"[" + symbol("1000", "parameter", "a", "length") + "]", "id 1000 is below the first dynamic id; ids 1-3 are the origin planes", "{\"id\": 1000"},
      {"[" + symbol("5000", "parameter", "a", "length") + "]", "id 5000 is not below nextId (5000)", "{\"id\": 5000"},
      {"[" + symbol("1030", "parameter", "", "length") + "]", "a symbol has no name", "\"\""},
      {"[" + symbol("1030", "parameter", "a", "length") + ", " + symbol("1031", "dimension", "a", "length") + "]",
       "the name 'a' appears twice", "\"a\", \"unit\": \"length\", \"expression\": \"1\"}]"},
      {"[" + symbol("1030", "parameter", "a", "length") + ", " + symbol("1030", "dimension", "b", "length") + "]",
       "id 1030 appears twice", "{\"id\": 1030, \"kind\": \"dimension"},
      {"[" + symbol("1030", "parameter", "a", "mm") + "]", "'mm' is not a unit kind", "\"mm\""},
      {R"([{"id": 1030, "kind": "parameter", "name": "a", "unit": "length"}])", "'expression' must be a string", "{\"id\": 1030"},
      // Each definition uses only symbols listed before it, as the document restores them; what
      // does not is refused by the symbol's name.
      {"[" + defined("1030", "d1", "d2") + ", " + defined("1031", "d2", "d1") + "]",
       "'d1' and 'd2' are defined by each other in a cycle — no value can be found; define one of them without the "
       "others",
       "\"d2\"}, ", " code 3"},
      {"[" + defined("1030", "a", "b + 1") + ", " + defined("1031", "b", "c") + ", " + defined("1032", "c", "a") + "]",
       "'a', 'b' and 'c' are defined by each other in a cycle — no value can be found; define one of them without the "
       "others",
       "\"b + 1\"", " code 3"},
      {"[" + defined("1030", "s0", "s1") + ", " + defined("1031", "s1", "s2") + ", " + defined("1032", "s2", "s3") +
           ", " + defined("1033", "s3", "s4") + ", " + defined("1034", "s4", "s5") + ", " + defined("1035", "s5", "s0") +
           "]",
       "'s0', 's1', 's2' and 3 more are defined by each other in a cycle — no value can be found; define one of them "
       "without the others",
       "\"s1\"", " code 3"},
      {"[" + defined("1030", "d1", "d1 * 2") + "]", "'d1' is defined by itself — a definition cannot use its own symbol",
       "\"d1 * 2\"", " code 3"},
      {"[" + defined("1030", "d3", "w * 2") + ", " + defined("1031", "w", "3") + "]",
       "'d3' uses 'w', which the file lists after it — list each symbol after the symbols it uses", "\"w * 2\"",
       " code 1"},
      {"[" + defined("1030", "h", "nan") + "]",
       "'h' is defined as \"nan\", and 'nan' is no parameter or dimension of the document — define it, or write a "
       "number",
       "\"nan\"", " code 1"},
      {"[" + defined("1030", "w", "not even parsed (") + "]",
       "'w' is defined as \"not even parsed (\", which cannot be read: unexpected trailing input (at byte 4 of the "
       "definition)",
       "\"not even", " code 0"},
  };
  for (const Case& c : cases) {
    const std::string text = docText("\"symbols\": " + c.list);
    EXPECT_EQ(outcome(text), refusal(text, c.message, c.marker) + c.code) << c.list;
  }
  // Names are kept byte for byte: a NUL and a control byte are names of their own.
  const std::string odd = docText("\"symbols\": [" + symbol("1030", "parameter", "a\\u0000b", "length") + ", " +
                                  symbol("1031", "parameter", "a\\u0001\xc3\xa9", "length") + "]");
  const doc::Document::Loaded o = mustRead(odd);
  EXPECT_EQ(o.symbols[0].name, std::string("a\0b", 3));
  EXPECT_EQ(o.symbols[1].name, "a\x01\xc3\xa9");
  // Stray bytes of an earlier save in another encoding are read as Latin-1, so the project opens
  // and its next save is UTF-8; well-formed characters beside them are kept.
  const std::string stray = docText("\"symbols\": [" + symbol("1030", "parameter", "St\xe4hl \xc3\xa9\xff", "length") + "]");
  // E4 and FF are not valid UTF-8 here and become C3 A4 and C3 BF, the UTF-8 forms of the same
  // Latin-1 characters. The pair C3 A9 is valid and stays as it is, not turned into two
  // characters.
  EXPECT_EQ(mustRead(stray).symbols[0].name, "St\xc3\xa4hl \xc3\xa9\xc3\xbf");
}

// A definition that uses no other symbol and has no finite value is refused where it stands, as
// the command that would make that symbol refuses it; one that uses other symbols may have lost
// its value through a later edit of theirs and is read.
TEST(DocumentSymbols, ADefinitionWithoutAFiniteValueIsRefusedAsItsCommandRefusesIt) {
  // Seven texts overflow or are undefined without naming a symbol, overflowing literals on their
  // own included. The last two use w and therefore must be read whatever their value.
  const std::vector<std::string> texts{"10^400", "1e308 mm * 10", "1 mm / 0", "sqrt(-1)", "asin(2) + 1 deg",
                                       "1e999",  "-1e999 mm",     "w * 10", "2 * w / 0"};
  int refused = 0;
  for (const std::string& text : texts) {
    const std::string doc = docText(
        R"("counters": {"dimension": 2}, "symbols": [{"id": 1030, "kind": "parameter", "name": "w", "unit": "length", "expression": "1e308 mm"}, )"
        R"({"id": 1031, "kind": "dimension", "name": "d1", "unit": "length", "expression": ")" + text + R"("}])");
    Id counter = 1030;
    expr::SymbolTable table(&counter);
    ASSERT_TRUE(table.addParameter("w", "1e308 mm", expr::Unit::Length));
    // The expected message is not written out but taken from addParameter on the same text, which
    // ties the reader's refusal to the command's. w is given the same 1e308 mm in table and file,
    // so both work from the same value.
    auto made = table.addParameter("h", text, expr::Unit::Length);
    const bool finiteless =
        !made && (made.error->code == ErrorCode::ExprDomain || made.error->code == ErrorCode::ExprDivideByZero);
    // Looking for the letter is enough because w is the one symbol, and no function or unit in the
    // list contains a w. A new text with such a word would be sorted wrongly.
    const bool namesNoSymbol = text.find('w') == std::string::npos;
    if (finiteless && namesNoSymbol) {
      EXPECT_EQ(outcome(doc), refusal(doc, "'d1' has no finite value: " + made.error->message, "\"" + text)) << text;
      ++refused;
    } else {
      EXPECT_EQ(outcome(doc), "ok") << text;
    }
  }
  // Of nine texts the two with w are read, which leaves 7. The count also guards the loop: if
  // addParameter accepted everything, each text would go down the other branch and nothing would
  // be tested for refusal.
  EXPECT_EQ(refused, 7);  // an overflowing literal alone ("1e999") has no finite value either
}

// The walks that the written order follows, done the slow way.
std::vector<Id> walkedOrder(const expr::SymbolTable& t) {
  // Makes passes over the ids in table order and moves a symbol out as soon as all it uses is out,
  // even if that happened earlier in the same pass. With a using b, and b and c using nothing, the
  // first pass gives b, c and the second a, so the result is b, c, a.
  std::vector<Id> pending = t.ids(), out;
  auto isOut = [&out](Id id) { return std::find(out.begin(), out.end(), id) != out.end(); };
  // A pass that moves nothing ends the search: what is still pending is in a cycle or depends on
  // one.
  for (bool moved = true; moved && !pending.empty();) {
    moved = false;
    for (auto it = pending.begin(); it != pending.end();) {
      bool ready = true;
      // An id the table no longer knows holds nobody back. A symbol that uses itself is never
      // ready, as it is not out while it is being looked at.
      for (Id u : t.find(*it)->expression.refs) ready = ready && (t.find(u) == nullptr || isOut(u));
      if (ready) {
        out.push_back(*it);
        it = pending.erase(it);
        moved = true;
      } else {
        ++it;
      }
    }
  }
  // What is left keeps its table order and is still returned, so no symbol is lost because of a
  // cycle.
  out.insert(out.end(), pending.begin(), pending.end());
  return out;
}

TEST(DocumentSymbols, WrittenAfterWhatTheyUse) {
  doc::Document d;
  const Id w = *d.symbols.addParameter("w", "1 mm", expr::Unit::Length);
  const Id h = *d.symbols.addParameter("h", "10 mm", expr::Unit::Length);
  // w has the smaller id but now uses h, so id order would list w before h, which the reader
  // refuses. The written order has to put h first.
  ASSERT_TRUE(d.symbols.setDefinition(w, "h * 2"));
  EXPECT_EQ(symbolWriteOrder(d.symbols), (std::vector<Id>{h, w}));
  const std::string text = writeDocument(d);
  EXPECT_LT(text.find("\"h\""), text.find("\"w\""));
  EXPECT_NE(text.find(R"({ "id": 1024, "kind": "parameter", "name": "w", "unit": "length", "expression": "h * 2" })"),
            std::string::npos);

  // Random tables, some with cycles forced in, against the walks themselves.
  std::mt19937 random(7);
  // The engine has a fixed seed and is used with % instead of a distribution, whose results may
  // differ between libraries, so a failing round can be repeated.
  for (int round = 0; round < 60; ++round) {
    expr::SymbolTable t;
    std::vector<Id> ids;
    const int n = 2 + static_cast<int>(random() % 14);
    for (int i = 0; i < n; ++i) ids.push_back(*t.addParameter("s" + std::to_string(i), "1", expr::Unit::Number));
    for (Id id : ids) {
      std::vector<Id> uses;
      for (int k = static_cast<int>(random() % 3); k > 0; --k) uses.push_back(ids[random() % ids.size()]);
      // Self-use is kept in rounds 0, 3, 6 and so on only; in the others longer cycles can still
      // occur.
      if (round % 3 != 0) uses.erase(std::remove(uses.begin(), uses.end(), id), uses.end());
      if (round % 2 == 0) uses.push_back(99999);  // a symbol the table no longer knows
      expr::SymbolTableInternals::forceDefinition(t, id, uses);
    }
    EXPECT_EQ(symbolWriteOrder(t), walkedOrder(t)) << round;
  }
}

TEST(DocumentRelations, ReadWithTheirAnchorsAndChecks) {
  // Sketch 2000 is not a body; 1030 and 1031 are feature ids nobody has read (passing the body
  // test); part 1040 holds nothing.
  const std::string base = R"("counters": {"sketch": 2}, "symbols": [{"id": 1100, "kind": "dimension", "name": "w0", "unit": "length", "expression": "1"}, )"
                           R"({"id": 1101, "kind": "dimension", "name": "w1", "unit": "angle", "expression": "0"}, )"
                           R"({"id": 1102, "kind": "dimension", "name": "off", "unit": "length", "expression": "0"}], )"
                           R"("features": [)" + sketchFeature() + "], ";
  auto face = [](Id anchor) {
    return R"({"anchorKind": "feature", "anchor": )" + std::to_string(anchor) +
           R"(, "selector": "faceIndex", "selectorIndex": 2})";
  };
  // extra goes in as raw text after the fixed anchor, so members in it start with their own comma;
  // a lone blank is used below just to make two objects differ in text.
  auto relation = [&](const std::string& moved, const std::string& fixed, const std::string& extra = "") {
    return R"({"id": 1200, "kind": "mate", "moved": )" + moved + R"(, "fixed": )" + fixed + extra + "}";
  };
  // offset takes 1102 because text 2015 of the sketch has claimed 1100 and 1101. Members left out,
  // such as movedV and "suppressed", must come back as 0 and false.
  const doc::Document::Loaded l = mustRead(docText(
      base + R"("relations": [)" +
      relation(face(1030), face(1031), R"(, "flipped": true, "movedU": 1.5, "twist": -90, "offset": 1102)") + "]"));
  ASSERT_EQ(l.relations.size(), 1u);
  const doc::Relation& r = l.relations[0];
  EXPECT_EQ(r.id, 1200u);
  EXPECT_EQ(r.moved.anchor, 1030u);
  EXPECT_EQ(r.fixed.selectorIndex, 2u);
  EXPECT_TRUE(r.flipped);
  EXPECT_FALSE(r.suppressed);
  EXPECT_EQ(r.movedU, 1.5);
  EXPECT_EQ(r.movedV, 0);
  EXPECT_EQ(r.fixedU, 0);
  EXPECT_EQ(r.twist, -90);
  EXPECT_EQ(r.offset, 1102u);
  EXPECT_FALSE(r.failed);

  struct Case {
    std::string relations;
    std::string message;
    std::string marker;
  };
  const std::string whole = R"({"anchorKind": "feature", "anchor": 1030, "selector": "whole"})";
  // Two cases need help to make their markers unique. The second relation with id 1200 has an
  // extra blank before its brace, so the search passes over the first one, and the unknown member
  // "o" lets the marker find the 1100 of the offset instead of an earlier one. Feature 2000 is
  // refused as an anchor because it has been read and is a sketch, while the unread 1030 passes.
  const Case cases[] = {
      {"[3]", "a relation must be an object", "3]"},
      {"[" + relation(face(1030), face(1031)) + ", " + relation(face(1030), face(1031), " ") + "]", "id 1200 appears twice",
       relation(face(1030), face(1031), " ")},
      {R"([{"id": 1200, "kind": "glue", "moved": 1, "fixed": 2}])", "'glue' is not a relation kind", "\"glue\""},
      {R"([{"id": 1200, "kind": "mate", "moved": 1}])", "a relation names a moved and a fixed anchor", "{\"id\": 1200"},
      {"[" + relation("1", face(1031)) + "]", "a reference must be an object", "1, \"fixed"},
      {"[" + relation(whole, face(1031)) + "]", "a relation's anchor is a face of a body", whole},
      {"[" + relation(face(1030), whole) + "]", "a relation's anchor is a face of a body", whole},
      {"[" + relation(face(2000), face(1031)) + "]", "a relation's anchor must be a body", face(2000)},
      {"[" + relation(face(1030), face(1031), R"(, "twist": "x")") + "]", "'twist' must be a number", "\"x\""},
      {"[" + relation(face(1030), face(1031), R"(, "offset": 1100, "o": 0)") + "]", "dimension 1100 is driven by more than one thing", "1100, \"o\""},
      {"[" + relation(face(1030), face(1031), R"(, "offset": 1101)") + "]", "dimension 1101 is driven by more than one thing", "1101}"},
      {"[" + relation(face(1030), face(1031), R"(, "offset": 2000)") + "]", "a relation's offset wants a dimension, but 2000 is a feature", "2000}"},
  };
  for (const Case& c : cases) {
    const std::string text = docText(base + "\"relations\": " + c.relations);
    EXPECT_EQ(outcome(text), refusal(text, c.message, c.marker)) << c.relations;
  }
}

TEST(DocumentRelations, WrittenOnlyWhenThereAreAnyAndPartOfTheTextWhenThere) {
  doc::Document d;
  EXPECT_EQ(writeDocument(d).find("relations"), std::string::npos);
  doc::Relation r;
  r.id = 1030;
  r.moved = doc::wholeFeatureRef(1031);
  r.moved.selector = doc::Selector::faceIndex;
  r.fixed = r.moved;
  r.fixed.anchor = 1032;
  // suppressed is written because it is true, while flipped and offset, left at their defaults,
  // give no member. The four coordinates and the twist are written even at 0.
  r.suppressed = true;
  // 0.1 has no exact binary form; with 17 significant digits it is written as 0.10000000000000001,
  // which reads back as the same double.
  r.fixedV = 0.1;
  r.failed = true;
  r.failure = "not kept";
  d.relations.push_back(r);
  const std::string text = writeDocument(d);
  EXPECT_NE(text.find("  \"relations\": [\n    { \"id\": 1030, \"kind\": \"mate\", \"moved\": { \"anchorKind\": "
                      "\"feature\", \"anchor\": 1031, \"selector\": \"faceIndex\", \"selectorIndex\": 0 }, \"fixed\": "
                      "{ \"anchorKind\": \"feature\", \"anchor\": 1032, \"selector\": \"faceIndex\", \"selectorIndex\": "
                      "0 }, \"suppressed\": true, \"movedU\": 0, \"movedV\": 0, \"fixedU\": 0, \"fixedV\": "
                      "0.10000000000000001, \"twist\": 0 }\n  ]\n}\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace dulko::serial
