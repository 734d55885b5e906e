// Loading a document of sketches and extrudes (half each) with two parameters and two
// dimensions per pair, against the bare floor of that load: restoring the same symbols into an
// empty table. The document path adds moving the records in, the id checks and marking every
// feature dirty; the ratio of the two is that overhead, and must not grow with the timeline.
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "doc/model/document.h"
#include "expr/symbol_table.h"

namespace {

using namespace dulko;
using Loaded = doc::Document::Loaded;

template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string s;
  (s += ... += parts);
  return s;
}

// `features` features: sketch j holds a rectangle and a driving width "w<j>"; extrude j makes a
// body of it at "h<j> + 1 mm", h<j> being half the width.
Loaded makeRecord(int features) {
  Loaded record;
  Id next = kFirstDynamicId;
  std::uint32_t dimension = 1;
  auto symbol = [&](expr::SymbolKind kind, std::string name, std::string text) {
    const Id id = next++;
    record.symbols.push_back({id, kind, std::move(name), expr::Unit::Length, std::move(text)});
    return id;
  };
  auto dimensionName = [&] { return cat("d", std::to_string(dimension++)); };
  doc::Part part;
  part.id = kDefaultPartId;
  part.name = "Part 1";
  part.planeXY = kOriginPlaneXY;
  part.planeXZ = kOriginPlaneXZ;
  part.planeYZ = kOriginPlaneYZ;
  record.parts.push_back(part);
  for (int j = 0; j < features / 2; ++j) {
    const std::string n = std::to_string(j);
    symbol(expr::SymbolKind::Parameter, cat("w", n), cat(std::to_string(10 + j % 7), " mm"));
    symbol(expr::SymbolKind::Parameter, cat("h", n), cat("w", n, " / 2"));
    const Id width = symbol(expr::SymbolKind::Dimension, dimensionName(), cat("w", n));
    const Id height = symbol(expr::SymbolKind::Dimension, dimensionName(), cat("h", n, " + 1 mm"));

    doc::Feature sketch;
    sketch.id = next++;
    sketch.kind = doc::FeatureKind::sketch;
    sketch.name = cat("Sketch", std::to_string(j + 1));
    sketch.part = kDefaultPartId;
    doc::Sketch s;
    s.plane = kOriginPlaneXY;
    Id corners[4];
    for (int c = 0; c < 4; ++c) {
      corners[c] = next++;
      s.points.push_back({corners[c], c == 1 || c == 2 ? 10.0 : 0.0, c >= 2 ? 10.0 : 0.0, false, false});
    }
    std::vector<Id> lines;
    for (int c = 0; c < 4; ++c) {
      lines.push_back(next++);
      s.lines.push_back({lines.back(), corners[c], corners[(c + 1) % 4], false, false});
    }
    s.distances.push_back({width, corners[0], corners[1]});
    sketch.payload = std::move(s);

    doc::Feature extrude;
    extrude.id = next++;
    extrude.kind = doc::FeatureKind::extrude;
    extrude.name = cat("Extrude", std::to_string(j + 1));
    extrude.part = kDefaultPartId;
    doc::ExtrudePayload e;
    doc::Ref profile = doc::wholeFeatureRef(sketch.id);
    profile.selector = doc::Selector::profileIndex;
    profile.profileEntities = lines;
    e.profiles.push_back(std::move(profile));
    e.distance = height;
    extrude.payload = std::move(e);

    record.features.push_back(std::move(sketch));
    record.features.push_back(std::move(extrude));
  }
  record.nextId = next;
  record.dimensionCounter = dimension;
  record.counters[0] = record.counters[1] = static_cast<std::uint32_t>(features / 2 + 1);
  return record;
}

bool restoreAll(const Loaded& record) {
  expr::SymbolTable table;
  for (const Loaded::SymbolRecord& s : record.symbols) {
    auto done = s.kind == expr::SymbolKind::Parameter ? table.restoreParameter(s.id, s.name, s.expression, s.unit)
                                                      : table.restoreDimension(s.id, s.name, s.expression, s.unit);
    if (!done) return false;
  }
  benchmark::DoNotOptimize(table);
  return true;
}

// Both paths in one loop, timed apart, so their ratio comes from the same machine state. The
// record each load consumes is copied outside the timing.
void BM_LoadOverRestore(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Loaded record = makeRecord(static_cast<int>(state.range(0)));
  doc::Document d;
  double loadSeconds = 0, restoreSeconds = 0;
  for (auto _ : state) {
    Loaded copy = record;
    const auto t0 = Clock::now();
    const bool loaded = d.load(std::move(copy)).ok();
    const auto t1 = Clock::now();
    const bool restored = restoreAll(record);
    const auto t2 = Clock::now();
    if (!loaded || !restored || d.dirtyFeatures.size() != record.features.size()) {
      state.SkipWithError("the load failed or left features clean");
    }
    loadSeconds += std::chrono::duration<double>(t1 - t0).count();
    restoreSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double iterations = static_cast<double>(state.iterations());
  if (iterations > 0 && restoreSeconds > 0) {
    state.counters["load_us"] = loadSeconds / iterations * 1e6;
    state.counters["restore_us"] = restoreSeconds / iterations * 1e6;
    state.counters["ratio"] = loadSeconds / restoreSeconds;
  }
}

// Marking every feature of the loaded timeline alone: its time per feature must not grow.
void BM_MarkEverything(benchmark::State& state) {
  doc::Document d;
  if (!d.load(makeRecord(static_cast<int>(state.range(0)))).ok()) state.SkipWithError("the load failed");
  for (auto _ : state) {
    d.dirtyFeatures.clear();
    d.markEverythingDirty();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_LoadOverRestore)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkEverything)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
