// A chamfer of an edge that ends where joined pieces meet, which is built again with those pieces
// made one face, against the same chamfer on the outline drawn as one profile, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "bench/ratio.h"
#include "geom/bevel.h"
#include "geom/boolean.h"
#include "geom/numbering.h"
#include "geom/profile.h"

namespace {

using namespace dulko;
using namespace dulko::geom;
using Clock = std::chrono::steady_clock;

Loop2d polygon(std::vector<double> points) {
  Loop2d loop;
  loop.kind = LoopKind::polygon;
  loop.points = std::move(points);
  return loop;
}

Loop2d rectangle(double x, double y, double w, double h) { return polygon({x, y, x + w, y, x + w, y + h, x, y + h}); }

ShapePtr block(Loop2d loop, std::uint64_t maker) {
  Profile2d p;
  p.outer = std::move(loop);
  p.entities = {100};
  auto face = makePlanarFace(Frame{}, p);
  if (!face.ok()) return nullptr;
  auto out = extrude(*face, Frame{}, 0, 10, maker);
  return out.ok() ? *out : nullptr;
}

// The edge whose midpoint is (x, y, z), or the edge count when there is none.
std::uint32_t edgeNear(ShapePtr const& body, double x, double y, double z) {
  auto edges = edgeList(body);
  std::uint32_t i = 0;
  for (; edges.ok() && i < edges->size(); ++i) {
    EdgeInfo const& e = (*edges)[i];
    if (std::abs(e.midpoint[0] - x) + std::abs(e.midpoint[1] - y) + std::abs(e.midpoint[2] - z) < 1e-9) break;
  }
  return i;
}

// Four blocks joined (20 x 40 from (0, 10), 40 x 20 from the origin, 5 x 5 from (20, 20), 30 x 10
// from (10, 5)), 10 high; the small block's outer bottom edge at x = 25 is chamfered by 0.5.
void BM_ChamferJoinedEdge(benchmark::State& state) {
  ShapePtr joined = block(rectangle(0, 10, 20, 40), 7);
  std::uint64_t maker = 8;
  for (Loop2d const& r : {rectangle(0, 0, 40, 20), rectangle(20, 20, 5, 5), rectangle(10, 5, 30, 10)}) {
    auto fused = fuse(joined, block(r, maker++));
    if (!fused.ok()) return state.SkipWithError(fused.error->message.c_str());
    joined = *fused;
  }
  ShapePtr const twin = block(polygon({0, 0, 40, 0, 40, 20, 25, 20, 25, 25, 20, 25, 20, 50, 0, 50}), 9);
  std::uint32_t const edge = edgeNear(joined, 25, 22.5, 0), twinEdge = edgeNear(twin, 25, 22.5, 0);
  double const size = 0.5;
  double engine = 0, onePiece = 0;
  for (auto _ : state) {
    auto const t0 = Clock::now();
    auto out = chamfer(joined, &edge, &size, 1, 40, nullptr, nullptr);
    auto const t1 = Clock::now();
    auto expected = chamfer(twin, &twinEdge, &size, 1, 40, nullptr, nullptr);
    auto const t2 = Clock::now();
    if (!out.ok()) return state.SkipWithError(out.error->message.c_str());
    if (!expected.ok()) return state.SkipWithError(expected.error->message.c_str());
    engine += std::chrono::duration<double>(t1 - t0).count();
    onePiece += std::chrono::duration<double>(t2 - t1).count();
  }
  bench::reportRatio(state, "joined_ms", engine, "one_piece_ms", onePiece, 1e3);
}
BENCHMARK(BM_ChamferJoinedEdge)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
