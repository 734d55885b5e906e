// Scripts replayed as `dulko3d run` replays them (parse, replay, last settle; no report) against
// a plain program making the same kernel calls in the same run. Two models:
// - the example plate: prisms, cuts, fillets, fuses and a chamfer, with one display tessellation
//   of each changed body at each pump; "ratio" is replay / bare;
// - a chain of N squares of 10 x 10, each sketched on the face of the last pad that faces up,
//   padded 5 and joined, pumped after each pad. Two bare sides: the same fuses without any mesh
//   ("ratio_fuse"), and the same fuses with a display mesh of only the faces each fuse made new
//   ("ratio_mesh").
// And `dulko3d describe` of the saved chain of 200 (load, pump, report) against the bare build:
// the same fuses and one display mesh of the final body. And a line of text engraved into a plate,
// per character. The allocator is set up as dulko3d sets it; ratios by the wall clock and by the
// process's CPU time.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <string>

#include "bench/rebuild_bare.h"
#include "serial/script/dcmd_parser.h"
#include "tool/cli.h"
#include "tool/replay.h"

namespace {

using Clock = std::chrono::steady_clock;

// The allocator set up as dulko3d's main sets it, for both sides alike.
const bool kToolAllocator = mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 256 << 20) == 1;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The process's CPU time (every thread), which other programs on a busy machine disturb far less
// than the wall clock.
double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// What dulko3d run does before its report.
bool replayScript(const std::string& text) {
  if (!dulko::serial::countStatements(text).ok()) return false;
  dulko::harness::Replay replay;
  if (dk_engine_create(&replay.engine) != DK_STATUS_OK) return false;
  dulko::serial::StatementReader reader(text);
  bool ok = replay.run(reader);
  replay.settle();
  benchmark::DoNotOptimize(replay.meshes.size());
  return ok;
}

// The display mesh the engine makes: its default tolerance, grown with the body's size.
void displayMesh(const TopoDS_Shape& shape) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box, Standard_False);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  double d = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) + (z1 - z0) * (z1 - z0));
  BRepTools::Clean(shape, Standard_False);
  BRepMesh_IncrementalMesh mesh(shape, std::max(0.1, 0.002 * d), Standard_False, 0.5, Standard_True);
  benchmark::DoNotOptimize(mesh.IsDone());
}

TopoDS_Shape rectPrism(double x, double y, double w, double h, double z, double height) {
  BRepBuilderAPI_MakePolygon poly(gp_Pnt(x, y, z), gp_Pnt(x + w, y, z), gp_Pnt(x + w, y + h, z), gp_Pnt(x, y + h, z),
                                  Standard_True);
  return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(poly.Wire()).Face(), gp_Vec(0, 0, height)).Shape();
}

TopoDS_Shape discPrism(double x, double y, double r, double z, double height) {
  gp_Circ circle(gp_Ax2(gp_Pnt(x, y, z), gp_Dir(0, 0, 1)), r);
  TopoDS_Wire wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
  return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(wire).Face(), gp_Vec(0, 0, height)).Shape();
}

bool barePlate() {
  TopoDS_Shape plate = rectPrism(-60, -40, 120, 80, 0, 10);
  displayMesh(plate);
  BRepFilletAPI_MakeFillet fillet(plate);
  for (TopExp_Explorer e(plate, TopAbs_EDGE); e.More(); e.Next()) {
    BRepAdaptor_Curve curve(TopoDS::Edge(e.Current()));
    if (curve.GetType() == GeomAbs_Line && std::abs(curve.Line().Direction().Z()) > 0.99) {
      fillet.Add(2, TopoDS::Edge(e.Current()));
    }
  }
  fillet.Build();
  if (!fillet.IsDone()) return false;
  plate = fillet.Shape();
  displayMesh(plate);
  TopoDS_Compound holes;
  BRep_Builder builder;
  builder.MakeCompound(holes);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) builder.Add(holes, discPrism(-37.5 + 25 * i, -25 + 25 * j, 4, 0, 10));
  }
  plate = BRepAlgoAPI_Cut(plate, holes).Shape();
  displayMesh(plate);
  plate = BRepAlgoAPI_Fuse(plate, discPrism(0, 0, 15, 10, 20)).Shape();
  displayMesh(plate);
  BRepFilletAPI_MakeChamfer chamfer(plate);
  for (TopExp_Explorer e(plate, TopAbs_EDGE); e.More(); e.Next()) {
    BRepAdaptor_Curve curve(TopoDS::Edge(e.Current()));
    if (curve.GetType() == GeomAbs_Circle && std::abs(curve.Circle().Location().Z() - 30) < 1e-6 &&
        std::abs(curve.Circle().Radius() - 15) < 1e-6) {
      chamfer.Add(1, TopoDS::Edge(e.Current()));
    }
  }
  chamfer.Build();
  if (!chamfer.IsDone()) return false;
  displayMesh(chamfer.Shape());
  return true;
}

