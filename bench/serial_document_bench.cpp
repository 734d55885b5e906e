// The document file on large documents: writing symbols chained against id order (the written
// order must not cost one walk of the table per symbol), and writing and reading documents of many
// sketches and of many features of every kind. Each figure pairs two sizes timed in the same loop
// (in processor time), and reading is set against parsing the same text alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "doc/model/document.h"
#include "serial/document/document_json.h"
#include "serial/document/json.h"

namespace {

using namespace dulko;
using namespace dulko::serial;

// Symbols s0 .. s(n-1) where each uses the next: every symbol must be written after one with a
// larger id, the order a walk of ascending ids meets last.
std::unique_ptr<doc::Document> chainedSymbols(int n) {
  // Returns null when a definition is refused, so the caller has to check the result before using
  // it.
  auto d = std::make_unique<doc::Document>();
  std::vector<Id> ids;
  // All names are registered first with the plain definition "1", because the definitions set in
  // the next loop refer forward to names that come later in this one.
  for (int i = 0; i < n; ++i) ids.push_back(*d->symbols.addParameter("s" + std::to_string(i), "1", expr::Unit::Number));
  // The loop stops one short, so the last symbol keeps "1" and ends the chain. With n = 3, s0
  // becomes "s1 + 1", s1 becomes "s2 + 1" and s2 stays "1", which makes s2, s1, s0 the order that
  // puts a symbol after the one it uses.
  for (int i = 0; i + 1 < n; ++i) {
    if (!d->symbols.setDefinition(ids[i], "s" + std::to_string(i + 1) + " + 1")) return nullptr;
  }
  return d;
}

// `count` sketches of 20 items each: the datum frame, a rectangle of four points and lines, a
// circle with its centre, two loose points, two constraints and a driving distance.
std::unique_ptr<doc::Document> sketches(int count) {
  // The 20 items add up as 10 points (3 datum, 4 corners, 1 centre, 2 loose), 6 lines (2 axes, 4
  // sides), 1 circle, 2 constraints and 1 distance.
  auto d = std::make_unique<doc::Document>();
  for (int k = 0; k < count; ++k) {
    doc::Feature f;
    f.id = d->nextId++;
    f.kind = doc::FeatureKind::sketch;
    f.name = d->mintFeatureName(doc::FeatureKind::sketch);
    f.part = kDefaultPartId;
    doc::Sketch s;
    s.plane = kOriginPlaneXY;
    // Ids come from the document's own counter, so they stay unique across all its sketches and
    // features. The datum argument fills both trailing flags of the item.
    auto point = [&](double u, double v, bool datum) {
      s.points.push_back({d->nextId++, u, v, datum, datum});
      return s.points.back().id;
    };
    auto line = [&](Id a, Id b, bool datum) {
      s.lines.push_back({d->nextId++, a, b, datum, datum});
      return s.lines.back().id;
    };
    s.origin = point(0, 0, true);
    // The inner call runs first, so the axis end point is stored and takes its id before the line
    // that refers to it.
    s.xAxis = line(s.origin, point(1, 0, true), true);
    s.yAxis = line(s.origin, point(0, 1, true), true);
    const Id p[4] = {point(0, 0, false), point(10.5, 0, false), point(10.5, 7.25, false), point(0, 7.25, false)};
    Id l[4];
    // The modulo closes the outline: for i = 3 the end index is 4 % 4 = 0, which joins the last
    // corner back to the first.
    for (int i = 0; i < 4; ++i) l[i] = line(p[i], p[(i + 1) % 4], false);
    const Id centre = point(5, 3, false);
    s.circles.push_back({d->nextId++, centre, kNoId, 1.5, false});
    point(20, 20, false);
    point(-3, 0.1, false);
    s.constraints.push_back({d->nextId++, doc::ConstraintKind::horizontal, l[0], kNoId, kNoId});
    s.constraints.push_back({d->nextId++, doc::ConstraintKind::parallel, l[0], l[2], kNoId});
    // The value agrees with the drawn corners, p[0] at (0, 0) and p[1] at (10.5, 0), so the
    // geometry meets its dimension as stored and no solve is needed here.
    s.distances.push_back({*d->symbols.addDimension("10.5", expr::Unit::Length), p[0], p[1]});
    f.payload = std::move(s);
    d->features.push_back(std::move(f));
  }
  return d;
}

// --- Features of every kind ---

struct Blocks {
  // Held by reference: the document belongs to the caller and must outlive this object.
  doc::Document& d;
  int left;  // features still to add

