// Values the table remembers between evaluations: after every kind of edit a table answers as a
// copy of it does (a copy starts with nothing remembered, so it evaluates afresh), and additions
// on top of remembered values keep every refusal.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expr/symbol_table.h"
#include "expr_test_util.h"

namespace dulko::expr {
namespace {

using testing::A;
using testing::L;
using testing::N;

// The answers of `t` for every symbol and a few texts, as comparable text.
std::vector<std::string> rememberedAnswers(const SymbolTable& t) {
  std::vector<std::string> out;
  auto text = [](const Result<Quantity, Error>& r) {
    return r.ok() ? std::to_string(r->value) + " " + unitName(r->unit)
                  : std::to_string(static_cast<int>(r.error->code)) + " " + r.error->message;
  };
  for (std::uint64_t id : t.ids()) out.push_back(t.nameOf(id) + ": " + text(t.valueOf(id)));
  for (const char* s : {"top", "top + mid", "mid * 2", "base"}) out.push_back(text(t.evaluateText(s, L)));
  return out;
}

struct RememberedCase {
  const char* name;
  std::function<void(SymbolTable&)> edit;
};

TEST(SymbolTableRememberedValues, EveryEditIsSeenByTheNextEvaluation) {
  const std::vector<RememberedCase> cases = {
      {"bottom redefined", [](SymbolTable& t) { ASSERT_TRUE(t.setDefinition(t.lookup("base"), "7 mm").ok()); }},
      {"middle redefined", [](SymbolTable& t) { ASSERT_TRUE(t.setDefinition(t.lookup("mid"), "base * 3").ok()); }},
      {"middle off the chain", [](SymbolTable& t) { ASSERT_TRUE(t.setDefinition(t.lookup("mid"), "1 mm").ok()); }},
      {"renamed", [](SymbolTable& t) { ASSERT_TRUE(t.rename(t.lookup("base"), "root").ok()); }},
      {"top removed and restored otherwise",
       [](SymbolTable& t) {
         const std::uint64_t id = t.lookup("top");
         ASSERT_TRUE(t.remove(id).ok());
         ASSERT_TRUE(t.restoreParameter(id, "top", "base - 1 mm", L).ok());
       }},
      {"restored under a wrong unit",
       [](SymbolTable& t) {
         const std::uint64_t id = t.lookup("top");
         ASSERT_TRUE(t.remove(id).ok());
         ASSERT_TRUE(t.restoreParameter(id, "top", "mid / 0 + 30 deg", L).ok());
       }},
      {"bottom made to fail above it",
       [](SymbolTable& t) { ASSERT_TRUE(t.setDefinition(t.lookup("base"), "1 mm").ok()); }},
      {"cleared and rebuilt",
       [](SymbolTable& t) {
         t.clear();
         ASSERT_TRUE(t.restoreParameter(5000, "base", "4 mm", L).ok());
         ASSERT_TRUE(t.restoreParameter(5001, "mid", "base + 1 mm", L).ok());
         ASSERT_TRUE(t.restoreParameter(5002, "top", "mid * 2", L).ok());
       }},
  };
  for (const RememberedCase& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolTable t;
    ASSERT_TRUE(t.addParameter("base", "2 mm", L).ok());
    ASSERT_TRUE(t.addParameter("mid", "base + 1 mm", L).ok());
    ASSERT_TRUE(t.addParameter("top", "mid * 2", L).ok());
    ASSERT_TRUE(t.addDimension("mid + base", L).ok());
    ASSERT_TRUE(t.addParameter("inverse", "10 mm / (base - 1 mm)", testing::R).ok());
    rememberedAnswers(t);  // remembers every value
    c.edit(t);
    const SymbolTable fresh(t);
    EXPECT_EQ(rememberedAnswers(t), rememberedAnswers(fresh));
    EXPECT_EQ(rememberedAnswers(t), rememberedAnswers(fresh));  // and again, now from what the first pass remembered
  }
}

// Each addition's unit and refusal, against a table whose values are all remembered: messages
// are those of evaluating the whole chain afresh.
TEST(SymbolTableRememberedValues, AdditionsKeepEveryRefusal) {
  struct Addition {
    const char* name;
    const char* text;
    Unit unit;
    const char* refusal;  // empty: added
  };
  const std::vector<Addition> additions = {
      {"len", "top + 1 mm", L, ""},
      {"plain", "top / base", testing::R, ""},
      {"asNumber", "top", N, "'asNumber' is a number but that is a length"},
      {"asAngle", "mid * 1", A, "'asAngle' is an angle but that is a length"},
      {"sum", "top + 30 deg", L, "cannot combine length and angle"},
      {"broken", "bad + 1 mm", L, "'bad' is a length but its value is an angle"},
      {"deep", "overBound + 1", N, "'p1' depends on too long a chain of parameters"},
  };
  SymbolTable t;
  ASSERT_TRUE(t.addParameter("base", "2 mm", L).ok());
  ASSERT_TRUE(t.addParameter("mid", "base + 1 mm", L).ok());
  ASSERT_TRUE(t.addParameter("top", "mid * 2", L).ok());
  ASSERT_TRUE(t.restoreParameter(9000, "bad", "30 deg", L).ok());  // restores skip the unit test
  std::uint64_t id = 10000;
  for (int i = 0; i <= 1000; ++i) {
    const std::string text = i == 0 ? std::string("1") : "p" + std::to_string(i - 1) + " + 1";
    ASSERT_TRUE(t.restoreParameter(id++, "p" + std::to_string(i), text, N).ok());
  }
  ASSERT_TRUE(t.restoreParameter(id++, "overBound", "p1000", N).ok());
  for (std::uint64_t s : t.ids()) (void)t.valueOf(s);
  for (const Addition& a : additions) {
    SCOPED_TRACE(a.name);
    const SymbolTable fresh(t);
    SymbolTable copy(fresh);
    auto expected = copy.addParameter(a.name, a.text, a.unit);
    auto added = t.addParameter(a.name, a.text, a.unit);
    ASSERT_EQ(added.ok(), expected.ok());
    if (std::string(a.refusal).empty()) {
      ASSERT_TRUE(added.ok()) << added.error->message;
      EXPECT_EQ(t.valueOf(*added)->value, copy.valueOf(*expected)->value);
    } else {
      ASSERT_FALSE(added.ok());
      EXPECT_EQ(added.error->message, a.refusal);
      EXPECT_EQ(added.error->message, expected.error->message);
      EXPECT_EQ(added.error->code, expected.error->code);
    }
  }
}

// A chain as deep as the table allows, each link added on the one before, and one more.
TEST(SymbolTableRememberedValues, ChainBuiltLinkByLink) {
  SymbolTable t;
  ASSERT_TRUE(t.addParameter("c0", "1 mm", L).ok());
  for (int i = 1; i < 1000; ++i) {
    ASSERT_TRUE(t.addParameter("c" + std::to_string(i), "c" + std::to_string(i - 1) + " + 1 mm", L).ok()) << i;
  }
  EXPECT_EQ(t.valueOf(t.lookup("c999"))->value, 1000);
  // Its text alone fits at the top, so it is added; its value then lies past the bound.
  auto over = t.addParameter("over", "c999 + 1 mm", L);
  ASSERT_TRUE(over.ok());
  EXPECT_EQ(t.valueOf(*over).error->message, "'c0' depends on too long a chain of parameters");
  ASSERT_TRUE(t.setDefinition(t.lookup("c0"), "5 mm").ok());
  EXPECT_EQ(t.valueOf(t.lookup("c999"))->value, 1004);
  EXPECT_EQ(t.evaluateText("c500", L)->value, 505);
}

}  // namespace
}  // namespace dulko::expr
