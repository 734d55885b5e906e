// The document file's JSON reader on one very wide object (its time should grow linearly with the
// member count: repeated names are found through a hash set) and on a 10 MB document-shaped text;
// the binary STL writer against a plain loop that writes the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "serial/document/document_json_refs.h"
#include "serial/document/document_json_writer.h"
#include "serial/document/json.h"
#include "serial/document/stl.h"

namespace {

using namespace dulko;
using namespace dulko::serial;
using Clock = std::chrono::steady_clock;

std::string wideObject(int members) {
  std::string text = "{";
  for (int i = 0; i < members; ++i) {
    if (i > 0) text += ", ";
    text += "\"member" + std::to_string(i) + "\": " + std::to_string(i * 7);
  }
  text += "}";
  return text;
}

void BM_ParseWideObject(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = wideObject(n);
  for (auto _ : state) {
    auto r = parseJson(text);
    if (!r.ok()) state.SkipWithError("the object did not parse");
    benchmark::DoNotOptimize(r.value);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Both sizes in one loop, timed apart, so their ratio comes from the same machine state; each
// tree is dropped (untimed) before the next parse, so both allocate alike.
void BM_WideObjectGrowth(benchmark::State& state) {
  const std::string small = wideObject(100000);
  const std::string large = wideObject(200000);
  double smallSeconds = 0, largeSeconds = 0;
  auto timed = [&state](const std::string& text, double& seconds) {
    const auto t0 = Clock::now();
    auto r = parseJson(text);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    if (!r.ok()) state.SkipWithError("an object did not parse");
  };
  for (auto _ : state) {
    timed(small, smallSeconds);
    timed(large, largeSeconds);
  }
  if (smallSeconds > 0) state.counters["ratio_200k_over_100k"] = largeSeconds / smallSeconds;
}

// Features as the document writer lays them out: block objects with references, ids and numbers.
std::string documentText(std::size_t atLeast) {
  std::vector<std::string> features;
  std::size_t size = 0;
  for (Id id = 2000; size < atLeast; id += 10) {
    doc::Ref profile;
    profile.anchorKind = doc::AnchorKind::feature;
    profile.anchor = id - 10;
    profile.selector = doc::Selector::profileIndex;
    profile.profileEntities = {id - 9, id - 8, id - 7, id - 6};
    doc::Ref face;
    face.anchorKind = doc::AnchorKind::feature;
    face.anchor = id - 20;
    face.selector = doc::Selector::faceIndex;
    face.selectorIndex = 4;
    face.face.maker = id - 20;
    face.face.role = FaceRole::wall;
    face.face.entities = {id - 8};
    face.face.steps = {{NameStepKind::pattern, id - 15, 2, 1}};
    face.hasFaceWitness = true;
    face.faceU = 12.5 + static_cast<double>(id) / 7;
    face.faceV = -3.25;
    std::vector<std::string> members = {
        intMember("id", id),
        stringMember("kind", "extrude"),
        stringMember("name", "Extrude" + std::to_string(id)),
        stringMember("label", "a \"quoted\" label\twith escapes \xC3\xA9"),
        writeProfiles({profile, profile}, 4),
        idMember("distance", id - 1),
        numberMember("draft", 0.1 * static_cast<double>(id)),
        arrayMember("targets", {writeRef(face)}, 4, false),
        boolMember("reversed", id % 20 == 0),
    };
    std::erase(members, std::string());  // left-out members
    features.push_back(blockObject(members, 4));
    size += features.back().size();
  }
  return blockObject({stringMember("format", "dulko-document"), intMember("version", 44),
                      arrayMember("features", features, 2, true)},
                     0) +
         "\n";
}

void BM_ParseDocument(benchmark::State& state) {
  const std::string text = documentText(10u << 20);
  for (auto _ : state) {
    auto r = parseJson(text);
    if (!r.ok()) {
      state.SkipWithError(("the document did not parse: " + r.error->message + " at " +
                           std::to_string(r.error->position)).c_str());
      break;
    }
    benchmark::DoNotOptimize(r.value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["megabytes"] = static_cast<double>(text.size()) / 1e6;
}

// A grid of quads in a wavy sheet: 1,000,000 triangles over about 500,000 vertices.
MeshData gridMesh() {
  constexpr int kSide = 709;  // 708 x 708 quads, two triangles each, cut to 1,000,000
  MeshData m;
  m.positions.reserve(3 * kSide * kSide);
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      m.positions.insert(m.positions.end(),
                         {0.5f * i, 0.5f * j, static_cast<float>(std::sin(0.01 * i) * std::cos(0.013 * j))});
    }
  }
  for (int j = 0; j + 1 < kSide; ++j) {
    for (int i = 0; i + 1 < kSide; ++i) {
      const auto a = static_cast<std::uint32_t>(j * kSide + i);
      m.indices.insert(m.indices.end(), {a, a + 1, a + kSide + 1, a, a + kSide + 1, a + kSide});
    }
  }
  m.indices.resize(3 * 1000000);
  return m;
}

// The bare baseline: the same bytes from one mesh with no checks, straight into a sized buffer.
std::string plainStl(const MeshData& m) {
  const std::size_t triangles = m.indices.size() / 3;
  std::string out(84 + 50 * triangles, '\0');
  std::memcpy(out.data(), "Dulko 3D binary STL - millimetres", 33);
  const auto count = static_cast<std::uint32_t>(triangles);
  std::memcpy(out.data() + 80, &count, 4);
  char* facet = out.data() + 84;
  for (std::size_t t = 0; t < triangles; ++t, facet += 50) {
    const float* a = &m.positions[3 * m.indices[3 * t]];
    const float* b = &m.positions[3 * m.indices[3 * t + 1]];
    const float* c = &m.positions[3 * m.indices[3 * t + 2]];
    const double ab[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double ac[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float normal[3] = {float(n[0] / length), float(n[1] / length), float(n[2] / length)};
    std::memcpy(facet, normal, 12);
    std::memcpy(facet + 12, a, 12);
    std::memcpy(facet + 24, b, 12);
    std::memcpy(facet + 36, c, 12);
  }
  return out;
}

// Both in one loop, timed apart; each result is dropped before the next is made, so both pay the
// same fresh allocation.
void BM_StlOverPlainLoop(benchmark::State& state) {
  const MeshData mesh = gridMesh();
  const std::string expected = plainStl(mesh);
  if (writeBinaryStl({&mesh}) != expected) {
    state.SkipWithError("the writer and the plain loop wrote different bytes");
    return;
  }
  double writerSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      std::string plain = plainStl(mesh);
      benchmark::DoNotOptimize(plain.data());
      plainSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    t0 = Clock::now();
    {
      std::string written = writeBinaryStl({&mesh});
      benchmark::DoNotOptimize(written.data());
      writerSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  if (iterations > 0 && plainSeconds > 0) {
    state.counters["writer_ms"] = writerSeconds / iterations * 1e3;
    state.counters["plain_ms"] = plainSeconds / iterations * 1e3;
    state.counters["ratio"] = writerSeconds / plainSeconds;
  }
}

BENCHMARK(BM_ParseWideObject)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideObjectGrowth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StlOverPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