enum class ChainMesh { none, newFaces, finalBody };

bool bareChain(int pads, ChainMesh meshing) {
  TopoDS_Shape body;
  for (int i = 0; i < pads; ++i) {
    TopoDS_Shape pad = rectPrism(-5, -5, 10, 10, 5.0 * i, 5);
    TopoDS_Shape before = body;
    body = i == 0 ? pad : BRepAlgoAPI_Fuse(body, pad).Shape();
    if (meshing == ChainMesh::newFaces) dulko::bench::meshNewFaces(before, body);
  }
  if (meshing == ChainMesh::finalBody) dulko::bench::mesh(body);
  return !body.IsNull();
}

std::string chainScript(int pads) {
  std::string text = "dcmd 1\nsketch on XY -> $s\nrect $s at (-5, -5) width \"10\" height \"10\"\n"
                     "extrude profile ($s, 0) distance \"5\" -> $b\n!pump\n";
  for (int i = 1; i < pads; ++i) {
    text += "sketch on face ($b, facing (0, 0, 1)) -> $s\nrect $s at (-5, -5) width \"10\" height \"10\"\n"
            "extrude profile ($s, 0) distance \"5\" join $b\n!pump\n";
  }
  return text + "!assert bodies == 1\n!assert bbox $b ~= (10, 10, " + std::to_string(5 * pads) + ")\n";
}

// The engine side against the bare side, each going first in turn so that a change of load
// weighs on both alike; "ratio" is engine / bare.
template <typename Engine, typename Bare>
void compare(benchmark::State& state, Engine engine, Bare bare, const char* engineName = "replay_ms") {
  double engineTime = 0, plain = 0, engineCpu = 0, plainCpu = 0;
  int turn = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const bool engineTurn = (k == 0) == (turn % 2 == 0);
      const auto t0 = Clock::now();
      const double c0 = cpuSeconds();
      bool ok = engineTurn ? engine() : bare();
      (engineTurn ? engineTime : plain) += seconds(t0, Clock::now());
      (engineTurn ? engineCpu : plainCpu) += cpuSeconds() - c0;
      if (!ok) {
        state.SkipWithError(engineTurn ? "the engine side failed" : "the bare calls failed");
        return;
      }
    }
    ++turn;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters[engineName] = engineTime / n * 1e3;
  state.counters["bare_ms"] = plain / n * 1e3;
  state.counters["ratio"] = engineTime / plain;
  state.counters["ratio_cpu"] = engineCpu / plainCpu;
}

void BM_PlateReplayOverBare(benchmark::State& state) {
  std::string script;
  if (!dulko::cli::readFile(std::string(DULKO_EXAMPLES) + "/plate.dcmd", script)) {
    state.SkipWithError("examples/plate.dcmd is missing");
    return;
  }
  compare(state, [&] { return replayScript(script); }, barePlate);
}

