// Numbers are read and written the same whatever locale the host process sets.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

#include "expr/expression.h"
#include "expr/symbol_table.h"
#include "expr_test_util.h"
#include "tests/common/decimal_comma_locale.h"

namespace dulko::expr {
namespace {

using DecimalCommaLocale = ::dulko::test_support::DecimalCommaLocale;

TEST_F(DecimalCommaLocale, ReadsAndWritesWithAPoint) {
  testing::FakeSymbols none;
  auto e = Expression::compile("2.5 mm + 0.25 + 1e-3 * 1.5e3 + 0x1.8p1", none);
  ASSERT_TRUE(e.ok()) << e.error->message;
  auto v = e->evaluate(none);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->value, 2.5 + 0.25 + 1.5 + 3.0);
  EXPECT_EQ(e->render(none), "2.5 mm + 0.25 + 0.001 * 1500 + 3");
  EXPECT_EQ(formatNumber(1.0 / 3.0), "0.3333333333");
  EXPECT_EQ(formatNumber(2.5e-7), "2.5e-07");
  EXPECT_EQ(formatNumber(1234567890123.5), "1.23456789e+12");
  // A comma stays an argument separator and a non-ASCII letter stays refused.
  auto comma = Expression::compile("2,5", none);
  ASSERT_FALSE(comma.ok());
  EXPECT_EQ(comma.error->message, "unexpected trailing input");
  auto latin = Expression::compile("\xE4", none);
  ASSERT_FALSE(latin.ok());
  EXPECT_EQ(latin.error->message, "unexpected character '\\xE4'");

  SymbolTable table;
  auto id = table.addParameter("w", "12.75 mm", Unit::Length);
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(table.renderDefinition(*id), "12.75 mm");
  EXPECT_EQ(table.valueOf(*id)->value, 12.75);
}

}  // namespace
}  // namespace dulko::expr
