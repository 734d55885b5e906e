// The script reader below the command grammar: tokens, the header, statement kinds, "!load"
// blocks, numbers, and inputs that must neither crash nor take more than linear time.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <string>
#include <thread>
#include <vector>

#include "dcmd_test_util.h"
#include "tests/common/decimal_comma_locale.h"

namespace dulko::serial {
namespace {

using testing::id;
using testing::named;
using testing::readOne;

// Tests the reader from the bottom up. Single lines are first split into tokens and compared by
// spelling, quoting and column through the small record and operators defined here. Whole scripts
// then go through parse, which yields statements with their line numbers, and StatementReader and
// countStatements are held to the same result as parse. The rest covers how spellings become
// doubles and integers, independence from the process locale, very large lines, and several
// threads reading at once.
struct Expected {
  std::string spelling;
  // Keeps a quoted "->" apart from the bare sign, which has the same spelling.
  bool quoted;
  // For a quoted token this is the place of the opening quote.
  std::uint32_t column;
};

// Reduces the tokens to comparable records. A line that fails to split marks the test as failed
// and gives an empty list. EXPECT is used since the ASSERT macros return without a value, which
// this function cannot do.
std::vector<Expected> tokensOf(std::string_view line) {
  auto r = tokenizeLine(line);
  EXPECT_TRUE(r.ok()) << line;
  std::vector<Expected> out;
  if (r.ok()) {
    for (const Token& t : *r) out.push_back({t.spelling, t.quoted, t.column});
  }
  return out;
}

// Comparing vectors of Expected in EXPECT_EQ needs this operator.
bool operator==(const Expected& a, const Expected& b) {
  return a.spelling == b.spelling && a.quoted == b.quoted && a.column == b.column;
}

// Lets a failed comparison print readable tokens: a quoted b at column 3 shows as "b"@3.
std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << (e.quoted ? "\"" : "") << e.spelling << (e.quoted ? "\"" : "") << '@' << e.column;
}

TEST(DcmdTokens, SplitLinesByTheWordRules) {
  struct Case {
    std::string line;
    std::vector<Expected> tokens;
  };
  // Columns refer to the line as written, not to the unescaped spelling. The word with the
  // two-byte letter takes five bytes, so the token after it and a blank starts at 7.
  const std::vector<Case> cases = {
      {"  point $s at (1.5,-2)",
       {{"point", false, 3}, {"$s", false, 9}, {"at", false, 12}, {"(", false, 15}, {"1.5", false, 16},
        {",", false, 19}, {"-2", false, 20}, {")", false, 22}}},
      // Escapes: \" and \\ stand for the byte, \n for a line feed, any other pair is kept.
      {R"(x "a\"b\\c\nd\te")", {{"x", false, 1}, {"a\"b\\c\nd\\te", true, 3}}},
      // A comment begins where a token would; inside quotes "#" is text; a word ends before it.
      {R"(a "#b" c#d # e)", {{"a", false, 1}, {"#b", true, 3}, {"c", false, 8}}},
      {"# all comment", {}},
      {"\t\v\f\r", {}},
      // Pairs only where a token begins; "=" always splits.
      {"-> a->b ->x ~=y x~=y", {{"->", false, 1}, {"a->b", false, 4}, {"->", false, 9}, {"x", false, 11},
                                {"~=", false, 13}, {"y", false, 15}, {"x~", false, 17}, {"=", false, 19},
                                {"y", false, 20}}},
      {"a==b=c", {{"a", false, 1}, {"==", false, 2}, {"b", false, 4}, {"=", false, 5}, {"c", false, 6}}},
      // A quoted token followed directly by a word gives two tokens; "" is an empty quoted token.
      {R"("a"b"")", {{"a", true, 1}, {"b", false, 4}, {"", true, 5}}},
      // A carriage return is white space; bytes above 127 are word bytes and columns count bytes.
      {"caf\xc3\xa9 \xff x\r", {{"caf\xc3\xa9", false, 1}, {"\xff", false, 7}, {"x", false, 9}}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokensOf(c.line), c.tokens) << c.line;

  // The backslash makes the last quote part of the text, so the string stays open and is reported
  // where it began, column 3. The line is 0 because tokenizeLine is given one line without its
  // place in a script.
  auto open = tokenizeLine(R"(a "b\")");
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(*open.error, (ParseError{"unterminated string", 0, 3}));
}

