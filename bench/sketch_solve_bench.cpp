// Solving N independent, fully constrained rectangles through the sketch engine, against
// handing the same system straight to the solve entry point (ours, and the library's own).
// The sketch path adds dimension evaluation, the system description, id maps and the write-back,
// and solves the rectangles one by one (each by the numeric twin of the solve step, which the
// library is left to where it cannot vouch for the outcome) where the entry point takes the
// whole system at once.
//
// Then sketches of N separate shapes (regular hexagons as the polygon tool draws them, and
// dimensioned rectangles free to move), solved and analysed for free entities through the
// sketch engine, against the adapter's solve of each shape's own system alone.
//
// Every sketch-engine solve here starts with the thread's kept parts dropped: these measure
// solving, not taking back the parts an earlier iteration solved.
#include <chrono>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "doc/records/sketch.h"
#include "expr/symbol_table.h"
#include "sketch/slvs_solve.h"
#include "sketch/solve.h"
#include "sketch/solver_parts.h"
#include "sketch/solver_slvs.h"
#include "bench/ratio.h"
#include "bench/slvs_bare.h"

namespace {

using namespace dulko;
namespace S = dulko::slvs;

struct RectangleSketch {
  doc::Sketch sketch;
  expr::SymbolTable symbols;
};

// The datum origin (1), axis ends (2, 3) and axis lines (4, 5); the next free id.
Id addFrame(doc::Sketch& s) {
  s.origin = 1;
  s.points.push_back({1, 0, 0, true, true});
  s.points.push_back({2, 1, 0, true, true});
  s.points.push_back({3, 0, 1, true, true});
  s.xAxis = 4;
  s.lines.push_back({4, 1, 2, true, true});
  s.yAxis = 5;
  s.lines.push_back({5, 1, 3, true, true});
  return 6;
}

// Rectangle i: corner fixed at (40 i, 0), 30 x 20, drawn a little off so there is work to do.
RectangleSketch makeSketch(int n) {
  RectangleSketch r;
  doc::Sketch& s = r.sketch;
  Id next = addFrame(s);
  const Id width = *r.symbols.addDimension("30", expr::Unit::Length);
  const Id height = *r.symbols.addDimension("20", expr::Unit::Length);
  for (int i = 0; i < n; i++) {
    const double x = 40.0 * i;
    Id p[4];
    const double off[4][2] = {{0, 0}, {31, 1}, {29, 22}, {-1, 19}};
    for (int k = 0; k < 4; k++) {
      p[k] = next;
      s.points.push_back({next++, x + off[k][0], off[k][1], false, false});
    }
    Id l[4];
    for (int k = 0; k < 4; k++) {
      l[k] = next;
      s.lines.push_back({next++, p[k], p[(k + 1) % 4], false, false});
    }
    s.constraints.push_back({next++, doc::ConstraintKind::horizontal, l[0], 0, 0});
    s.constraints.push_back({next++, doc::ConstraintKind::vertical, l[1], 0, 0});
    s.constraints.push_back({next++, doc::ConstraintKind::horizontal, l[2], 0, 0});
    s.constraints.push_back({next++, doc::ConstraintKind::vertical, l[3], 0, 0});
    s.constraints.push_back({next++, doc::ConstraintKind::fixed, p[0], 0, 0});
    // One dimension per distance, as the document holds them; all evaluate to the same value.
    const Id w = *r.symbols.addDimension("30", expr::Unit::Length);
    const Id h = *r.symbols.addDimension("20", expr::Unit::Length);
    s.distances.push_back({w, p[0], p[1]});
    s.distances.push_back({h, p[1], p[2]});
  }
  (void)width;
  (void)height;
  return r;
}

// The same system as the library's records, laid out as the adapter lays it out.
bench::SlvsRecords makeRecords(int n) {
  bench::SlvsRecords r;
  r.workplane();
  auto point = [&](S::hGroup g, double u, double v) {
    S::Entity p{};
    p.type = S::kPointIn2d, p.group = 2, p.wrkpl = 3;
    p.param[0] = r.param(g, u);
    p.param[1] = r.param(g, v);
    return r.entity(p);
  };
  auto line = [&](S::hEntity a, S::hEntity b) {
    S::Entity l{};
    l.type = S::kLineSegment, l.group = 2, l.wrkpl = 3, l.point[0] = a, l.point[1] = b;
    return r.entity(l);
  };
  // The datum frame of the sketch, held.
  S::hEntity o = point(1, 0, 0), x = point(1, 1, 0), y = point(1, 0, 1);
  line(o, x);
  line(o, y);
  for (int i = 0; i < n; i++) {
    const double x0 = 40.0 * i;
    const double off[4][2] = {{0, 0}, {31, 1}, {29, 22}, {-1, 19}};
    S::hEntity p[4];
    for (int k = 0; k < 4; k++) p[k] = point(k == 0 ? 1 : 2, x0 + off[k][0], off[k][1]);
    S::hEntity l[4];
    for (int k = 0; k < 4; k++) l[k] = line(p[k], p[(k + 1) % 4]);
    r.constraint(S::kHorizontal).entityA = l[0];
    r.constraint(S::kVertical).entityA = l[1];
    r.constraint(S::kHorizontal).entityA = l[2];
    r.constraint(S::kVertical).entityA = l[3];
    S::Constraint& w = r.constraint(S::kPtPtDistance);
    w.valA = 30, w.ptA = p[0], w.ptB = p[1];
    S::Constraint& h = r.constraint(S::kPtPtDistance);
    h.valA = 20, h.ptA = p[1], h.ptB = p[2];
  }
  r.failed.assign(r.constraints.size(), 0);
  return r;
}

using bench::SolveFn;

void BM_SketchSolve(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RectangleSketch base = makeSketch(n);
  for (auto _ : state) {
    solver::detail::forgetSolvedParts();
    doc::Sketch s = base.sketch;
    auto r = sketch::solve(s, base.symbols);
    if (!r.ok() || s.dof != 0) state.SkipWithError("sketch did not solve to dof 0");
    benchmark::DoNotOptimize(s.points.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// One direct solve of a fresh copy of the records; false when it did not solve to dof 0.
bool solvesFully(const bench::SlvsRecords& base, SolveFn fn) {
  const bench::SlvsOutcome outcome = bench::solveRecords(base, fn);
  return outcome.result == 0 && outcome.dof == 0;
}

void runDirect(benchmark::State& state, SolveFn fn) {
  const int n = static_cast<int>(state.range(0));
  const bench::SlvsRecords base = makeRecords(n);
  for (auto _ : state) {
    if (!solvesFully(base, fn)) state.SkipWithError("system did not solve to dof 0");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_DirectSolve(benchmark::State& state) { runDirect(state, &Slvs_Solve); }

void BM_PublishedSolve(benchmark::State& state) {
  SolveFn fn = bench::publishedSolve();
  if (!fn) {
    state.SkipWithError("the library's own entry point is not reachable");
    for (auto _ : state) {
    }
    return;
  }
  runDirect(state, fn);
}

// Both paths in one loop, timed apart, so their ratio comes from the same machine state.
void BM_SketchOverDirect(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int n = static_cast<int>(state.range(0));
  RectangleSketch base = makeSketch(n);
  const bench::SlvsRecords records = makeRecords(n);
  double sketchSeconds = 0, directSeconds = 0;
  for (auto _ : state) {
    solver::detail::forgetSolvedParts();
    const auto t0 = Clock::now();
    doc::Sketch s = base.sketch;
    auto r = sketch::solve(s, base.symbols);
    const auto t1 = Clock::now();
    const bool direct = solvesFully(records, &Slvs_Solve);
    const auto t2 = Clock::now();
    if (!r.ok() || s.dof != 0 || !direct) state.SkipWithError("a path did not solve to dof 0");
    sketchSeconds += std::chrono::duration<double>(t1 - t0).count();
    directSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  bench::reportRatio(state, "sketch_us", sketchSeconds, "direct_us", directSeconds, 1e6);
}

// A sketch of N separate shapes, each drawn a little off so the solver has work to do.
enum Shape { kHexagon, kRectangle };

struct ShapeSketch {
  doc::Sketch sketch;
  expr::SymbolTable symbols;
  Id next = addFrame(sketch);

  Id point(double u, double v, bool construction = false) {
    sketch.points.push_back({next, u, v, construction, false});
    return next++;
  }
  Id line(Id a, Id b) {
    sketch.lines.push_back({next, a, b, false, false});
    return next++;
  }
  void constrain(doc::ConstraintKind kind, Id a, Id b = 0) { sketch.constraints.push_back({next++, kind, a, b, 0}); }

  // As the polygon tool draws it: vertices on a construction circle, equal sides, and a
  // construction point at the middle of the first side.
  void hexagon(double u, double v) {
    const Id centre = point(u, v);
    const Id circle = next++;
    sketch.circles.push_back({circle, centre, 0, 5.2, true});
    Id p[6], l[6];
    for (int k = 0; k < 6; k++) p[k] = point(u + 5 * std::cos(k * 1.047 + 0.05), v + 5 * std::sin(k * 1.047));
    for (int k = 0; k < 6; k++) l[k] = line(p[k], p[(k + 1) % 6]);
    for (int k = 0; k < 6; k++) constrain(doc::ConstraintKind::coincident, p[k], circle);
    for (int k = 1; k < 6; k++) constrain(doc::ConstraintKind::equal, l[k - 1], l[k]);
    const Id middle = point(u + 4.5, v + 2.4, true);
    constrain(doc::ConstraintKind::midpoint, middle, l[0]);
  }
  // A 30 x 20 rectangle with its two dimensions, free to move.
  void rectangle(double u, double v) {
    Id p[4], l[4];
    const double off[4][2] = {{0, 0}, {31, 1}, {29, 22}, {-1, 19}};
    for (int k = 0; k < 4; k++) p[k] = point(u + off[k][0], v + off[k][1]);
    for (int k = 0; k < 4; k++) l[k] = line(p[k], p[(k + 1) % 4]);
    constrain(doc::ConstraintKind::horizontal, l[0]);
    constrain(doc::ConstraintKind::vertical, l[1]);
    constrain(doc::ConstraintKind::horizontal, l[2]);
    constrain(doc::ConstraintKind::vertical, l[3]);
    sketch.distances.push_back({*symbols.addDimension("30", expr::Unit::Length), p[0], p[1]});
    sketch.distances.push_back({*symbols.addDimension("20", expr::Unit::Length), p[1], p[2]});
  }
  void add(Shape shape, int i) {
    if (shape == kHexagon) hexagon(20.0 * i, 0);
    else rectangle(40.0 * i, 0);
  }
};

ShapeSketch shapeSketch(Shape shape, int n) {
  ShapeSketch s;
  for (int i = 0; i < n; i++) s.add(shape, i);
  return s;
}

// Each shape's own system, as the bare side solves it: the shape alone in a sketch.
std::vector<solver::SystemSpec> shapeSystems(Shape shape, int n, bool diagnostics) {
  std::vector<solver::SystemSpec> systems;
  for (int i = 0; i < n; i++) {
    ShapeSketch s;
    s.sketch.points.clear();
    s.sketch.lines.clear();
    s.add(shape, i);
    solver::SystemSpec spec;
    if (!sketch::detail::buildSpec(s.sketch, s.symbols, spec).ok()) return {};
    spec.diagnostics = diagnostics;
    systems.push_back(std::move(spec));
  }
  return systems;
}

// The sketch engine's free-entity analysis (or its solve) of N shapes against the adapter's
// solve of each shape alone, timed apart in the same loop.
void runShapes(benchmark::State& state, bool freedom) {
  using Clock = std::chrono::steady_clock;
  const Shape shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  ShapeSketch base = shapeSketch(shape, n);
  if (freedom && !sketch::solve(base.sketch, base.symbols).ok()) state.SkipWithError("the sketch did not solve");
  const std::vector<solver::SystemSpec> systems = shapeSystems(shape, n, freedom);
  double sketchSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    doc::Sketch s = base.sketch;
    s.freedomSignature = 0;
    solver::detail::forgetSolvedParts();
    const auto t0 = Clock::now();
    auto r = freedom ? sketch::solveFreedom(s, base.symbols) : sketch::solve(s, base.symbols);
    const auto t1 = Clock::now();
    bool bare = true;
    for (const solver::SystemSpec& spec : systems) {
      auto report = solver::solve(spec);
      bare = bare && report.ok() && report->status == solver::SolveStatus::Solved;
    }
    const auto t2 = Clock::now();
    if (!r.ok() || !bare || (freedom && s.freedomSignature == 0)) state.SkipWithError("a path did not solve");
    sketchSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  bench::reportRatio(state, "sketch_us", sketchSeconds, "bare_us", bareSeconds, 1e6);
}

void BM_ShapesFreedom(benchmark::State& state) { runShapes(state, true); }
void BM_ShapesSolve(benchmark::State& state) { runShapes(state, false); }

void shapeArgs(benchmark::internal::Benchmark* b) {
  for (int shape : {kHexagon, kRectangle})
    for (int n : {1, 2, 4, 8, 16}) b->Args({shape, n});
  b->ArgNames({"shape", "n"});
}

BENCHMARK(BM_ShapesFreedom)->Apply(shapeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapesSolve)->Apply(shapeArgs)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SketchOverDirect)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SketchSolve)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectSolve)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PublishedSolve)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace
