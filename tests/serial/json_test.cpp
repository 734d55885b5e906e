// The strict JSON reader: values with their offsets, every refusal with its message and position,
// and the escaper's round trip.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "serial/document/json.h"

namespace dulko::serial {
namespace {

using namespace std::string_literals;

// Feeds texts to parseJson and compares the outcome exactly: table tests walk rows of input and
// expected result, while others generate inputs too long to spell out, such as deep nesting or
// fifty members. A refusal is judged by its code, message and position, an accepted text by the
// kind, payload and offset of the values in the tree. Positions and offsets count bytes, so an
// edit to a literal shifts the numbers beside it. The last tests write strings with
// appendJsonString and finally read them back, which holds both functions to the same escapes.
struct Refusal {
  // A std::string and not a char pointer, because one row holds a zero byte through the s suffix;
  // a pointer would end the text there.
  std::string text;
  std::string message;
  // The end of the text is a possible position: "[1" is refused at 2, one past its last byte.
  std::int32_t position;
};

// nested(2, "7") gives "[[7]]". The brackets come first, so the byte at offset n is still a
// bracket while n is below levels, and inner starts exactly at offset levels.
std::string nested(int levels, const std::string& inner) {
  return std::string(static_cast<std::size_t>(levels), '[') + inner + std::string(static_cast<std::size_t>(levels), ']');
}

TEST(JsonParse, RefusesWithMessageAndPosition) {
  // The position depends on the kind of refusal. An unterminated string or an out-of-range number
  // is reported at its start ("[0, 2e308]" gives 4), missing digits where they should stand ("1."
  // gives 2), and a repeated name at the opening quote of its second use. A value that starts with
  // an unexpected byte ends up in the number branch, hence "expected a number" for "True" or "]".
  const Refusal cases[] = {
      {"", "expected a value", 0},
      {" \t\r\n", "expected a value", 4},
      {"\f1", "expected a number", 0},       // form feed is not whitespace
      {"\xEF\xBB\xBF{}", "expected a number", 0},  // nor is a byte-order mark
      {"tru", "expected a value", 0},
      {"nul", "expected a value", 0},
      {"fals e", "expected a value", 0},
      {"True", "expected a number", 0},
      {"truex", "unexpected trailing text", 4},
      {"1 2", "unexpected trailing text", 2},
      {"[1,]", "expected a number", 3},
      {"[,1]", "expected a number", 1},
      {"[1 2]", "expected ',' or ']'", 3},
      {"[1", "expected ',' or ']'", 2},
      {"[", "expected a value", 1},
      {"]", "expected a number", 0},
      {"{\"a\":}", "expected a number", 5},
      {"{\"a\":1,}", "expected a key", 7},
      {"{", "expected a key", 1},
      {"{a:1}", "expected a key", 1},
      {"{\"a\" 1}", "expected ':'", 5},
      {"{\"a\"", "expected ':'", 4},
      {"{\"a\":1 \"b\":2}", "expected ',' or '}'", 7},
      {"{\"a\":1", "expected ',' or '}'", 6},
      {"{\"a\":1,\"a\":2}", "'a' appears twice", 7},
      {"{\"a\":1,\"\\u0061\":2}", "'a' appears twice", 7},
      {"{\"a\":1,\"a\" 2}", "'a' appears twice", 7},  // before the colon is looked for
      {"{\"\\\"\":1,\"\\\"\":2}", "'\"' appears twice", 8},
      {"01", "unexpected trailing text", 1},
      {"-", "expected a number", 0},
      {"-x", "expected a number", 0},
      {"+1", "expected a number", 0},
      {".5", "expected a number", 0},
      {"1.", "expected digits after the decimal point", 2},
      {"1.e5", "expected digits after the decimal point", 2},
      {"1e", "expected digits after the exponent", 2},
      {"1e+", "expected digits after the exponent", 3},
      {"1e+x", "expected digits after the exponent", 3},
      {"1e400", "number out of range", 0},
      {"-1e400", "number out of range", 0},
      {"[0, 2e308]", "number out of range", 4},
      {"1e99999999999999999999999", "number out of range", 0},
      {"\"abc", "unterminated string", 0},
      {"\"abc\\", "unterminated string", 0},
      {"\"a\tb\"", "unescaped control character in a string", 2},
      {"\"a\x00\"b"s, "unescaped control character in a string", 2},
      {"\"\\x\"", "unknown escape", 2},
      {"\"\\U0041\"", "unknown escape", 2},
      {"\"\\u12\"", "truncated \\u escape", 3},
      {"\"\\u12\"x", "\\u wants four hex digits", 5},
      {"\"\\u12g4\"", "\\u wants four hex digits", 5},
      {"\"\\uD83D\\u12\"", "truncated \\u escape", 9},
      {"\"\\uD83D\\uzzzz\"", "\\u wants four hex digits", 9},
      {nested(33, "1"), "nested too deeply", 33},
      {nested(40, "1"), "nested too deeply", 33},
      {nested(33, "") + "x", "unexpected trailing text", 66},
      {std::string(33, '[') , "nested too deeply", 33},  // even at the end of the text
  };
  for (const auto& c : cases) {
    auto r = parseJson(c.text);
    // A wrongly accepted row has no error to look into, so the test stops here; the mismatches
    // below let the remaining rows run.
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error->code, ErrorCode::DocumentInvalid) << c.text;
    EXPECT_EQ(r.error->message, c.message) << c.text;
    EXPECT_EQ(r.error->position, c.position) << c.text;
  }
}

TEST(JsonParse, ValuesAndOffsets) {
  auto r = parseJson("  5  \n");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->kind, JsonKind::number);
  EXPECT_EQ(r->number, 5);
  // The offset is that of the value's first byte, after the two leading spaces.
  EXPECT_EQ(r->offset, 2u);

