// Regenerating a document of N sketches on XY, each a fully constrained rectangle, against the
// bare work their builds need: the solve, the regions and one planar face per region, called
// directly. Three situations: a pump after a load (cache empty, everything dirty), a pump after
// the last sketch's width changed, and a pump that only replays (its cost per feature).
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "doc/model/document.h"
#include "geom/profile.h"
#include "rebuild/rebuild.h"
#include "sketch/regions.h"
#include "sketch/solve.h"

namespace {

using namespace dulko;
using Clock = std::chrono::steady_clock;

struct Model {
  doc::Document d;
  rebuild::Cache cache;
  std::vector<Id> widths;  // the width dimension of each sketch
  std::vector<geom::ShapePtr> bareFaces;

  explicit Model(int sketches) {
    for (int i = 0; i < sketches; ++i) addSketch(40.0 * i);
  }

  Id mint() { return d.nextId++; }

  // Corner fixed at (x, 0), 30 x 20, drawn a little off as a user would leave it.
  void addSketch(double x) {
    doc::Feature f;
    f.id = mint();
    f.kind = doc::FeatureKind::sketch;
    f.name = d.mintFeatureName(f.kind);
    f.part = d.activePart;
    doc::Sketch s;
    s.plane = kOriginPlaneXY;
    s.origin = mint();
    const Id xEnd = mint(), yEnd = mint();
    s.points = {{s.origin, 0, 0, true, true}, {xEnd, 1, 0, true, true}, {yEnd, 0, 1, true, true}};
    s.xAxis = mint();
    s.yAxis = mint();
    s.lines = {{s.xAxis, s.origin, xEnd, true, true}, {s.yAxis, s.origin, yEnd, true, true}};
    const double off[4][2] = {{0, 0}, {31, 1}, {29, 22}, {-1, 19}};
    Id p[4], l[4];
    for (int k = 0; k < 4; ++k) {
      p[k] = mint();
      s.points.push_back({p[k], x + off[k][0], off[k][1], false, false});
    }
    for (int k = 0; k < 4; ++k) {
      l[k] = mint();
      s.lines.push_back({l[k], p[k], p[(k + 1) % 4], false, false});
    }
    s.constraints.push_back({mint(), doc::ConstraintKind::horizontal, l[0], 0, 0});
    s.constraints.push_back({mint(), doc::ConstraintKind::vertical, l[1], 0, 0});
    s.constraints.push_back({mint(), doc::ConstraintKind::horizontal, l[2], 0, 0});
    s.constraints.push_back({mint(), doc::ConstraintKind::vertical, l[3], 0, 0});
    s.constraints.push_back({mint(), doc::ConstraintKind::fixed, p[0], 0, 0});
    const Id width = *d.symbols.addDimension("30", expr::Unit::Length);
    const Id height = *d.symbols.addDimension("20", expr::Unit::Length);
    s.distances.push_back({width, p[0], p[1]});
    s.distances.push_back({height, p[1], p[2]});
    widths.push_back(width);
    f.payload = std::move(s);
    d.features.push_back(std::move(f));
  }

  void markAllDirty() {
    d.dirtyFeatures.clear();
    for (const doc::Feature& f : d.features) d.dirtyFeatures.push_back(f.id);
  }

  bool pump() {
    rebuild::Report r = rebuild::run(d, cache, geom::Deflection{});
    benchmark::DoNotOptimize(r);
    return r.failed.empty() && r.blocked.empty();
  }

  // What the build of one sketch needs, called directly.
  bool bareBuild(doc::Sketch& s) {
    if (!sketch::solve(s, d.symbols)) return false;
    const std::uint64_t regions = sketch::regionCount(s);
    for (std::uint64_t i = 0; i < regions; ++i) {
      auto profile = sketch::regionAt(s, d.symbols, i);
      if (!profile) return false;
      auto face = geom::makePlanarFace(Frame{}, *profile);
      if (!face) return false;
      bareFaces.push_back(std::move(*face));
    }
    return regions == 1;
  }

  bool bareAll() {
    bool ok = true;
    for (doc::Feature& f : d.features) ok = bareBuild(*f.sketch()) && ok;
    return ok;
  }

  // Alternates the last sketch's width between two values.
  void editLastWidth(bool wide) { (void)d.symbols.setDefinition(widths.back(), wide ? "32" : "30"); }
};

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void reportRatio(benchmark::State& state, double walk, double bare, const char* walkName, const char* bareName) {
  const double iterations = static_cast<double>(state.iterations());
  if (iterations == 0 || bare <= 0) return;
  state.counters[walkName] = walk / iterations * 1e6;
  state.counters[bareName] = bare / iterations * 1e6;
  state.counters["ratio"] = walk / bare;
}

// A pump after a load against the bare builds of every sketch; both in one loop, timed apart.
void BM_LoadPumpOverBare(benchmark::State& state) {
  Model m(static_cast<int>(state.range(0)));
  double walk = 0, bare = 0;
  for (auto _ : state) {
    m.cache.clear();
    m.bareFaces.clear();
    m.markAllDirty();
    const auto t0 = Clock::now();
    const bool built = m.pump();
    const auto t1 = Clock::now();
    const bool bared = m.bareAll();
    const auto t2 = Clock::now();
    if (!built || !bared) state.SkipWithError("a sketch did not build");
    walk += seconds(t0, t1);
    bare += seconds(t1, t2);
  }
  reportRatio(state, walk, bare, "pump_us", "bare_us");
}

// A pump after the last sketch's width changed against that sketch's bare build.
void BM_EditPumpOverBare(benchmark::State& state) {
  Model m(static_cast<int>(state.range(0)));
  m.markAllDirty();
  if (!m.pump()) state.SkipWithError("a sketch did not build");
  double walk = 0, bare = 0;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    m.editLastWidth(wide);
    m.d.dirtyFeatures = {m.d.features.back().id};
    const auto t0 = Clock::now();
    const bool built = m.pump();
    const auto t1 = Clock::now();
    m.editLastWidth(!wide);
    m.bareFaces.clear();
    const auto t2 = Clock::now();
    const bool bared = m.bareBuild(*m.d.features.back().sketch());
    const auto t3 = Clock::now();
    if (!built || !bared) state.SkipWithError("the edited sketch did not build");
    walk += seconds(t0, t1);
    bare += seconds(t2, t3);
  }
  reportRatio(state, walk, bare, "pump_us", "bare_us");
}

// A pump with nothing dirty: every feature replays its cached output.
void BM_ReplayPerFeature(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  Model m(n);
  m.markAllDirty();
  if (!m.pump()) state.SkipWithError("a sketch did not build");
  for (auto _ : state) {
    m.d.reevaluate = true;
    if (!m.pump()) state.SkipWithError("a replay failed");
  }
  state.counters["per_feature"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_LoadPumpOverBare)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditPumpOverBare)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplayPerFeature)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace
