#pragma once
// Both sides of a paired benchmark as counters, per iteration in the given unit (1e3 for
// milliseconds, 1e6 for microseconds), and their ratio.
#include <benchmark/benchmark.h>

namespace dulko::bench {

inline void reportRatio(benchmark::State& state, const char* first, double firstSeconds, const char* second,
                        double secondSeconds, double unit) {
  const double iterations = static_cast<double>(state.iterations());
  if (iterations <= 0 || secondSeconds <= 0) return;
  state.counters[first] = firstSeconds / iterations * unit;
  state.counters[second] = secondSeconds / iterations * unit;
  state.counters["ratio"] = firstSeconds / secondSeconds;
}

}  // namespace dulko::bench