  // Mints a new symbol on each call, so no two payload fields share a dimension. The symbol is in
  // the table before the payload reaches add, and it stays there even if add then drops the
  // feature.
  Id dim(expr::Unit unit = expr::Unit::Length) { return *d.symbols.addDimension("1", unit); }

  // Appends a feature of the kind with its payload; false once the count is reached.
  template <class P>
  Id add(doc::FeatureKind kind, P payload) {
    // Once this returns kNoId it does so for the rest of the block too, since the count never
    // rises again. Later payloads may then hold kNoId in their references, but they are dropped as
    // well, so no stored feature points at a missing one.
    if (left <= 0) return kNoId;
    --left;
    doc::Feature f;
    f.id = d.nextId++;
    f.kind = kind;
    f.name = d.mintFeatureName(kind);
    f.part = kDefaultPartId;
    f.payload = std::move(payload);
    d.features.push_back(std::move(f));
    // Read from the stored element, as f has been moved from.
    return d.features.back().id;
  }

  // A datum frame and a rectangle; `lines` receives the rectangle's four lines.
  Id sketch(Id plane, std::vector<Id>& lines) {
    // Carries no constraints or distances, unlike the sketches above. `lines` is filled even when
    // add drops the sketch, so the block can go on indexing its four entries.
    doc::Sketch s;
    s.plane = plane;
    auto point = [&](double u, double v, bool datum) {
      s.points.push_back({d.nextId++, u, v, datum, datum});
      return s.points.back().id;
    };
    auto line = [&](Id a, Id b, bool datum) {
      s.lines.push_back({d.nextId++, a, b, datum, datum});
      return s.lines.back().id;
    };
    s.origin = point(0, 0, true);
    s.xAxis = line(s.origin, point(1, 0, true), true);
    s.yAxis = line(s.origin, point(0, 1, true), true);
    const Id p[4] = {point(0, 0, false), point(10, 0, false), point(10, 7, false), point(0, 7, false)};
    lines.clear();
    for (int i = 0; i < 4; ++i) lines.push_back(line(p[i], p[(i + 1) % 4], false));
    return add(doc::FeatureKind::sketch, std::move(s));
  }

  // Picks a region of the sketch by the lines that bound it, here the four sides of the rectangle.
  static doc::Ref profile(Id sketch, const std::vector<Id>& lines) {
    doc::Ref r = doc::wholeFeatureRef(sketch);
    r.selector = doc::Selector::profileIndex;
    r.profileEntities = lines;
    return r;
  }
  static FaceIdentity wall(Id body, Id line) { return {body, FaceRole::wall, {line}, {}}; }
  static doc::Ref face(Id body, std::uint32_t index, Id line) {
    doc::Ref r = doc::wholeFeatureRef(body);
    r.selector = doc::Selector::faceIndex;
    r.selectorIndex = index;
    r.face = wall(body, line);
    r.hasFaceWitness = true;
    // Shifts with the index so that the faces of one body get different witnesses: index 0 gives
    // 2.5 and index 2 gives 4.5.
    r.faceU = 2.5 + index;
    r.faceV = 0.125;
    return r;
  }
  static doc::Ref edge(Id body, std::uint32_t index, Id sketch, Id line) {
    doc::Ref r = doc::wholeFeatureRef(body);
    r.selector = doc::Selector::edgeIndex;
    r.selectorIndex = index;
    // The edge is described by the two faces that meet in it: the end cap, named by the whole
    // sketch, and the wall raised from one line. The witness below is taken on side a, the cap.
    r.edge.a = {body, FaceRole::endCap, {sketch}, {}};
    r.edge.b = wall(body, line);
    r.edgeWitness = doc::EdgeWitnessSide::a;
    r.edgeU = 1.5;
    r.edgeV = 0.25 + index;
    r.hasEdgeFlips = true;
    r.edgeFlippedB = true;
    return r;
  }