  auto doc = parseJson(R"({ "a": [true, false, null, -1.5e2, "x"], "b": {}, "c": [] })");
  ASSERT_TRUE(doc.ok()) << doc.error->message;
  ASSERT_EQ(doc->kind, JsonKind::object);
  ASSERT_EQ(doc->keys, (std::vector<std::string>{"a", "b", "c"}));
  const JsonValue* a = doc->member("a");
  ASSERT_NE(a, nullptr);
  // A member's offset is where its value starts: the bracket at 7, not the key's quote at 2.
  EXPECT_EQ(a->offset, 7u);
  ASSERT_EQ(a->items.size(), 5u);
  EXPECT_EQ(a->items[0].kind, JsonKind::boolean);
  EXPECT_TRUE(a->items[0].boolean);
  EXPECT_EQ(a->items[1].offset, 14u);
  EXPECT_FALSE(a->items[1].boolean);
  EXPECT_EQ(a->items[2].kind, JsonKind::null);
  EXPECT_EQ(a->items[3].number, -150);
  EXPECT_EQ(a->items[3].offset, 27u);
  EXPECT_EQ(a->items[4].string, "x");
  EXPECT_EQ(a->items[4].offset, 35u);
  EXPECT_EQ(doc->member("b")->kind, JsonKind::object);
  EXPECT_EQ(doc->member("b")->offset, 46u);
  EXPECT_TRUE(doc->member("c")->items.empty());
  // Exact, case-sensitive names; no members on other kinds.
  EXPECT_EQ(doc->member("A"), nullptr);
  EXPECT_EQ(doc->member("a "), nullptr);
  EXPECT_EQ(a->member("a"), nullptr);
  EXPECT_EQ(a->items[4].member("x"), nullptr);
  EXPECT_EQ(a->items[3].member(""), nullptr);
}

// The escape puts a zero byte inside the first name. Names compared as C strings would see "a"
// twice and refuse the text as a repeat.
TEST(JsonParse, NamesMayHoldAnyBytes) {
  auto r = parseJson("{\"a\\u0000b\":1,\"a\":2,\"\":3}");
  ASSERT_TRUE(r.ok()) << r.error->message;
  EXPECT_EQ(r->member("a\0b"s)->number, 1);
  EXPECT_EQ(r->member("a")->number, 2);
  EXPECT_EQ(r->member("")->number, 3);
}

