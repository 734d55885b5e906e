// Units, compilation and evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "expr/expression.h"
#include "expr/units.h"
#include "expr_test_util.h"

namespace dulko::expr {
namespace {

using testing::FakeSymbols;
using testing::shape;

using testing::A;
using testing::L;
using testing::N;
using testing::R;

TEST(Units, NamesAndAssignability) {
  EXPECT_STREQ(unitName(N), "number");
  EXPECT_STREQ(unitName(R), "ratio");
  EXPECT_STREQ(unitName(L), "length");
  EXPECT_STREQ(unitName(A), "angle");
  // The four units have the values 0 to 3, so 4 is the first value outside them and must still
  // give a printable name.
  EXPECT_STREQ(unitName(static_cast<Unit>(4)), "?");
  const Unit all[] = {N, R, L, A};
  for (Unit v : all) {
    // A plain number can be assigned to any unit; otherwise the units must be equal. A ratio is
    // therefore not assignable to a number.
    for (Unit t : all) EXPECT_EQ(isAssignable(v, t), v == t || v == N);
  }
}

// The four tables, row by row (left operand), columns number, ratio, length, angle; 'x' = none.
TEST(Units, CombinationTables) {
  using Fn = std::optional<Unit> (*)(Unit, Unit);
  struct Table {
    Fn fn;
    const char* name;
    // `rows[a][b]` is the result for left operand a and right operand b. In the divide table, row
    // 2 is "LLRx": a length divided by a number or a ratio stays a length, by a length it becomes
    // a ratio, and by an angle it has no unit.
    const char* rows[4];
  };
  const Table tables[] = {
      {combineAdditive, "additive", {"NRLA", "RRxx", "LxLx", "AxxA"}},
      {combineMultiply, "multiply", {"NRLA", "RRLA", "LLxx", "AAxx"}},
      {combineDivide, "divide", {"NRxx", "RRxx", "LLRx", "AAxR"}},
      {combinePower, "power", {"NRxx", "RRxx", "xxxx", "xxxx"}},
  };
  const Unit all[] = {N, R, L, A};
  // Indexes the string by the enum value, so it depends on the units being numbered in the order
  // number, ratio, length, angle.
  auto letter = [](std::optional<Unit> u) {
    if (!u) return 'x';
    return "NRLA"[static_cast<int>(*u)];
  };
  for (const auto& t : tables) {
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(letter(t.fn(all[a], all[b])), t.rows[a][b]) << t.name << " " << a << " " << b;
      }
    }
    // An operand outside the enum must give no unit instead of indexing past a table.
    EXPECT_FALSE(t.fn(static_cast<Unit>(9), N)) << t.name;
  }
  const Error e = unitMismatch("min cannot compare", L, A, 7);
  EXPECT_EQ(e.code, ErrorCode::ExprUnitMismatch);
  EXPECT_EQ(e.message, "min cannot compare length and angle");
  EXPECT_EQ(e.position, 7);
}

// Compiles against `symbols` and evaluates.
Result<Quantity, Error> eval(std::string_view text, const FakeSymbols& symbols) {
  auto e = Expression::compile(text, symbols);
  // Syntax errors, unknown names and unknown functions leave here; unit, domain and argument-count
  // failures can come from either stage, and the tests do not tell the two apart.
  if (!e.ok()) return *e.error;
  return e->evaluate(symbols);
}

// With no symbols defined, any name in the text is unknown.
Result<Quantity, Error> eval(std::string_view text) { return eval(text, FakeSymbols{}); }

struct ValueCase {
  const char* text;
  double value;
  Unit unit;
};

TEST(Evaluate, Values) {
  // Some rows fix choices that are easy to break. Negation binds tighter than power, so "-2 ^ 2"
  // is (-2)^2 = 4. A plain number given to sin, cos or tan is read as degrees. Halves round away
  // from zero, so 2.5 gives 3 and -2.5 gives -3.
  const ValueCase cases[] = {
      {"10 mm + 5", 15, L},
      {"5 + 10 mm", 15, L},
      {"10 mm / 2 mm", 5, R},
      {"6 mm / 2", 3, L},
      {"2 * 3 deg", 6, A},
      {"2 ^ 10", 1024, N},
      {"-2 ^ 2", 4, N},
      {"2 ^ -1", 0.5, N},
      {"-(3 mm)", -3, L},
      {"sin(30)", 0.49999999999999994, R},
      {"sin(30 deg)", 0.49999999999999994, R},
      {"cos(0)", 1, R},
      {"tan(45 deg)", std::tan(45 * 0.017453292519943295), R},
      {"tan(90)", std::tan(90 * 0.017453292519943295), R},  // large but finite: passes
      {"atan(1)", 45, A},
      {"acos(-1)", 180, A},
      {"asin(1 mm / 1 mm)", 90, A},
      {"sqrt(0.25)", 0.5, N},
      {"sqrt(4 mm / 1 mm)", 2, R},
      {"abs(-3 mm)", 3, L},
      {"round(2.5)", 3, N},
      {"round(-2.5)", -3, N},
      {"floor(-0.5)", -1, N},
      {"ceil(1 mm / 3)", 1, L},
      {"min(1 mm, 2)", 1, L},
      {"max(1 deg, 2 deg)", 2, A},
      {"pi", 3.141592653589793, N},
      {"0.1 + 0.2", 0.1 + 0.2, N},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = eval(c.text);
    ASSERT_TRUE(v.ok()) << v.error->message;
    // Compared bit for bit in effect, with no tolerance. The tangent rows therefore compute their
    // expected value from degrees times the same factor, where a rearranged formula could differ
    // in the last digit.
    EXPECT_EQ(v->value, c.value);
    EXPECT_EQ(v->unit, c.unit);
  }
}

