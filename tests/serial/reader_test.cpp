// The document reader's shared tests: member readers, id declarations and kinds, sketch-local
// ids, dimension claims, plane legality and minted-name numbers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document_test_util.h"
#include "serial/document/document_json_reader.h"

namespace dulko::serial {
namespace {

using testing::parsed;

// The refusal held by the reader, as "message @ position".
std::string held(const Reader& r) {
  // Gives "none" when nothing was refused, so a comparison with an expected refusal fails readably
  // instead of reading an empty error.
  return r.error ? r.error->message + " @ " + std::to_string(r.error->position) : "none";
}

TEST(ReaderMembers, WholeNumbers) {
  struct Case {
    const char* value;
    bool accepted;
    std::uint64_t read;
  };
  // The upper bound is 2^53, up to which a double holds each whole number exactly. The refused
  // neighbour is 9007199254740994 because 9007199254740993 would already have been rounded to the
  // bound by the JSON reader.
  const Case cases[] = {
      {"3.0", true, 3},
      {"0", true, 0},
      {"-0", true, 0},
      {"9007199254740992", true, 9007199254740992u},
      {"3.5", false, 0},
      {"-1", false, 0},
      {"9007199254740994", false, 0},
      {"1e300", false, 0},
      {"\"3\"", false, 0},
      {"true", false, 0},
      {"null", false, 0},
      {"[3]", false, 0},
      {"{}", false, 0},
  };
  for (const auto& c : cases) {
    const JsonValue object = parsed(std::string("{\"n\": ") + c.value + "}");
    // A new reader for each row, since a reader keeps its first refusal and would show it for the
    // later rows too.
    Reader r;
    // A start value found in no row, so that an accepted 0 is seen to be written.
    std::uint64_t out = 77;
    EXPECT_EQ(r.wantInteger(object, "n", out), c.accepted) << c.value;
    if (c.accepted) {
      EXPECT_EQ(out, c.read) << c.value;
      EXPECT_FALSE(r.error);
    } else {
      EXPECT_EQ(held(r), "'n' must be a non-negative whole number @ 6") << c.value;
    }
  }
}

TEST(ReaderMembers, AbsentAndWrongTypes) {
  const JsonValue object = parsed(R"({"s": 1, "n": "x", "b": 0, "a": {}, "o": 5})");
  struct Case {
    const char* what;
    std::function<bool(Reader&)> read;
    const char* refusal;
  };
  std::uint64_t u = 0;
  double d = 0;
  // This string, the bool and the array pointer start away from their defaults, so the optional
  // reads below must really reset them.
  std::string s = "old";
  bool b = true;
  const JsonValue* a = &object;
  // An absent member has no bytes of its own and is reported at the object, here 0; a value of the
  // wrong type is reported where it starts. For an absent member wantInteger says "is missing",
  // while wantNumber and wantString use their wrong-type message.
  const Case cases[] = {
      {"missing integer", [&](Reader& r) { return r.wantInteger(object, "x", u); }, "'x' is missing @ 0"},
      {"missing number", [&](Reader& r) { return r.wantNumber(object, "x", d); }, "'x' must be a number @ 0"},
      {"number as string", [&](Reader& r) { return r.wantNumber(object, "n", d); }, "'n' must be a number @ 14"},
      {"missing string", [&](Reader& r) { return r.wantString(object, "x", s); }, "'x' must be a string @ 0"},
      {"string as number", [&](Reader& r) { return r.wantString(object, "s", s); }, "'s' must be a string @ 6"},
      {"optional string", [&](Reader& r) { return r.optString(object, "s", s); }, "'s' must be a string @ 6"},
      {"bool as number", [&](Reader& r) { return r.optBool(object, "b", b); }, "'b' must be true or false @ 24"},
      {"array as object", [&](Reader& r) { return r.optArray(object, "a", a); }, "'a' must be an array @ 32"},
      {"object words", [&](Reader& r) { return r.wantObject(*object.member("o"), "'o'"); }, "'o' must be an object @ 41"},
  };
  for (const auto& c : cases) {
    Reader r;
    EXPECT_FALSE(c.read(r)) << c.what;
    EXPECT_EQ(held(r), c.refusal) << c.what;
  }
  // Absent optional members take their defaults without a refusal.
  Reader r;
  // The integer's default comes from the caller; the string, bool and array fall back to empty,
  // false and null.
  EXPECT_TRUE(r.optInteger(object, "x", u, 42));
  EXPECT_EQ(u, 42u);
  EXPECT_TRUE(r.optString(object, "x", s));
  EXPECT_EQ(s, "");
  EXPECT_TRUE(r.optBool(object, "x", b));
  EXPECT_FALSE(b);
  EXPECT_TRUE(r.optArray(object, "x", a));
  EXPECT_EQ(a, nullptr);
  EXPECT_FALSE(r.error);
  // A value that is not an object has no members: the lookup reports the member missing there.
  EXPECT_FALSE(r.wantInteger(*object.member("o"), "id", u));
  EXPECT_EQ(held(r), "'id' is missing @ 41");
}

TEST(ReaderMembers, ThirtyTwoBitIndices) {
  const JsonValue object = parsed(R"({"slot": 4294967295, "slotV": 4294967296})");
  Reader r;
  std::uint32_t out = 0;
  EXPECT_TRUE(r.optIndex32(object, "slot", out));
  EXPECT_EQ(out, 4294967295u);
  // 4294967296 is one more than 32 bits hold; a bare narrowing would turn it into 0 and point at
  // another slot.
  EXPECT_FALSE(r.optIndex32(object, "slotV", out));
  EXPECT_EQ(held(r), "'slotV' must be a whole number up to 4294967295 @ 30");
}

TEST(ReaderMembers, OffsetOf) {
  const JsonValue object = parsed(R"(  {"a": [1]})");
  EXPECT_EQ(Reader::offsetOf(object, "a"), 8u);
  // An absent member falls back to the offset of the object itself, 2 after the leading spaces.
  EXPECT_EQ(Reader::offsetOf(object, "b"), 2u);
}

TEST(ReaderErrors, FirstRefusalStays) {
  Reader r;
  r.fail("first", 3);
  // Later failures, direct or through a member reader, still return false but leave the first
  // message and position in place.
  r.fail("second", 9);
  const JsonValue object = parsed("{}");
  std::uint64_t u = 0;
  EXPECT_FALSE(r.wantInteger(object, "x", u));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code, ErrorCode::DocumentInvalid);
  EXPECT_EQ(held(r), "first @ 3");
}

TEST(ReaderIds, Declare) {
  Reader r;
  // Must be set before the first declare, which refuses ids that are not below it. The legal range
  // here is 1024 to 4095, and the two accepted calls use its ends.
  r.loaded.nextId = 4096;
  EXPECT_TRUE(r.declare(4095, Slot::parameter, 1));
  EXPECT_TRUE(r.declare(1024, Slot::feature, 2));
  struct Case {
    Id id;
    const char* refusal;
  };
  const Case cases[] = {
      {1023, "id 1023 is below the first dynamic id; ids 1-3 are the origin planes @ 7"},
      {0, "id 0 is below the first dynamic id; ids 1-3 are the origin planes @ 7"},
      {4096, "id 4096 is not below nextId (4096) @ 7"},
      {4095, "id 4095 appears twice @ 7"},
  };
  for (const auto& c : cases) {
    // Each row works on a copy, so neither its refusal nor its declaration reaches the next row or
    // the check after the loop.
    Reader copy = r;
    EXPECT_FALSE(copy.declare(c.id, Slot::feature, 7));
    EXPECT_EQ(held(copy), c.refusal);
  }
  EXPECT_EQ(r.declared.at(4095), Slot::parameter);
}

// A reader inside sketch 1100 that declared a point, a line and an arc; an earlier sketch 1090
// declared point 1095.
struct SketchReader : ::testing::Test {
  // Plays the reading of two sketches in turn. entityId reads an item's id, declares it with its
  // slot, and ties it to currentSketch, so currentSketch has to be set before the items are read.
  void SetUp() override {
    r.loaded.nextId = 4096;
    r.currentSketch = 1090;
    const JsonValue earlier = parsed(R"({"id": 1095})");
    ASSERT_TRUE(r.entityId(earlier, Slot::sketchPoint, id));
    // Ends the earlier sketch: 1095 stays declared and keeps its entry in entitySketch, but is no
    // longer local. Without this line the lookups of 1095 below would succeed.
    r.sketchLocals.clear();
    r.currentSketch = 1100;
    const JsonValue items = parsed(R"([{"id": 1101}, {"id": 1102}, {"id": 1103}])");
    ASSERT_TRUE(r.entityId(items.items[0], Slot::sketchPoint, id));
    ASSERT_TRUE(r.entityId(items.items[1], Slot::sketchLine, id));
    ASSERT_TRUE(r.entityId(items.items[2], Slot::sketchArc, id));
  }

