// The sketch frame of the top sketch of a stack of N pads, each sketch on the previous pad's end
// cap, with distance extents and with every pad stopping at its own datum plane. One frame walks
// the whole stack; the time per level should not grow with N. The baseline is the bare frame
// algebra of one level (three compositions) in a plain loop, timed in the same run. Times are
// the thread's processor time, so a busy machine does not skew the ratios.
#include <time.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "doc/model/document.h"
#include "doc/frames/frames.h"
#include "tests/doc/doc_fixtures.h"

namespace {

using namespace dulko;

Id addFeature(doc::Document& d, doc::FeatureKind kind, doc::Payload payload) {
  return doc::testing::DocBuilder{d}.feature(kind, std::move(payload));
}

Id dimension(doc::Document& d, const std::string& text, expr::Unit unit) { return *d.symbols.addDimension(text, unit); }

// A stack of n pads; returns the top sketch.
Id buildStack(doc::Document& d, int n, bool toPlanes) {
  doc::Ref host;
  Id top = kNoId;
  for (int level = 0; level < n; ++level) {
    doc::Sketch s;
    if (level == 0) s.plane = kOriginPlaneXY;
    else s.face = host;
    Id p[4];
    const double corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i) {
      p[i] = d.nextId++;
      s.points.push_back({p[i], corners[i][0], corners[i][1], false, false});
    }
    for (int i = 0; i < 4; ++i) s.lines.push_back({d.nextId++, p[i], p[(i + 1) % 4], false, false});
    top = addFeature(d, doc::FeatureKind::sketch, std::move(s));

    doc::ExtrudePayload e;
    doc::Ref profile = doc::wholeFeatureRef(top);
    profile.selector = doc::Selector::profileIndex;
    e.profiles = {profile};
    if (toPlanes) {
      doc::PlanePayload plane;
      plane.parent = kOriginPlaneXY;
      plane.offsetX = dimension(d, "0", expr::Unit::Length);
      plane.offsetY = dimension(d, "0", expr::Unit::Length);
      plane.offsetZ = dimension(d, std::to_string(level + 1), expr::Unit::Length);
      plane.rotateX = dimension(d, "0", expr::Unit::Angle);
      plane.rotateY = dimension(d, "0", expr::Unit::Angle);
      plane.rotateZ = dimension(d, "0", expr::Unit::Angle);
      e.extent = doc::ExtrudeExtent::toObject;
      e.to = doc::planeRef(addFeature(d, doc::FeatureKind::plane, std::move(plane)));
    } else {
      e.distance = dimension(d, "1", expr::Unit::Length);
    }
    const Id pad = addFeature(d, doc::FeatureKind::extrude, std::move(e));
    host = doc::wholeFeatureRef(pad);
    host.selector = doc::Selector::faceIndex;
    host.face.maker = pad;
    host.face.role = FaceRole::endCap;
  }
  return top;
}

// One level's worth of frame algebra: the sketch frame on a cap, the cap, and the lineage.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Frame bareLevel(const Frame& below) {
  const double up[3] = {0, 0, 1}, none[3] = {0, 0, 0};
  const Frame cap = doc::composedFrame(below, up, none);
  return doc::placedFrame(Frame{}, doc::placedFrame(cap, Frame{}));
}

void BM_TopSketchFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool toPlanes = state.range(1) != 0;
  doc::Document d;
  const Id top = buildStack(d, n, toPlanes);
  double frameSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    const double t0 = threadSeconds();
    auto frame = d.sketchFrame(top);
    const double t1 = threadSeconds();
    Frame f;
    for (int i = 0; i < n; ++i) {
      f = bareLevel(f);
      benchmark::DoNotOptimize(f);
    }
    const double t2 = threadSeconds();
    if (!frame || frame->origin[2] < n - 1.5) state.SkipWithError("the top sketch is not where it should be");
    benchmark::DoNotOptimize(frame);
    frameSeconds += t1 - t0;
    bareSeconds += t2 - t1;
  }
  const double iterations = static_cast<double>(state.iterations());
  if (iterations > 0 && bareSeconds > 0) {
    state.counters["us_per_level"] = frameSeconds / iterations / n * 1e6;
    state.counters["ratio_to_bare"] = frameSeconds / bareSeconds;
  }
}

BENCHMARK(BM_TopSketchFrame)
    ->ArgNames({"pads", "to_planes"})
    ->ArgsProduct({{50, 100, 200}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