TEST(JsonParse, DepthLimit) {
  auto deepest = parseJson(nested(32, "7"));
  ASSERT_TRUE(deepest.ok());
  const JsonValue* v = &*deepest;
  // Goes down through the 32 arrays to the number; at() throws if a level came back empty instead
  // of reading past it.
  for (int i = 0; i < 32; ++i) v = &v->items.at(0);
  EXPECT_EQ(v->number, 7);
  // The limit counts the containers around a value. 33 arrays pass while the innermost is empty,
  // but a value inside the 33rd is refused, as the "1" in nested(33, "1") is.
  EXPECT_TRUE(parseJson(nested(33, "")).ok());
  EXPECT_TRUE(parseJson(nested(32, "{}")).ok());
  std::string objects;
  for (int i = 0; i < 33; ++i) objects += "{\"k\":";
  objects += "1" + std::string(33, '}');
  auto r = parseJson(objects);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->message, "nested too deeply");
  // Each opening is five bytes long, so the refused value, the 1 inside 33 objects, starts at 165.
  EXPECT_EQ(r.error->position, 33 * 5);
}

TEST(JsonParse, HundredThousandBracketsStopAtTheLimit) {
  const std::string deep(100000, '[');
  const auto start = std::chrono::steady_clock::now();
  auto r = parseJson(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->message, "nested too deeply");
  EXPECT_EQ(r.error->position, 33);
  // Not a timing assertion: only a guard against a parse that walks the whole text recursively.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A run of braces never gets deep: the first object wants a key and meets the second brace.
  auto objects = parseJson(std::string(100000, '{'));
  ASSERT_FALSE(objects.ok());
  EXPECT_EQ(objects.error->message, "expected a key");
  std::string keyed;
  // With a key before each value the nesting does go on, two levels per round, so this text
  // reaches the depth limit through alternating objects and arrays.
  for (int i = 0; i < 20000; ++i) keyed += "{\"a\":[";
  auto mixed = parseJson(keyed);
  ASSERT_FALSE(mixed.ok());
  EXPECT_EQ(mixed.error->message, "nested too deeply");
}

