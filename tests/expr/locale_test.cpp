// Numbers are read and written the same whatever locale the host process sets.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

#include "expr/expression.h"
#include "expr/symbol_table.h"
#include "expr_test_util.h"

namespace dulko::expr {
namespace {

// Sets a decimal-comma locale for the test's span and puts the old one back.
class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        active_ = name;
        break;
      }
    }
    if (active_.empty()) GTEST_SKIP() << "no decimal-comma locale is installed";
    try {
      savedGlobal_ = std::locale::global(std::locale(active_.c_str()));
    } catch (...) {
    }
    // Make sure the C library now really writes a comma.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    if (std::string(buffer) != "0,5") GTEST_SKIP() << active_ << " does not use a decimal comma";
  }
  void TearDown() override {
    std::locale::global(savedGlobal_);
    std::setlocale(LC_ALL, saved_.c_str());
  }

  std::string saved_;
  std::string active_;
  std::locale savedGlobal_ = std::locale::classic();
};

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
  EXPECT_EQ(latin.error->message, "unexpected character '\xE4'");

  SymbolTable table;
  auto id = table.addParameter("w", "12.75 mm", Unit::Length);
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(table.renderDefinition(*id), "12.75 mm");
  EXPECT_EQ(table.valueOf(*id)->value, 12.75);
}

}  // namespace
}  // namespace dulko::expr
