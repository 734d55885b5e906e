// A chain of 100 pads built through the C interface (submit and pump, events drained and freed)
// against the same commands applied to a document and regenerated directly: 100 squares of
// 10 x 10, each sketched on the top face of the last pad and padded 5, joined into one body.
// The two chains grow a pad at a time side by side, each step timed apart; "ratio" is engine / direct.
#include <chrono>
#include <cmath>
#include <string>

#include <benchmark/benchmark.h>

#include "capi/dulko.h"
#include "capi/engine.h"
#include "doc/model/document.h"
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

// One way of building the chain, a pad at a time.
class Chain {
 public:
  virtual ~Chain() = default;

  // Sketches the next square (on the top face of the body once there is one), pads it and
  // pumps; false when something was refused or did not build.
  bool step() {
    const Id sketch = body_ == kNoId ? apply(sketchOnXY()) : apply(sketchOn(body_, topFace(shape(body_))));
    if (sketch == kNoId || apply(square(sketch, body_ != kNoId)) == kNoId) return false;
    const Id padded = apply(pad(sketch, body_));
    if (padded == kNoId || !pump()) return false;
    if (body_ == kNoId) body_ = padded;
    return true;
  }

 protected:
  virtual Id apply(doc::Command c) = 0;  // the applied id, 0 on a refusal
  virtual bool pump() = 0;                // false when a feature did not build
  virtual geom::ShapePtr shape(Id body) = 0;

 private:
  Id body_ = kNoId;
};

// Through the C interface: submit, pump, every event drained and freed, every mesh taken.
class EngineChain final : public Chain {
 public:
  EngineChain() { ok_ = dk_engine_create(&engine_) == DK_STATUS_OK; }
  ~EngineChain() override { dk_engine_destroy(engine_); }
  bool ok() const { return ok_; }

 protected:
  Id apply(doc::Command c) override {
    auto* handle = new DkCommand{};
    static_cast<doc::Command&>(*handle) = std::move(c);
    DkSubmitResult r{};
    return dk_engine_submit(engine_, handle, &r) == DK_STATUS_OK ? r.id : kNoId;
  }

  bool pump() override {
    dk_engine_pump(engine_);
    bool built = true;
    DkEvent* event = nullptr;
    while (dk_engine_poll_event(engine_, &event) == DK_STATUS_OK && event != nullptr) {
      // Sketch edits report their changes too, with their seq; the pump's state events have none.
      if (dk_event_kind(event) == DK_EVENT_FEATURE_CHANGED && dk_event_seq(event) == 0) built = false;
      if (DkMesh* mesh = dk_event_take_mesh(event)) {
        benchmark::DoNotOptimize(dk_mesh_view(mesh));
        dk_mesh_release(mesh);
      }
      dk_event_free(event);
    }
    return built;
  }

  geom::ShapePtr shape(Id body) override { return engine_->cache.bodyShape(body); }

 private:
  DkEngine* engine_ = nullptr;
  bool ok_ = false;
};

// The document and the regeneration called directly.
class DirectChain final : public Chain {
 public:
  DirectChain() {
    d_.faceOracle = &oracle_;
    d_.assets = &assets_;
  }

 protected:
  Id apply(doc::Command c) override {
    auto applied = d_.apply(c);
    return applied ? applied->id : kNoId;
  }

  bool pump() override {
    rebuild::Report r = rebuild::run(d_, cache_, geom::Deflection{});
    benchmark::DoNotOptimize(r);
    return r.failed.empty() && r.blocked.empty();
  }

  geom::ShapePtr shape(Id body) override { return cache_.bodyShape(body); }

 private:
  doc::Document d_;
  rebuild::Cache cache_;
  rebuild::CacheFaceOracle oracle_{d_, cache_};
  capi::EngineAssets assets_;
};

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_ChainThroughEngineOverDirect(benchmark::State& state) {
  const int pads = static_cast<int>(state.range(0));
  double engine = 0, bare = 0;
  for (auto _ : state) {
    EngineChain viaEngine;
    DirectChain direct;
    bool built = viaEngine.ok();
    // Both chains grow in step, taking turns to go first, so that a change of load on the
    // machine weighs on both alike.
    for (int i = 0; i < pads && built; ++i) {
      for (int turn = 0; turn < 2; ++turn) {
        const bool engineTurn = (turn == 0) == (i % 2 == 0);
        const auto t0 = Clock::now();
        built = (engineTurn ? viaEngine.step() : direct.step()) && built;
        (engineTurn ? engine : bare) += seconds(t0, Clock::now());
      }
    }
    if (!built) {
      state.SkipWithError("the chain did not build");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engine / n * 1e3;
  state.counters["direct_ms"] = bare / n * 1e3;
  state.counters["ratio"] = engine / bare;
}

BENCHMARK(BM_ChainThroughEngineOverDirect)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
