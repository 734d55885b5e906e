// Core geometry costs: joining many bodies, meshing a plate with holes serially against the
// kernel's parallel mesher, and the soundness check of a profile of many holes.
#include <chrono>

#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>

#include "geom/boolean.h"
#include "geom/occt_shape.h"
#include "geom/profile.h"
#include "geom/tessellate.h"

namespace {

using namespace dulko;
using namespace dulko::geom;

Loop2d rectangle(double x, double y, double w, double h) {
  Loop2d loop;
  loop.points = {x, y, x + w, y, x + w, y + h, x, y + h};
  loop.edgeEntities = {1, 2, 3, 4};
  return loop;
}

ShapePtr block(double x, double y, double size, double height, std::uint64_t maker) {
  Profile2d p;
  p.outer = rectangle(x, y, size, size);
  p.entities = {maker};
  return *extrude(*makePlanarFace(Frame{}, p), Frame{}, 0, height, maker);
}

// A 10 x 10 grid of blocks, each overlapping its neighbours, folded into one body.
void BM_Join100(benchmark::State& state) {
  double const size = state.range(0) ? 1.2 : 0.8;  // overlapping or apart
  std::vector<ShapePtr> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(block(i % 10, i / 10, size, 1 + 0.01 * i, 1024 + i));
  for (auto _ : state) {
    ShapePtr body = blocks[0];
    for (std::size_t i = 1; i < blocks.size(); ++i) body = *fuse(body, blocks[i]);
    benchmark::DoNotOptimize(body);
  }
  state.SetLabel(state.range(0) ? "overlapping" : "apart");
}
BENCHMARK(BM_Join100)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same fold with the kernel alone, no names carried: the cost of naming is the difference.
void BM_Join100KernelOnly(benchmark::State& state) {
  std::vector<ShapePtr> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(block(i % 10, i / 10, 1.2, 1 + 0.01 * i, 1024 + i));
  for (auto _ : state) {
    TopoDS_Shape body = blocks[0]->shape;
    for (std::size_t i = 1; i < blocks.size(); ++i) body = BRepAlgoAPI_Fuse(body, blocks[i]->shape).Shape();
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_Join100KernelOnly)->Unit(benchmark::kMillisecond);

// A 200 x 100 x 5 plate with 10 x 5 round holes.
ShapePtr plate() {
  Profile2d p;
  p.outer = rectangle(0, 0, 200, 100);
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 5; ++j) {
      Loop2d hole;
      hole.kind = LoopKind::circle;
      hole.centre[0] = 10 + 20 * i;
      hole.centre[1] = 10 + 20 * j;
      hole.radius = 3 + 0.1 * j;
      p.holes.push_back(hole);
    }
  }
  return *extrude(*makePlanarFace(Frame{}, p), Frame{}, 0, 5, 7);
}

// The kernel's mesher alone at a fine tolerance; arg 1 parallel, 0 serial.
void BM_MeshPlate(benchmark::State& state) {
  ShapePtr body = plate();
  bool const parallel = state.range(0) != 0;
  for (auto _ : state) {
    BRepTools::Clean(body->shape);
    BRepMesh_IncrementalMesh mesher(body->shape, 0.005, Standard_False, 0.5, parallel);
    benchmark::DoNotOptimize(mesher.IsDone());
  }
  state.SetLabel(parallel ? "parallel" : "serial");
}
BENCHMARK(BM_MeshPlate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole display mesh (parallel meshing, then collection of triangles, normals, lines).
void BM_TessellatePlate(benchmark::State& state) {
  ShapePtr body = plate();
  std::size_t triangles = 0;
  for (auto _ : state) {
    BRepTools::Clean(body->shape);
    auto mesh = tessellate(body, Deflection{0.005, false});
    triangles = mesh->indices.size() / 3;
    benchmark::DoNotOptimize(mesh);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_TessellatePlate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The export mesh of the same plate (cleans and meshes afresh every time).
void BM_ExportPlate(benchmark::State& state) {
  ShapePtr body = plate();
  for (auto _ : state) benchmark::DoNotOptimize(tessellateForExport(body, 0.005));
}
BENCHMARK(BM_ExportPlate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The soundness check of an n x n grid of round holes at pitch 10 in one plate profile, against
// the kernel's prism of the same face in the same loop ("ratio": check / prism). Both grow with
// the holes alone: the ratio stays flat from 10 x 10 to 20 x 20 when no hole is compared with
// every other.
void BM_ProfileCheckHoles(benchmark::State& state) {
  int const n = static_cast<int>(state.range(0));
  Profile2d p;
  p.outer = rectangle(0, 0, 10.0 * n + 10, 10.0 * n + 10);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      Loop2d hole;
      hole.kind = LoopKind::circle;
      hole.centre[0] = 10 + 10 * i;
      hole.centre[1] = 10 + 10 * j;
      hole.radius = 3;
      p.holes.push_back(hole);
    }
  }
  ShapePtr const face = *makePlanarFace(Frame{}, p);
  using Clock = std::chrono::steady_clock;
  double check = 0, prism = 0;
  for (auto _ : state) {
    auto const t0 = Clock::now();
    bool const sound = !geom::detail::unsoundProfile(face->shape);
    auto const t1 = Clock::now();
    BRepPrimAPI_MakePrism made(face->shape, gp_Vec(0, 0, 5), Standard_True);
    auto const t2 = Clock::now();
    if (!sound || !made.IsDone()) state.SkipWithError("the plate profile did not build");
    check += std::chrono::duration<double>(t1 - t0).count();
    prism += std::chrono::duration<double>(t2 - t1).count();
  }
  double const iterations = static_cast<double>(state.iterations());
  state.counters["check_ms"] = check / iterations * 1e3;
  state.counters["prism_ms"] = prism / iterations * 1e3;
  state.counters["ratio"] = check / prism;
}
BENCHMARK(BM_ProfileCheckHoles)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
