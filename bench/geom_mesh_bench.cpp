// Meshing costs that grow with a body: a plate with 20 x 20 holes against one with 10 x 10,
// pumped through the engine, and a torus meshed at the finest deflection it accepts.
//
// Peak memory of the torus at its floor: /usr/bin/time -v bench_geom_mesh --benchmark_filter=Torus
#include <chrono>
#include <cmath>
#include <string>

#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>

#include "capi/dulko.h"
#include "geom/occt_shape.h"
#include "geom/tessellate.h"

namespace {

using namespace dulko;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A square plate of n x n holes of radius 3 at a pitch of 10, 5 thick, as the script draws it.
std::string plateScript(int n) {
  std::string s = "dcmd 1\nsketch on XY -> $s\n";
  s += "rect $s at (0, 0) width \"" + std::to_string(10 * n) + "\" height \"" + std::to_string(10 * n) + "\"\n";
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      s += "circle $s at (" + std::to_string(5 + 10 * i) + ", " + std::to_string(5 + 10 * j) + ") radius \"3\"\n";
    }
  }
  return s + "extrude profile ($s, 0) distance \"5\" -> $b\n";
}

// An engine holding the drawn plate, not yet pumped.
struct DrawnPlate {
  explicit DrawnPlate(std::string const& script) {
    ok = dk_engine_create(&engine) == DK_STATUS_OK && dk_engine_run_script(engine, script.c_str(), nullptr) == DK_STATUS_OK;
  }
  ~DrawnPlate() { dk_engine_destroy(engine); }
  // The pump that regenerates the sketch's regions, the extrude and its display mesh.
  bool pump() {
    dk_engine_pump(engine);
    bool built = false;
    DkEvent* event = nullptr;
    while (dk_engine_poll_event(engine, &event) == DK_STATUS_OK && event != nullptr) {
      if (DkMesh* mesh = dk_event_take_mesh(event)) {
        built = true;
        dk_mesh_release(mesh);
      }
      dk_event_free(event);
    }
    return built;
  }
  DkEngine* engine = nullptr;
  bool ok = false;
};

// The bare side: the same 20 x 20 plate built by the kernel alone (a face with 400 circular
// holes, a prism) and meshed by its default mesher at the engine's display tolerance for it.
double barePlate(int n) {
  BRepBuilderAPI_MakeWire outer;
  double const w = 10.0 * n;
  gp_Pnt const c[4] = {gp_Pnt(0, 0, 0), gp_Pnt(w, 0, 0), gp_Pnt(w, w, 0), gp_Pnt(0, w, 0)};
  for (int i = 0; i < 4; ++i) outer.Add(BRepBuilderAPI_MakeEdge(c[i], c[(i + 1) % 4]).Edge());
  BRepBuilderAPI_MakeFace face(outer.Wire(), Standard_True);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      gp_Circ hole(gp_Ax2(gp_Pnt(5 + 10 * i, 5 + 10 * j, 0), gp_Dir(0, 0, -1)), 3);
      face.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(hole).Edge()).Wire());
    }
  }
  auto const t0 = Clock::now();
  TopoDS_Shape const body = BRepPrimAPI_MakePrism(face.Face(), gp_Vec(0, 0, 5)).Shape();
  double const diagonal = std::sqrt(2 * w * w + 25);
  double const tolerance = std::exp2(0.5 * std::ceil(2 * std::log2(0.002 * diagonal)));
  BRepMesh_IncrementalMesh mesher(body, std::max(0.1, tolerance), Standard_False, 0.5, Standard_True);
  benchmark::DoNotOptimize(mesher.IsDone());
  return seconds(t0, Clock::now());
}

// "ratio": the pump of the 20 x 20 plate over that of the 10 x 10 (4 times the holes; within 4.5
// for linear work); "overBare": the 20 x 20 pump over the bare kernel's build and mesh of it.
void BM_PlatePump20Over10(benchmark::State& state) {
  std::string const small = plateScript(10), large = plateScript(20);
  double smallTime = 0, largeTime = 0, bareTime = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DrawnPlate a(small), b(large);
    state.ResumeTiming();
    if (!a.ok || !b.ok) {
      state.SkipWithError("the plate could not be drawn");
      return;
    }
    auto const t0 = Clock::now();
    bool built = a.pump();
    auto const t1 = Clock::now();
    built = b.pump() && built;
    auto const t2 = Clock::now();
    if (!built) {
      state.SkipWithError("the plate did not build");
      return;
    }
    smallTime += seconds(t0, t1);
    largeTime += seconds(t1, t2);
    bareTime += barePlate(20);
  }
  double const n = static_cast<double>(state.iterations());
  state.counters["pump10_ms"] = smallTime / n * 1e3;
  state.counters["pump20_ms"] = largeTime / n * 1e3;
  state.counters["bare20_ms"] = bareTime / n * 1e3;
  state.counters["ratio"] = largeTime / smallTime;
  state.counters["overBare"] = largeTime / bareTime;
}
BENCHMARK(BM_PlatePump20Over10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A torus of radii 30 and 10 turned from a circle, as a script's revolve makes it (a surface of
// revolution).
geom::ShapePtr torus() {
  gp_Circ section(gp_Ax2(gp_Pnt(30, 0, 0), gp_Dir(0, 1, 0)), 10);
  TopoDS_Face disc = BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(section).Edge()).Wire());
  geom::Shape value;
  value.shape = BRepPrimAPI_MakeRevol(disc, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2 * M_PI).Shape();
  return geom::detail::makeShapePtr(std::move(value));
}

// The export mesh of the torus at its floor; "ratio" against the bare side, the kernel's mesher
// alone at the same deflection on the same solid.
void BM_TorusAtFloor(benchmark::State& state) {
  geom::ShapePtr const body = torus();
  double const floor = geom::finestDeflection(body);
  double engineTime = 0, bareTime = 0;
  std::size_t triangles = 0;
  for (auto _ : state) {
    auto const t0 = Clock::now();
    auto mesh = geom::tessellateForExport(body, floor);
    auto const t1 = Clock::now();
    if (!mesh.ok()) {
      state.SkipWithError(mesh.error->message.c_str());
      return;
    }
    triangles = mesh->indices.size() / 3;
    TopoDS_Shape bare = BRepBuilderAPI_Copy(body->shape, Standard_False, Standard_False).Shape();
    auto const t2 = Clock::now();
    BRepMesh_IncrementalMesh mesher(bare, floor, Standard_False, 0.5, Standard_True);
    benchmark::DoNotOptimize(mesher.IsDone());
    auto const t3 = Clock::now();
    engineTime += seconds(t0, t1);
    bareTime += seconds(t2, t3);
  }
  double const n = static_cast<double>(state.iterations());
  state.counters["floor_mm"] = floor;
  state.counters["foreseen"] = geom::foreseenTriangles(body, floor);
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["export_s"] = engineTime / n;
  state.counters["bare_s"] = bareTime / n;
  state.counters["ratio"] = engineTime / bareTime;
}
BENCHMARK(BM_TorusAtFloor)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
