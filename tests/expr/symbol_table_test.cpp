// The symbol table: queries, values with cycle and chain detection, links and edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include <pthread.h>

#include "expr/symbol_table.h"
#include "expr_test_util.h"

namespace dulko::expr {

// The tests' view past the edits: the maps as they are, and a way to damage a table.
struct SymbolTableInternals {
  static const auto& names(const SymbolTable& t) { return t.names_; }
  static const auto& users(const SymbolTable& t) { return t.users_; }
  static std::size_t evaluationDepth(const SymbolTable& t) { return t.evaluating_.size(); }
  static std::uint64_t* ownCounter(SymbolTable& t) { return &t.ownNextId_; }
  static void link(SymbolTable& t, std::uint64_t id) { t.link(id, t.symbols_.at(id).expression); }
  static void unlink(SymbolTable& t, std::uint64_t id) { t.unlink(id, t.symbols_.at(id).expression); }
  // Gives a symbol a definition directly, skipping the cycle test, as only a damaged table could.
  static void forceDefinition(SymbolTable& t, std::uint64_t id, Expression e) {
    unlink(t, id);
    t.symbols_.at(id).expression = std::move(e);
    link(t, id);
  }
};

namespace {

using In = SymbolTableInternals;

using testing::A;
using testing::L;
using testing::N;

std::uint64_t add(SymbolTable& t, const std::string& name, std::string_view text, Unit unit = N) {
  auto id = t.addParameter(name, text, unit);
  EXPECT_TRUE(id.ok()) << name << ": " << id.error->message;
  return id.ok() ? *id : kNoId;
}

std::uint64_t addDim(SymbolTable& t, std::string_view text, Unit unit = L) {
  auto id = t.addDimension(text, unit);
  EXPECT_TRUE(id.ok()) << text << ": " << id.error->message;
  return id.ok() ? *id : kNoId;
}

void expectError(const Error& e, ErrorCode code, const std::string& message, std::int32_t position = -1) {
  EXPECT_EQ(e.code, code);
  EXPECT_EQ(e.message, message);
  EXPECT_EQ(e.position, position);
}

template <class T>
void expectFailure(const Result<T, Error>& r, ErrorCode code, const std::string& message,
                   std::int32_t position = -1) {
  ASSERT_FALSE(r.ok());
  expectError(*r.error, code, message, position);
}

// Everything an edit may change, for checking that a refusal changes nothing.
struct Snapshot {
  std::map<std::uint64_t, std::tuple<std::string, SymbolKind, Unit, std::string>> symbols;
  std::map<std::string, std::uint64_t> names;
  std::map<std::uint64_t, std::vector<std::uint64_t>> users;
  std::uint64_t counter = 0;
  std::uint32_t nextDimension = 0;
  std::size_t evaluating = 0;

