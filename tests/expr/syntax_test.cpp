// Lexer, parser and the rules for names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "expr/lexer.h"
#include "expr/parser.h"
#include "expr/units.h"
#include "expr_test_util.h"

namespace dulko::expr {
namespace {

using testing::shape;

// On failure this returns the message behind "error: " instead of a tree shape, so a case that
// unexpectedly fails to parse shows its reason in the mismatch and the missing tree is never
// dereferenced.
std::string parsedShape(std::string_view text) {
  auto ast = parse(text);
  if (!ast.ok()) return "error: " + ast.error->message;
  return shape(*ast);
}

// Positions are zero-based byte offsets into the text, with whitespace skipped but still counted.
TEST(Lexer, TokenKindsAndPositions) {
  auto tokens = tokenize(" a1_+-*/^(),2.5 ");
  ASSERT_TRUE(tokens.ok());
  const std::vector<TokenKind> kinds = {TokenKind::Identifier, TokenKind::Plus,      TokenKind::Minus,
                                        TokenKind::Star,       TokenKind::Slash,     TokenKind::Caret,
                                        TokenKind::LeftParen,  TokenKind::RightParen, TokenKind::Comma,
                                        TokenKind::Number,     TokenKind::End};
  // This must stop the test on a mismatch, since the loop and the lines after it index up to the
  // expected count.
  ASSERT_EQ(tokens->size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ((*tokens)[i].kind, kinds[i]) << i;
    // The identifier starts at 1 and takes three bytes, so token 1 is at 4 and token i at i + 3,
    // up to the number at 12. End is left out because the trailing space puts it at 16, not 13.
    if (i < 10) {
      EXPECT_EQ((*tokens)[i].position, i == 0 ? 1u : i + 3) << i;
    }
  }
  EXPECT_EQ((*tokens)[0].text, "a1_");
  EXPECT_EQ((*tokens)[9].number, 2.5);
  // A number token carries its value in `number` and leaves `text` empty.
  EXPECT_TRUE((*tokens)[9].text.empty());
  EXPECT_EQ(tokens->back().position, 16u);  // End sits at the text's length
}

TEST(Lexer, EmptyTextIsJustEnd) {
  auto tokens = tokenize("");
  ASSERT_TRUE(tokens.ok());
  ASSERT_EQ(tokens->size(), 1u);
  EXPECT_EQ((*tokens)[0].kind, TokenKind::End);
  EXPECT_EQ((*tokens)[0].position, 0u);
}

struct NumberCase {
  const char* text;
  double value;
  std::size_t consumed;  // bytes the number takes
};

// A number takes the longest prefix that is well formed, and the rest is lexed as further tokens:
// "0x" gives 0 and leaves "x", "1e+" gives 1 and leaves "e+". Too large a value becomes infinity
// and too small a one zero, neither being a lexing error, while the subnormal 1e-310 keeps its
// value. Comparison is exact, so the result must be the very double the compiler makes of the
// literal.
TEST(Lexer, NumbersReadLikeStrtodInTheCLocale) {
  const double inf = INFINITY;
  const NumberCase cases[] = {
      {"2", 2, 1},           {"2.5", 2.5, 3},        {".5", 0.5, 2},        {"5.", 5, 2},
      {"1e-3", 1e-3, 4},     {"1E+6", 1e6, 4},       {"0x1A", 26, 4},       {"0x1p3", 8, 5},
      {"0X.8", 0.5, 4},      {"0x", 0, 1},           {"0xg", 0, 1},         {"0x-1", 0, 1},
      {"1e", 1, 1},          {"1e+", 1, 1},          {"1.5.2", 1.5, 3},     {"1e999", inf, 5},
      {"0x1p99999", inf, 9}, {"1e-400", 0, 6},       {"1e-310", 1e-310, 6}, {"0.1", 0.1, 3},
      // A signed exponent needs a digit right after its sign, in hexadecimal as in decimal.
      {"0x1p+-1", 1, 3},     {"0x1.8p-+3", 1.5, 5},  {"1e+-1", 1, 1},       {"0x1P-2", 0.25, 6},
      {"000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001e-"
       "400",
       0, 198},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto tokens = tokenize(c.text);
    ASSERT_TRUE(tokens.ok());
    EXPECT_EQ((*tokens)[0].kind, TokenKind::Number);
    EXPECT_EQ((*tokens)[0].number, c.value);
    // The length is read off where the next token starts, which works because no case has
    // whitespace after its number. If only one token came back this gives 0, which matches no
    // case.
    const std::size_t next = tokens->size() > 1 ? (*tokens)[1].position : 0;
    EXPECT_EQ(next, c.consumed);
  }
}

struct ErrorCase {
  const char* text;
  const char* message;
  std::int32_t position;
};

// The text is held as a bare pointer, so a caller passing `c_str()` of a temporary must build the
// case inside the call itself; the temporary then lives until the call returns. A failed ASSERT
// leaves only this helper, so the caller goes on to its next case.
void expectSyntaxError(const ErrorCase& c) {
  SCOPED_TRACE(c.text);
  auto ast = parse(c.text);
  ASSERT_FALSE(ast.ok()) << shape(*ast);
  EXPECT_EQ(ast.error->code, ErrorCode::ExprSyntax);
  EXPECT_EQ(ast.error->message, c.message);
  EXPECT_EQ(ast.error->position, c.position);
}

// Positions count bytes and point at the offending token, or at the text's length when input runs
// out, as in "2 *" at 3. The hint about units appears only when a name that is no unit directly
// follows a number literal: "2 x" gets it, while "(1) mm", "pi mm" and "10 mm mm" get the plain
// message. A complete UTF-8 character is quoted whole, a lone lead byte as an escape.
TEST(Parser, EveryFailureWithItsPosition) {
  const ErrorCase cases[] = {
      {"", "empty expression", 0},
      {"  \t\n", "empty expression", 0},
      {".", "not a number", 0},
      {"1 + .e5", "not a number", 4},
      {"a ; b", "unexpected character ';'", 2},
      {"2 % 3", "unexpected character '%'", 2},
      {"x = 1", "unexpected character '='", 2},
      {"\"a\"", "unexpected character '\"'", 0},
      {"1 + \xC3\xA4", "unexpected character '\xC3\xA4'", 4},
      {"1 + \xC3", "unexpected character '\\xC3'", 4},
      {"2 3", "unexpected trailing input", 2},
      {"2 x", "unexpected trailing input: 'x' is not a unit — the units are mm and deg, and a product is written with *", 2},
      {"1 in", "unexpected trailing input: 'in' is not a unit — the units are mm and deg, and a product is written with *", 2},
      {"(1) mm", "unexpected trailing input", 4},
      {"pi mm", "unexpected trailing input", 3},
      {"10 mm mm", "unexpected trailing input", 6},
      {"1.5.2", "unexpected trailing input", 3},
      {"1e", "unexpected trailing input: 'e' is not a unit — the units are mm and deg, and a product is written with *", 1},
      {"pi(2)", "unexpected trailing input", 2},
      {"(a", "expected ')'", 2},
      {"(a b)", "expected ')'", 3},
      {"min(1, 2", "expected ')' after arguments", 8},
      {"f(1 2)", "expected ')' after arguments", 4},
      {"2 *", "expected a value", 3},
      {"()", "expected a value", 1},
      {"f(1,)", "expected a value", 4},
      {"* 2", "expected a value", 0},
      {")", "expected a value", 0},
      {"mm", "'mm' is a unit, not a value", 0},
      {"2 * deg", "'deg' is a unit, not a value", 4},
      {"mm(2)", "'mm' is a unit, not a value", 0},
  };
  for (const auto& c : cases) expectSyntaxError(c);
}

// A sign binds tighter than a power, so -2^2 is (-2)^2 = 4, not -4. Powers group to the right,
// making 2^3^2 equal 2^9 = 512, while the other operators group to the left. Unary plus leaves no
// node, a unit is folded into its literal, and pi becomes a plain number; names are
// case-sensitive, so PI and Mm stay names.
TEST(Parser, PrecedenceAndGrouping) {
  const std::pair<const char*, const char*> cases[] = {
      {"2+3*4", "(+ 2 (* 3 4))"},
      {"2*3^2", "(* 2 (^ 3 2))"},
      {"2^3^2", "(^ 2 (^ 3 2))"},
      {"-2^2", "(^ (neg 2) 2)"},
      {"2^-1", "(^ 2 (neg 1))"},
      {"2 ^ -1 ^ 2", "(^ 2 (^ (neg 1) 2))"},
      {"a - b - c", "(- (- a b) c)"},
      {"a / b * c", "(* (/ a b) c)"},
      {"+x", "x"},
      {"--x", "(neg (neg x))"},
      {"2 * -3", "(* 2 (neg 3))"},
      {"2 - -3", "(- 2 (neg 3))"},
      {"(2+3)*4", "(* (+ 2 3) 4)"},
      {"max( a ,b )", "(max a b)"},
      {"f()", "(f)"},
      {"f(g(1), 2 + 3)", "(f (g 1) (+ 2 3))"},
      {"10mm", "10mm"},
      {"10 mm", "10mm"},
      {"45deg", "45deg"},
      {"pi", "3.141592654"},
      {"PI + Mm", "(+ PI Mm)"},
      {"0x10", "16"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parsedShape(text), expected) << text;
}

// A binary node is placed at its operator, a literal at its first digit and a call at its name.
// Parentheses shift these offsets but make no node of their own.
TEST(Parser, NodeFieldsAndOrder) {
  auto ast = parse("a * (1 mm + f(b, 2))");
  ASSERT_TRUE(ast.ok());
  // Children always come before their parents; the root is last.
  for (std::uint32_t i = 0; i < ast->nodes.size(); ++i) {
    const Node& n = ast->nodes[i];
    // A child that isn't there holds the sentinel `kNoNode`, which is no index and must be skipped
    // before the order is compared.
    if (n.lhs != kNoNode) {
      EXPECT_LT(n.lhs, i);
    }
    if (n.rhs != kNoNode) {
      EXPECT_LT(n.rhs, i);
    }
    for (auto a : n.args) EXPECT_LT(a, i);
  }
  EXPECT_EQ(ast->root, ast->nodes.size() - 1);
  const Node& root = ast->nodes[ast->root];
  EXPECT_EQ(root.kind, NodeKind::Binary);
  EXPECT_EQ(root.op, BinaryOp::Multiply);
  EXPECT_EQ(root.position, 2u);
  const Node& a = ast->nodes[root.lhs];
  EXPECT_EQ(a.kind, NodeKind::Name);
  EXPECT_EQ(a.name, "a");
  EXPECT_EQ(a.symbol, kNoId);
  EXPECT_EQ(a.lhs, kNoNode);
  EXPECT_EQ(a.rhs, kNoNode);
  const Node& sum = ast->nodes[root.rhs];
  EXPECT_EQ(sum.position, 10u);
  const Node& literal = ast->nodes[sum.lhs];
  EXPECT_EQ(literal.unit, Unit::Length);
  EXPECT_EQ(literal.position, 5u);
  const Node& call = ast->nodes[sum.rhs];
  EXPECT_EQ(call.kind, NodeKind::Call);
  EXPECT_EQ(call.name, "f");
  EXPECT_EQ(call.position, 12u);
  ASSERT_EQ(call.args.size(), 2u);
  EXPECT_EQ(ast->nodes[call.args[1]].number, 2.0);
  // Negate takes its position from the sign.
  auto neg = parse("  -x");
  ASSERT_TRUE(neg.ok());
  EXPECT_EQ(neg->nodes[neg->root].kind, NodeKind::Negate);
  EXPECT_EQ(neg->nodes[neg->root].position, 2u);
}

// Overflow in a literal is not a syntax error: the parser passes the infinity on in the node.
TEST(Parser, InfiniteLiteralIsANumberNode) {
  auto ast = parse("1e999");
  ASSERT_TRUE(ast.ok());
  EXPECT_TRUE(std::isinf(ast->nodes[ast->root].number));
}

// Nesting is bounded so hostile text cannot exhaust the stack; the error sits at the token that
// opens the level past the bound.
TEST(Parser, NestingBound) {
  // Prefix signs have nothing to close, so they pass an empty `close`. Passing one result as the
  // `inner` of another mixes kinds of levels.
  auto nested = [](const std::string& open, int levels, const std::string& inner, const std::string& close) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    s += inner;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
  };
  EXPECT_TRUE(parse(nested("(", 256, "1", ")")).ok());
  // The 257th parenthesis has offset 256, which is where the error must point.
  expectSyntaxError({nested("(", 257, "1", ")").c_str(), "expression is nested too deeply", 256});
  EXPECT_TRUE(parse(nested("-", 256, "1", "")).ok());
  expectSyntaxError({nested("-", 257, "1", "").c_str(), "expression is nested too deeply", 256});
  expectSyntaxError({nested("+", 300, "1", "").c_str(), "expression is nested too deeply", 256});
  // Each "abs(" takes 4 bytes and the level opens at its parenthesis, not its name, so the 257th
  // is at 256 * 4 + 3 = 1027.
  expectSyntaxError({nested("abs(", 257, "1", ")").c_str(), "expression is nested too deeply", 256 * 4 + 3});
  std::string power = "2";
  for (int i = 0; i < 257; ++i) power += "^2";
  // Each right operand of a power opens a level. The first caret is at 1 and the others follow
  // every 2 bytes, so the 257th is at 513.
  expectSyntaxError({power.c_str(), "expression is nested too deeply", 1 + 256 * 2});
  // Levels mix: 200 parentheses around 57 signs is 257 levels.
  expectSyntaxError({nested("(", 200, nested("-", 57, "1", ""), ")").c_str(), "expression is nested too deeply",
                     256});
  // A long flat chain is no nesting at all.
  std::string chain = "1";
  // Addition groups to the left, so this tree is 100000 operators deep; the bound counts levels
  // open during parsing, not the height of the tree.
  for (int i = 0; i < 100000; ++i) chain += "+1";
  EXPECT_TRUE(parse(chain).ok());
  // A deep text fails at the bound whatever comes after it.
  expectSyntaxError({nested("(", 100000, "1", "").c_str(), "expression is nested too deeply", 256});
}

// A dimension name is a lowercase d followed by digits alone, leading zeros included. Such names
// and the reserved words are refused as parameters, but near misses such as "d", "d1x" and "D1"
// are accepted. Letters outside ASCII are refused too.
TEST(Names, ReservedDimensionAndParameterWords) {
  for (const char* w : {"mm", "pi", "deg"}) EXPECT_TRUE(isReservedWord(w)) << w;
  for (const char* w : {"MM", "Pi", "degree", ""}) EXPECT_FALSE(isReservedWord(w)) << w;
  for (const char* w : {"d1", "d0", "d123", "d007"}) EXPECT_TRUE(isDimensionName(w)) << w;
  for (const char* w : {"d", "d1a", "x1", "D1", ""}) EXPECT_FALSE(isDimensionName(w)) << w;
  for (const char* w : {"width", "_x", "d", "d1x", "D1", "a_b9"}) EXPECT_TRUE(isValidParameterName(w)) << w;
  for (const char* w : {"", "1a", "a-b", "mm", "pi", "deg", "d1", "d01", "a b", "\xC3\xA4"}) {
    EXPECT_FALSE(isValidParameterName(w)) << w;
  }
}

}  // namespace
}  // namespace dulko::expr