TEST(JsonParse, Numbers) {
  struct Case {
    const char* text;
    double value;
  };
  // Magnitudes too small for a double become 0 and are accepted, unlike those too large. A zero
  // mantissa stays 0 whatever its exponent, so "0e99999999999999999999" is not out of range.
  const Case cases[] = {
      {"0", 0},
      {"-0.0", -0.0},
      {"3.25", 3.25},
      {"1E3", 1000},
      {"1e+3", 1000},
      {"25e-1", 2.5},
      {"0.1", 0.1},
      {"9007199254740993", 9007199254740992.0},  // nearest double, ties to even
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
      {"2.2250738585072011e-308", 2.2250738585072009e-308},
      {"1e-400", 0},
      {"0.0000000000000000000001e-390", 0},
      {"0e99999999999999999999", 0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& c : cases) {
    auto r = parseJson(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error->message;
    EXPECT_EQ(r->kind, JsonKind::number);
    EXPECT_EQ(r->number, c.value) << c.text;
    // 0.0 and -0.0 compare equal, so the sign needs a test of its own.
    EXPECT_EQ(std::signbit(r->number), std::signbit(c.value)) << c.text;
  }
  auto negativeZero = parseJson("-0");
  ASSERT_TRUE(negativeZero.ok());
  EXPECT_TRUE(std::signbit(negativeZero->number));
  auto negativeTiny = parseJson("-1e-400");
  ASSERT_TRUE(negativeTiny.ok());
  EXPECT_EQ(negativeTiny->number, 0);
  EXPECT_TRUE(std::signbit(negativeTiny->number));
  // A long mantissa is fine; so is a text with the number alone and no terminator after it.
  EXPECT_EQ(parseJson(std::string(5000, '1') + "e-4990").ok(), true);
  // The range is judged on the value, not on its length: this is 1e400, above the largest double,
  // while the 5000 digits above are scaled down to about 1.1e9.
  EXPECT_EQ(parseJson("1" + std::string(400, '0')).error->message, "number out of range");
}

TEST(JsonParse, StringsDecode) {
  struct Case {
    std::string text;
    std::string value;
  };
  // A surrogate pair joins into one code point: D83D and DE00 give U+1F600, four bytes in UTF-8. A
  // half without its partner becomes U+FFFD (EF BF BD), and what follows it is read afresh, so
  // D83D D83D DE00 yields one replacement and then the whole pair.
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
      {R"("\uD83D")", "\xEF\xBF\xBD"},
      {R"("\uDE00")", "\xEF\xBF\xBD"},
      {R"("\uD83Dx")", "\xEF\xBF\xBDx"},
      {R"("\uD83D\u0041")", "\xEF\xBF\xBD" "A"},
      {R"("\uD83D\uD83D\uDE00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"("\uD83D\n")", "\xEF\xBF\xBD\n"},
      {R"("\u0000")", "\0"s},
      {"\"\x7F\x80\xFF\xC0\xAF\"", "\x7F\x80\xFF\xC0\xAF"},  // raw high bytes pass unchecked
  };
  for (const auto& c : cases) {
    auto r = parseJson(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error->message;
    EXPECT_EQ(r->kind, JsonKind::string);
    EXPECT_EQ(r->string, c.value) << c.text;
  }
}

TEST(JsonParse, TooLargeTextIsRefusedBeforeReading) {
  // A view of the right length over a small buffer: the size test must come before any read.
  static const char byte = '1';
  const std::string_view huge(&byte, kMaxJsonTextSize + 1);
  auto r = parseJson(huge);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->code, ErrorCode::DocumentInvalid);
  EXPECT_EQ(r.error->message, "the document is too large to read");
  EXPECT_EQ(r.error->position, 0);
}

TEST(JsonParse, ManyMembersFindTheFirstRepeat) {
  // Past the linear-scan size the repeat is found through the hash set, at the same place.
  std::string text = "{";
  for (int i = 0; i < 50; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // The text ends in a comma here, so this is the offset of the next key's opening quote.
  const auto repeatAt = text.size();
  // The escape decodes to the digit 3, so the name repeats k3 only after decoding. k7 repeats as
  // well but comes later and must not be the one reported.
  text += "\"k\\u0033\":0,\"k7\":1}";
  auto r = parseJson(text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->message, "'k3' appears twice");
  EXPECT_EQ(r.error->position, static_cast<std::int32_t>(repeatAt));
  // Cuts back to before the trailing comma, which leaves the fifty distinct members to be closed
  // and accepted.
  text.resize(repeatAt - 1);
  text += "}";
  auto fine = parseJson(text);
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(fine->member("k49")->number, 49);
  EXPECT_EQ(fine->items.size(), 50u);
}

TEST(JsonEscape, WritesTheShortEscapesAndHexForOtherControls) {
  std::string out;
  appendJsonString(out, "a\tb\x1f/\x7F\"\\\x01\x1b\b\f\n\r\x80");
  // The slash and the bytes 7F and 80 go out unchanged. They stand in ordinary literals where a
  // raw string could not spell them.
  EXPECT_EQ(out, R"("a\tb\u001f/)" "\x7F" R"(\"\\\u0001\u001b\b\f\n\r)" "\x80\"");
  // The function appends, so what the string already holds must survive.
  out = "x";
  appendJsonString(out, "");
  EXPECT_EQ(out, "x\"\"");
  out.clear();
  appendJsonString(out, "\0"s);
  EXPECT_EQ(out, R"("\u0000")");
}

TEST(JsonEscape, EveryByteComesBackExactly) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // The third text is not valid UTF-8 and ends in two zero bytes, so its length of 7 is given
  // explicitly; without it the string would stop at the first zero.
  for (const std::string& text : {all, all + all, std::string("\xC3\x28\xED\xA0\x80\0\0", 7)}) {
    std::string literal;
    appendJsonString(literal, text);
    auto r = parseJson(literal);
    ASSERT_TRUE(r.ok()) << r.error->message;
    EXPECT_EQ(r->string, text);
  }
}

}  // namespace
}  // namespace dulko::serial
