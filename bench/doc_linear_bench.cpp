// Work through the C interface that should grow linearly with the document: parameters added one
// by one, each defined on the one before (chains of 500, 1,000, and 2,000 in two chains of 1,000,
// the deepest the table allows). "growth" is the larger count's time over the smaller's (2 for
// linear work at twice the size); "overBare" compares the larger count with restoring the same
// definitions into a bare symbol table, which compiles each text and links it without evaluating.
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "capi/dulko.h"
#include "linear_growth.h"
#include "expr/symbol_table.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Definition {
  std::string name;
  std::string text;
};

// `count` parameters in chains of at most `chain`: p<c>_0 = 1 mm, p<c>_i = p<c>_(i-1) + 1 mm.
std::vector<Definition> chains(int count, int chain) {
  std::vector<Definition> out;
  for (int i = 0; i < count; ++i) {
    const std::string prefix = "p" + std::to_string(i / chain) + "_";
    const int k = i % chain;
    std::string name = prefix + std::to_string(k);
    std::string text = k == 0 ? std::string("1 mm") : prefix + std::to_string(k - 1) + " + 1 mm";
    out.push_back({std::move(name), std::move(text)});
  }
  return out;
}

// Seconds to submit every definition to a fresh engine; negative on a refusal.
double submitAll(const std::vector<Definition>& defs) {
  DkEngine* engine = nullptr;
  if (dk_engine_create(&engine) != DK_STATUS_OK) return -1;
  const auto t0 = Clock::now();
  for (const Definition& d : defs) {
    if (dk_engine_submit(engine, dk_cmd_create_parameter(d.name.c_str(), d.text.c_str(), 2), nullptr) !=
        DK_STATUS_OK) {
      dk_engine_destroy(engine);
      return -1;
    }
  }
  const double t = secondsSince(t0);
  dk_engine_destroy(engine);
  return t;
}

double restoreAll(const std::vector<Definition>& defs) {
  dulko::expr::SymbolTable table;
  const auto t0 = Clock::now();
  std::uint64_t id = dulko::kFirstDynamicId;
  for (const Definition& d : defs) {
    if (!table.restoreParameter(id++, d.name, d.text, dulko::expr::Unit::Length).ok()) return -1;
  }
  return secondsSince(t0);
}

void BM_ParameterChains(benchmark::State& state) {
  const int small = static_cast<int>(state.range(0));
  const auto smallDefs = chains(small, 1000);
  const auto largeDefs = chains(small * 2, 1000);
  double smallTime = 0, largeTime = 0, bareTime = 0;
  for (auto _ : state) {
    const double s = submitAll(smallDefs);
    const double l = submitAll(largeDefs);
    const double b = restoreAll(largeDefs);
    if (s < 0 || l < 0 || b < 0) {
      state.SkipWithError("a parameter was refused");
      return;
    }
    smallTime += s;
    largeTime += l;
    bareTime += b;
  }
  if (!dulko::bench::kFreshPages) state.SkipWithError("the allocator's mmap threshold could not be pinned");
  state.counters["growth"] = largeTime / smallTime;
  state.counters["overBare"] = largeTime / bareTime;
  state.counters["largeMs"] = 1e3 * largeTime / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParameterChains)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
