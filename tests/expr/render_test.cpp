// Number formatting and the canonical written form of expressions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "expr/expression.h"
#include "expr_test_util.h"

namespace dulko::expr {
namespace {

using testing::FakeSymbols;
using testing::shape;

// Whole numbers below 1e15 in magnitude are written in full, others with ten significant digits
// and no trailing zeros. So 123456789012345 keeps all its digits, while 1234567890123.5 becomes
// "1.23456789e+12". Negative zero loses its sign.
TEST(FormatNumber, Table) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {3, "3"},
      {-42, "-42"},
      {999999999999999.0, "999999999999999"},
      {-999999999999999.0, "-999999999999999"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1e+15"},
      {-1e15, "-1e+15"},
      {0.5, "0.5"},
      {1.0 / 3.0, "0.3333333333"},
      {2.5e-7, "2.5e-07"},
      {1234567890123.5, "1.23456789e+12"},
      {3.141592653589793, "3.141592654"},
      {0.000123456789012, "0.000123456789"},
      {1e300, "1e+300"},
      {0.1 + 0.2, "0.3"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(formatNumber(x), text) << x;
}

// A refused text comes back as "error: ..." so that the tables can expect refusals and renderings
// in the same column.
std::string rendered(std::string_view text, const FakeSymbols& names) {
  auto e = Expression::compile(text, names);
  if (!e.ok()) return "error: " + e.error->message;
  return e->render(names);
}

class Render : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture, so a name changed by one test does not reach the next.
  void SetUp() override {
    names.add("a", 1024, Quantity{1, Unit::Number});
    names.add("b", 1025, Quantity{2, Unit::Number});
    names.add("c", 1026, Quantity{3, Unit::Number});
  }
  FakeSymbols names;
};

// Parentheses stay only where dropping them would change the tree: "(a-b)-c" loses them, but
// "a*(b*c)" keeps them although the product is the same. Minus binds tighter than the power, so
// "-(2^2)" needs its pair. A literal too large for a double is written as 1e999, which overflows
// again when read back.
TEST_F(Render, CanonicalText) {
  const std::pair<const char*, const char*> cases[] = {
      {"2+3*4", "2 + 3 * 4"},
      {"(2+3)*4", "(2 + 3) * 4"},
      {"2^3^2", "2 ^ 3 ^ 2"},
      {"(2^3)^2", "(2 ^ 3) ^ 2"},
      {"-2^2", "-2 ^ 2"},
      {"-(2^2)", "-(2 ^ 2)"},
      {"a-(b-c)", "a - (b - c)"},
      {"(a-b)-c", "a - b - c"},
      {"a/(b*c)", "a / (b * c)"},
      {"a*(b*c)", "a * (b * c)"},
      {"-(a+b)", "-(a + b)"},
      {"--a", "--a"},
      {"+a", "a"},
      {"2^-1", "2 ^ -1"},
      {"(a*b)^c", "(a * b) ^ c"},
      {"a^(-b)", "a ^ -b"},
      {"max( a ,b )", "max(a, b)"},
      {"f()", "error: unknown function 'f'"},
      {"min(a+b,(c))", "min(a + b, c)"},
      {"-sqrt(a)", "-sqrt(a)"},
      {"10mm", "10 mm"},
      {"45deg", "45 deg"},
      {"1.5e3", "1500"},
      {"0.1+0.2", "0.1 + 0.2"},
      {"2*pi", "2 * 3.141592654"},
      {"0x10 mm", "16 mm"},
      {"1e999", "1e999"},
      {"-1e999 mm", "-1e999 mm"},
      {"2 * 1e999", "2 * 1e999"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(rendered(text, names), expected) << text;
}

TEST_F(Render, NamesAreThoseOfTheSourceAtTheTimeOfWriting) {
  auto e = Expression::compile("a * 2 + b", names);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->render(names), "a * 2 + b");
  // The compiled expression refers to symbols by id and asks for the name on each render, so the
  // new name shows without another compile.
  names.setName(1024, "width");
  EXPECT_EQ(e->render(names), "width * 2 + b");
  EXPECT_EQ(Expression{}.render(names), "");
}

// The tree with every finite number cut to the ten significant digits that are written.
Ast toTenDigits(Ast ast) {
  // The tree is taken by value, so the caller's copy keeps its full digits. For example,
  // 12345678901234567 becomes 1.23456789e+16.
  for (Node& n : ast.nodes) {
    if (n.kind != NodeKind::Number || !std::isfinite(n.number)) continue;
    // The longest output has 17 characters, such as -1.234567891e-308, plus the terminator.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", n.number);
    n.number = std::strtod(buffer, nullptr);
  }
  return ast;
}

// The written text reads back to a tree of the same shape, numbers kept to ten digits.
TEST_F(Render, RoundTripKeepsTheShape) {
  // Whole numbers of more than ten digits below 1e15 do not belong here: formatNumber writes them
  // in full, so they would differ from the tree cut to ten digits.
  const char* texts[] = {
      "a - (b - c) * -(a ^ b ^ c) / (2 mm)",
      "(a ^ b) ^ -c + --a - +b",
      "max(min(a, b), abs(-c)) ^ (1 / 3)",
      "((a)) * ((b + c)) - (((c)))",
      "-(-a) ^ 2 * (a / b / c) - a / (b / c)",
      "1e999 + 12345678901234567 * 0.1 + 2.5e-7 deg",
      "0.000123456789012 + 1234567890123.5 + pi",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto first = Expression::compile(text, names);
    // A failed assertion ends the whole test, which keeps the lines below from using an expression
    // that is not there.
    ASSERT_TRUE(first.ok());
    const std::string written = first->render(names);
    auto second = Expression::compile(written, names);
    ASSERT_TRUE(second.ok()) << written;
    EXPECT_EQ(shape(second->ast), shape(toTenDigits(first->ast))) << written;
    // Written once more, the text no longer changes.
    const std::string again = second->render(names);
    auto third = Expression::compile(again, names);
    ASSERT_TRUE(third.ok());
    // Compares the second and third writing, not the first, because the first tree may still hold
    // digits that its text drops.
    EXPECT_EQ(third->render(names), again);
  }
}

}  // namespace
}  // namespace dulko::expr