void BM_ChainReplayOverBare(benchmark::State& state) {
  const int pads = static_cast<int>(state.range(0));
  const std::string script = chainScript(pads);
  double wall[3] = {0, 0, 0}, cpu[3] = {0, 0, 0};  // replay, fuses, fuses with the new faces' mesh
  int turn = 0;
  for (auto _ : state) {
    // Each side goes first in turn, so that a change of load weighs on all alike.
    for (int k = 0; k < 3; ++k) {
      const int side = (k + turn) % 3;
      const auto t0 = Clock::now();
      const double c0 = cpuSeconds();
      const bool ok = side == 0   ? replayScript(script)
                      : side == 1 ? bareChain(pads, ChainMesh::none)
                                  : bareChain(pads, ChainMesh::newFaces);
      wall[side] += seconds(t0, Clock::now());
      cpu[side] += cpuSeconds() - c0;
      if (!ok) {
        state.SkipWithError(side == 0 ? "the script did not replay" : "the bare calls failed");
        return;
      }
    }
    ++turn;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["replay_ms"] = wall[0] / n * 1e3;
  state.counters["fuse_ms"] = wall[1] / n * 1e3;
  state.counters["fuse_mesh_ms"] = wall[2] / n * 1e3;
  state.counters["ratio_fuse"] = wall[0] / wall[1];
  state.counters["ratio_mesh"] = wall[0] / wall[2];
  state.counters["ratio_fuse_cpu"] = cpu[0] / cpu[1];
  state.counters["ratio_mesh_cpu"] = cpu[0] / cpu[2];
}

// A line of text engraved 1 deep into a plate: every glyph region a profile of one cut. Timed
// against the same script without the engraving, each going first in turn; "per_char_ms" is the
// difference over the line's characters.
constexpr char kEngravedLine[] = "Engraved line of text, 0123456789";
constexpr int kEngravedRegions = 30;  // the line's closed glyph outlines

std::string engraveScript(bool engrave) {
  std::string text = std::string("dcmd 1\nsketch on XY -> $s\nrect $s at (0, 0) width \"300\" height \"20\"\n") +
                     "extrude profile ($s, 0) distance \"4\" -> $plate\n!pump\n"
                     "sketch on face ($plate, facing (0, 0, 1)) -> $t\npoint $t at (150, 10) -> $anchor\n"
                     "text $t \"" + kEngravedLine + "\" at $anchor height \"8\" font inter align centre\n!pump\n" +
                     "!assert regions $t == " + std::to_string(kEngravedRegions) + "\n";
  if (!engrave) return text;
  text += "extrude";
  for (int i = 0; i < kEngravedRegions; ++i) text += " profile ($t, " + std::to_string(i) + ")";
  return text + " distance \"-1\" cut $plate -> $e\n!pump\n!assert feature $e == ok\n";
}

void BM_EngraveLineReplay(benchmark::State& state) {
  const std::string scripts[2] = {engraveScript(false), engraveScript(true)};
  double wall[2] = {0, 0};
  int turn = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const int side = (k + turn) % 2;
      const auto t0 = Clock::now();
      const bool ok = replayScript(scripts[side]);
      wall[side] += seconds(t0, Clock::now());
      if (!ok) {
        state.SkipWithError(side == 0 ? "the plate did not replay" : "the engraving did not replay");
        return;
      }
    }
    ++turn;
  }
  const double n = static_cast<double>(state.iterations());
  const double chars = static_cast<double>(sizeof kEngravedLine - 1);
  state.counters["plate_ms"] = wall[0] / n * 1e3;
  state.counters["engraved_ms"] = wall[1] / n * 1e3;
  state.counters["per_char_ms"] = (wall[1] - wall[0]) / n / chars * 1e3;
}

// The chain saved as a project, described as `dulko3d describe` does.
void BM_ChainDescribeOverBare(benchmark::State& state) {
  const int pads = static_cast<int>(state.range(0));
  auto parsed = dulko::serial::parse(chainScript(pads));
  dulko::harness::Replay replay;
  if (!parsed.ok() || dk_engine_create(&replay.engine) != DK_STATUS_OK || !replay.run(*parsed.value)) {
    state.SkipWithError("the chain did not replay");
    return;
  }
  std::size_t length = 0;
  dk_engine_save(replay.engine, nullptr, 0, &length);
  std::string text(length + 1, '\0');
  dk_engine_save(replay.engine, text.data(), text.size(), &length);
  text.resize(length);
  char folder[] = "/tmp/dulko-describe-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string document = std::string(folder) + "/document.json";
  std::FILE* file = std::fopen(document.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    if (file != nullptr) std::fclose(file);
    state.SkipWithError("the project could not be written");
    return;
  }
  std::fclose(file);
  compare(
      state,
      [&] {
        std::string out, err;
        return dulko::cli::main({"describe", document}, out, err) == 0;
      },
      [pads] { return bareChain(pads, ChainMesh::finalBody); }, "describe_ms");
  std::remove(document.c_str());
  rmdir(folder);
}

BENCHMARK(BM_PlateReplayOverBare)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainReplayOverBare)->Arg(100)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngraveLineReplay)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainDescribeOverBare)->Arg(200)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
