// Duplicating a part of N features (sketches of 20 items with a driving distance per line, and
// extrudes of them) and undoing it, against the bare floor of that work: copying the same
// feature records and making, defining and removing the same number of dimensions in a symbol
// table. The ratio of the two is the command's overhead (the id map, the reference walk, the
// dependency-ordered removal); the time per feature must stay flat from N = 50 to N = 200.
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "doc/model/document.h"
#include "expr/symbol_table.h"

namespace {

using namespace dulko;
using Clock = std::chrono::steady_clock;

constexpr int kCorners = 10;  // a sketch holds 10 points and 10 lines

Id mint(doc::Document& d) { return d.nextId++; }

Id dimension(doc::Document& d, const std::string& text) {
  auto made = d.symbols.addDimension(text, expr::Unit::Length);
  return made ? *made : kNoId;
}

// A document whose second part holds `features` features, sketch and extrude in turn. Each
// sketch line has a distance; every distance after the first is the first plus a millimetre, and
// each extrude's distance is half its sketch's first one.
struct Source {
  doc::Document d;
  Id part = kNoId;
  std::size_t dimensions = 0;

  explicit Source(int features) {
    part = d.apply(doc::Command(doc::CommandKind::CreatePart))->id;
    const Id plane = d.part(part)->planeXY;
    for (int j = 0; j < features / 2; ++j) {
      doc::Feature sketch;
      sketch.id = mint(d);
      sketch.kind = doc::FeatureKind::sketch;
      sketch.name = d.mintFeatureName(doc::FeatureKind::sketch);
      sketch.part = part;
      doc::Sketch s;
      s.plane = plane;
      std::vector<Id> corners, lines;
      for (int c = 0; c < kCorners; ++c) {
        corners.push_back(mint(d));
        s.points.push_back({corners.back(), static_cast<double>(c), static_cast<double>(c * c % 7), false, false});
      }
      Id first = kNoId;
      for (int c = 0; c < kCorners; ++c) {
        lines.push_back(mint(d));
        s.lines.push_back({lines.back(), corners[c], corners[(c + 1) % kCorners], false, false});
        const Id length = first == kNoId ? dimension(d, "10 mm") : dimension(d, d.symbols.nameOf(first) + " + 1 mm");
        if (first == kNoId) first = length;
        s.distances.push_back({length, corners[c], corners[(c + 1) % kCorners]});
      }
      sketch.payload = std::move(s);

      doc::Feature extrude;
      extrude.id = mint(d);
      extrude.kind = doc::FeatureKind::extrude;
      extrude.name = d.mintFeatureName(doc::FeatureKind::extrude);
      extrude.part = part;
      doc::ExtrudePayload e;
      doc::Ref profile = doc::wholeFeatureRef(sketch.id);
      profile.selector = doc::Selector::profileIndex;
      profile.profileEntities = lines;
      e.profiles.push_back(std::move(profile));
      e.distance = dimension(d, d.symbols.nameOf(first) + " / 2");
      extrude.payload = std::move(e);
      d.features.push_back(std::move(sketch));
      d.features.push_back(std::move(extrude));
      dimensions += kCorners + 1;
    }
  }
};

// One duplicate and its undo; false when either is refused.
bool duplicateAndUndo(Source& s) {
  doc::Command c(doc::CommandKind::DuplicatePart);
  c.subject = s.part;
  const bool done = s.d.apply(c).ok() && s.d.undo().ok();
  s.d.dirtyFeatures.clear();
  return done;
}

// The floor: the feature records copied, and as many dimensions made, given a text naming
// another, and removed again, users first.
void floorWork(const Source& s, expr::SymbolTable& table) {
  std::vector<doc::Feature> copies;
  copies.reserve(s.d.features.size());
  for (const doc::Feature& f : s.d.features) {
    if (f.part == s.part) copies.push_back(f);
  }
  benchmark::DoNotOptimize(copies.data());
  std::vector<Id> made;
  made.reserve(s.dimensions);
  for (std::size_t k = 0; k < s.dimensions; ++k) made.push_back(*table.addDimension("0", expr::Unit::Length));
  const std::string base = table.nameOf(made.front());
  for (std::size_t k = 1; k < made.size(); ++k) (void)table.setDefinition(made[k], base + " + 1 mm");
  for (std::size_t k = made.size(); k-- > 0;) (void)table.remove(made[k]);
}

void BM_DuplicateOverFloor(benchmark::State& state) {
  const int features = static_cast<int>(state.range(0));
  Source s(features);
  expr::SymbolTable table;
  double commandSeconds = 0, floorSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool done = duplicateAndUndo(s);
    const auto t1 = Clock::now();
    floorWork(s, table);
    const auto t2 = Clock::now();
    if (!done || s.d.parts.size() != 2) state.SkipWithError("the duplicate or its undo failed");
    commandSeconds += std::chrono::duration<double>(t1 - t0).count();
    floorSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double iterations = static_cast<double>(state.iterations());
  if (iterations > 0 && floorSeconds > 0) {
    state.counters["us_per_feature"] = commandSeconds / iterations / features * 1e6;
    state.counters["floor_us_per_feature"] = floorSeconds / iterations / features * 1e6;
    state.counters["ratio"] = commandSeconds / floorSeconds;
  }
}

// Both sizes in one loop, so the growth of the cost per feature comes from one machine state:
// at most 1.5 from 50 to 200 features.
void BM_DuplicateGrowth(benchmark::State& state) {
  Source small(50), large(200);
  double smallSeconds = 0, largeSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool a = duplicateAndUndo(small);
    const auto t1 = Clock::now();
    const bool b = duplicateAndUndo(large);
    const auto t2 = Clock::now();
    if (!a || !b) state.SkipWithError("the duplicate or its undo failed");
    smallSeconds += std::chrono::duration<double>(t1 - t0).count();
    largeSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double iterations = static_cast<double>(state.iterations());
  if (iterations > 0 && smallSeconds > 0) {
    state.counters["us_per_feature_50"] = smallSeconds / iterations / 50 * 1e6;
    state.counters["us_per_feature_200"] = largeSeconds / iterations / 200 * 1e6;
    state.counters["growth"] = (largeSeconds / 200) / (smallSeconds / 50);
  }
}

BENCHMARK(BM_DuplicateOverFloor)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateGrowth)->Unit(benchmark::kMillisecond);

}  // namespace
