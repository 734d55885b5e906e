// Sketches with many closed loops, pumped as the engine pumps them:
// - holed plate: one sketch holding a plate outline and an n x n grid of holes, the plate padded.
//   The 20 x 20 plate and the 10 x 10 plate (a quarter of the loops) are pumped in the same
//   loop, timed apart; "ratio" is the larger over the smaller. Loops that each cost the same give
//   4 and more; every region looking at every other gives 16 and more.
// - rectangles edit: one dimension of a sketch of n separate rectangles changed and the document
//   pumped, against the solver library's own published entry point solving the whole system of
//   the same sketch at once (the floor: the pump cannot solve less), timed apart in one loop.
// - all outlines: every region's outline of the holed plate's sketch asked one by one, as a host
//   walking the regions through the C interface does.
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "doc/model/document.h"
#include "sketch/regions.h"
#include "sketch/slvs_records.h"
#include "sketch/slvs_solve.h"
#include "sketch/solve.h"
#include "sketch/solver_slvs.h"
#include "bench/ratio.h"
#include "bench/slvs_bare.h"
#include "tests/rebuild/plates_model.h"

namespace {

using namespace dulko;
namespace S = dulko::slvs;
using Clock = std::chrono::steady_clock;
using rebuild::testing::CommandModel;

// A plate of (10 n + 10) square with an n x n grid of 6 mm holes at pitch 10, in one sketch on XY,
// the plate (region 0: the outline drawn first) padded 5.
struct HoledPlate : CommandModel {
  Id sketch = kNoId;
  explicit HoledPlate(int n) {
    sketch = sketchOn(kOriginPlaneXY);
    rectangle(sketch, {0, 0}, 10.0 * n + 10, 10.0 * n + 10);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) circle(sketch, {10.0 + 10 * i, 10.0 + 10 * j}, 3);
    extrude(sketch, "5", doc::ExtrudeOp::newBody, kNoId, false);
    pump();
  }
  const doc::Sketch& drawn() const { return *d.feature(sketch)->sketch(); }
};

// A pump from nothing, as after a load; false when a feature did not build.
bool pumpFresh(HoledPlate& m) {
  m.pumpAfterLoad();
  return m.refused.empty();
}

void BM_HoledPlatePump(benchmark::State& state) {
  HoledPlate small(10), large(20);
  if (!small.refused.empty() || !large.refused.empty()) state.SkipWithError("the plates did not build");
  double smallSeconds = 0, largeSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool a = pumpFresh(small);
    const auto t1 = Clock::now();
    const bool b = pumpFresh(large);
    const auto t2 = Clock::now();
    if (!a || !b) state.SkipWithError("a plate did not build");
    smallSeconds += std::chrono::duration<double>(t1 - t0).count();
    largeSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  bench::reportRatio(state, "plate20_ms", largeSeconds, "plate10_ms", smallSeconds, 1e3);
}
BENCHMARK(BM_HoledPlatePump)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HoledPlateOutlines(benchmark::State& state) {
  HoledPlate m(static_cast<int>(state.range(0)));
  const doc::Sketch& s = m.drawn();
  const std::uint64_t n = sketch::regionCount(s);
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(sketch::regionAt(s, m.d.symbols, i));
  }
  state.counters["regions"] = static_cast<double>(n);
}
BENCHMARK(BM_HoledPlateOutlines)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// n rectangles of 30 x 20 at pitch 40, each with its own two dimensions, in one sketch on XY.
struct Rectangles : CommandModel {
  Id sketch = kNoId;
  Id width = kNoId;  // the first rectangle's width
  explicit Rectangles(int n) {
    sketch = sketchOn(kOriginPlaneXY);
    for (int i = 0; i < n; ++i) rectangle(sketch, {40.0 * i, 0}, 30, 20);
    const auto& distances = d.feature(sketch)->sketch()->distances;
    if (!distances.empty()) width = distances.front().dimension;
    pump();
  }
};

// The sketch's system as the library's records, laid out as the adapter lays it out: the
// workplane held, pinned points held, every other point solved. False when the system holds
// something this layout does not cover.
bool layOut(const solver::SystemSpec& spec, bench::SlvsRecords& r) {
  if (!spec.circles.empty() || !spec.arcs.empty() || !spec.cubics.empty() || !spec.angles.empty()) return false;
  r.workplane();
  std::unordered_map<Id, S::hEntity> handle;
  for (const solver::PointSpec& p : spec.points) {
    bool pinned = false;
    for (Id id : spec.pinned) pinned = pinned || id == p.id;
    S::Entity point{};
    point.type = S::kPointIn2d, point.group = 2, point.wrkpl = 3;
    point.param[0] = r.param(pinned ? 1 : 2, p.u);
    point.param[1] = r.param(pinned ? 1 : 2, p.v);
    handle[p.id] = r.entity(point);
  }
  for (const solver::LineSpec& l : spec.lines) {
    S::Entity line{};
    line.type = S::kLineSegment, line.group = 2, line.wrkpl = 3, line.point[0] = handle[l.a], line.point[1] = handle[l.b];
    handle[l.id] = r.entity(line);
  }
  for (const solver::ConstraintSpec& c : spec.constraints) {
    if (c.kind == solver::ConstraintSpecKind::Horizontal) r.constraint(S::kHorizontal).entityA = handle[c.a];
    else if (c.kind == solver::ConstraintSpecKind::Vertical) r.constraint(S::kVertical).entityA = handle[c.a];
    else return false;
  }
  for (const solver::DistanceSpec& d : spec.distances) {
    if (d.toLine) return false;
    S::Constraint& k = r.constraint(S::kPtPtDistance);
    k.valA = d.value, k.ptA = handle[d.a], k.ptB = handle[d.b];
  }
  r.failed.assign(r.constraints.size(), 0);
  return true;
}

void BM_RectanglesEditPump(benchmark::State& state) {
  const bench::SolveFn published = bench::publishedSolve();
  if (published == nullptr) {
    state.SkipWithError("the library's own entry point is not reachable");
    for (auto _ : state) {
    }
    return;
  }
  const int n = static_cast<int>(state.range(0));
  Rectangles m(n);
  solver::SystemSpec spec;
  bench::SlvsRecords records;
  if (!m.refused.empty() || m.width == kNoId ||
      !sketch::detail::buildSpec(*m.d.feature(m.sketch)->sketch(), m.d.symbols, spec).ok() || !layOut(spec, records)) {
    state.SkipWithError("the rectangles did not build");
    for (auto _ : state) {
    }
    return;
  }
  double pumpSeconds = 0, bareSeconds = 0;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    const auto t0 = Clock::now();
    const bool edited = m.setDimension(m.width, wide ? "31" : "30");
    m.pump();
    const auto t1 = Clock::now();
    const bool bare = bench::solveRecords(records, published).result == S::kResultOkay;
    const auto t2 = Clock::now();
    if (!edited || !m.refused.empty() || !bare) state.SkipWithError("a side did not solve");
    pumpSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  bench::reportRatio(state, "pump_ms", pumpSeconds, "slvs_ms", bareSeconds, 1e3);
}
BENCHMARK(BM_RectanglesEditPump)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