struct FailCase {
  const char* text;
  ErrorCode code;
  const char* message;
  // Zero-based offset into the text. A binary failure points at its operator, as in "10 mm + 5
  // deg" where '+' is at 6; a failing call points at its function name, so `cos` in "1 + cos(...)"
  // is at 4.
  std::int32_t position;
};

TEST(Evaluate, FailuresWithCodesMessagesAndPositions) {
  // Several rows break two rules at once. "(1 mm) / (0 deg)" reports division by zero although a
  // length over an angle has no unit either, so the zero test comes before the unit test.
  const FailCase cases[] = {
      {"10 mm + 5 deg", ErrorCode::ExprUnitMismatch, "cannot combine length and angle", 6},
      {"2 mm * 3 mm", ErrorCode::ExprUnitMismatch,
       "cannot combine length and length — a product of two lengths has no unit here; write one factor as a plain "
       "number (w * 2, not w * 2 mm)",
       5},
      {"2 deg * 3 mm", ErrorCode::ExprUnitMismatch,
       "cannot combine angle and length — a product of a length and an angle has no unit here; write one factor as a "
       "plain number (w * 2, not w * 2 mm)",
       6},
      {"(3 mm) ^ 2", ErrorCode::ExprUnitMismatch, "cannot combine length and number", 7},
      {"10 / 2 mm", ErrorCode::ExprUnitMismatch, "cannot combine number and length", 3},
      {"1 mm - 1 deg", ErrorCode::ExprUnitMismatch, "cannot combine length and angle", 5},
      {"1 / 0", ErrorCode::ExprDivideByZero, "division by zero", 2},
      {"1 / -0", ErrorCode::ExprDivideByZero, "division by zero", 2},
      {"(1 mm) / (0 deg)", ErrorCode::ExprDivideByZero, "division by zero", 7},
      {"10 ^ 400", ErrorCode::ExprDomain, "result is not a finite number", 3},
      {"1e308 * 10", ErrorCode::ExprDomain, "result is not a finite number", 6},
      {"1e999 + 1", ErrorCode::ExprDomain, "result is not a finite number", 6},
      // An overflowing literal is refused wherever it ends up as the value.
      {"1e400", ErrorCode::ExprDomain, "result is not a finite number", 0},
      {"-1e400 mm", ErrorCode::ExprDomain, "result is not a finite number", 0},
      {"max(1e400, 1)", ErrorCode::ExprDomain, "result is not a finite number", 0},
      {"(-8) ^ 0.5", ErrorCode::ExprDomain, "result is not a finite number", 5},
      {"sin(1 mm)", ErrorCode::ExprUnitMismatch, "sin needs an angle, got length", 0},
      {"1 + cos(1 mm / 1 mm)", ErrorCode::ExprUnitMismatch, "cos needs an angle, got ratio", 4},
      {"atan(1 deg)", ErrorCode::ExprUnitMismatch, "atan needs a plain number, got angle", 0},
      {"asin(2)", ErrorCode::ExprDomain, "asin needs -1 to 1", 0},
      {"acos(-1.5)", ErrorCode::ExprDomain, "acos needs -1 to 1", 0},
      {"sqrt(-1)", ErrorCode::ExprDomain, "sqrt of a negative", 0},
      {"sqrt(4 mm)", ErrorCode::ExprUnitMismatch, "sqrt needs a plain number, got length", 0},
      {"max(1 mm, 2 deg)", ErrorCode::ExprUnitMismatch, "max cannot compare length and angle", 0},
      {"min(1)", ErrorCode::ExprArgumentCount, "min takes 2 argument(s)", 0},
      {"sin(1, 2)", ErrorCode::ExprArgumentCount, "sin takes 1 argument(s)", 0},
      {"2 * abs()", ErrorCode::ExprArgumentCount, "abs takes 1 argument(s)", 4},
      // The arity is tested before any argument is evaluated.
      {"min(1 / 0)", ErrorCode::ExprArgumentCount, "min takes 2 argument(s)", 0},
      // The first failure in evaluation order wins: left before right.
      {"(1 / 0) + sqrt(-1)", ErrorCode::ExprDivideByZero, "division by zero", 3},
      {"sqrt(-1) + 1 / 0", ErrorCode::ExprDomain, "sqrt of a negative", 0},
      {"foo(1)", ErrorCode::ExprUnknownFunction, "unknown function 'foo'", 0},
      {"x + 1", ErrorCode::ExprUnknownName, "unknown name 'x'", 0},
      {"Sin(1)", ErrorCode::ExprUnknownFunction, "unknown function 'Sin'", 0},
      {"2 *", ErrorCode::ExprSyntax, "expected a value", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = eval(c.text);
    // The value is streamed only if the evaluation wrongly succeeded, which is when there is one
    // to read.
    ASSERT_FALSE(v.ok()) << v->value;
    EXPECT_EQ(v.error->code, c.code);
    EXPECT_EQ(v.error->message, c.message);
    EXPECT_EQ(v.error->position, c.position);
  }
}

TEST(Compile, ResolvesNamesToIdsInOrderOfFirstUse) {
  FakeSymbols s;
  // The name used first has the larger id, so a list of refs sorted by id would fail the test. It
  // occurs three times but is listed once.
  s.add("a", 2000, Quantity{1, L});
  s.add("b", 1500, Quantity{2, L});
  auto e = Expression::compile("a + b + a * max(b, a)", s);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->refs, (std::vector<std::uint64_t>{2000, 1500}));
  EXPECT_EQ(shape(e->ast), "(+ (+ #2000 #1500) (* #2000 (max #1500 #2000)))");
  // After compilation a name node keeps the symbol id and drops the text, so evaluation depends on
  // the id alone.
  for (const Node& n : e->ast.nodes) {
    if (n.kind == NodeKind::Name) {
      EXPECT_TRUE(n.name.empty());
      EXPECT_NE(n.symbol, kNoId);
    }
  }
  // Unknown function and unknown name: the first met in depth-first order wins, and a call's
  // name is checked before its arguments.
  auto f = Expression::compile("foo(x)", s);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error->code, ErrorCode::ExprUnknownFunction);
  // Both `y` and `foo` are unknown; `y` is met first, at offset 4.
  auto g = Expression::compile("a + y * foo(1)", s);
  ASSERT_FALSE(g.ok());
  EXPECT_EQ(g.error->message, "unknown name 'y'");
  EXPECT_EQ(g.error->position, 4);
  // A default expression is empty and fails to evaluate.
  Expression empty;
  EXPECT_EQ(empty.ast.root, kNoNode);
  auto v = empty.evaluate(s);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(*v.error, makeError(ErrorCode::ExprSyntax, "empty expression", 0));
}

