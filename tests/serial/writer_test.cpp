// The member writers and the object and array layouts of the document file.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <string>

#include "serial/document/document_json_writer.h"
#include "serial/document/json.h"
#include "tests/common/decimal_comma_locale.h"

namespace dulko::serial {
namespace {

// An empty result means the member is left out; the writers differ in which values they leave out.
// False disappears from boolMember but not from statedBoolMember, and kNoId and an empty id list
// disappear, while a zero integer and an empty string are written.
TEST(MemberWriters, OmitOnlyWhereTheyShould) {
  EXPECT_EQ(key("a"), "\"a\": ");
  EXPECT_EQ(boolMember("b", false), "");
  EXPECT_EQ(boolMember("b", true), "\"b\": true");
  EXPECT_EQ(statedBoolMember("b", false), "\"b\": false");
  EXPECT_EQ(statedBoolMember("b", true), "\"b\": true");
  EXPECT_EQ(idMember("id", kNoId), "");
  // The largest 64-bit value has to keep all its digits; a detour through a double would round it.
  EXPECT_EQ(idMember("id", 18446744073709551615u), "\"id\": 18446744073709551615");
  EXPECT_EQ(intMember("n", 0), "\"n\": 0");
  EXPECT_EQ(intMember("n", 1031), "\"n\": 1031");
  EXPECT_EQ(stringMember("s", ""), "\"s\": \"\"");
  EXPECT_EQ(stringMember("s", "a\t\"b\""), "\"s\": \"a\\t\\\"b\\\"\"");
  EXPECT_EQ(idArrayMember("ids", {}), "");
  EXPECT_EQ(idArrayMember("ids", {5, 1031}), "\"ids\": [5, 1031]");
  EXPECT_EQ(idArrayMember("ids", {7}), "\"ids\": [7]");
  // Names are escaped exactly like values.
  EXPECT_EQ(key("q\"\\\x01"), "\"q\\\"\\\\\\u0001\": ");
}

TEST(MemberWriters, NumberText) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers stay plain up to at least 1.5e15 and have an exponent from 1e17 on, as "%.17g"
  // would print them. Negative zero loses its sign, and NaN and the infinities become 0 because
  // JSON has no number for them.
  const Case cases[] = {
      {3, "3"},
      {-2.0, "-2"},
      {2.5, "2.5"},
      {0.1, "0.10000000000000001"},
      {1e-7, "9.9999999999999995e-08"},
      {-0.0, "0"},
      {0.0, "0"},
      {999999999999999, "999999999999999"},
      {-999999999999999, "-999999999999999"},
      {1e15, "1000000000000000"},
      {1.5e15, "1500000000000000"},
      {1e17, "1e+17"},
      {1e20, "1e+20"},
      {-1e300, "-1.0000000000000001e+300"},
      {5e-324, "4.9406564584124654e-324"},
      {12.5, "12.5"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberMember("x", c.value), std::string("\"x\": ") + c.text) << c.text;
  }
  // The fractional branch agrees with printf's "%.17g" in the classic locale.
  for (double x : {0.3, 1.0 / 3.0, 123456.789, 1e-5, 2.5e-300, 1e16 + 2, 6.02214076e23}) {
    // Seventeen digits with sign, point and a three-digit exponent take 24 characters, so 40
    // leaves room.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    EXPECT_EQ(numberText(x), buffer);
  }
}

using WriterDecimalCommaLocale = ::dulko::test_support::DecimalCommaLocale;

// Under a locale with a decimal comma, locale-dependent formatting would print 2,5, which a JSON
// reader takes as two values in an array.
TEST_F(WriterDecimalCommaLocale, NumbersKeepThePoint) {
  EXPECT_EQ(numberText(0.1), "0.10000000000000001");
  EXPECT_EQ(numberText(2.5), "2.5");
  EXPECT_EQ(numberText(-1234567.25), "-1234567.25");
  EXPECT_EQ(numberText(1e20), "1e+20");
  // Reading converts with a point too.
  auto parsed = parseJson("[2.5, -0.125e1, 1e-400]");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->items[0].number, 2.5);
  EXPECT_EQ(parsed->items[1].number, -1.25);
  // 1e-400 lies below the smallest double, about 4.9e-324, and reads as zero instead of being
  // refused.
  EXPECT_EQ(parsed->items[2].number, 0);
}

TEST(Layout, InlineAndBlockObjects) {
  EXPECT_EQ(inlineObject({}), "{}");
  EXPECT_EQ(inlineObject({"m"}), "{ m }");
  EXPECT_EQ(inlineObject({"a", "b", "c"}), "{ a, b, c }");
  EXPECT_EQ(blockObject({}, 0), "{}");
  EXPECT_EQ(blockObject({}, 6), "{}");
  // The number is the indentation of the line the object starts on: with 4, members go to column 6
  // and the closing brace to 4. The opening brace gets none, since it follows text already placed.
  EXPECT_EQ(blockObject({"a", "b"}, 4), "{\n      a,\n      b\n    }");
  EXPECT_EQ(blockObject({"a"}, 0), "{\n  a\n}");
}

TEST(Layout, BlockArrays) {
  // The last argument decides what an empty array does: false drops the member, true writes "[]".
  EXPECT_EQ(arrayMember("xs", {}, 2, false), "");
  EXPECT_EQ(arrayMember("xs", {}, 2, true), "\"xs\": []");
  EXPECT_EQ(arrayMember("xs", {"1", "2"}, 4, false), "\"xs\": [\n      1,\n      2\n    ]");
}

TEST(Layout, NestedDocumentShape) {
  // Only the first line of a multi-line element is indented: nested blocks carry their own.
  const std::string part1 = inlineObject({intMember("id", 4), stringMember("name", "Part 1")});
  const std::string part2 = inlineObject({intMember("id", 1030), stringMember("name", "Part 2")});
  // The 4 must match where the array below puts its elements: the array is at 2, so each element
  // starts at 4 and the members of this object at 6.
  const std::string feature = blockObject({intMember("id", 1031), stringMember("kind", "sketch")}, 4);
  const std::string text = blockObject(
      {intMember("nextId", 1031),
       key("meta") + inlineObject({stringMember("mode", "manual"), intMember("revision", 3)}),
       arrayMember("parts", {part1, part2}, 2, false), arrayMember("features", {feature}, 2, true)},
      0);
  EXPECT_EQ(text,
            "{\n"
            "  \"nextId\": 1031,\n"
            "  \"meta\": { \"mode\": \"manual\", \"revision\": 3 },\n"
            "  \"parts\": [\n"
            "    { \"id\": 4, \"name\": \"Part 1\" },\n"
            "    { \"id\": 1030, \"name\": \"Part 2\" }\n"
            "  ],\n"
            "  \"features\": [\n"
            "    {\n"
            "      \"id\": 1031,\n"
            "      \"kind\": \"sketch\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

}  // namespace
}  // namespace dulko::serial