// The version is the integer the token begins with, so 1.5, 1x and a quoted " 1" pass as 1. The
// header may also follow blank and comment lines.
TEST(DcmdHeader, AcceptedForms) {
  for (const char* text : {"dcmd 1", "\n\n# made by hand\n  dcmd 1 # version one\n", "dcmd 01", "dcmd +1",
                           "dcmd 1.5", "dcmd 1x", "\"dcmd\" \" 1\"", "dcmd 1\r\n"}) {
    auto r = parse(text);
    ASSERT_TRUE(r.ok()) << text << ": " << *r.error;
    EXPECT_EQ(r->version, kScriptVersion);
    // The header itself is not handed out as a statement.
    EXPECT_TRUE(r->statements.empty());
  }
}

TEST(DcmdStatements, CarryTheirLineAndKind) {
  auto r = parse(
      "# leading comment\n"
      "\n"
      "dcmd 1\n"
      "input body $base\n"
      "\"begin_group\"\n"
      "param a = \"1\"   # a comment after a statement\n"
      "end_group\n"
      "\n"
      "!pump\r\n"
      "input \"face\" \"$top face\"");
  ASSERT_TRUE(r.ok()) << *r.error;
  const auto& s = r->statements;
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0].line, 4);
  // The stored name is without its "$".
  EXPECT_EQ(s[0].input, (InputClause{InputKind::Body, "base"}));
  EXPECT_FALSE(s[0].isDirective);
  EXPECT_EQ(s[0].groupMarker, 0);
  // The marker is 0 for ordinary statements, 1 for a group's begin and 2 for its end. The word is
  // quoted in the text, which makes no difference for the first word of a line.
  EXPECT_EQ(s[1].groupMarker, 1);
  EXPECT_EQ(s[2].line, 6);
  EXPECT_EQ(s[2].command.name, "a");
  EXPECT_EQ(s[2].command.expression, "1");
  EXPECT_EQ(s[3].groupMarker, 2);
  EXPECT_EQ(s[4].line, 9);
  EXPECT_TRUE(s[4].isDirective);
  EXPECT_EQ(s[4].directive.kind, DirectiveKind::Pump);
  // Quoting lets a name hold a blank; the "$" inside the quotes still marks it as a name.
  EXPECT_EQ(s[5].input, (InputClause{InputKind::Face, "top face"}));
  for (const char* word : {"sketch", "plane"}) {
    EXPECT_NE(readOne(std::string("input ") + word + " $x").input.kind, InputKind::None);
  }
  // A statement ending in CR LF reads as one ending in LF.
  EXPECT_EQ(readOne("point $s at (1, 2)\r").command, readOne("point $s at (1, 2)").command);
}

TEST(DcmdLoad, BlocksKeepTheirLinesRaw) {
  // A NUL byte inside a block is the document reader's business.
  const std::string text = std::string(
                               "dcmd 1\n"
                               "!load\n"
                               "{\"format\": \"x\",\r\n"
                               "\n"
                               "  # not a comment here\n"
                               "  !end_load # nor the end\n"
                               "  \"a\\q\" ( ") +
                           '\0' +
                           " }\n"
                           " \t!end_load\t \r\n"
                           "!pump\n"
                           "\"!load\"\n"
                           "!end_load";
  auto r = parse(text);
  ASSERT_TRUE(r.ok()) << *r.error;
  const auto& s = r->statements;
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].line, 2);
  EXPECT_TRUE(s[0].isDirective);
  EXPECT_EQ(s[0].directive.kind, DirectiveKind::Load);
  // The block runs from the line after "!load" up to the closing line, with carriage returns and
  // its last line feed kept. A closing word followed by a comment does not end it.
  EXPECT_EQ(s[0].directive.block, std::string("{\"format\": \"x\",\r\n\n  # not a comment here\n"
                                               "  !end_load # nor the end\n  \"a\\q\" ( ") +
                                      '\0' + " }\n");
  // Lines inside the block count too: it opens on 2 and closes on 8.
  EXPECT_EQ(s[1].line, 9);
  EXPECT_EQ(s[2].line, 10);
  // A quoted "!load" opens a block, but a quoted "!end_load" does not close one, as the checks
  // below show.
  EXPECT_EQ(s[2].directive.kind, DirectiveKind::Load);
  EXPECT_EQ(s[2].directive.block, "");

  EXPECT_TRUE(isEndLoad("!end_load"));
  EXPECT_TRUE(isEndLoad(" \t!end_load\r"));
  EXPECT_FALSE(isEndLoad("!end_load #"));
  EXPECT_FALSE(isEndLoad("\"!end_load\""));
  EXPECT_FALSE(isEndLoad("!end_loads"));
}