  // One block of every kind: two sketches, then each other kind on what the block made.
  void block() {
    using K = doc::FeatureKind;
    // l holds the lines of the XY sketch, used for profiles, axes and faces; pl those of the XZ
    // sketch, used as paths.
    std::vector<Id> l, pl;
    const Id s = sketch(kOriginPlaneXY, l);
    // The returned id is not needed, because later features reach this sketch through its lines in
    // pl.
    sketch(kOriginPlaneXZ, pl);
    doc::ExtrudePayload e;
    e.profiles = {profile(s, l)};
    e.direction = doc::ExtrudeDirection::twoSides;
    e.distance = dim();
    e.distance2 = dim();
    const Id e1 = add(K::extrude, e);
    doc::ExtrudePayload cut;
    cut.profiles = {profile(s, l)};
    // Ends at a wall of the first extrude, so this payload sets no distance.
    cut.extent = doc::ExtrudeExtent::toObject;
    cut.to = face(e1, 1, l[1]);
    cut.op = doc::ExtrudeOp::cut;
    cut.targets = {doc::wholeFeatureRef(e1)};
    add(K::extrude, cut);
    doc::ExtrudePayload e2p;
    e2p.profiles = {profile(s, l)};
    e2p.distance = dim();
    // A second plain body, kept for the bevels, the combine and the mirror plane below.
    const Id e2 = add(K::extrude, e2p);
    doc::RevolvePayload r;
    r.profiles = {profile(s, l)};
    r.axis = doc::sketchEntityRef(l[0]);
    r.angle = dim(expr::Unit::Angle);
    const Id rev = add(K::revolve, r);
    doc::SweepPayload w;
    w.profiles = {profile(s, l)};
    w.path = doc::sketchEntityRef(pl[0]);
    const Id sweep = add(K::sweep, w);
    doc::ThreadPayload t;
    t.faces = {face(e1, 0, l[0]), face(e1, 2, l[2])};
    t.pitch = dim();
    t.length = dim();
    add(K::thread, t);
    for (const K kind : {K::fillet, K::chamfer}) {
      doc::BevelPayload b;
      b.edges = {edge(e2, 0, s, l[0]), edge(e2, 1, s, l[1])};
      // Two fresh ids, as many as there are edges. They come from the shared counter, so they
      // cannot clash with a feature or sketch item.
      b.flats = {d.nextId++, d.nextId++};
      b.size = dim();
      add(kind, b);
    }
    doc::ShellPayload h;
    h.faces = {face(rev, 0, l[0]), face(rev, 1, l[1])};
    h.thickness = dim();
    add(K::shell, h);
    doc::CombinePayload c;
    c.op = doc::ExtrudeOp::join;
    c.bodies = {doc::wholeFeatureRef(e1), doc::wholeFeatureRef(e2)};
    add(K::combine, c);
    Id copy = kNoId;
    // The order matters: copy is assigned in both rounds and must end up with the id from K::copy,
    // which the ring pattern below takes as its seed. The move acts on the first extrude, the copy
    // on the revolve.
    for (const K kind : {K::move, K::copy}) {
      doc::TransformPayload m;
      m.bodies = {doc::wholeFeatureRef(kind == K::move ? e1 : rev)};
      m.offsetX = dim(), m.offsetY = dim(), m.offsetZ = dim();
      m.rotateX = dim(expr::Unit::Angle), m.rotateY = dim(expr::Unit::Angle), m.rotateZ = dim(expr::Unit::Angle);
      copy = add(kind, m);
    }
    // Fills both directions of the pattern, a count with three steps for each, while the ring
    // below uses one count with an axis and an angle.
    doc::PatternPayload grid;
    grid.seeds = {doc::wholeFeatureRef(e1)};
    grid.count = dim(expr::Unit::Number);
    grid.stepX = dim(), grid.stepY = dim(), grid.stepZ = dim();
    grid.countV = dim(expr::Unit::Number);
    grid.stepVX = dim(), grid.stepVY = dim(), grid.stepVZ = dim();
    add(K::pattern, grid);
    doc::PatternPayload ring;
    ring.seeds = {doc::wholeFeatureRef(copy)};
    ring.bodies = ring.mintsBody = true;
    ring.count = dim(expr::Unit::Number);
    ring.axis = doc::sketchEntityRef(l[1]);
    ring.angle = dim(expr::Unit::Angle);
    add(K::pattern, ring);
    doc::MirrorPayload mirror;
    mirror.seeds = {doc::wholeFeatureRef(sweep)};
    mirror.plane = face(e2, 3, l[3]);
    add(K::mirror, mirror);
    doc::PlanePayload offset;
    offset.offsetX = dim(), offset.offsetY = dim(), offset.offsetZ = dim();
    offset.rotateX = dim(expr::Unit::Angle), offset.rotateY = dim(expr::Unit::Angle);
    offset.rotateZ = dim(expr::Unit::Angle);
    // The id is kept because the canvas below lies on this plane.
    const Id plane = add(K::plane, offset);
    doc::PlanePayload along;
    along.kind = doc::PlaneKind::alongPath;
    along.path = doc::sketchEntityRef(pl[1]);
    along.position = dim(expr::Unit::Number);
    add(K::plane, along);
    doc::CanvasPayload canvas;
    canvas.image = std::string(64, 'b');
    canvas.file = "photo.png";
    canvas.plane = plane;
    canvas.offsetU = dim(), canvas.offsetV = dim(), canvas.angle = dim(expr::Unit::Angle), canvas.width = dim();
    canvas.opacity = dim(expr::Unit::Number);
    add(K::canvas, canvas);
    // Reuses copy, which the ring pattern no longer needs: after the loop it holds the paste, the
    // body the remove feature then takes away.
    for (const K kind : {K::import, K::paste}) {
      doc::ImportPayload i;
      i.shape = std::string(64, 'a');
      // Both assignments hang on the condition, joined by the comma, so a paste leaves source and
      // file unset.
      if (kind == K::import) i.source = std::string(64, 'c'), i.file = "part.step";
      copy = add(kind, i);
    }
    doc::RemovePayload remove;
    remove.bodies = {doc::wholeFeatureRef(copy)};
    add(K::remove, remove);
  }
};

// `count` features, blocks of every kind repeated; the last block is cut short.
std::unique_ptr<doc::Document> everyKind(int count) {
  auto d = std::make_unique<doc::Document>();
  // A full block adds 23 features. A count of 200 gives 8 blocks (184) and the first 16 features
  // of a ninth, up to the ring pattern; 400 gives 17 blocks (391) and 9 more, up to the fillet.
  Blocks b{*d, count};
  while (b.left > 0) b.block();
  return d;
}

// Processor time of this thread, so that other work on a shared machine does not tilt a ratio.
double threadSeconds() {
  // Work handed to other threads does not show in this clock, so the figures hold for code that
  // runs on the calling thread.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Times one call of f, including the destruction of temporaries made inside it. The callers below
// build their result within the lambda, so freeing it counts towards the figure.
template <class F>
double seconds(F&& f) {
  const double t0 = threadSeconds();
  f();
  return threadSeconds() - t0;
}

void BM_WriteChainedSymbols(benchmark::State& state) {
  // Built once, outside the loop, so that the cost of making the chains stays out of the timings.
  const auto small = chainedSymbols(10000), large = chainedSymbols(20000);
  if (!small || !large) {
    state.SkipWithError("the chain was not built");
    return;
  }
  double smallSeconds = 0, largeSeconds = 0;
  for (auto _ : state) {
    smallSeconds += seconds([&] { benchmark::DoNotOptimize(writeDocument(*small)); });
    largeSeconds += seconds([&] { benchmark::DoNotOptimize(writeDocument(*large)); });
  }
  // Both sums cover the same number of iterations, so they divide directly. Twice the symbols
  // should give about 2 for linear work; a walk of the table per symbol would push it towards 4.
  state.counters["ratio_20k_over_10k"] = largeSeconds / smallSeconds;
  state.counters["ms_10k"] = 1e3 * smallSeconds / static_cast<double>(state.iterations());
}

// Writing and reading 1,000 and 2,000 sketches; reading against parsing the same text alone.
void BM_Sketches(benchmark::State& state) {
  const auto small = sketches(1000), large = sketches(2000);
  const std::string smallText = writeDocument(*small), largeText = writeDocument(*large);
  // Checked once up front, because the loop throws its results away and would time a failing read
  // without notice.
  if (!readDocument(smallText) || !readDocument(largeText)) {
    state.SkipWithError("a written document did not read");
    return;
  }
  double writeSmall = 0, writeLarge = 0, readSmall = 0, readLarge = 0, parseLarge = 0;
  for (auto _ : state) {
    writeSmall += seconds([&] { benchmark::DoNotOptimize(writeDocument(*small)); });
    writeLarge += seconds([&] { benchmark::DoNotOptimize(writeDocument(*large)); });
    readSmall += seconds([&] { benchmark::DoNotOptimize(readDocument(smallText)); });
    readLarge += seconds([&] { benchmark::DoNotOptimize(readDocument(largeText)); });
    parseLarge += seconds([&] { benchmark::DoNotOptimize(parseJson(largeText)); });
  }
  state.counters["write_ratio_2k_over_1k"] = writeLarge / writeSmall;
  state.counters["read_ratio_2k_over_1k"] = readLarge / readSmall;
  // Both sums use the same text, so 1.5 would mean that a full read costs half as much again as
  // parsing alone.
  state.counters["read_over_parse"] = readLarge / parseLarge;
  state.counters["MB"] = static_cast<double>(largeText.size()) / 1e6;
}

// Writing and reading 200 and 400 features of every kind; reading against parsing alone.
void BM_EveryKind(benchmark::State& state) {
  const auto small = everyKind(200), large = everyKind(400);
  const std::string smallText = writeDocument(*small), largeText = writeDocument(*large);
  // Goes over pointers, since a braced list of the strings themselves would copy both texts.
  for (const std::string* text : {&smallText, &largeText}) {
    auto read = readDocument(*text);
    if (!read) {
      state.SkipWithError((read.error->message + " @ " + std::to_string(read.error->position)).c_str());
      return;
    }
  }
  // Sums, and the fastest run of each, which a machine shared with other work disturbs least.
  double writeSmall = 0, writeLarge = 0, readSmall = 0, readLarge = 0, parseLarge = 0;
  // In seconds, far above any real run, so the first measurement replaces it.
  double fastest[5] = {1e9, 1e9, 1e9, 1e9, 1e9};
  // The slot numbers tie the calls in the loop to the ratios at the end: 0 and 1 write small and
  // large, 2 and 3 read small and large, 4 parses large. A change to one place needs the same
  // change in the other.
  auto timed = [&fastest](int slot, double& sum, auto&& f) {
    const double t = seconds(f);
    sum += t;
    fastest[slot] = std::min(fastest[slot], t);
  };
  for (auto _ : state) {
    timed(0, writeSmall, [&] { benchmark::DoNotOptimize(writeDocument(*small)); });
    timed(1, writeLarge, [&] { benchmark::DoNotOptimize(writeDocument(*large)); });
    timed(2, readSmall, [&] { benchmark::DoNotOptimize(readDocument(smallText)); });
    timed(3, readLarge, [&] { benchmark::DoNotOptimize(readDocument(largeText)); });
    timed(4, parseLarge, [&] { benchmark::DoNotOptimize(parseJson(largeText)); });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["write_ratio_400_over_200"] = writeLarge / writeSmall;
  state.counters["read_ratio_400_over_200"] = readLarge / readSmall;
  state.counters["read_over_parse"] = readLarge / parseLarge;
  state.counters["fastest_write_ratio"] = fastest[1] / fastest[0];
  state.counters["fastest_read_ratio"] = fastest[3] / fastest[2];
  state.counters["fastest_read_over_parse"] = fastest[3] / fastest[4];
  // Seconds to microseconds, then per iteration and per feature: 0.4 s over 10 iterations is
  // 40,000 us a run, or 100 us a feature. The 400 must match the size given to everyKind above.
  state.counters["us_write_per_feature"] = 1e6 * writeLarge / n / 400;
  state.counters["us_read_per_feature"] = 1e6 * readLarge / n / 400;
  state.counters["KB"] = static_cast<double>(largeText.size()) / 1e3;
}

// The time the library prints for these benchmarks spans a whole iteration, all sizes together;
// the figures for one size or one step are in the counters. The minimum of two seconds gives the
// sums more iterations to average over.
BENCHMARK(BM_WriteChainedSymbols)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Sketches)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EveryKind)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
