// Planar decomposition of a dense line grid, and the layout of a long text.
#include <benchmark/benchmark.h>

#include <string>

#include "doc/records/sketch.h"
#include "expr/symbol_table.h"
#include "sketch/regions.h"
#include "sketch/regions_decompose.h"
#include "text/layout.h"

namespace {

using namespace dulko;

// n horizontal and n vertical lines, each crossing all of the other direction.
doc::Sketch grid(int n) {
  doc::Sketch s;
  std::uint64_t next = 1024;
  auto point = [&](double u, double v) {
    s.points.push_back({next, u, v, false, false});
    return next++;
  };
  for (int i = 0; i < n; ++i) {
    const double c = 1.0 + i * 10.0;
    const auto a = point(0, c), b = point(10.0 * n + 2, c);
    s.lines.push_back({next++, a, b, false, false});
  }
  for (int i = 0; i < n; ++i) {
    const double c = 1.0 + i * 10.0;
    const auto a = point(c, 0), b = point(c, 10.0 * n + 2);
    s.lines.push_back({next++, a, b, false, false});
  }
  return s;
}

void BM_DecomposeGrid(benchmark::State& state) {
  const doc::Sketch s = grid(static_cast<int>(state.range(0)));
  std::size_t faces = 0;
  for (auto _ : state) {
    auto d = sketch::decompose(s);
    faces = d.faces.size();
    benchmark::DoNotOptimize(d);
  }
  state.counters["regions"] = static_cast<double>(faces);
}
BENCHMARK(BM_DecomposeGrid)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// A memo hit: the key of the sketch is built and compared.
void BM_RegionCountMemoHit(benchmark::State& state) {
  const doc::Sketch s = grid(30);
  sketch::regionCount(s);
  for (auto _ : state) benchmark::DoNotOptimize(sketch::regionCount(s));
}
BENCHMARK(BM_RegionCountMemoHit)->Unit(benchmark::kMicrosecond);

// Every outline of the grid, as a regeneration asks for them.
void BM_AllOutlinesGrid(benchmark::State& state) {
  const doc::Sketch s = grid(static_cast<int>(state.range(0)));
  expr::SymbolTable symbols;
  const auto n = sketch::regionCount(s);
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(sketch::regionAt(s, symbols, i));
  }
}
BENCHMARK(BM_AllOutlinesGrid)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

std::string longText() {
  const std::string words = "The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS. ";
  std::string t;
  while (t.size() < 200) t += words;
  t.resize(200);
  return t;
}

void BM_Layout200Uncached(benchmark::State& state) {
  const std::string t = longText();
  text::TextSpec spec;
  spec.text = t;
  spec.font = "inter";
  spec.height = 5;
  double x = 0;
  for (auto _ : state) {
    spec.x = x;  // a new anchor every time: never a cache hit
    x += 1;
    benchmark::DoNotOptimize(text::layout(spec));
  }
}
BENCHMARK(BM_Layout200Uncached)->Unit(benchmark::kMillisecond);

void BM_Layout200Cached(benchmark::State& state) {
  const std::string t = longText();
  text::TextSpec spec;
  spec.text = t;
  spec.font = "inter";
  spec.height = 5;
  (void)text::layout(spec);  // fills the cache the loop reads from
  for (auto _ : state) benchmark::DoNotOptimize(text::layout(spec));
}
BENCHMARK(BM_Layout200Cached)->Unit(benchmark::kMicrosecond);

// Decomposition of a sketch holding a 200-character text (laid out at unit size).
void BM_DecomposeText200(benchmark::State& state) {
  doc::Sketch s;
  s.points.push_back({1024, 0, 0, false, false});
  doc::SketchText text;
  text.id = 1025;
  text.anchor = 1024;
  text.text = longText();
  text.font = "nunito";
  for (std::uint64_t i = 0; i < 200; ++i) text.glyphs.push_back(2000 + i);
  s.texts.push_back(text);
  for (auto _ : state) benchmark::DoNotOptimize(sketch::decompose(s));
}
BENCHMARK(BM_DecomposeText200)->Unit(benchmark::kMillisecond);

}  // namespace
