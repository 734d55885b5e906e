// Costs of the modifying operations: threading a boss (against the kernel's own sweep and cut),
// and meshing a filleted plate with holes serially against the kernel's parallel mesher.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepTools.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Ax3.hxx>
#include <gp_Dir2d.hxx>
#include <gp_Pnt2d.hxx>

#include <cmath>
#include <vector>

#include "core/constants.h"
#include "geom/bevel.h"
#include "geom/numbering.h"
#include "geom/occt_shape.h"
#include "geom/occt_sweep.h"
#include "geom/profile.h"
#include "geom/tessellate.h"
#include "geom/thread.h"

namespace {

using namespace dulko;
using namespace dulko::geom;

Loop2d circle(double x, double y, double r, std::uint64_t entity) {
  Loop2d loop;
  loop.kind = LoopKind::circle;
  loop.centre[0] = x;
  loop.centre[1] = y;
  loop.radius = r;
  loop.entity = entity;
  return loop;
}

// A boss of diameter 20 and height 20 (an M20 stud), and the number of its side face.
ShapePtr boss(std::uint32_t& side) {
  Profile2d p;
  p.outer = circle(0, 0, 10, 21);
  p.entities = {21};
  ShapePtr body = *extrude(*makePlanarFace(Frame{}, p), Frame{}, 0, 20, 8);
  auto faces = faceList(body);
  for (std::uint32_t i = 0; i < faces->size(); ++i) {
    if (!(*faces)[i].planar) side = i;
  }
  return body;
}

// Arg 0: pitch in tenths of a millimetre; the thread runs the whole 20 mm.
void BM_ThreadBoss20(benchmark::State& state) {
  std::uint32_t side = 0;
  ShapePtr body = boss(side);
  double const pitch = static_cast<double>(state.range(0)) / 10;
  for (auto _ : state) {
    auto out = thread(body, &side, 1, pitch, 20, 0.1, false, false);
    if (!out.ok()) state.SkipWithError(out.error->message.c_str());
    benchmark::DoNotOptimize(out);
  }
  state.counters["turns"] = 20 / pitch;
}
BENCHMARK(BM_ThreadBoss20)->Arg(25)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare kernel work of the thread above: the same helical sweep cut from the same boss, with
// no description of the face, no naming and no checks.
void BM_ThreadBoss20Kernel(benchmark::State& state) {
  std::uint32_t side = 0;
  ShapePtr body = boss(side);
  double const pitch = static_cast<double>(state.range(0)) / 10;
  double const radius = 10, length = 20;
  geom::detail::ThreadSizes const s = geom::detail::threadSizes(false, pitch, 0.1);
  double const turns = length / pitch;
  CylinderFace const cyl = *faceCylinder(body, side);  // the surface's own axis, as the thread reads it
  gp_Pnt const origin(cyl.origin[0], cyl.origin[1], cyl.origin[2]);
  gp_Dir const axis(cyl.axis[0], cyl.axis[1], cyl.axis[2]);
  for (auto _ : state) {
    gp_Ax3 const placement(origin, axis);
    Handle(Geom_CylindricalSurface) surface = new Geom_CylindricalSurface(placement, radius);
    Handle(Geom2d_Line) line = new Geom2d_Line(gp_Pnt2d(0, 0), gp_Dir2d(2 * kPi, pitch));
    double const turnLength = std::hypot(2 * kPi, pitch);
    BRepBuilderAPI_MakeWire helix;
    for (int i = 0; i < static_cast<int>(std::ceil(turns - 1e-9)); ++i) {
      TopoDS_Edge edge =
          BRepBuilderAPI_MakeEdge(line, surface, i * turnLength, std::min((i + 1) * turnLength, turns * turnLength));
      BRepLib::BuildCurves3d(edge);
      helix.Add(edge);
    }
    gp_Dir const x = placement.XDirection();  // where the helix starts
    auto at = [&](double a, double b) { return origin.Translated(gp_Vec(axis) * b + gp_Vec(x) * a); };
    double const top = radius + 0.1 * pitch, bottom = radius - s.depth;
    BRepBuilderAPI_MakePolygon polygon(at(top, -s.outer), at(top, s.outer), at(bottom, s.inner), at(bottom, -s.inner),
                                       Standard_True);
    BRepOffsetAPI_MakePipeShell pipe(helix.Wire());
    pipe.SetMode(Standard_True);
    pipe.Add(polygon.Wire(), Standard_False, Standard_False);
    pipe.Build();
    pipe.MakeSolid();
    // As the engine runs its Booleans: non-destructive (the boss serves every iteration), and
    // without the inside-out check on two solids known to face out.
    BRepAlgoAPI_Cut groove;
    TopTools_ListOfShape arguments, tools;
    arguments.Append(body->shape);
    tools.Append(pipe.Shape());
    groove.SetArguments(arguments);
    groove.SetTools(tools);
    groove.SetNonDestructive(Standard_True);
    groove.SetCheckInverted(Standard_False);
    groove.Build(Message_ProgressRange());
    if (!groove.IsDone()) state.SkipWithError("the kernel could not cut the groove");
    benchmark::DoNotOptimize(groove.Shape());
  }
}
BENCHMARK(BM_ThreadBoss20Kernel)->Arg(25)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 100 x 60 x 8 plate with 4 x 3 holes, its vertical corners rounded at 5 and the top rims of
// its holes at 1.
ShapePtr filletedPlate() {
  Profile2d p;
  p.outer.points = {0, 0, 100, 0, 100, 60, 0, 60};
  p.outer.edgeEntities = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) p.holes.push_back(circle(20 + 20 * i, 15 + 15 * j, 4, 10 + i * 3 + j));
  }
  p.entities = {100};
  ShapePtr body = *extrude(*makePlanarFace(Frame{}, p), Frame{}, 0, 8, 7);

  std::vector<std::uint32_t> corners, rims;
  auto edges = edgeList(body);
  for (std::uint32_t i = 0; i < edges->size(); ++i) {
    auto const& e = (*edges)[i];
    bool const atCorner = (std::abs(e.midpoint[0]) < 1e-6 || std::abs(e.midpoint[0] - 100) < 1e-6) &&
                          (std::abs(e.midpoint[1]) < 1e-6 || std::abs(e.midpoint[1] - 60) < 1e-6);
    if (e.straight && atCorner) corners.push_back(i);
    if (!e.straight && std::abs(e.midpoint[2] - 8) < 1e-6) rims.push_back(i);
  }
  std::vector<double> five(corners.size(), 5.0), one;
  auto rounded = fillet(body, corners.data(), five.data(), corners.size(), 0, nullptr, nullptr);
  if (!rounded.ok() || corners.size() != 4) return nullptr;
  body = *rounded;
  // Rounding the corners renumbers the edges: find the rims again.
  rims.clear();
  edges = edgeList(body);
  for (std::uint32_t i = 0; i < edges->size(); ++i) {
    auto const& e = (*edges)[i];
    bool const inside = e.midpoint[0] > 10 && e.midpoint[0] < 90 && e.midpoint[1] > 5 && e.midpoint[1] < 55;
    if (!e.straight && inside && std::abs(e.midpoint[2] - 8) < 1e-6) rims.push_back(i);
  }
  one.assign(rims.size(), 1.0);
  auto done = fillet(body, rims.data(), one.data(), rims.size(), 0, nullptr, nullptr);
  return done.ok() && rims.size() == 12 ? *done : nullptr;
}