  // Reads the value as member "a" on a copy of the fixture's reader, so one test can make many
  // lookups. The value starts at offset 6, the position in the expected refusals.
  std::string local(const std::string& value, Slot slot) {
    Reader copy = r;
    const JsonValue object = parsed("{\"a\": " + value + "}");
    Id out = 0;
    return copy.localId(object, "a", slot, "a line's endpoint", out) ? "ok" : held(copy);
  }
  // Accepts a line or an arc and refuses other local kinds by naming the kind it found.
  std::string anyOf(const std::string& value) {
    Reader copy = r;
    const JsonValue object = parsed("{\"a\": " + value + "}");
    Id out = 0;
    return copy.localAnyOf(object, "a", {Slot::sketchLine, Slot::sketchArc}, "a tangent", out) ? "ok" : held(copy);
  }
  // The longer member name moves the value to offset 11.
  std::string frame(const std::string& value) {
    Reader copy = r;
    const JsonValue object = parsed("{\"origin\": " + value + "}");
    Id out = 0;
    return copy.frameId(object, "origin", Slot::sketchPoint, out) ? "ok" : held(copy);
  }

  Reader r;
  // Receives the id of the last item read; the tests look at the reader's maps instead.
  Id id = 0;
};

TEST_F(SketchReader, EntitiesAreLocalToTheirSketch) {
  EXPECT_EQ(r.entitySketch.at(1095), 1090u);
  EXPECT_EQ(r.entitySketch.at(1102), 1100u);
  EXPECT_EQ(r.declared.at(1103), Slot::sketchArc);
  // The item's id is declared at the item.
  const JsonValue again = parsed(R"(  {"id": 1101})");
  Reader copy = r;
  EXPECT_FALSE(copy.entityId(again, Slot::sketchPoint, id));
  EXPECT_EQ(held(copy), "id 1101 appears twice @ 2");
}

TEST_F(SketchReader, LocalIds) {
  EXPECT_EQ(local("1101", Slot::sketchPoint), "ok");
  EXPECT_EQ(local("1102", Slot::sketchPoint), "a line's endpoint wants a sketch point, but 1102 is a sketch line @ 6");
  EXPECT_EQ(local("1095", Slot::sketchPoint), "a line's endpoint names 1095, which is not in this sketch @ 6");
  // 5000 was never declared and 1095 belongs to another sketch, yet both get the same message: the
  // lookup asks only whether the id is in this sketch.
  EXPECT_EQ(local("5000", Slot::sketchPoint), "a line's endpoint names 5000, which is not in this sketch @ 6");
  EXPECT_EQ(local("-1", Slot::sketchPoint), "'a' must be a non-negative whole number @ 6");
  EXPECT_EQ(anyOf("1103"), "ok");
  EXPECT_EQ(anyOf("1101"), "a tangent cannot be a sketch point @ 6");
  EXPECT_EQ(anyOf("1095"), "a tangent names 1095, which is not in this sketch @ 6");
  EXPECT_EQ(frame("1101"), "ok");
  // frameId has one message for a wrong kind and for a foreign id, where localId tells them apart.
  EXPECT_EQ(frame("1102"), "'origin' wants a sketch point in this sketch @ 11");
  EXPECT_EQ(frame("1095"), "'origin' wants a sketch point in this sketch @ 11");
}

TEST(ReaderIds, ClaimDimension) {
  Reader r;
  r.loaded.nextId = 4096;
  ASSERT_TRUE(r.declare(1024, Slot::dimension, 0));
  ASSERT_TRUE(r.declare(1025, Slot::parameter, 0));
  // The first claim succeeds and is remembered, and the copies below inherit it, so the 1024 row
  // is a second claim.
  EXPECT_TRUE(r.claimDimension(1024, "a part's frame", 5));
  struct Case {
    Id id;
    const char* refusal;
  };
  // 2000 is below nextId but undeclared. A dimension claim refuses that, while a plane or feature
  // reference to such an id is accepted.
  const Case cases[] = {
      {1024, "dimension 1024 is driven by more than one thing @ 9"},
      {1025, "a relation's offset wants a dimension, but 1025 is a parameter @ 9"},
      {2000, "a relation's offset names 2000, which nothing in this document declares @ 9"},
  };
  for (const auto& c : cases) {
    Reader copy = r;
    EXPECT_FALSE(copy.claimDimension(c.id, "a relation's offset", 9));
    EXPECT_EQ(held(copy), c.refusal);
  }
}

TEST(ReaderIds, PlaneLegality) {
  Reader r;
  r.loaded.nextId = 4096;
  for (Id plane : {1, 2, 3}) r.originPlaneParts[plane] = kDefaultPartId;
  ASSERT_TRUE(r.declare(1030, Slot::part, 0));
  ASSERT_TRUE(r.declare(1031, Slot::originPlane, 0));
  r.originPlaneParts[1031] = 1030;
  ASSERT_TRUE(r.declare(1040, Slot::feature, 0));  // a plane feature already read, in part 4
  r.datumPlaneParts[1040] = kDefaultPartId;
  ASSERT_TRUE(r.declare(1041, Slot::feature, 0));  // a plane feature later in the timeline
  struct Case {
    Id plane;
    Id part;
    bool legal;
  };
  // A known plane is legal only in its own part. 1041 is declared but has no datumPlaneParts entry
  // yet, so it is refused. An undeclared id from the dynamic range, such as 2000 or 4095, is
  // legal; 4096 is not below nextId, and 7 and 0 are below the range without being origin planes.
  const Case cases[] = {
      {1, kDefaultPartId, true},  {1, 1030, false},    {1031, 1030, true},  {1031, kDefaultPartId, false},
      {1040, kDefaultPartId, true}, {1040, 1030, false}, {1041, kDefaultPartId, false}, {2000, 1030, true},
      {4095, kDefaultPartId, true}, {4096, kDefaultPartId, false}, {7, kDefaultPartId, false}, {0, kDefaultPartId, false},
  };
  for (const auto& c : cases) EXPECT_EQ(r.planeLegalFor(c.plane, c.part), c.legal) << c.plane << " in " << c.part;
  // planeLegalFor only answers; the caller has to raise the refusal.
  EXPECT_FALSE(r.error);
}

TEST(ReaderNames, SlotNames) {
  // The order follows the numeric values of Slot, so a value inserted in the middle shifts the
  // words after it.
  const char* words[] = {"a parameter",     "a dimension",  "a feature",         "a sketch point", "a sketch line",
                         "a sketch arc",    "a sketch circle", "a constraint",   "a part",         "a sketch cubic",
                         "a part's origin plane", "a relation", "a sketch text", "a text's glyph",  "an object"};
  for (int i = 0; i <= 14; ++i) EXPECT_STREQ(slotName(static_cast<Slot>(i)), words[i]) << i;
  EXPECT_STREQ(slotName(static_cast<Slot>(255)), "an object");
}

TEST(ReaderNames, OrdinalAfter) {
  struct Case {
    const char* name;
    const char* prefix;
    std::uint32_t ordinal;
  };
  // Digits are taken while the number so far is at most 100000000, so the largest result is
  // 1000000009, which fits 32 bits. "Sketch12345678901" stops after nine digits at 123456789. A
  // name with other text after the prefix, or with none, gives 0.
  const Case cases[] = {
      {"Sketch12", "Sketch", 12},   {"Sketch007", "Sketch", 7},       {"Sketch", "Sketch", 0},
      {"Sketch1x", "Sketch", 0},    {"sketch1", "Sketch", 0},         {"Sketc", "Sketch", 0},
      {"Part 3", "Part ", 3},       {"Part3", "Part ", 0},            {"d17", "d", 17},
      {"Sketch12345678901", "Sketch", 123456789},
      {"Sketch999999999", "Sketch", 999999999},
      {"Sketch1000000009x", "Sketch", 1000000009},  // stops before the x once past 100000000
      {"Sketch99999999999999999999", "Sketch", 999999999},
      {"Sketch-1", "Sketch", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ordinalAfter(c.name, c.prefix), c.ordinal) << c.name;
}

}  // namespace
}  // namespace dulko::serial