TEST(Evaluate, NamesGiveTheSourceValueAndFailuresPassUnchanged) {
  FakeSymbols s;
  s.add("w", 1100, Quantity{10, L});
  // This symbol yields an error instead of a value. The error must come back with its own
  // position, -1, and not with offset 4, where `bad` stands in the text.
  s.add("bad", 1101, makeError(ErrorCode::ExprCycle, "'bad' depends on itself", -1));
  auto v = eval("w / 4", s);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, (Quantity{2.5, L}));
  auto f = eval("w + bad * 2", s);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(*f.error, makeError(ErrorCode::ExprCycle, "'bad' depends on itself", -1));
  // Evaluation asks the source for every occurrence: nothing is cached in the expression.
  s.calls = 0;
  ASSERT_TRUE(eval("w + w + w", s).ok());
  // The count also covers compilation, so resolving the names must not ask for their values.
  EXPECT_EQ(s.calls, 3);
}

// A flat chain builds a tree as deep as it is long; evaluation and rendering must not recurse
// once per level.
TEST(Evaluate, LongChainsDoNotExhaustTheStack) {
  // Addition groups to the left, so 100000 additions nest 100000 levels deep.
  std::string chain = "1";
  for (int i = 0; i < 100000; ++i) chain += " + 1";
  auto v = eval(chain);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->value, 100001);
  FakeSymbols s;
  auto e = Expression::compile(chain, s);
  ASSERT_TRUE(e.ok());
  // The rendered text equals the input, so no parentheses are added for left-grouped sums.
  EXPECT_EQ(e->render(s), chain);
}

// A hand-made tree that breaks the child-before-parent order is refused, not looped over.
TEST(Evaluate, MalformedTreeIsRefused) {
  Expression e;
  Node n;
  n.kind = NodeKind::Negate;
  // Children must have a lower index than their parent. Node 0 naming itself breaks that, and
  // following the link would never end.
  n.lhs = 0;  // itself
  e.ast.nodes.push_back(n);
  e.ast.root = 0;
  FakeSymbols s;
  auto v = e.evaluate(s);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error->code, ErrorCode::ExprSyntax);
  // Rendering reports no error: it prints the minus sign and puts '?' where the invalid child
  // would be.
  EXPECT_EQ(e.render(s), "-?");
}

}  // namespace
}  // namespace dulko::expr
