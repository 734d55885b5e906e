#pragma once
// The growth check of the benchmarks whose work should scale linearly: a small and a ten times
// larger workload and the bare baseline on the larger one, all three timed in each iteration.
#include <malloc.h>

#include <chrono>

#include <benchmark/benchmark.h>

namespace dulko::bench {

// glibc raises its mmap threshold after the first free of a large block (up to 32 MiB), so in a
// loop the blocks of the smaller workload come from reused heap pages while those of the larger
// are mapped and zeroed afresh each time. Pinning the threshold gives both sizes fresh pages, as a
// single run of the tool or a single recording has.
inline const bool kFreshPages = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;

// Reports "growth", the cost of the large run over the small one (at most 11 for linear work at
// ten times the size), and "overBaseline", the cost of the large run over the baseline.
template <class Small, class Large, class Baseline>
void reportGrowth(benchmark::State& state, Small small, Large large, Baseline baseline) {
  using Clock = std::chrono::steady_clock;
  double smallTime = 0.0;
  double largeTime = 0.0;
  double baseTime = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    small();
    const auto t1 = Clock::now();
    large();
    const auto t2 = Clock::now();
    baseline();
    const auto t3 = Clock::now();
    smallTime += std::chrono::duration<double>(t1 - t0).count();
    largeTime += std::chrono::duration<double>(t2 - t1).count();
    baseTime += std::chrono::duration<double>(t3 - t2).count();
  }
  if (!kFreshPages) state.SkipWithError("the allocator's mmap threshold could not be pinned");
  state.counters["growth"] = largeTime / smallTime;
  state.counters["overBaseline"] = largeTime / baseTime;
}

}  // namespace dulko::bench
