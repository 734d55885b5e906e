// Malformed scripts and the exact failure each gives: message, line and column. Columns follow
// three rules: the token at the cursor, 1 once the line has run out, 0 for a line refused whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dcmd_test_util.h"

namespace dulko::serial {
namespace {

// Feeds malformed text to the reader and compares the failure it gives with the one a row expects.
// The tables go through expectFailures, which either takes a row's text as a whole script or puts
// a header in front of it. They move from the shape of the script to input lines, the shared
// token-reading steps, directives and then the commands. The last test writes its script out by
// hand, to see which of two bad lines is reported.
struct ErrorCase {
  std::string text;  // a whole script, or one line read under a header (line 2)
  // Compared in full, so rewording a message in the reader means changing its rows here.
  std::string message;
  // Counted from 1, with blank and comment lines included.
  std::int32_t line;
  // In "param a = 5" the 5 is the eleventh character, so that row says 11.
  std::int32_t column;
};

// Runs a table through failureOf. A mismatch does not stop the loop, so one run shows the wrong
// rows together, marked with their own text.
void expectFailures(const std::vector<ErrorCase>& cases, bool underHeader) {
  for (const ErrorCase& c : cases) {
    const std::string text = underHeader ? "dcmd 1\n" + c.text : c.text;
    EXPECT_EQ(testing::failureOf(text), (ParseError{c.message, c.line, c.column})) << c.text;
  }
}

// These rows bring their own header, or lack one on purpose, so none is added. Those with a NUL
// byte are joined from std::string pieces, because a literal converted through const char* would
// end at that byte.
TEST(DcmdErrors, ScriptStructure) {
  // After the header, "dcmd" is an unknown command like any other, reported at the token behind
  // it, column 6. A version is quoted back as written, even where it would not fit a signed 64-bit
  // integer. An unterminated block is reported at the line that opened it, so the row with "!pump"
  // before "!load" says 3. A NUL is refused inside a comment too, even ahead of the header.
  expectFailures(
      {
          {"", "a script must begin with 'dcmd <version>'", 1, 1},
          {"\n  # only a comment\n\n", "a script must begin with 'dcmd <version>'", 1, 1},
          {"\n  # comment\n  param a = \"1\"", "a script must begin with 'dcmd <version>'", 3, 3},
          {"DCMD 1", "a script must begin with 'dcmd <version>'", 1, 1},
          {"  dcmd 1 2", "expected 'dcmd <version>'", 1, 3},
          {"dcmd", "expected 'dcmd <version>'", 1, 1},
          {"dcmd  2", "unsupported dcmd version 2", 1, 7},
          {"dcmd -1", "unsupported dcmd version -1", 1, 6},
          {"dcmd v1", "unsupported dcmd version v1", 1, 6},
          {"dcmd -16666666666666666666", "unsupported dcmd version -16666666666666666666", 1, 6},
          {"dcmd 10000000000000000001", "unsupported dcmd version 10000000000000000001", 1, 6},
          {"dcmd 1\ndcmd 1", "unknown command 'dcmd'", 2, 6},
          {"dcmd 1\n# note\n\nparam a = \"x", "unterminated string", 4, 11},
          {"dcmd 1\nbegin_group now", "'begin_group' takes no arguments", 2, 13},
          {"dcmd 1\nend_group \"\"", "'end_group' takes no arguments", 2, 11},
          {"dcmd 1\n!load x", "'!load' takes no arguments; the document goes on the following lines", 2, 7},
          {"dcmd 1\n!pump\n!load\n{\n", "unterminated '!load' block; expected '!end_load'", 3, 1},
          {"dcmd 1\n!load\n!end_load # done\n", "unterminated '!load' block; expected '!end_load'", 2, 1},
          {"dcmd 1\n!end_load", "unknown directive '!end_load'", 2, 1},
          {std::string("dcmd 1\npoint") + '\0' + " $s", "a script line cannot hold a NUL byte", 2, 6},
          {std::string("dcmd 1\n!pump # ") + '\0', "a script line cannot hold a NUL byte", 2, 9},
          {std::string("# ") + '\0' + "\ndcmd 1", "a script line cannot hold a NUL byte", 1, 3},
      },
      false);
}

// The kind and the name are both read before the kind is judged. That is why "input solid $a"
// gives column 1, for a line that has run out, and not the place of the wrong word. A lone "$" is
// no name.
TEST(DcmdErrors, InputLines) {
  expectFailures(
      {
          {"input solid $a", "an input is a body, a sketch, a plane or a face \u2014 not 'solid'", 2, 1},
          {"input body a", "an input binds a $name", 2, 1},
          {"input body $", "an input binds a $name", 2, 1},
          {"input body", "expected a word", 2, 1},
          {"input body $a extra", "unexpected 'extra'", 2, 15},
      },
      true);
}

// A refused number is reported at its own token, column 14 for "1mm". The token must be a number
// as a whole, so a blank behind the 2 inside the quotes is enough to refuse it.
TEST(DcmdErrors, LineParserOperations) {
  // The id rows probe the edges of the accepted range: 18446744073709551616 is 2^64, the first
  // value too large, and -9223372036854777856 is the next double below -2^63. Infinity and NaN are
  // numbers to "!deflection" but have no integer value, so they are refused as ids. The "!expect"
  // row spells out the status list and has to change with it. The two rows ending in "-> $x" use
  // commands without captures, where the arrow is a leftover token.
  expectFailures(
      {
          {"!expect", "expected a word", 2, 1},
          {"param a = 5", "expected a quoted expression", 2, 11},
          {"param a \"5\"", "expected '='", 2, 9},
          {"point $s at (1,", "expected a number", 2, 1},
          {"point $s at (1mm, 2)", "'1mm' is not a number", 2, 14},
          {"point $s at (\"\", 2)", "'' is not a number", 2, 14},
          {"!deflection infinit", "'infinit' is not a number", 2, 13},
          {"!deflection \"nan(x\"", "'nan(x' is not a number", 2, 13},
          {"!deflection \"2 \"", "'2 ' is not a number", 2, 13},
          {"!rollback $p before", "expected $name or an id", 2, 1},
          {"delete feature XY", "'XY' is not a number", 2, 16},
          // Words that name no plane or no status are refused as such, at the word.
          {"sketch on Xy", "'Xy' is not a plane: write XY, XZ or YZ, a $name or a plane id", 2, 11},
          {"extrude profile ($s, 0) to \"xy\"", "'xy' is not a plane: write XY, XZ or YZ, a $name or a plane id", 2,
           28},
          {"!expect name-in_use",
           "'name-in_use' is not a status: !expect takes one of ok, invalid-argument, not-found, out-of-memory, "
           "expr-syntax, expr-unknown-name, expr-unknown-function, expr-argument-count, expr-unit-mismatch, "
           "expr-divide-by-zero, expr-domain, expr-cycle, name-in-use, name-invalid, still-referenced, "
           "lost-reference, invalid-plane, wrong-feature-kind, document-invalid, document-version, "
           "solver-unsupported, solver-degenerate, solver-inconsistent, solver-failed, nothing-to-undo, "
           "nothing-to-redo, internal, document-locked, rolled-back",
           2, 9},
          {"set param $p = \"1\" -> $x", "unexpected '->'", 2, 20},
          {"delete param $p -> $x", "unexpected '->'", 2, 17},
          // Ids, indices and counts.
          {"delete feature nan", "'nan' cannot be an id, an index or a count", 2, 16},
          {"delete feature -inf", "'-inf' cannot be an id, an index or a count", 2, 16},
          {"delete feature 18446744073709551616", "'18446744073709551616' cannot be an id, an index or a count", 2, 16},
          {"delete feature -9223372036854777856", "'-9223372036854777856' cannot be an id, an index or a count", 2, 16},
          {"polygon $s sides 1e30 at (0, 0) flat (1, 0)", "'1e30' cannot be an id, an index or a count", 2, 18},
          {"!assert stl body inf closed", "'inf' cannot be an id, an index or a count", 2, 18},
          {"!assert faces $b == nan", "'nan' cannot be an id, an index or a count", 2, 21},
      },
      true);
}

// The directive word and the word after "!assert" are taken before they are looked up, so an
// unknown one is reported at the token behind it: "!bogus x" gives 8, and "!bogus" alone gives 1.
TEST(DcmdErrors, Directives) {
  // A missing sign such as "==" is reported at the token found in its place. A direction is judged
  // after its closing bracket, so the zero direction gives 35, where "planar" begins; -0 counts as
  // zero. A named material needs its colour, and an entity list needs at least one entry.
  expectFailures(
      {
          {"!bogus x", "unknown directive '!bogus'", 2, 8},
          {"!bogus", "unknown directive '!bogus'", 2, 1},
          {"!pump now", "unexpected 'now'", 2, 7},
          {"!assert foo $b", "unknown assertion 'foo'", 2, 13},
          {"!assert", "expected a word", 2, 1},
          {"!select edge $b", "expected 'body', 'sketch', 'plane' or 'face'", 2, 14},
          {"!rollback $p after $e", "expected 'before' or 'off'", 2, 20},
          {"!rollback $p", "expected a word", 2, 1},
          {"!assert step body 1 shells == 1", "expected 'solids'", 2, 28},
          {"!assert stl open", "expected 'triangles' or 'closed'", 2, 1},
          {"!assert stl triangles 12", "expected '=='", 2, 23},
          {"!assert plane $p w ~= (0, 0, 1)", "expected 'origin', 'normal', 'u' or 'v'", 2, 20},
          {"!assert frame $p normal == (0, 0, 1)", "expected '~='", 2, 25},
          {"!assert edge $b 1 straight", "expected 'length', 'midpoint', 'named' or 'unnamed'", 2, 1},
          {"!assert edge $b 1 named yes", "unexpected 'yes'", 2, 25},
          {"!assert face $b 1 round ~= 1", "expected 'planar', 'curved', 'named', 'unnamed', 'normal', 'origin' or 'area'",
           2, 25},
          {"!assert free $s $p == yes", "expected 'true' or 'false'", 2, 1},
          {"!assert region $s 0 entities == ()", "a region's entity list cannot be empty", 2, 1},
          {"!assert region $s 0 entities == ($a, $b", "expected $name or an id", 2, 1},
          {"!assert body $b material == steel rgb 12345G", "'12345G' is not a colour: six hex digits", 2, 1},
          {"!assert body $b material == steel", "expected 'rgb'", 2, 1},
          {"!assert body $b == x", "expected 'name'", 2, 17},
          {"!assert face $b facing (0, -0, 0) planar", "a face's direction cannot be (0, 0, 0)", 2, 35},
          {"!assert bbox $b ~= (1, 2, 3) tol", "expected a number", 2, 1},
      },
      true);
}

// The column shows whether the wrong word was already taken. "set feature $e" gives 5, the word
// itself, while "accept body $e" gives 13, the token after it. Moving a check to the other side of
// the read changes the column.
TEST(DcmdErrors, CommandDispatch) {
  expectFailures(
      {
          {"box 1 2", "unknown command 'box'", 2, 5},
          {"box", "unknown command 'box'", 2, 1},
          {"set feature $e", "expected 'param', 'dim', 'text' or 'sketch'", 2, 5},
          {"rename sketch $s = a", "expected 'param', 'part', 'body' or 'feature'", 2, 8},
          {"delete body $b", "expected 'param', 'dim', 'feature', 'part', 'relation' or 'sketch'", 2, 8},
          {"accept body $e", "expected 'profile', 'face' or 'edge'", 2, 13},
          {"pattern $s line 3", "a pattern is a `grid` or a `ring`", 2, 12},
          {"combine union $a", "a combine is a join, a cut or an intersect", 2, 9},
          {"circle $s at (0, 0) radius", "expected a number", 2, 1},
          {"dim $s $c = \"1\"", "could not parse line", 2, 0},
          {"set sketch $s on \"face\" ($b, 1)", "expected 'face'", 2, 18},
          // Keywords after the first word match unquoted tokens only; a quoted one is an operand.
          {"dim \"=\" \"1\"", "'=' is not a number", 2, 5},
          {"param a \"deg\" = \"1\"", "expected '='", 2, 9},
          {"mirror $a \"over\" $l", "'over' is not a number", 2, 11},
          {"extrude profile ($s, 0) \"to\" XY", "a one-sided distance is spelled `distance \"EXPR\"`", 2, 25},
          {"fillet \"edge\" ($b, 1) radius \"1\"", "expected 'edge'", 2, 8},
      },
      true);
}

// A list left empty is reported at the token found in its place, so "positions $s -> $x" gives 14,
// the arrow. When the line ends there instead, the column is 1.
TEST(DcmdErrors, SketchCommands) {
  // The constraint kind decides how many entities follow: horizontal refuses a second, symmetric
  // asks for more after two. A quoted "bold" is no option word, and its line is refused whole. The
  // "part" rows cover captures: a bare arrow starts them and needs a $name behind it, while a
  // quoted arrow is an ordinary token, neither a start nor a name.
  expectFailures(
      {
          {"constrain $s round $a", "'round' is not a constraint kind", 2, 20},
          {"constrain $s horizontal $a $b", "unexpected '$b'", 2, 28},
          {"constrain $s symmetric $a $b", "expected $name or an id", 2, 1},
          {"construction $s $l yes", "expected 'on' or 'off'", 2, 1},
          {"positions $s -> $x", "positions needs at least one point", 2, 14},
          {"positions $s $a (1, 2) $b", "expected '('", 2, 1},
          {"mirror $s over $l", "mirror names the entities it reflects", 2, 1},
          {"polygon $s sides 6 at (0, 0) edge (1, 0)", "a polygon is sized by `corner` or by `flat`", 2, 30},
          {"pattern $s ring 6 about $c every 60", "a pattern names the entities it repeats", 2, 1},
          {"offset $s at (0, 0) distance \"1\" -> $x", "an offset names the chain it draws again", 2, 34},
          // A word read and then refused points at the token after it, or at column 1 when it was the last.
          {"text $s \"a\" at $p height \"1\" align middle", "align takes left, centre or right", 2, 1},
          {"text $s \"a\" at $p height \"1\" align middle bold", "align takes left, centre or right", 2, 43},
          {"text $s \"a\" at $p height \"1\" align \"left\"", "align takes left, centre or right", 2, 1},
          {"text $s \"a\" at $p height \"1\" align", "align takes left, centre or right", 2, 1},
          {"text $s \"a\" at $p height \"1\" angle 5", "expected a quoted expression", 2, 36},
          {"text $s \"a\" at $p height \"1\" font", "expected a word", 2, 1},
          {"text $s \"a\" at $p height \"1\" \"x\"", "could not parse line", 2, 0},
          {"text $s \"a\" at $p height \"1\" \"bold\"", "could not parse line", 2, 0},
          {"set text $s $t angle \"5\"", "could not parse line", 2, 0},
          {"sketch on face ($b, facing (0, 0, -0))", "a face's direction cannot be (0, 0, 0)", 2, 38},
          {"part -> a", "captures must be $names", 2, 1},
          {"part -> $a b $c", "captures must be $names", 2, 14},
          {"part -> \"->\"", "captures must be $names", 2, 1},
          {"part ->", "'->' with nothing to capture", 2, 1},
          {"part \"->\" $a", "unexpected '->'", 2, 6},
      },
      true);
}

TEST(DcmdErrors, FeaturePartAndRelationCommands) {
  // A radius has to be a quoted expression, so "radius 2" fails at the 2. A quoted size directly
  // after the profile gets a message pointing to the distance keyword, while an unquoted word
  // there gets the general one. An empty material name takes no colour, so "rgb" after it is a
  // leftover. An empty file name is read first and refused after, which puts the column at the
  // arrow or at "on".
  expectFailures(
      {
          {"extrude profile ($s, 0) \"10\"", "a one-sided distance is spelled `distance \"EXPR\"`", 2, 25},
          {"extrude profile ($s, 0)", "expected a quoted expression", 2, 1},
          {"extrude profile ($s, 0) sideways", "expected a quoted expression", 2, 25},
          {"extrude profile ($s, 0) distance \"1\" cut -> $e", "a boolean names at least one body", 2, 42},
          {"extrude profile ($s, 0) to XY reversed", "unexpected 'reversed'", 2, 31},
          {"extrude profile ($s, 0), profile ($s, 1) distance \"1\"", "expected a quoted expression", 2, 24},
          {"combine join", "a combine names the bodies it folds", 2, 1},
          {"pattern grid count \"2\" step \"1\" \"0\" \"0\"", "a pattern names the features it repeats", 2, 1},
          {"pattern circular count \"2\" axis $a every \"9\" body", "a body pattern names the bodies it repeats", 2, 1},
          {"mirror body about XY", "a body mirror names the bodies it reflects", 2, 13},
          {"mirror $e", "expected 'about'", 2, 1},
          {"remove body", "a remove names the bodies it takes away", 2, 1},
          {"import \"\"", "an import names a file", 2, 1},
          {"import \"\" -> $i", "an import names a file", 2, 11},
          {"import asset \"d\" src", "expected a quoted expression", 2, 18},
          {"canvas \"\" on XY", "a canvas names a file", 2, 11},
          {"canvas \"a.png\" on XY width 5", "expected a quoted expression", 2, 28},
          {"suppress relation $m maybe", "expected 'on' or 'off'", 2, 1},
          {"material $b = steel rgb 12345", "'12345' is not a colour: six hex digits", 2, 1},
          {"material $b = steel rgb 12345x -> $m", "'12345x' is not a colour: six hex digits", 2, 32},
          {"material $b = \"\" rgb ff0000", "unexpected 'rgb'", 2, 18},
          {"fillet edge ($b, 1) radius 2", "expected a quoted expression", 2, 28},
          {"fillet edge ($b, 1) radius \"1\", edge ($b, 2) radius \"1\"", "unexpected ','", 2, 31},
          {"chamfer edge ($b, 1) radius \"1\"", "expected 'distance'", 2, 22},
          {"thread face ($b, 0) pitch \"1\" length \"2\"", "expected 'offset'", 2, 1},
          {"mate face ($a, 1) face ($b, 2)", "expected 'to'", 2, 19},
          {"plane between XY XZ", "expected 'and'", 2, 18},
          {"rename part $p = ", "expected a word", 2, 1},
      },
      true);
}

TEST(DcmdErrors, TheFirstFailingLineStopsTheRead) {
  const std::string text = "dcmd 1\nparam a = \"1\"\n\n# comment\npoint $s at (1, 2\nbox\n";
  EXPECT_EQ(testing::failureOf(text), (ParseError{"expected ')'", 5, 1}));
}

}  // namespace
}  // namespace dulko::serial
