// STEP export and import of a 50-body model, and the BREP round trip of one body. Imports
// read the untrusted bytes in the reader program; the one-body import shows its fixed cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "geom/exchange.h"
#include "geom/profile.h"

namespace {

using namespace dulko;
using namespace dulko::geom;

// The reader of this build, unless the environment names another.
[[maybe_unused]] int const kReaderNamed = ::setenv("DULKO_READER", DULKO_BENCH_READER, 0);

// A 12 x 8 plate, 3 thick, with a hole of radius 2, placed at (x, y): nine faces.
ShapePtr plate(double x, double y, std::uint64_t maker) {
  Profile2d p;
  p.outer.points = {x, y, x + 12, y, x + 12, y + 8, x, y + 8};
  p.outer.edgeEntities = {1, 2, 3, 4};
  Loop2d hole;
  hole.kind = LoopKind::circle;
  hole.centre[0] = x + 6;
  hole.centre[1] = y + 4;
  hole.radius = 2;
  hole.entity = 5;
  p.holes.push_back(hole);
  p.entities = {maker};
  return *extrude(*makePlanarFace(Frame{}, p), Frame{}, 0, 3, maker);
}

std::vector<ShapePtr> model(int count) {
  std::vector<ShapePtr> bodies;
  for (int i = 0; i < count; ++i) bodies.push_back(plate(15.0 * (i % 10), 10.0 * (i / 10), 1024 + i));
  return bodies;
}

void BM_ExportStep(benchmark::State& state) {
  std::vector<ShapePtr> bodies = model(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = exportStep(bodies);
    if (!text.ok()) state.SkipWithError("export failed");
    bytes = text.ok() ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportStep)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ImportStep(benchmark::State& state) {
  std::string text = *exportStep(model(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto bodies = importStep(text);
    if (!bodies.ok() || bodies->size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("import failed");
    }
    benchmark::DoNotOptimize(bodies);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ImportStep)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_WriteBrep(benchmark::State& state) {
  ShapePtr body = plate(0, 0, 1024);
  for (auto _ : state) benchmark::DoNotOptimize(writeBrep(body));
}
BENCHMARK(BM_WriteBrep)->Unit(benchmark::kMicrosecond);

void BM_ReadBrep(benchmark::State& state) {
  std::string text = *writeBrep(plate(0, 0, 1024));
  for (auto _ : state) {
    auto body = readBrep(text, 2048);
    if (!body.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_ReadBrep)->Unit(benchmark::kMicrosecond);

}  // namespace
