// Drawing rectangles one command at a time through the C interface, with no pump between: each
// rectangle command solves its sketch during the command, so its cost should follow what it adds,
// not what the sketch already holds.
// - "growth": drawing 400 rectangles over drawing 100 in a fresh sketch (4 for linear work);
// - "overBare": drawing the 400 over the bare side, which solves each of the 400 rectangles'
//   own systems (four corners, sides held level and plumb, width and height) once by the
//   solver adapter, as the least work drawing them needs.
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "capi/dulko.h"
#include "doc/records/sketch.h"
#include "expr/symbol_table.h"
#include "sketch/solve.h"
#include "sketch/solver_parts.h"
#include "sketch/solver_slvs.h"

namespace {

using namespace dulko;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// 20 to a row, 10 apart, 5 x 5: no two touch, as a plate of pockets is drawn.
double uOf(int i) { return 10.0 * (i % 20); }
double vOf(int i) { return 10.0 * (i / 20); }

// Seconds to draw `n` rectangles in a new sketch of a fresh engine; negative on a refusal.
double draw(int n) {
  DkEngine* engine = nullptr;
  if (dk_engine_create(&engine) != DK_STATUS_OK) return -1;
  DkSubmitResult sketch{};
  if (dk_engine_submit(engine, dk_cmd_create_sketch(1), &sketch) != DK_STATUS_OK) {
    dk_engine_destroy(engine);
    return -1;
  }
  // As in a fresh process: nothing kept from the drawing before.
  solver::detail::forgetSolvedParts();
  const auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    if (dk_engine_submit(engine, dk_cmd_sketch_add_rectangle(sketch.id, "5", "5", uOf(i), vOf(i)), nullptr) !=
        DK_STATUS_OK) {
      dk_engine_destroy(engine);
      return -1;
    }
  }
  const double t = seconds(t0, Clock::now());
  dk_engine_destroy(engine);
  return t;
}

// Each rectangle's own system, as the command would hand it to the solver on its own.
std::vector<solver::SystemSpec> rectangleSystems(int n) {
  std::vector<solver::SystemSpec> systems;
  expr::SymbolTable symbols;
  const Id width = *symbols.addDimension("5", expr::Unit::Length);
  const Id height = *symbols.addDimension("5", expr::Unit::Length);
  for (int i = 0; i < n; ++i) {
    doc::Sketch s;
    const double c[4][2] = {{0, 0}, {5, 0}, {5, 5}, {0, 5}};
    for (Id k = 0; k < 4; ++k) s.points.push_back({100 + k, uOf(i) + c[k][0], vOf(i) + c[k][1], false, false});
    for (Id k = 0; k < 4; ++k) s.lines.push_back({200 + k, 100 + k, 100 + (k + 1) % 4, false, false});
    for (Id k = 0; k < 4; ++k)
      s.constraints.push_back(
          {300 + k, k % 2 == 0 ? doc::ConstraintKind::horizontal : doc::ConstraintKind::vertical, 200 + k, 0, 0});
    s.distances.push_back({width, 100, 101});
    s.distances.push_back({height, 101, 102});
    solver::SystemSpec spec;
    if (!sketch::detail::buildSpec(s, symbols, spec).ok()) return {};
    systems.push_back(std::move(spec));
  }
  return systems;
}

void BM_DrawRectangles(benchmark::State& state) {
  const std::vector<solver::SystemSpec> systems = rectangleSystems(400);
  double small = 0, large = 0, bare = 0;
  bool ok = systems.size() == 400;
  for (auto _ : state) {
    const double t100 = draw(100);
    const double t400 = draw(400);
    const auto t0 = Clock::now();
    for (const solver::SystemSpec& spec : systems) {
      auto report = solver::solve(spec, /*numericFirst=*/true);
      ok = ok && report.ok() && report->status == solver::SolveStatus::Solved;
    }
    const auto t1 = Clock::now();
    ok = ok && t100 >= 0 && t400 >= 0;
    small += t100;
    large += t400;
    bare += seconds(t0, t1);
  }
  if (!ok) state.SkipWithError("a rectangle was refused or did not solve");
  const double iterations = static_cast<double>(state.iterations());
  if (iterations <= 0 || small <= 0 || bare <= 0) return;
  state.counters["draw100_ms"] = small / iterations * 1e3;
  state.counters["draw400_ms"] = large / iterations * 1e3;
  state.counters["bare400_ms"] = bare / iterations * 1e3;
  state.counters["growth"] = large / small;
  state.counters["overBare"] = large / bare;
}

BENCHMARK(BM_DrawRectangles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
