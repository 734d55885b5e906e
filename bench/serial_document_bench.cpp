// The document file on large documents: writing symbols chained against id order (the written
// order must not cost one walk of the table per symbol), and writing and reading documents of many
// sketches. Each figure pairs two sizes timed in the same loop, and reading is set against parsing
// the same text alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "doc/document.h"
#include "serial/document_json.h"
#include "serial/json.h"

namespace {

using namespace dulko;
using namespace dulko::serial;
using Clock = std::chrono::steady_clock;

// Symbols s0 .. s(n-1) where each uses the next: every symbol must be written after one with a
// larger id, the order a walk of ascending ids meets last.
std::unique_ptr<doc::Document> chainedSymbols(int n) {
  auto d = std::make_unique<doc::Document>();
  std::vector<Id> ids;
  for (int i = 0; i < n; ++i) ids.push_back(*d->symbols.addParameter("s" + std::to_string(i), "1", expr::Unit::Number));
  for (int i = 0; i + 1 < n; ++i) {
    if (!d->symbols.setDefinition(ids[i], "s" + std::to_string(i + 1) + " + 1")) return nullptr;
  }
  return d;
}

// `count` sketches of 20 items each: the datum frame, a rectangle of four points and lines, a
// circle with its centre, two loose points, two constraints and a driving distance.
std::unique_ptr<doc::Document> sketches(int count) {
  auto d = std::make_unique<doc::Document>();
  for (int k = 0; k < count; ++k) {
    doc::Feature f;
    f.id = d->nextId++;
    f.kind = doc::FeatureKind::sketch;
    f.name = d->mintFeatureName(doc::FeatureKind::sketch);
    f.part = kDefaultPartId;
    doc::Sketch s;
    s.plane = kOriginPlaneXY;
    auto point = [&](double u, double v, bool datum) {
      s.points.push_back({d->nextId++, u, v, datum, datum});
      return s.points.back().id;
    };
    auto line = [&](Id a, Id b, bool datum) {
      s.lines.push_back({d->nextId++, a, b, datum, datum});
      return s.lines.back().id;
    };
    s.origin = point(0, 0, true);
    s.xAxis = line(s.origin, point(1, 0, true), true);
    s.yAxis = line(s.origin, point(0, 1, true), true);
    const Id p[4] = {point(0, 0, false), point(10.5, 0, false), point(10.5, 7.25, false), point(0, 7.25, false)};
    Id l[4];
    for (int i = 0; i < 4; ++i) l[i] = line(p[i], p[(i + 1) % 4], false);
    const Id centre = point(5, 3, false);
    s.circles.push_back({d->nextId++, centre, kNoId, 1.5, false});
    point(20, 20, false);
    point(-3, 0.1, false);
    s.constraints.push_back({d->nextId++, doc::ConstraintKind::horizontal, l[0], kNoId, kNoId});
    s.constraints.push_back({d->nextId++, doc::ConstraintKind::parallel, l[0], l[2], kNoId});
    s.distances.push_back({*d->symbols.addDimension("10.5", expr::Unit::Length), p[0], p[1]});
    f.payload = std::move(s);
    d->features.push_back(std::move(f));
  }
  return d;
}

template <class F>
double seconds(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_WriteChainedSymbols(benchmark::State& state) {
  const auto small = chainedSymbols(10000), large = chainedSymbols(20000);
  if (!small || !large) {
    state.SkipWithError("the chain was not built");
    return;
  }
  double smallSeconds = 0, largeSeconds = 0;
  for (auto _ : state) {
    smallSeconds += seconds([&] { benchmark::DoNotOptimize(writeDocument(*small)); });
    largeSeconds += seconds([&] { benchmark::DoNotOptimize(writeDocument(*large)); });
  }
  state.counters["ratio_20k_over_10k"] = largeSeconds / smallSeconds;
  state.counters["ms_10k"] = 1e3 * smallSeconds / static_cast<double>(state.iterations());
}

// Writing and reading 1,000 and 2,000 sketches; reading against parsing the same text alone.
void BM_Sketches(benchmark::State& state) {
  const auto small = sketches(1000), large = sketches(2000);
  const std::string smallText = writeDocument(*small), largeText = writeDocument(*large);
  if (!readDocument(smallText) || !readDocument(largeText)) {
    state.SkipWithError("a written document did not read");
    return;
  }
  double writeSmall = 0, writeLarge = 0, readSmall = 0, readLarge = 0, parseLarge = 0;
  for (auto _ : state) {
    writeSmall += seconds([&] { benchmark::DoNotOptimize(writeDocument(*small)); });
    writeLarge += seconds([&] { benchmark::DoNotOptimize(writeDocument(*large)); });
    readSmall += seconds([&] { benchmark::DoNotOptimize(readDocument(smallText)); });
    readLarge += seconds([&] { benchmark::DoNotOptimize(readDocument(largeText)); });
    parseLarge += seconds([&] { benchmark::DoNotOptimize(parseJson(largeText)); });
  }
  state.counters["write_ratio_2k_over_1k"] = writeLarge / writeSmall;
  state.counters["read_ratio_2k_over_1k"] = readLarge / readSmall;
  state.counters["read_over_parse"] = readLarge / parseLarge;
  state.counters["MB"] = static_cast<double>(largeText.size()) / 1e6;
}

BENCHMARK(BM_WriteChainedSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sketches)->Unit(benchmark::kMillisecond);

}  // namespace