// The statement reader gives, one at a time, exactly what the whole-script read gives, and stops
// at the same failure; what it handed out before a failure is what precedes that line.
TEST(DcmdReader, GivesTheStatementsOfTheWholeReadOneByOne) {
  for (const std::string& text : {
           std::string("dcmd 1\nparam a = \"1\"\n# note\n\n!pump\nbegin_group\nend_group"),
           std::string("dcmd 1\n!load\n{}\n!end_load\nsketch on XY -> $s\npoint $s at (1, 2)\n"),
           std::string("  \n# first\ndcmd 1\n"),
           std::string("dcmd 1\nparam a = \"1\"\nparam\nparam b = \"2\"\n"),
           std::string("dcmd 1\nparam a = \"1\"\n!load\n{}\n"),
           std::string("dcmd 1\nparam a = \"1\"\nparam b = \"") + '\0' + "\"\n",
           std::string("param a = \"1\"\n"),
           std::string("# nothing\n"),
           std::string(""),
       }) {
    SCOPED_TRACE(text);
    const auto whole = parse(text);
    StatementReader reader(text);
    std::vector<Statement> read;
    // One object is passed to every call, so comparing with the whole read also shows a field left
    // over from the statement before.
    Statement s;
    while (reader.next(s)) read.push_back(s);
    EXPECT_FALSE(reader.next(s));  // stays at its end
    const auto count = countStatements(text);
    if (whole.ok()) {
      EXPECT_FALSE(reader.error().has_value());
      EXPECT_EQ(read, whole->statements);
      ASSERT_TRUE(count.ok());
      EXPECT_EQ(*count, read.size());
    } else {
      ASSERT_TRUE(reader.error().has_value());
      EXPECT_EQ(*reader.error(), *whole.error);
      ASSERT_FALSE(count.ok());
      EXPECT_EQ(*count.error, *whole.error);
      // Strictly less: the failing line must not have given a statement. For an unterminated block
      // that line is the one with "!load".
      for (const Statement& r : read) EXPECT_LT(r.line, whole.error->line);
    }
  }
}

TEST(DcmdNumbers, ReadAsStrtodInTheCLocale) {
  struct Case {
    const char* spelling;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The value -1 marks a spelling to be refused, so no row can expect a real -1. Hex forms follow
  // strtod: 0x1p-2 is 1 times 2^-2, or 0.25, and 0X1.8 is 1 + 8/16, or 1.5. Too large gives
  // infinity and too small gives 0, not a failure.
  const std::vector<Case> cases = {
      {"2", 2},         {"-2.5", -2.5},   {"+.5e1", 5},           {"1e", -1},   {"0x1p-2", 0.25},
      {"0X1.8", 1.5},   {"-0x10", -16},   {"1e400", inf},         {"-inf", -inf}, {"INFINITY", inf},
      {"1e-400", 0},    {"\" 7\"", 7},    {"\"3\"", 3},           {"007", 7},
  };
  for (const Case& c : cases) {
    const std::string line = std::string("!deflection ") + c.spelling;
    auto r = parse("dcmd 1\n" + line);
    if (c.value == -1) {  // not a number as a whole
      ASSERT_FALSE(r.ok()) << line;
      continue;
    }
    ASSERT_TRUE(r.ok()) << line << ": " << *r.error;
    EXPECT_EQ(r->statements[0].directive.value, c.value) << line;
  }
  // NaN never equals itself, so these spellings cannot sit in the table above.
  for (const char* spelling : {"nan", "-NaN", "\"nan()\"", "\"nan(x_1)\""}) {
    EXPECT_TRUE(std::isnan(readOne(std::string("!deflection ") + spelling).directive.value)) << spelling;
  }
}

TEST(DcmdNumbers, IdsIndicesAndCountsWrapOrAreRefused) {
  // Truncation toward zero; negative values wrap modulo 2^64; 32-bit slots keep the low bits.
  EXPECT_EQ(readOne("delete feature -1").command.subject, id(18446744073709551615ull));
  EXPECT_EQ(readOne("delete feature -0.9").command.subject, id(0));
  // This is -2^63, the lowest value accepted; modulo 2^64 it becomes 2^63.
  EXPECT_EQ(readOne("delete feature -9223372036854775808").command.subject, id(9223372036854775808ull));
  // 2^64 - 2048 is the largest double below 2^64.
  EXPECT_EQ(readOne("delete feature 18446744073709549568").command.subject, id(18446744073709549568ull));
  // The fraction is dropped first, leaving 2^32 + 1, whose low 32 bits are 1.
  EXPECT_EQ(readOne("shell face ($b, 4294967297.5) thickness \"1\"").command.faces[0].ordinal, 1u);
  EXPECT_EQ(readOne("shell face ($b, -1) thickness \"1\"").command.faces[0].ordinal, 4294967295u);
  EXPECT_EQ(readOne("!assert dof $s == -1").directive.count, 18446744073709551615ull);
  EXPECT_EQ(static_cast<std::int32_t>(readOne("!assert dof $s == -1").directive.count), -1);
  EXPECT_EQ(readOne("!assert step body 2.9 solids == 1").directive.value, 2.0);
  // The slot is a double, so the index is cut toward zero but does not wrap.
  EXPECT_EQ(readOne("!assert stl body -3.5 closed").directive.value2, -3.0);
}

using DecimalCommaLocale = ::dulko::test_support::DecimalCommaLocale;

TEST_F(DecimalCommaLocale, ChangesNothing) {
  // Covers the header, plain, exponent and hex numbers; -0x1.8p1 is -(1.5 * 2), or -3.
  auto r = parse("dcmd 1.0\npoint $s at (1.5, -0x1.8p1) -> $p\n!assert bbox $b ~= (2.25, 1e-3, 0) tol 0.5\n");
  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r->statements[0].command.x, 1.5);
  EXPECT_EQ(r->statements[0].command.y, -3.0);
  EXPECT_EQ(r->statements[1].directive.value, 2.25);
  EXPECT_EQ(r->statements[1].directive.value2, 1e-3);
  EXPECT_EQ(r->statements[1].directive.tolerance, 0.5);
  // A comma is never a decimal separator.
  auto comma = parse("dcmd 1\n!deflection 1,5\n");
  ASSERT_FALSE(comma.ok());
  // The 1 at column 13 is read as the whole number, which leaves the comma as an extra token at
  // 14.
  EXPECT_EQ(*comma.error, (ParseError{"unexpected ','", 2, 14}));
}