  explicit Snapshot(const SymbolTable& t) {
    for (auto id : t.ids()) {
      const Symbol& s = *t.find(id);
      symbols[id] = {s.name, s.kind, s.unit, t.renderDefinition(id)};
    }
    names.insert(In::names(t).begin(), In::names(t).end());
    users.insert(In::users(t).begin(), In::users(t).end());
    counter = *t.counter();
    nextDimension = t.nextDimensionNumber();
    evaluating = In::evaluationDepth(t);
  }
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

TEST(SymbolTableQueries, UnknownIdsNeverFail) {
  SymbolTable t;
  EXPECT_EQ(t.nameOf(4242), "?");
  EXPECT_EQ(t.renderDefinition(4242), "");
  EXPECT_EQ(t.find(4242), nullptr);
  EXPECT_EQ(t.findByName("x"), nullptr);
  EXPECT_EQ(t.lookup("x"), kNoId);
  EXPECT_TRUE(t.dependents(4242).empty());
  EXPECT_EQ(t.transitiveDependents(4242), std::vector<std::uint64_t>{4242});
  EXPECT_TRUE(t.reaches(4242, 4242));
  EXPECT_FALSE(t.reaches(4242, 4243));
  expectFailure(t.valueOf(4242), ErrorCode::ExprUnknownName, "no such symbol");
}

TEST(SymbolTableQueries, ValuesTakeTheDeclaredUnit) {
  SymbolTable t;
  const auto w = add(t, "w", "5", L);
  EXPECT_EQ(*t.valueOf(w), (Quantity{5, L}));
  const auto h = add(t, "h", "w / 2 + 1", L);
  EXPECT_EQ(*t.valueOf(h), (Quantity{3.5, L}));
  EXPECT_EQ(t.lookup("h"), h);
  EXPECT_EQ(t.findByName("h")->id, h);
  EXPECT_EQ(t.find(w)->name, "w");
  EXPECT_EQ(t.find(w)->kind, SymbolKind::Parameter);
  EXPECT_EQ(t.find(h)->expression.refs, std::vector<std::uint64_t>{w});
  EXPECT_EQ(t.lookup("W"), kNoId);  // names are case-sensitive
}

TEST(SymbolTableQueries, EvaluateText) {
  SymbolTable t;
  add(t, "w", "10 mm", L);
  EXPECT_EQ(*t.evaluateText("2", L), (Quantity{2, L}));
  EXPECT_EQ(*t.evaluateText("w * 3", L), (Quantity{30, L}));
  EXPECT_EQ(*t.evaluateText("w / 4 mm", Unit::Ratio), (Quantity{2.5, Unit::Ratio}));
  expectFailure(t.evaluateText("30 deg", L), ErrorCode::ExprUnitMismatch, "expected a length but that is an angle");
  expectFailure(t.evaluateText("w", N), ErrorCode::ExprUnitMismatch, "expected a number but that is a length");
  expectFailure(t.evaluateText("w + q", L), ErrorCode::ExprUnknownName, "unknown name 'q'", 4);
  expectFailure(t.evaluateText("w +", L), ErrorCode::ExprSyntax, "expected a value", 3);
  expectFailure(t.evaluateText("w / (w - w)", L), ErrorCode::ExprDivideByZero, "division by zero", 2);
  EXPECT_EQ(In::evaluationDepth(t), 0u);
}

TEST(SymbolTableQueries, RenameKeepsDefinitionsAndValues) {
  SymbolTable t;
  const auto b = add(t, "b", "4");
  const auto a = add(t, "a", "b * 2");
  ASSERT_TRUE(t.rename(b, "c").ok());
  EXPECT_EQ(t.renderDefinition(a), "c * 2");
  EXPECT_EQ(t.valueOf(a)->value, 8);
  EXPECT_EQ(t.lookup("b"), kNoId);
  EXPECT_EQ(t.lookup("c"), b);
}

// What renderDefinition writes is what a document stores and compiles again on load.
TEST(SymbolTableQueries, StoredDefinitionsReadBack) {
  SymbolTable t;
  const auto w = add(t, "w", "10mm", L);
  const auto big = add(t, "big", "min(1e999, 3)", N);
  const auto f = add(t, "f", "-(w - 1 mm) / 3 * max(w / 1 mm, 2) + 2 ^ -1 * 1 mm", L);
  EXPECT_EQ(t.renderDefinition(big), "min(1e999, 3)");
  EXPECT_EQ(t.renderDefinition(f), "-(w - 1 mm) / 3 * max(w / 1 mm, 2) + 2 ^ -1 * 1 mm");
  SymbolTable loaded;
  for (auto id : {w, big, f}) {
    const Symbol* s = t.find(id);
    ASSERT_TRUE(loaded.restoreParameter(id, s->name, t.renderDefinition(id), s->unit).ok()) << s->name;
  }
  for (auto id : {w, big, f}) {
    EXPECT_EQ(*loaded.valueOf(id), *t.valueOf(id));
    EXPECT_EQ(loaded.renderDefinition(id), t.renderDefinition(id));
  }
  EXPECT_EQ(loaded.valueOf(big)->value, 3);
  // A definition whose value overflows is no value at all, entered or restored.
  EXPECT_EQ(t.addParameter("h", "1e400", L).error->message, "result is not a finite number");
  EXPECT_EQ(t.addDimension("-1e999", L).error->message, "result is not a finite number");
  EXPECT_TRUE(loaded.restoreParameter(9000, "h", "1e400", L).ok());
  EXPECT_EQ(loaded.valueOf(9000).error->code, ErrorCode::ExprDomain);
}

TEST(SymbolTableQueries, LinksAndTheirQueries) {
  SymbolTable t;
  // Restored out of id order, so the link lists are not sorted.
  ASSERT_TRUE(t.restoreParameter(3000, "x", "1", N).ok());
  ASSERT_TRUE(t.restoreParameter(2500, "u1", "x", N).ok());
  ASSERT_TRUE(t.restoreParameter(2000, "u2", "x + x", N).ok());
  ASSERT_TRUE(t.restoreParameter(2700, "y", "u1 + 1", N).ok());
  ASSERT_TRUE(t.restoreParameter(1500, "z", "y + u2", N).ok());
  EXPECT_EQ(In::users(t).at(3000), (std::vector<std::uint64_t>{2500, 2000}));  // order of linking
  EXPECT_EQ(t.dependents(3000), (std::vector<std::uint64_t>{2000, 2500}));
  EXPECT_EQ(t.ids(), (std::vector<std::uint64_t>{1500, 2000, 2500, 2700, 3000}));
  EXPECT_EQ(t.transitiveDependents(3000), (std::vector<std::uint64_t>{1500, 2000, 2500, 2700, 3000}));
  EXPECT_EQ(t.transitiveDependents(2700), (std::vector<std::uint64_t>{1500, 2700}));
  EXPECT_EQ(t.transitiveDependents(1500), (std::vector<std::uint64_t>{1500}));
  EXPECT_TRUE(t.reaches(1500, 3000));
  EXPECT_FALSE(t.reaches(3000, 1500));
  EXPECT_TRUE(t.reaches(2700, 2700));
  // unlink drops the key once its list is empty; a missing key is skipped.
  In::unlink(t, 2500);
  In::unlink(t, 2000);
  EXPECT_EQ(In::users(t).count(3000), 0u);
  In::unlink(t, 2000);
  In::link(t, 2000);
  EXPECT_EQ(In::users(t).at(3000), std::vector<std::uint64_t>{2000});
}

void forceDefinition(SymbolTable& t, std::uint64_t id, std::string_view text) {
  auto e = Expression::compile(text, t);
  ASSERT_TRUE(e.ok());
  In::forceDefinition(t, id, std::move(*e));
}

TEST(SymbolTableValues, CyclesNameTheFirstSymbolEnteredTwice) {
  SymbolTable t;
  const auto b = add(t, "b", "1");
  const auto a = add(t, "a", "b + 1");
  const auto c = add(t, "c", "a * 2");
  forceDefinition(t, b, "a + 1");
  expectFailure(t.valueOf(a), ErrorCode::ExprCycle, "'a' depends on itself");
  expectFailure(t.valueOf(b), ErrorCode::ExprCycle, "'b' depends on itself");
  // An inner failure travels out unchanged through every enclosing symbol.
  expectFailure(t.valueOf(c), ErrorCode::ExprCycle, "'a' depends on itself");
  expectFailure(t.evaluateText("1 + c", N), ErrorCode::ExprCycle, "'a' depends on itself");
  EXPECT_EQ(In::evaluationDepth(t), 0u);
  const auto free = add(t, "free", "2");
  EXPECT_EQ(t.valueOf(free)->value, 2);  // the stack is empty again after a failure
}

TEST(SymbolTableValues, DeclaredUnitMismatchAndRecovery) {
  SymbolTable t;
  ASSERT_TRUE(t.restoreParameter(2000, "p", "30 deg", L).ok());  // restores skip the unit test
  expectFailure(t.valueOf(2000), ErrorCode::ExprUnitMismatch, "'p' is a length but its value is an angle");
  ASSERT_TRUE(t.restoreParameter(2001, "q", "p + 1 mm", L).ok());
  expectFailure(t.valueOf(2001), ErrorCode::ExprUnitMismatch, "'p' is a length but its value is an angle");
  EXPECT_EQ(In::evaluationDepth(t), 0u);
  const auto ok = add(t, "ok", "3 mm", L);
  EXPECT_EQ(t.valueOf(ok)->value, 3);
}

// A chain of `count` parameters p0 = 1, p1 = p0 + 1, ...; gives their ids.
std::vector<std::uint64_t> chain(SymbolTable& t, int count, const std::string& prefix = "p") {
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < count; ++i) {
    const std::string text = i == 0 ? std::string("1") : prefix + std::to_string(i - 1) + " + 1";
    auto id = t.restoreParameter(1024 + t.size(), prefix + std::to_string(i), text, N);
    EXPECT_TRUE(id.ok());
    ids.push_back(1024 + t.size() - 1);
  }
  return ids;
}

TEST(SymbolTableValues, ChainsAreBoundedAtOneThousand) {
  SymbolTable t;
  const auto p = chain(t, 1001);
  EXPECT_EQ(t.valueOf(p[999])->value, 1000);  // 1000 symbols deep: allowed
  const std::string tooLong = "'p0' depends on too long a chain of parameters";
  expectFailure(t.valueOf(p[1000]), ErrorCode::ExprDomain, tooLong);
  EXPECT_EQ(In::evaluationDepth(t), 0u);
  expectFailure(t.evaluateText("p1000", N), ErrorCode::ExprDomain, tooLong);
  // Adding a symbol evaluates its text: one that reaches past the bound is refused.
  expectFailure(t.addParameter("top", "p1000 + 1", N), ErrorCode::ExprDomain, tooLong);
  EXPECT_EQ(t.lookup("top"), kNoId);
  EXPECT_EQ(t.valueOf(p[500])->value, 501);
}

// A value remembered at a shallow depth must not hide a chain that is too long where the same
// symbol is used again deeper down.
TEST(SymbolTableValues, RememberedValuesKeepTheChainBound) {
  SymbolTable t;
  const auto q = chain(t, 999, "q");          // q998 is 999 symbols tall
  const auto s = add(t, "s", "q998 + 1");     // 1000 tall
  EXPECT_EQ(t.valueOf(s)->value, 1000);
  // u uses q998 first (reaching depth 1000) and then s, below which q998 sits one level
  // deeper: the value remembered from the first use must not be taken there.
  const auto u = add(t, "u", "q998 + s");  // its text alone, at the top, fits
  expectFailure(t.valueOf(u), ErrorCode::ExprDomain, "'q0' depends on too long a chain of parameters");
  // The other order fails too: s first reaches depth 1001 at once.
  const auto v = add(t, "v", "s + q998");
  expectFailure(t.valueOf(v), ErrorCode::ExprDomain, "'q0' depends on too long a chain of parameters");
  // Used at the top level, every path fits.
  EXPECT_EQ(t.evaluateText("q998 + s", N)->value, 1999);
  (void)q;
}

// Each level uses the one below twice: 2^60 paths, so this ends only if a value shared within
// one evaluation is computed once.
TEST(SymbolTableValues, SharedValuesAreComputedOncePerEvaluation) {
  SymbolTable t;
  add(t, "l0", "1");
  for (int i = 1; i <= 60; ++i) {
    const std::string below = std::string("l") + std::to_string(i - 1);
    add(t, std::string("l") + std::to_string(i), below + " + " + below);
  }
  EXPECT_EQ(t.valueOf(t.lookup("l60"))->value, std::ldexp(1.0, 60));
  // Values follow the current definitions: nothing is kept between evaluations.
  ASSERT_TRUE(t.setDefinition(t.lookup("l0"), "2").ok());
  EXPECT_EQ(t.valueOf(t.lookup("l60"))->value, std::ldexp(1.0, 61));
  EXPECT_EQ(t.evaluateText("l60 / l59 + l1", N)->value, 6);
}

// Runs `body` on a thread of its own with a stack of `bytes`, as the pools of host applications
// give; a walk that grows with the chain of symbols overflows it.
void onThreadWithStack(std::size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  auto run = [](void* f) -> void* {
    (*static_cast<const std::function<void()>*>(f))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

constexpr std::size_t kSmallStack = 256 * 1024;

TEST(SymbolTableValues, LongChainsNeedNoDeepStack) {
  SymbolTable t;
  // p0 = 1, p1 = p0 + 1, ... p1000: p999 is 1000 symbols tall, p1000 one too many.
  std::uint64_t id = 2000;
  ASSERT_TRUE(t.restoreParameter(id++, "p0", "1", N).ok());
  for (int i = 1; i <= 1000; ++i) {
    const std::string text = "p" + std::to_string(i - 1) + " + 1";
    ASSERT_TRUE(t.restoreParameter(id++, "p" + std::to_string(i), text, N).ok());
  }
  const std::string tooLong = "'p0' depends on too long a chain of parameters";
  onThreadWithStack(kSmallStack, [&] {
    EXPECT_EQ(t.valueOf(t.lookup("p999"))->value, 1000);
    expectFailure(t.valueOf(t.lookup("p1000")), ErrorCode::ExprDomain, tooLong);
    EXPECT_EQ(t.evaluateText("p999 * 2", N)->value, 2000);
    expectFailure(t.evaluateText("1 + p1000", N), ErrorCode::ExprDomain, tooLong);
    expectFailure(t.addParameter("top", "p1000 + 1", N), ErrorCode::ExprDomain, tooLong);
    const auto fits = add(t, "fits", "p998 + 1");  // 1000 tall with itself
    EXPECT_EQ(t.valueOf(fits)->value, 1000);
  });
}

// Two columns 999 levels deep, each symbol using both below it: 2^999 paths, and a top that
// is 1000 symbols tall. Shared values and the chain bound must both hold at full depth.
TEST(SymbolTableValues, DeepLatticesNeedNoDeepStack) {
  SymbolTable t;
  add(t, "x0", "0");
  add(t, "y0", "0");
  for (int i = 1; i < 999; ++i) {
    const std::string x = "x" + std::to_string(i - 1), y = "y" + std::to_string(i - 1);
    add(t, "x" + std::to_string(i), "(" + x + " + " + y + ") / 2 + 1");
    add(t, "y" + std::to_string(i), "(" + y + " + " + x + ") / 2 + 1");
  }
  const auto top = add(t, "top", "x998 + y998");
  ASSERT_TRUE(t.restoreParameter(900000, "over", "top + 1", N).ok());
  onThreadWithStack(kSmallStack, [&] {
    EXPECT_EQ(t.valueOf(top)->value, 2 * 998);
    expectFailure(t.valueOf(900000), ErrorCode::ExprDomain, "'x0' depends on too long a chain of parameters");
    EXPECT_EQ(t.evaluateText("top - x998", N)->value, 998);
    // Every level above follows a new definition at the bottom: x1 = y1 = 2, ... x998 = 999.
    ASSERT_TRUE(t.setDefinition(t.lookup("y0"), "2").ok());
    EXPECT_EQ(t.valueOf(top)->value, 2 * 999);
  });
}

TEST(SymbolTableValues, ClearKeepsIdsUnique) {
  SymbolTable t;
  add(t, "a", "1");
  addDim(t, "2");
  const std::uint64_t before = *t.counter();
  t.clear();
  EXPECT_EQ(t.size(), 0u);
  EXPECT_TRUE(In::names(t).empty());
  EXPECT_TRUE(In::users(t).empty());
  const auto d = addDim(t, "3");
  EXPECT_GE(d, before);
  EXPECT_EQ(t.nameOf(d), "d1");
}

TEST(SymbolTableValues, SharedIdCounter) {
  std::uint64_t documentCounter = 5000;
  SymbolTable t(&documentCounter);
  EXPECT_EQ(add(t, "a", "1"), 5000u);
  EXPECT_EQ(documentCounter, 5001u);
  EXPECT_EQ(*In::ownCounter(t), kFirstDynamicId);
  // A copy keeps drawing from the document's counter; a table on its own counter gets its own.
  SymbolTable copy = t;
  EXPECT_EQ(copy.counter(), &documentCounter);
  SymbolTable own;
  SymbolTable ownCopy = own;
  EXPECT_EQ(ownCopy.counter(), In::ownCounter(ownCopy));
  EXPECT_EQ(add(ownCopy, "x", "1"), kFirstDynamicId);
  EXPECT_EQ(*In::ownCounter(own), kFirstDynamicId);
  SymbolTable none(nullptr);
  EXPECT_EQ(none.counter(), In::ownCounter(none));
}

// --- Edits ---

TEST(SymbolTableEdits, AddParameter) {
  SymbolTable t;
  addDim(t, "1");  // d1
  const auto w = add(t, "w", "10", L);
  EXPECT_EQ(w, kFirstDynamicId + 1);
  EXPECT_EQ(*t.counter(), kFirstDynamicId + 2);
  EXPECT_EQ(t.find(w)->unit, L);
  const Snapshot before(t);
  struct Case {
    const char* name;
    const char* text;
    Unit unit;
    ErrorCode code;
    const char* message;
    std::int32_t position;
  };
  const Case cases[] = {
      {"d3", "1", N, ErrorCode::NameInvalid, "'d3' is not a usable name", -1},
      {"d1", "1", N, ErrorCode::NameInvalid, "'d1' is not a usable name", -1},  // form before use
      {"mm", "1", N, ErrorCode::NameInvalid, "'mm' is not a usable name", -1},
      {"", "1", N, ErrorCode::NameInvalid, "'' is not a usable name", -1},
      {"w", "1 +", N, ErrorCode::NameInUse, "'w' already exists", -1},  // names before text
      {"h", "1 +", N, ErrorCode::ExprSyntax, "expected a value", 3},
      {"h", "foo(w)", N, ErrorCode::ExprUnknownFunction, "unknown function 'foo'", 0},
      {"h", "w + x", L, ErrorCode::ExprUnknownName, "unknown name 'x'", 4},
      {"h", "w / 0", L, ErrorCode::ExprDivideByZero, "division by zero", 2},
      {"h", "30 deg", L, ErrorCode::ExprUnitMismatch, "'h' is a length but that is an angle", -1},
      {"h", "w", N, ErrorCode::ExprUnitMismatch, "'h' is a number but that is a length", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::string(" = ") + c.text);
    expectFailure(t.addParameter(c.name, c.text, c.unit), c.code, c.message, c.position);
    EXPECT_TRUE(Snapshot(t) == before);
  }
}

TEST(SymbolTableEdits, AddDimension) {
  SymbolTable t;
  t.setNextDimensionNumber(4);
  const Snapshot before(t);
  expectFailure(t.addDimension("30 deg", L), ErrorCode::ExprUnitMismatch,
                "\"30 deg\" is an angle, but 'd4' is a length — write a length; a plain number is read in mm");
  expectFailure(t.addDimension("(", L), ErrorCode::ExprSyntax, "expected a value", 1);
  EXPECT_TRUE(Snapshot(t) == before);
  const auto d = addDim(t, "5 mm");
  EXPECT_EQ(t.nameOf(d), "d4");
  EXPECT_EQ(t.find(d)->kind, SymbolKind::Dimension);
  EXPECT_EQ(t.nextDimensionNumber(), 5u);
  EXPECT_EQ(t.nameOf(addDim(t, "d4 * 2")), "d5");
}

TEST(SymbolTableEdits, AddDimensionSkipsTakenNames) {
  SymbolTable t;
  const auto d1 = addDim(t, "1");
  addDim(t, "2");                          // d2, next is 3
  ASSERT_TRUE(t.rename(d1, "d3").ok());   // a dimension may take a dimension name
  ASSERT_TRUE(t.restoreParameter(3000, "d5", "1", N).ok());  // restores skip the form test
  expectFailure(t.addDimension("1 deg", L), ErrorCode::ExprUnitMismatch,
                "\"1 deg\" is an angle, but 'd4' is a length — write a length; a plain number is read in mm");
  EXPECT_EQ(t.nextDimensionNumber(), 3u);
  EXPECT_EQ(t.nameOf(addDim(t, "4")), "d4");
  EXPECT_EQ(t.nameOf(addDim(t, "6")), "d6");
  EXPECT_EQ(t.nextDimensionNumber(), 7u);
  EXPECT_EQ(In::names(t).size(), t.size());
  // The last 32-bit number is minted once; after it no dimension name is left.
  t.setNextDimensionNumber(std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(t.nameOf(addDim(t, "1")), "d4294967295");
  const Snapshot before(t);
  expectFailure(t.addDimension("1", L), ErrorCode::NameInUse, "no dimension name is left");
  EXPECT_TRUE(Snapshot(t) == before);
}

TEST(SymbolTableEdits, SetDefinition) {
  SymbolTable t;
  const auto a = add(t, "a", "1");
  const auto b = add(t, "b", "a + 1");
  const auto w = add(t, "w", "2 mm", L);
  const Snapshot before(t);
  expectFailure(t.setDefinition(4242, "1 +"), ErrorCode::ExprUnknownName, "no such symbol");
  expectFailure(t.setDefinition(a, "b +"), ErrorCode::ExprSyntax, "expected a value", 3);
  expectFailure(t.setDefinition(a, "b"), ErrorCode::ExprCycle, "'a' would depend on itself");
  expectFailure(t.setDefinition(a, "a + 1"), ErrorCode::ExprCycle, "'a' would depend on itself");
  expectFailure(t.setDefinition(a, "w * 0 + b * 1 deg"), ErrorCode::ExprCycle, "'a' would depend on itself");
  expectFailure(t.setDefinition(w, "3 deg"), ErrorCode::ExprUnitMismatch, "'w' is a length but that is an angle");
  expectFailure(t.setDefinition(w, "1 / (a - 1)"), ErrorCode::ExprDivideByZero, "division by zero", 2);
  EXPECT_TRUE(Snapshot(t) == before);
  // The links follow the new definition.
  const auto c = add(t, "c", "5");
  ASSERT_TRUE(t.setDefinition(b, "c * 2").ok());
  EXPECT_TRUE(t.dependents(a).empty());
  EXPECT_EQ(In::users(t).count(a), 0u);
  EXPECT_EQ(t.dependents(c), std::vector<std::uint64_t>{b});
  EXPECT_EQ(t.valueOf(b)->value, 10);
  ASSERT_TRUE(t.setDefinition(a, "b + 1").ok());  // no longer a cycle
  EXPECT_EQ(t.valueOf(a)->value, 11);
  ASSERT_TRUE(t.setDefinition(w, "4").ok());     // a plain number fits any unit
  EXPECT_EQ(*t.valueOf(w), (Quantity{4, L}));
}

TEST(SymbolTableEdits, Rename) {
  SymbolTable t;
  const auto a = add(t, "a", "1");
  const auto b = add(t, "b", "2");
  const auto d = addDim(t, "3");  // d1
  const Snapshot before(t);
  expectFailure(t.rename(4242, "x"), ErrorCode::ExprUnknownName, "no such symbol");
  EXPECT_TRUE(t.rename(a, "a").ok());
  EXPECT_TRUE(t.rename(d, "d1").ok());
  expectFailure(t.rename(a, "b"), ErrorCode::NameInUse, "'b' already exists");
  expectFailure(t.rename(a, "d1"), ErrorCode::NameInvalid, "'d1' is not a usable name");  // form before use
  expectFailure(t.rename(a, "d9"), ErrorCode::NameInvalid, "'d9' is not a usable name");
  expectFailure(t.rename(a, "2x"), ErrorCode::NameInvalid, "'2x' is not a usable name");
  // A dimension's new name must read back as a name too, or its users could not be loaded.
  for (const char* bad : {"", "2x", "a b", "mm", "pi", "deg", "x-y", "\xC3\xA4"}) {
    expectFailure(t.rename(d, bad), ErrorCode::NameInvalid, std::string("'") + bad + "' is not a usable name");
  }
  expectFailure(t.rename(d, "b"), ErrorCode::NameInUse, "'b' already exists");
  EXPECT_TRUE(Snapshot(t) == before);
  ASSERT_TRUE(t.rename(d, "depth").ok());
  EXPECT_EQ(t.find(d)->kind, SymbolKind::Dimension);
  ASSERT_TRUE(t.rename(d, "d7").ok());  // back to a dimension name, as undo does
  EXPECT_EQ(t.lookup("d7"), d);
  EXPECT_EQ(t.lookup("depth"), kNoId);
  EXPECT_EQ(In::names(t).size(), 3u);
  (void)b;
}

TEST(SymbolTableEdits, Remove) {
  SymbolTable t;
  const auto x = add(t, "x", "1");
  const auto y = add(t, "y", "x + 1");
  const auto z = add(t, "z", "y + x");
  const Snapshot before(t);
  expectFailure(t.remove(4242), ErrorCode::ExprUnknownName, "no such symbol");
  expectFailure(t.remove(x), ErrorCode::StillReferenced, "'x' is used by 2 other expression(s)");
  expectFailure(t.remove(y), ErrorCode::StillReferenced, "'y' is used by 1 other expression(s)");
  EXPECT_TRUE(Snapshot(t) == before);
  const std::uint32_t next = t.nextDimensionNumber();
  const std::uint64_t counter = *t.counter();
  ASSERT_TRUE(t.remove(z).ok());
  EXPECT_EQ(t.find(z), nullptr);
  EXPECT_EQ(t.lookup("z"), kNoId);
  EXPECT_EQ(t.dependents(x), std::vector<std::uint64_t>{y});
  EXPECT_EQ(t.dependents(y), std::vector<std::uint64_t>{});
  EXPECT_EQ(t.nextDimensionNumber(), next);
  EXPECT_EQ(*t.counter(), counter);
  // Chain: only y uses x directly.
  expectFailure(t.remove(x), ErrorCode::StillReferenced, "'x' is used by 1 other expression(s)");
  // Removed and restored: the links come back.
  ASSERT_TRUE(t.restoreParameter(z, "z", "y + x", N).ok());
  EXPECT_EQ(t.dependents(x), (std::vector<std::uint64_t>{y, z}));
  EXPECT_EQ(t.transitiveDependents(x), (std::vector<std::uint64_t>{x, y, z}));
}

TEST(SymbolTableEdits, Restore) {
  SymbolTable t;
  const auto a = add(t, "a", "1");
  const Snapshot before(t);
  expectFailure(t.restoreParameter(a, "fresh", "1", N), ErrorCode::NameInUse, "'fresh' cannot be restored");
  expectFailure(t.restoreParameter(4000, "a", "1", N), ErrorCode::NameInUse, "'a' cannot be restored");
  expectFailure(t.restoreDimension(a, "d1", "1", L), ErrorCode::NameInUse, "'d1' cannot be restored");
  // Id 0 names nothing, and the largest id would wrap the counter.
  expectFailure(t.restoreParameter(kNoId, "x", "1", N), ErrorCode::NameInUse, "'x' cannot be restored");
  expectFailure(t.restoreDimension(std::numeric_limits<std::uint64_t>::max(), "d2", "1", L), ErrorCode::NameInUse,
                "'d2' cannot be restored");
  expectFailure(t.restoreParameter(4000, "x", "a + nope", N), ErrorCode::ExprUnknownName, "unknown name 'nope'", 4);
  EXPECT_TRUE(Snapshot(t) == before);

  // Restores test neither name form nor unit; the value reports the mismatch later.
  ASSERT_TRUE(t.restoreParameter(5000, "d9", "30 deg", L).ok());
  EXPECT_EQ(t.find(5000)->kind, SymbolKind::Parameter);
  EXPECT_EQ(*t.counter(), 5001u);
  expectFailure(t.valueOf(5000), ErrorCode::ExprUnitMismatch, "'d9' is a length but its value is an angle");
  EXPECT_EQ(t.nextDimensionNumber(), 1u);  // a parameter never moves the dimension counter
  // An id below the counter leaves it alone.
  ASSERT_TRUE(t.restoreParameter(1500, "low", "a", N).ok());
  EXPECT_EQ(*t.counter(), 5001u);
  EXPECT_EQ(t.dependents(a), std::vector<std::uint64_t>{1500});
}

// The document's counter never wraps: once it stands at the largest id, every addition is
// refused and nothing changes, so no symbol ever gets id 0 or the largest id.
TEST(SymbolTableEdits, IdsRunOutWithoutWrapping) {
  constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
  const std::string noneLeft = "no id is left in this document";
  std::uint64_t documentCounter = kFirstDynamicId;
  SymbolTable t(&documentCounter);
  ASSERT_TRUE(t.restoreParameter(kTop - 3, "a", "1", N).ok());
  EXPECT_EQ(documentCounter, kTop - 2);
  EXPECT_EQ(add(t, "b", "a + 1"), kTop - 2);
  EXPECT_EQ(addDim(t, "b + 1"), kTop - 1);  // the last id there is
  EXPECT_EQ(documentCounter, kTop);
  const Snapshot full(t);
  expectFailure(t.addParameter("c", "1", N), ErrorCode::NameInUse, noneLeft);
  expectFailure(t.addDimension("1", L), ErrorCode::NameInUse, noneLeft);
  EXPECT_TRUE(Snapshot(t) == full);
  EXPECT_EQ(t.nameOf(kTop - 1), "d1");
  EXPECT_EQ(t.nextDimensionNumber(), 2u);  // the refused dimension took no number
  // The checks of the text still come first; restores below the counter need no new id.
  expectFailure(t.addParameter("c", "1 +", N), ErrorCode::ExprSyntax, "expected a value", 3);
  ASSERT_TRUE(t.restoreParameter(5000, "c", "b", N).ok());
  EXPECT_EQ(documentCounter, kTop);
  expectFailure(t.restoreParameter(kTop, "x", "1", N), ErrorCode::NameInUse, "'x' cannot be restored");
  // A symbol restored straight at the last id leaves none for the next addition.
  std::uint64_t other = kFirstDynamicId;
  SymbolTable u(&other);
  ASSERT_TRUE(u.restoreParameter(kTop - 1, "p", "1", N).ok());
  expectFailure(u.addParameter("q", "p", N), ErrorCode::NameInUse, noneLeft);
  EXPECT_EQ(u.ids(), std::vector<std::uint64_t>{kTop - 1});
  // A counter that has already wrapped hands out nothing.
  std::uint64_t wrapped = kNoId;
  SymbolTable w(&wrapped);
  expectFailure(w.addParameter("p", "1", N), ErrorCode::NameInUse, noneLeft);
  EXPECT_EQ(w.size(), 0u);
}

TEST(SymbolTableEdits, RestoreDimensionMovesTheDimensionCounter) {
  struct Case {
    std::uint32_t next;
    const char* name;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {1, "d12", 13},
      {3, "d7", 8},
      {3, "d2", 3},
      {3, "d3", 4},
      {3, "d007", 8},
      {3, "dx", 3},
      {3, "d", 3},
      {3, "D9", 3},
      {3, "d9x", 3},
      {3, "width", 3},
      {3, "d4294967294", 4294967295u},
      {3, "d4294967295", 3},    // its successor does not fit 32 bits
      {3, "d4294967296", 3},    // too large for 32 bits
      {3, "d99999999999999999999999", 3},
      // A loaded counter of 0 is passed by any restored dimension, as number 0 is reached.
      {0, "d0", 1},
      {0, "width", 1},
      {0, "d4294967296", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolTable t;
    t.setNextDimensionNumber(c.next);
    ASSERT_TRUE(t.restoreDimension(2000, c.name, "1", L).ok());
    EXPECT_EQ(t.nextDimensionNumber(), c.expected);
    EXPECT_EQ(t.find(2000)->kind, SymbolKind::Dimension);
  }
  SymbolTable t;
  ASSERT_TRUE(t.restoreDimension(2000, "d12", "1", L).ok());
  EXPECT_EQ(t.nameOf(addDim(t, "1")), "d13");
}

}  // namespace
}  // namespace dulko::expr