// The kernel's mesher on the filleted plate; arg 0: 1 parallel, 0 serial; arg 1: deflection
// in micrometres.
void BM_MeshFilletedPlate(benchmark::State& state) {
  ShapePtr body = filletedPlate();
  if (!body) return state.SkipWithError("the plate could not be filleted");
  bool const parallel = state.range(0) != 0;
  double const deflection = static_cast<double>(state.range(1)) / 1000;
  for (auto _ : state) {
    BRepTools::Clean(body->shape);
    BRepMesh_IncrementalMesh mesher(body->shape, deflection, Standard_False, 0.5, parallel);
    benchmark::DoNotOptimize(mesher.IsDone());
  }
  state.SetLabel(parallel ? "parallel" : "serial");
}
BENCHMARK(BM_MeshFilletedPlate)
    ->Args({0, 100})->Args({1, 100})->Args({0, 5})->Args({1, 5})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The display mesh of the same plate through the layer (parallel meshing, then collection).
void BM_TessellateFilletedPlate(benchmark::State& state) {
  ShapePtr body = filletedPlate();
  if (!body) return state.SkipWithError("the plate could not be filleted");
  double const deflection = static_cast<double>(state.range(0)) / 1000;
  std::size_t triangles = 0;
  for (auto _ : state) {
    BRepTools::Clean(body->shape);
    auto mesh = tessellate(body, Deflection{deflection, false});
    triangles = mesh.ok() ? mesh->indices.size() / 3 : 0;
    benchmark::DoNotOptimize(mesh);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_TessellateFilletedPlate)->Arg(100)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
