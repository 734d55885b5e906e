// Applying, then undoing all, then redoing all of N sketch commands into one sketch (a point, a
// second point, the line between them, a horizontal constraint on it, and again), at N = 1,000
// and 10,000. Each phase is timed apart and reported per command, next to a bare baseline that
// appends the same items to a sketch record in a plain loop; the scaling benchmark runs both
// sizes in one iteration and reports the per-command cost at 10,000 over that at 1,000.
// A second pair undoes and redoes one step that pumps followed, in a sketch of 1,000 and 10,000
// points: the pumps' solves moved the sketch's first points, so the undo and the redo each put
// back a few points from the far end of the lists.
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "doc/model/document.h"

namespace {

using namespace dulko;
using Clock = std::chrono::steady_clock;

struct Phases {
  double apply = 0;  // seconds per command
  double undo = 0;
  double redo = 0;
  double bare = 0;
  bool ok = true;
};

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The commands a fresh document takes after its first sketch (ids 1024 to 1029): every point,
// line and constraint id is known ahead because each command mints exactly one.
std::vector<doc::Command> commands(Id sketch, int n) {
  std::vector<doc::Command> out;
  out.reserve(static_cast<std::size_t>(n));
  Id next = sketch + 6;
  for (int i = 0; static_cast<int>(out.size()) < n; ++i) {
    doc::Command a(doc::CommandKind::SketchAddPoint);
    a.subject = sketch;
    a.x = i;
    a.y = 0;
    doc::Command b = a;
    b.x = i + 0.5;
    b.y = 1;
    doc::Command line(doc::CommandKind::SketchAddLine);
    line.subject = sketch;
    line.entity = next;
    line.entity2 = next + 1;
    doc::Command horizontal(doc::CommandKind::SketchAddConstraint);
    horizontal.subject = sketch;
    horizontal.constraint = doc::ConstraintKind::horizontal;
    horizontal.entity = next + 2;
    next += 4;
    for (doc::Command* c : {&a, &b, &line, &horizontal}) {
      if (static_cast<int>(out.size()) < n) out.push_back(*c);
    }
  }
  return out;
}

// The same items appended straight to a sketch record.
void bareAppend(doc::Sketch& s, const std::vector<doc::Command>& cs, Id first) {
  Id id = first;
  for (const doc::Command& c : cs) {
    switch (c.kind) {
      case doc::CommandKind::SketchAddPoint: s.points.push_back({id++, c.x, c.y, false, false}); break;
      case doc::CommandKind::SketchAddLine: s.lines.push_back({id++, c.entity, c.entity2, false, false}); break;
      default: s.constraints.push_back({id++, c.constraint, c.entity, kNoId, kNoId}); break;
    }
  }
  benchmark::DoNotOptimize(s);
}

Phases run(int n) {
  Phases p;
  doc::Document d;
  doc::Command create(doc::CommandKind::CreateSketch);
  create.plane = kOriginPlaneXY;
  const Id sketch = d.apply(create)->id;
  const std::vector<doc::Command> cs = commands(sketch, n);

  auto t0 = Clock::now();
  for (const doc::Command& c : cs) p.ok = d.apply(c).ok() && p.ok;
  p.apply = secondsSince(t0) / n;
  t0 = Clock::now();
  for (int i = 0; i < n; ++i) p.ok = d.undo().ok() && p.ok;
  p.undo = secondsSince(t0) / n;
  t0 = Clock::now();
  for (int i = 0; i < n; ++i) p.ok = d.redo().ok() && p.ok;
  p.redo = secondsSince(t0) / n;

  doc::Sketch bare;
  t0 = Clock::now();
  bareAppend(bare, cs, sketch + 6);
  p.bare = secondsSince(t0) / n;
  p.ok = p.ok && d.feature(sketch)->sketch()->points.size() == bare.points.size() + 3;
  return p;
}

void add(Phases& sum, const Phases& p) {
  sum.apply += p.apply;
  sum.undo += p.undo;
  sum.redo += p.redo;
  sum.bare += p.bare;
  sum.ok = sum.ok && p.ok;
}

// Per-command cost of each phase at one size, and its ratio to the bare appends.
void BM_SketchHistory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Phases sum;
  for (auto _ : state) add(sum, run(n));
  if (!sum.ok) state.SkipWithError("a command, undo or redo was refused");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["apply_ns"] = sum.apply / iterations * 1e9;
  state.counters["undo_ns"] = sum.undo / iterations * 1e9;
  state.counters["redo_ns"] = sum.redo / iterations * 1e9;
  state.counters["bare_ns"] = sum.bare / iterations * 1e9;
  state.counters["apply_over_bare"] = sum.apply / sum.bare;
  state.counters["undo_over_bare"] = sum.undo / sum.bare;
  state.counters["redo_over_bare"] = sum.redo / sum.bare;
}

