// The report's formatting helpers: numbers, one-line texts, references and file names.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "tool/cli.h"
#include "tool/report.h"

namespace dulko::cli {
namespace {

// Checks the text helpers with tables of input and exact output, since a report is compared as
// text and a changed digit or byte would show as a difference. The helpers are called directly,
// with no engine or script. The cases sit at the edges: rounding to zero, very large numbers, a
// decimal comma in the locale, cut UTF-8 and lines out of range.
TEST(ReportHelpers, NumbersRoundToThreeDecimalsWithoutNegativeZero) {
  struct Case {
    double x;
    std::string text;
  };
  // Plain formatting would print -0.0001 as "-0.000"; the sign has to go once the digits round to
  // zero, while -2.5 keeps it.
  for (const Case& c : {Case{-0.0001, "0.000"}, Case{-0.0004, "0.000"}, Case{0.0004, "0.000"}, Case{-0.0, "0.000"},
                        Case{0.0005, "0.001"}, Case{-2.5, "-2.500"}, Case{12.34567, "12.346"},
                        Case{120.0, "120.000"}}) {
    EXPECT_EQ(num(c.x), c.text) << c.x;
  }
  // A cut number would be wrong: the whole text, all 101 digits and the decimals.
  std::string big = num(1e100);
  // 101 digits, the point and three decimals make 105 characters.
  EXPECT_EQ(big.size(), 105u);
  EXPECT_EQ(big.substr(0, 5), "10000");
  EXPECT_EQ(big.substr(big.size() - 4), ".000");
  EXPECT_EQ(num(std::numeric_limits<double>::infinity()), "inf");
}

TEST(ReportHelpers, NumbersIgnoreTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // A later `setlocale` may overwrite the string it returned, so the name is copied before the
  // locale changes.
  std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  EXPECT_EQ(num(2.5), "2.500");
  double p[3] = {1.25, -0.5, 3};
  EXPECT_EQ(vec3(p), "(1.250, -0.500, 3.000)");
  // The locale belongs to the whole process, so it is put back for the tests that follow; the
  // checks above do not return early.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ReportHelpers, OneLineKeepsAnEntryOnOneLineAndSendsNoControlBytes) {
  struct Case {
    std::string in, out;
  };
  // Runs of spaces, tabs, carriage returns and newlines become one space and vanish at the ends.
  // Vertical tab, form feed, escape and delete become '?' instead, and the em dash passes whole.
  for (const Case& c : {Case{"  a\t\tb\r\n  c  ", "a b c"}, Case{"", ""}, Case{"\n\n", ""},
                        Case{"x\vy\fz", "x?y?z"}, Case{"red \x1b[31mtext\x7f", "red ?[31mtext?"},
                        Case{"em \xe2\x80\x94 dash", "em \xe2\x80\x94 dash"}}) {
    EXPECT_EQ(oneLine(c.in), c.out);
  }
  // `printable` does not fold white space: newline and tab are replaced one for one.
  EXPECT_EQ(printable("a\nb\tc"), "a?b?c");
}

// The controls that reorder a line on screen become one '?' each; their UTF-8 neighbours, and
// characters that merely begin with the same bytes, stay.
TEST(ReportHelpers, BidirectionalControlsAreShownAsQuestionMarks) {
  struct Case {
    std::string in, out;
  };
  // U+202A to U+202E and U+2066 to U+2069 are replaced; U+2029, U+202F, U+2065 and U+206A stay.
  // Bytes that form no whole character are spelled out as hex, and reading resumes at the next
  // byte, so a stray E2 before U+202E gives "\xE2?". The literal before "exe.txt" is split because
  // its 'e' would otherwise extend the hex escape.
  for (const Case& c : {Case{"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae", "?????"},
                        Case{"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "????"},
                        Case{"abc\xe2\x80\xae" "exe.txt", "abc?exe.txt"},
                        Case{"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
                        Case{"cut \xe2\x80", "cut \\xE2\\x80"}, Case{"\xe2\xe2\x80\xae", "\\xE2?"},
                        Case{"\x1b\xe2\x81\xa6\x7f", "???"}}) {
    EXPECT_EQ(printable(c.in), c.out) << c.in;
  }
  EXPECT_EQ(oneLine(" a\xe2\x80\xae \n b "), "a? b");
}

TEST(ReportHelpers, ListsReferencesAndNames) {
  EXPECT_EQ(idList({}), "[]");
  EXPECT_EQ(idList({3, 1, 2}), "[3, 1, 2]");
  struct Case {
    DkRef ref;
    std::string text, side;
  };
  // Planes 1 and 3 have side names, while plane 7 falls back to its number. A plane reference with
  // a 9 in its third member is malformed and gives empty text from both helpers.
  for (const Case& c : {Case{dk_ref_plane(1), "1", "XY"}, Case{dk_ref_plane(3), "3", "YZ"},
                        Case{dk_ref_plane(7), "7", "7"}, Case{dk_ref_body_face(5, 2), "face(5, 2)", "face(5, 2)"},
                        Case{dk_ref_body_edge(5, 9), "edge(5, 9)", "edge(5, 9)"},
                        Case{dk_ref_sketch_profile(4, 1), "profile(4, 1)", "profile(4, 1)"},
                        Case{DkRef{DK_REF_PLANE, 2, 9, 0}, "", ""}}) {
    EXPECT_EQ(refText(c.ref), c.text);
    EXPECT_EQ(planeSideText(c.ref), c.side);
  }
  // Both slash and backslash separate, and a path ending in a separator has an empty name.
  for (auto [path, name] : {std::pair{"a/b/c.dcmd", "c.dcmd"}, std::pair{"c.dcmd", "c.dcmd"},
                            std::pair{"dir\\x.json", "x.json"}, std::pair{"proj.dulko/", ""}}) {
    EXPECT_EQ(basename(path), name);
  }
}

TEST(ReportHelpers, LineAtCountsFromOneAndDropsOneCarriageReturn) {
  const std::string text = "one\r\ntwo\n\nlast";
  EXPECT_EQ(lineAt(text, 1), "one");
  EXPECT_EQ(lineAt(text, 2), "two");
  EXPECT_EQ(lineAt(text, 3), "");
  EXPECT_EQ(lineAt(text, 4), "last");
  EXPECT_EQ(lineAt(text, 5), "");
  EXPECT_EQ(lineAt(text, 0), "");
  EXPECT_EQ(lineAt("a\r\r\n", 1), "a\r");
}

}  // namespace
}  // namespace dulko::cli
