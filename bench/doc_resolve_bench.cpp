// Resolving every reference of a 200-feature document (100 sketches of three regions each, each
// extruded by the next feature), against the bare region matching of the same profiles. The
// document path adds the feature lookups, the plane references of the sketches and the result
// records; the ratio of the two is that overhead.
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "doc/model/document.h"
#include "sketch/regions.h"

namespace {

using namespace dulko;

struct Model {
  doc::Document d;
  std::vector<doc::Ref> refs;  // every reference of the timeline, in order
  struct Match {
    const doc::Sketch* sketch;
    std::vector<Id> entities;
    std::uint64_t hint;
  };
  std::vector<Match> matches;  // the profile references only, as bare matcher calls
};

// A square crossed by a second square (three regions) and a circle beside them.
void drawSketch(doc::Document& d, doc::Sketch& s, double shift) {
  auto point = [&](double u, double v) {
    Id id = d.nextId++;
    s.points.push_back({id, u + shift, v, false, false});
    return id;
  };
  auto square = [&](double u0, double v0, double size) {
    Id p[4] = {point(u0, v0), point(u0 + size, v0), point(u0 + size, v0 + size), point(u0, v0 + size)};
    for (int i = 0; i < 4; ++i) s.lines.push_back({d.nextId++, p[i], p[(i + 1) % 4], false, false});
  };
  square(0, 0, 10);
  square(5, 5, 10);
  Id centre = point(40, 0);
  s.circles.push_back({d.nextId++, centre, kNoId, 3, false});
}

void buildModel(Model& m, int sketches) {
  doc::Document& d = m.d;
  for (int i = 0; i < sketches; ++i) {
    doc::Feature sketch;
    sketch.id = d.nextId++;
    sketch.kind = doc::FeatureKind::sketch;
    sketch.name = d.mintFeatureName(sketch.kind);
    sketch.part = d.activePart;
    doc::Sketch s;
    s.plane = kOriginPlaneXY + static_cast<Id>(i % 3);
    drawSketch(d, s, i * 100.0);
    const std::uint64_t regions = sketch::regionCount(s);
    sketch.payload = std::move(s);
    d.features.push_back(std::move(sketch));
    const doc::Feature& placed = d.features.back();

    doc::ExtrudePayload extrude;
    for (std::uint64_t r = 0; r < regions; ++r) {
      doc::Ref profile = doc::wholeFeatureRef(placed.id);
      profile.selector = doc::Selector::profileIndex;
      profile.selectorIndex = static_cast<std::uint32_t>(r);
      profile.profileEntities = sketch::regionEntities(*placed.sketch(), r);
      extrude.profiles.push_back(std::move(profile));
    }
    doc::Feature feature;
    feature.id = d.nextId++;
    feature.kind = doc::FeatureKind::extrude;
    feature.name = d.mintFeatureName(feature.kind);
    feature.part = d.activePart;
    feature.payload = std::move(extrude);
    d.features.push_back(std::move(feature));
  }
  for (const doc::Feature& f : d.features) f.collectRefs(m.refs);
  for (const doc::Ref& r : m.refs) {
    if (r.selector != doc::Selector::profileIndex) continue;
    m.matches.push_back({d.feature(r.anchor)->sketch(), r.profileEntities, r.selectorIndex});
  }
}

bool resolveAll(const Model& m) {
  bool ok = true;
  for (const doc::Ref& r : m.refs) {
    auto resolved = m.d.resolve(r);
    ok = ok && resolved.ok() && !resolved->fallback;
    benchmark::DoNotOptimize(resolved);
  }
  return ok;
}

bool matchAll(const Model& m) {
  bool ok = true;
  for (const Model::Match& match : m.matches) {
    auto found = sketch::matchRegion(*match.sketch, match.entities, match.hint);
    ok = ok && found.ok() && found->exact;
    benchmark::DoNotOptimize(found);
  }
  return ok;
}

void BM_ResolveDocument(benchmark::State& state) {
  Model m;
  buildModel(m, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!resolveAll(m)) state.SkipWithError("a reference did not resolve exactly");
  }
  state.counters["refs"] = static_cast<double>(m.refs.size());
}

void BM_MatchRegions(benchmark::State& state) {
  Model m;
  buildModel(m, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!matchAll(m)) state.SkipWithError("a profile did not match exactly");
  }
  state.counters["matches"] = static_cast<double>(m.matches.size());
}

// Both paths in one loop, timed apart, so their ratio comes from the same machine state.
void BM_ResolveOverMatch(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Model m;
  buildModel(m, static_cast<int>(state.range(0)));
  double resolveSeconds = 0, matchSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool resolved = resolveAll(m);
    const auto t1 = Clock::now();
    const bool matched = matchAll(m);
    const auto t2 = Clock::now();
    if (!resolved || !matched) state.SkipWithError("a reference did not resolve exactly");
    resolveSeconds += std::chrono::duration<double>(t1 - t0).count();
    matchSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double iterations = static_cast<double>(state.iterations());
  if (iterations > 0 && matchSeconds > 0) {
    state.counters["resolve_us"] = resolveSeconds / iterations * 1e6;
    state.counters["match_us"] = matchSeconds / iterations * 1e6;
    state.counters["ratio"] = resolveSeconds / matchSeconds;
  }
}

BENCHMARK(BM_ResolveOverMatch)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveDocument)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchRegions)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