TEST(DcmdLimits, OneHugeLineReadsInOnePass) {
  // 200,000 position pairs on one line, then a failure at its far end.
  std::string line = "positions $s";
  constexpr int kPairs = 200000;
  for (int i = 0; i < kPairs; ++i) line += " " + std::to_string(1024 + i) + " (1.5, -2)";
  auto r = parse("dcmd 1\n" + line + "\n");
  ASSERT_TRUE(r.ok()) << *r.error;
  const CommandStatement& c = r->statements[0].command;
  ASSERT_EQ(c.points.size(), static_cast<std::size_t>(kPairs));
  EXPECT_EQ(c.points.back(), id(1024 + kPairs - 1));
  EXPECT_EQ(c.coordinates.size(), static_cast<std::size_t>(2 * kPairs));

  auto bad = parse("dcmd 1\n" + line + " x\n");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error->message, "'x' is not a number");
  // A blank follows the long line, so the x stands two past its length. It is read as the next
  // point's id, hence the message about a number.
  EXPECT_EQ(bad.error->column, static_cast<std::int32_t>(line.size() + 2));

  // Deep bracket runs and long words are plain tokens: no recursion, no blow-up.
  const std::string brackets(100000, '(');
  auto deep = parse("dcmd 1\npoint $s at " + brackets + "\n");
  ASSERT_FALSE(deep.ok());
  // The first bracket opens the point; the second, at column 14, stands where a number is due.
  EXPECT_EQ(*deep.error, (ParseError{"'(' is not a number", 2, 14}));
  auto word = parse("dcmd 1\n" + std::string(1 << 20, 'w') + "\n");
  ASSERT_FALSE(word.ok());
  EXPECT_EQ(word.error->column, 1);
}

TEST(DcmdLimits, ThreadsReadAtTheSameTime) {
  std::string text = "dcmd 1\n";
  for (int i = 0; i < 500; ++i) {
    text += "point $s at (" + std::to_string(i) + ".5, -2) -> $p" + std::to_string(i) +
            "\n!assert face $b facing (0, 0, 1) area ~= 1e2\ntext $s \"t\" at $p height \"5\" bold\n";
  }
  // The reference is read before any thread starts; afterwards the threads just compare against
  // it.
  const auto expected = parse(text);
  ASSERT_TRUE(expected.ok());
  std::vector<std::thread> threads;
  // Each thread adds to its own int. A vector<bool> would pack the flags into shared words and
  // make these writes a race.
  std::vector<int> same(4, 0);
  for (std::size_t t = 0; t < same.size(); ++t) {
    // The index is captured by value because the loop goes on changing t while the thread runs.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        const auto r = parse(text);
        // The statements are looked at after a successful read only; a match adds 1, so five good
        // rounds give 5.
        same[t] += r.ok() && r->statements == expected->statements;
      }
    });
  }
  // Joining first makes the counts final before they are compared.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(same, std::vector<int>(same.size(), 5));
}

}  // namespace
}  // namespace dulko::serial
