// Symbol tables of chains and diamonds: loading (compiling every definition) and evaluating.
// One evaluation of the total touches every symbol; shared values are computed once per
// evaluation, so its time should grow linearly with the number of symbols.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "expr/symbol_table.h"

namespace {

using dulko::expr::SymbolTable;
using dulko::expr::Unit;

// Joins text by appending; g++ 12 warns falsely on chains of "literal" + std::string.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string s;
  (s += ... += parts);
  return s;
}

struct Definition {
  std::string name;
  std::string text;
};

// n symbols in dependency order: about a quarter form one chain; the rest a lattice 50 levels deep in
// which every symbol uses the one below it and the one below its neighbour (a diamond per cell,
// 2^50 paths from the top without sharing). "total" sums the lattice's top row and the chain.
std::vector<Definition> makeDefinitions(int n) {
  std::vector<Definition> defs;
  defs.push_back({"base", "10 mm"});
  constexpr int kLevels = 50;
  // About a quarter in the chain; the chain takes up the rounding so that there are n in all.
  const int width = std::max(2, (n - n / 4 - 2) / kLevels);
  const int chainLength = std::max(0, n - 2 - width * kLevels);
  for (int i = 0; i < chainLength; ++i) {
    const std::string below = i == 0 ? std::string("base") : cat("c", std::to_string(i - 1));
    defs.push_back({cat("c", std::to_string(i)), cat(below, " + 0.5 mm")});
  }
  auto cell = [](int level, int column) {
    return cat("m", std::to_string(level), "_", std::to_string(column));
  };
  for (int level = 0; level < kLevels; ++level) {
    for (int column = 0; column < width; ++column) {
      std::string text;
      if (level == 0) {
        text = cat("base * ", std::to_string(column + 1));
      } else {
        text = cat("(", cell(level - 1, column), " + ", cell(level - 1, (column + 1) % width), ") / 2 + 1 mm");
      }
      defs.push_back({cell(level, column), text});
    }
  }
  std::string total = chainLength > 0 ? cat("c", std::to_string(chainLength - 1)) : std::string("0 mm");
  for (int column = 0; column < width; ++column) total += cat(" + ", cell(kLevels - 1, column));
  defs.push_back({"total", total});
  return defs;
}

// Loads the definitions as a document load does: restored in order, each compiled once.
SymbolTable load(const std::vector<Definition>& defs) {
  SymbolTable table;
  std::uint64_t id = 1024;
  for (const auto& d : defs) {
    if (!table.restoreParameter(id++, d.name, d.text, Unit::Length).ok()) std::abort();
  }
  return table;
}

void BM_LoadTable(benchmark::State& state) {
  const auto defs = makeDefinitions(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SymbolTable table = load(defs);
    benchmark::DoNotOptimize(table.size());
  }
  state.counters["symbols"] = static_cast<double>(defs.size());
  state.SetComplexityN(static_cast<std::int64_t>(defs.size()));
}

void BM_EvaluateTotal(benchmark::State& state) {
  const auto defs = makeDefinitions(static_cast<int>(state.range(0)));
  const SymbolTable table = load(defs);
  const std::uint64_t total = table.lookup("total");
  for (auto _ : state) {
    auto v = table.valueOf(total);
    if (!v.ok()) std::abort();
    benchmark::DoNotOptimize(v->value);
  }
  state.counters["symbols"] = static_cast<double>(defs.size());
  state.counters["ns_per_symbol"] = benchmark::Counter(
      static_cast<double>(defs.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(static_cast<std::int64_t>(defs.size()));
}

// Adding each symbol through the user's edit evaluates its definition as it goes in.
void BM_AddParameters(benchmark::State& state) {
  const auto defs = makeDefinitions(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SymbolTable table;
    for (const auto& d : defs) {
      if (!table.addParameter(d.name, d.text, Unit::Length).ok()) std::abort();
    }
    benchmark::DoNotOptimize(table.size());
  }
  state.counters["symbols"] = static_cast<double>(defs.size());
}

// Values read from the symbols computed before, by index: the bare walks of a chain computed
// bottom up, without the table's evaluation stack, memo and unit checks.
class Computed : public dulko::expr::ValueSource {
 public:
  explicit Computed(const std::vector<dulko::expr::Quantity>& values) : values_(values) {}
  dulko::Result<dulko::expr::Quantity, dulko::Error> valueOf(std::uint64_t id) const override {
    return values_[id - 1024];
  }

 private:
  const std::vector<dulko::expr::Quantity>& values_;
};

// A chain as long as the table allows, evaluated from the top through the table and, in the
// same loop and timed apart, bottom up in a plain loop over the same compiled definitions.
void BM_ChainOverBare(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int n = static_cast<int>(state.range(0));
  std::vector<Definition> defs{{"c0", "1 mm"}};
  for (int i = 1; i < n; ++i) defs.push_back({cat("c", std::to_string(i)), cat("c", std::to_string(i - 1), " + 0.5 mm")});
  const SymbolTable table = load(defs);
  const std::uint64_t top = table.lookup(defs.back().name);
  std::vector<dulko::expr::Quantity> values(defs.size());
  const Computed computed(values);
  double tableSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto v = table.valueOf(top);
    const auto t1 = Clock::now();
    for (std::size_t i = 0; i < defs.size(); ++i) values[i] = *table.find(1024 + i)->expression.evaluate(computed);
    const auto t2 = Clock::now();
    if (!v.ok() || v->value != values.back().value) state.SkipWithError("the two paths disagree");
    benchmark::DoNotOptimize(values.back());
    tableSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double iterations = static_cast<double>(state.iterations());
  if (iterations > 0 && bareSeconds > 0) {
    state.counters["table_us"] = tableSeconds / iterations * 1e6;
    state.counters["bare_us"] = bareSeconds / iterations * 1e6;
    state.counters["ratio"] = tableSeconds / bareSeconds;
  }
}

BENCHMARK(BM_LoadTable)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_EvaluateTotal)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_ChainOverBare)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddParameters)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