// Both sizes in one iteration: the per-command cost at 10,000 over that at 1,000, per phase
// (the target is at most 1.5), with the bare appends' own ratio beside them.
void BM_SketchHistoryScaling(benchmark::State& state) {
  Phases small, large;
  for (auto _ : state) {
    add(small, run(1000));
    add(large, run(10000));
  }
  if (!small.ok || !large.ok) state.SkipWithError("a command, undo or redo was refused");
  state.counters["apply_10k_over_1k"] = large.apply / small.apply;
  state.counters["undo_10k_over_1k"] = large.undo / small.undo;
  state.counters["redo_10k_over_1k"] = large.redo / small.redo;
  state.counters["bare_10k_over_1k"] = large.bare / small.bare;
}

// A sketch of n points and a step (one more point) that a pump followed: its solve moved the
// sketch's first four points. The pumps are stood in for by what the engine does after each: the
// points move, and the document keeps where they were.
struct Pumped {
  doc::Document d;
  Id sketch = kNoId;
  std::vector<Id> moved;
  int pumps = 0;

  explicit Pumped(int n) {
    doc::Command create(doc::CommandKind::CreateSketch);
    create.plane = kOriginPlaneXY;
    sketch = d.apply(create)->id;
    doc::Command point(doc::CommandKind::SketchAddPoint);
    point.subject = sketch;
    for (int i = 0; i < n; ++i) {
      point.x = i;
      point.y = i % 7;
      const Id id = d.apply(point)->allocated.front();
      if (moved.size() < 4) moved.push_back(id);
    }
    point.x = -1;
    (void)d.apply(point);
    pump();
  }

  doc::Sketch& items() { return *d.findFeature(sketch)->sketch(); }

  void pump() {
    doc::SettledSketch before{sketch, {}, {}};
    const double shift = ++pumps % 2 == 0 ? 0.25 : -0.25;
    std::vector<doc::SketchPoint>& points = items().points;
    for (Id id : moved) {
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].id != id) continue;
        before.points.push_back({id, points[i].u, points[i].v, i});
        points[i].v += shift;
        break;
      }
    }
    d.keepSettled({before});
  }
};

struct Timed {
  double undo = 0;  // seconds per step
  double redo = 0;
  double bare = 0;
  bool ok = true;
};

// Undo, pump, redo, pump, `rounds` times; only the undo and the redo are timed. The bare baseline
// writes four positions into the sketch record and takes its last point off and back.
Timed undoRedoPumped(Pumped& s, int rounds) {
  Timed t;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    t.ok = s.d.undo().ok() && t.ok;
    t.undo += secondsSince(t0);
    s.pump();
    t0 = Clock::now();
    t.ok = s.d.redo().ok() && t.ok;
    t.redo += secondsSince(t0);
    s.pump();
  }
  std::vector<doc::SketchPoint>& points = s.items().points;
  const auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    for (std::size_t k = 0; k < 4; ++k) points[k].v += 0.5;
    const doc::SketchPoint last = points.back();
    points.pop_back();
    points.push_back(last);
    benchmark::DoNotOptimize(points.data());
  }
  t.bare = secondsSince(t0);
  for (std::size_t k = 0; k < 4; ++k) points[k].v -= 0.5 * rounds;
  t.undo /= rounds;
  t.redo /= rounds;
  t.bare /= rounds;
  return t;
}

constexpr int kRounds = 200;

// Per-step cost of the undo and the redo of a pumped step in a sketch of n points.
void BM_PumpedStepHistory(benchmark::State& state) {
  Pumped s(static_cast<int>(state.range(0)));
  Timed sum;
  for (auto _ : state) {
    const Timed t = undoRedoPumped(s, kRounds);
    sum.undo += t.undo;
    sum.redo += t.redo;
    sum.bare += t.bare;
    sum.ok = sum.ok && t.ok;
  }
  if (!sum.ok) state.SkipWithError("an undo or redo was refused");
  if (s.items().points[3].id != s.moved.front()) state.SkipWithError("the moved points are not the sketch's first");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["undo_ns"] = sum.undo / iterations * 1e9;
  state.counters["redo_ns"] = sum.redo / iterations * 1e9;
  state.counters["bare_ns"] = sum.bare / iterations * 1e9;
  state.counters["undo_over_bare"] = sum.undo / sum.bare;
  state.counters["redo_over_bare"] = sum.redo / sum.bare;
}

// Both sizes in one iteration: the per-step cost at 10,000 points over that at 1,000.
void BM_PumpedStepHistoryScaling(benchmark::State& state) {
  Pumped small(1000), large(10000);
  Timed a, b;
  for (auto _ : state) {
    const Timed ta = undoRedoPumped(small, kRounds);
    const Timed tb = undoRedoPumped(large, kRounds);
    a.undo += ta.undo;
    a.redo += ta.redo;
    b.undo += tb.undo;
    b.redo += tb.redo;
    a.ok = a.ok && ta.ok && tb.ok;
  }
  if (!a.ok) state.SkipWithError("an undo or redo was refused");
  state.counters["undo_10k_over_1k"] = b.undo / a.undo;
  state.counters["redo_10k_over_1k"] = b.redo / a.redo;
}

BENCHMARK(BM_SketchHistory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SketchHistoryScaling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PumpedStepHistory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PumpedStepHistoryScaling)->Unit(benchmark::kMillisecond);

}  // namespace
