// A chain of 100 pads built through the C interface (submit and pump, events drained and freed)
// against the same commands applied to a document and regenerated directly: 100 squares of
// 10 x 10, each sketched on the top face of the last pad and padded 5, joined into one body.
// Both builds run in the same loop and are timed apart; the counter "ratio" is engine / direct.
#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "capi/dulko.h"
#include "capi/engine.h"
#include "doc/document.h"
#include "geom/numbering.h"
#include "rebuild/face_query.h"
#include "rebuild/rebuild.h"

namespace {

using namespace dulko;
using Clock = std::chrono::steady_clock;

constexpr double kSide = 10;
constexpr const char* kPad = "5";

// The face of the body that looks up and lies highest.
std::uint32_t topFace(const geom::ShapePtr& body) {
  auto faces = body ? geom::faceList(body) : Result<std::vector<geom::FaceInfo>>(makeError(ErrorCode::NotFound, ""));
  std::uint32_t best = 0;
  double height = -1e300;
  if (!faces) return best;
  for (std::uint32_t i = 0; i < faces->size(); ++i) {
    const geom::FaceInfo& f = (*faces)[i];
    if (f.planar && std::abs(f.normal[2] - 1) < 1e-9 && f.centroid[2] > height) {
      height = f.centroid[2];
      best = i;
    }
  }
  return best;
}

doc::Command sketchOn(Id body, std::uint32_t face) {
  doc::Command c(doc::CommandKind::CreateSketchOnFace);
  doc::Ref ref;
  ref.anchorKind = doc::AnchorKind::feature;
  ref.anchor = body;
  ref.selector = doc::Selector::faceIndex;
  ref.selectorIndex = face;
  c.refs = {ref};
  return c;
}

doc::Command sketchOnXY() {
  doc::Command c(doc::CommandKind::CreateSketch);
  c.plane = kOriginPlaneXY;
  return c;
}

// The square centred on the sketch's origin, which sits at the face's centroid on a face.
doc::Command square(Id sketch, bool onFace) {
  doc::Command c(doc::CommandKind::SketchAddRectangle);
  c.subject = sketch;
  c.expression = std::to_string(kSide);
  c.expression2 = c.expression;
  c.x = onFace ? -kSide / 2 : 0;
  c.y = c.x;
  return c;
}

doc::Command pad(Id sketch, Id joinTo) {
  doc::Command c(doc::CommandKind::CreateExtrude);
  doc::Ref profile;
  profile.anchorKind = doc::AnchorKind::feature;
  profile.anchor = sketch;
  profile.selector = doc::Selector::profileIndex;
  c.refs = {profile};
  c.expression = std::string(kPad);  // built first: g++ 12 misjudges assigning a literal here
  if (joinTo != kNoId) {
    c.op = doc::ExtrudeOp::join;
    c.ids = {joinTo};
  }
  return c;
}

// Builds the chain with `apply` (the applied id, 0 on a refusal) and `pump` (false when a
// feature did not build), reading the body from `shape`.
bool chain(int pads, const std::function<Id(doc::Command)>& apply, const std::function<bool()>& pump,
           const std::function<geom::ShapePtr(Id)>& shape) {
  Id body = kNoId;
  for (int i = 0; i < pads; ++i) {
    const Id sketch = body == kNoId ? apply(sketchOnXY()) : apply(sketchOn(body, topFace(shape(body))));
    if (sketch == kNoId || apply(square(sketch, body != kNoId)) == kNoId) return false;
    const Id padded = apply(pad(sketch, body));
    if (padded == kNoId || !pump()) return false;
    if (body == kNoId) body = padded;
  }
  return true;
}

bool throughEngine(int pads) {
  DkEngine* engine = nullptr;
  if (dk_engine_create(&engine) != DK_STATUS_OK) return false;
  auto apply = [&](doc::Command c) -> Id {
    auto* handle = new DkCommand{};
    static_cast<doc::Command&>(*handle) = std::move(c);
    DkSubmitResult r{};
    return dk_engine_submit(engine, handle, &r) == DK_STATUS_OK ? r.id : kNoId;
  };
  auto pump = [&] {
    dk_engine_pump(engine);
    bool built = true;
    DkEvent* event = nullptr;
    while (dk_engine_poll_event(engine, &event) == DK_STATUS_OK && event != nullptr) {
      // Sketch edits report their changes too, with their seq; the pump's state events have none.
      if (dk_event_kind(event) == DK_EVENT_FEATURE_CHANGED && dk_event_seq(event) == 0) built = false;
      if (DkMesh* mesh = dk_event_take_mesh(event)) {
        benchmark::DoNotOptimize(dk_mesh_view(mesh));
        dk_mesh_release(mesh);
      }
      dk_event_free(event);
    }
    return built;
  };
  auto shape = [&](Id body) { return engine->cache.bodyShape(body); };
  const bool ok = chain(pads, apply, pump, shape);
  dk_engine_destroy(engine);
  return ok;
}

bool direct(int pads) {
  doc::Document d;
  rebuild::Cache cache;
  rebuild::CacheFaceOracle oracle(d, cache);
  capi::EngineAssets assets;
  d.faceOracle = &oracle;
  d.assets = &assets;
  auto apply = [&](doc::Command c) -> Id {
    auto applied = d.apply(c);
    return applied ? applied->id : kNoId;
  };
  auto pump = [&] {
    rebuild::Report r = rebuild::run(d, cache, geom::Deflection{});
    benchmark::DoNotOptimize(r);
    return r.failed.empty() && r.blocked.empty();
  };
  auto shape = [&](Id body) { return cache.bodyShape(body); };
  return chain(pads, apply, pump, shape);
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_ChainThroughEngineOverDirect(benchmark::State& state) {
  const int pads = static_cast<int>(state.range(0));
  double engine = 0, bare = 0;
  bool engineFirst = true;
  for (auto _ : state) {
    // Taking turns to go first keeps the allocator's and the kernel's warm-up out of the ratio.
    double took[2] = {0, 0};
    bool built = true;
    for (int turn = 0; turn < 2; ++turn) {
      const bool viaEngine = (turn == 0) == engineFirst;
      const auto t0 = Clock::now();
      built = (viaEngine ? throughEngine(pads) : direct(pads)) && built;
      took[viaEngine ? 0 : 1] = seconds(t0, Clock::now());
    }
    engineFirst = !engineFirst;
    if (!built) {
      state.SkipWithError("the chain did not build");
      return;
    }
    engine += took[0];
    bare += took[1];
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engine / n * 1e3;
  state.counters["direct_ms"] = bare / n * 1e3;
  state.counters["ratio"] = engine / bare;
}

BENCHMARK(BM_ChainThroughEngineOverDirect)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
