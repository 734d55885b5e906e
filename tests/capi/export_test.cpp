// STL and STEP export of the last pump's bodies: the files, their caches and their refusals.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tests/capi/body_fixtures.h"

namespace dulko::capi::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Exports box bodies as STL and STEP and checks the bytes, the caches behind them and the
// refusals. The helpers call each export twice, first without a buffer for the size and then with
// one that fits. To see whether a file came from a cache, a test overwrites the first cached byte
// with 'X': a later export that starts with 'X' was served from there, while 'D' or 'I' means it
// was written anew. Exports show the bodies of the last pump, so a change has to be pumped before
// it appears.
class ExportTest : public BodyTest {
 protected:
  // When the size query fails, its status is returned and out keeps what it held, so a test
  // shouldn't read out without checking the status.
  DkStatus stl(double deflection, Bytes& out) {
    std::size_t size = 0;
    DkStatus status = dk_engine_export_stl(e, deflection, nullptr, 0, &size);
    if (status != DK_STATUS_OK) return status;
    out.assign(size, 0);
    return dk_engine_export_stl(e, deflection, out.data(), out.size(), &size);
  }

  // The body is given by its place in the last pump's list, counted from 0, and not by its feature
  // id.
  DkStatus stlBody(std::uint32_t body, double deflection, Bytes& out) {
    std::size_t size = 0;
    DkStatus status = dk_engine_export_stl_body(e, body, deflection, nullptr, 0, &size);
    if (status != DK_STATUS_OK) return status;
    out.assign(size, 0);
    return dk_engine_export_stl_body(e, body, deflection, out.data(), out.size(), &size);
  }

  // A null vector becomes a null list with count 0, which asks for all bodies. The reported length
  // leaves out the NUL, so the buffer is one byte longer and is trimmed again before it is
  // returned.
  DkStatus step(const std::vector<std::uint32_t>* indices, std::string& out) {
    const std::uint32_t* list = indices != nullptr ? indices->data() : nullptr;
    const auto count = indices != nullptr ? static_cast<std::uint32_t>(indices->size()) : 0u;
    std::size_t length = 0;
    DkStatus status = dk_engine_export_step(e, list, count, nullptr, 0, &length);
    if (status != DK_STATUS_OK) return status;
    out.assign(length + 1, '\0');
    status = dk_engine_export_step(e, list, count, out.data(), out.size(), &length);
    out.resize(length);
    return status;
  }

  // The count is a little-endian 32-bit number in bytes 80 to 83, right after the 80-byte header.
  // Reading from byte 83 down, 12, 0, 0, 0 gives 12. The file must hold at least 84 bytes.
  static std::uint32_t facets(const Bytes& bytes) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = n * 256 + bytes[80 + static_cast<std::size_t>(i)];
    return n;
  }
};

TEST_F(ExportTest, StlOfABoxIsClosed) {
  boxBody(0, 0, 10, 10, 5);
  Bytes bytes;
  ASSERT_EQ(stl(0.1, bytes), DK_STATUS_OK) << dk_engine_last_error(e);
  ASSERT_GE(bytes.size(), 84u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Dulko 3D binary STL - millimetres");
  const std::uint32_t n = facets(bytes);
  // Six rectangular faces need at least two triangles each. With exactly 12 the file would be 84 +
  // 50 * 12 = 684 bytes.
  EXPECT_GE(n, 12u);
  ASSERT_EQ(bytes.size(), 84u + 50u * n);

  // Every edge of every facet is shared with exactly one other facet.
  std::map<std::array<float, 6>, int> edges;
  for (std::uint32_t f = 0; f < n; ++f) {
    std::array<std::array<float, 3>, 3> corner;
    // Each 50-byte record starts with a 12-byte normal, then three corners of three floats, 36
    // bytes in all. The corners of facet 1 begin at 84 + 50 + 12 = 146, which isn't a multiple of
    // 4, so they are copied out rather than read in place.
    std::memcpy(corner.data(), bytes.data() + 84 + 50 * f + 12, 36);
    for (int i = 0; i < 3; ++i) {
      auto a = corner[static_cast<std::size_t>(i)];
      auto b = corner[static_cast<std::size_t>((i + 1) % 3)];
      // Two neighbours run along their common edge in opposite directions; sorting the ends gives
      // both the same key. The match is exact, so shared corners must be written with identical
      // floats.
      if (b < a) std::swap(a, b);
      ++edges[{a[0], a[1], a[2], b[0], b[1], b[2]}];
    }
  }
  // A count of 1 would be an open border, and 3 or more a place where several sheets meet.
  for (const auto& [edge, uses] : edges) EXPECT_EQ(uses, 2);
}

TEST_F(ExportTest, StlCacheFollowsPumpsAndDeflection) {
  boxBody(0, 0, 10, 10, 5);
  Bytes first;
  ASSERT_EQ(stl(0.1, first), DK_STATUS_OK);
  // Marks the cached bytes so that a call served from the cache can be told apart.
  e->stlCache.bytes[0] = 'X';

  // A submit that was not pumped does not change what is exported.
  apply(doc::testing::sketchOn(kOriginPlaneXY));
  Bytes again;
  ASSERT_EQ(stl(0.1, again), DK_STATUS_OK);
  EXPECT_EQ(again[0], 'X');

  // Another deflection, however close, is another file.
  Bytes close;
  // The nearest double above 0.1: the cache must compare deflections exactly, without a tolerance.
  // The 'D' expected below is the first letter of the file's header.
  ASSERT_EQ(stl(std::nextafter(0.1, 1.0), close), DK_STATUS_OK);
  EXPECT_EQ(close[0], 'D');
  // The cache now holds the file for the new deflection, so it is marked again; the next export
  // asks for that same value, and only the pump can make it stale.
  e->stlCache.bytes[0] = 'X';

  // A pump that built something is a new generation.
  boxBody(20, 0, 5, 5, 5);
  Bytes rebuilt;
  ASSERT_EQ(stl(std::nextafter(0.1, 1.0), rebuilt), DK_STATUS_OK);
  EXPECT_EQ(rebuilt[0], 'D');
  EXPECT_GT(facets(rebuilt), facets(first));
}

TEST_F(ExportTest, StlBodiesByIndex) {
  boxBody(0, 0, 10, 10, 5);
  boxBody(20, 0, 5, 5, 5);
  ASSERT_EQ(e->lastPumpBodies.size(), 2u);
  Bytes all, one, two;
  ASSERT_EQ(stl(0.2, all), DK_STATUS_OK);
  ASSERT_EQ(stlBody(0, 0.2, one), DK_STATUS_OK);
  // Marks the file of body 0. Asking for body 1 at the same deflection must not return it, so the
  // body's index is part of the cache key.
  e->stlBodyCache.bytes[0] = 'X';
  ASSERT_EQ(stlBody(1, 0.2, two), DK_STATUS_OK);
  EXPECT_EQ(two[0], 'D');
  EXPECT_EQ(facets(one) + facets(two), facets(all));

  Bytes none;
  EXPECT_EQ(stlBody(2, 0.2, none), DK_STATUS_NOT_FOUND);
  EXPECT_STREQ(dk_engine_last_error(e),
               "there is no body at that index (2); the last pump left 2 bodies, at indices 0 to 1");
  // The refused index left the cache of body 1 in place.
  e->stlBodyCache.bytes[0] = 'X';
  ASSERT_EQ(stlBody(1, 0.2, two), DK_STATUS_OK);
  EXPECT_EQ(two[0], 'X');
}

TEST_F(ExportTest, StlCopyOut) {
  boxBody(0, 0, 10, 10, 5);
  std::size_t size = 0;
  ASSERT_EQ(dk_engine_export_stl(e, 0.1, nullptr, 0, &size), DK_STATUS_OK);
  Bytes buffer(size, 0xAB);
  std::size_t reported = 0;
  // One byte short is refused as a whole: the buffer keeps its 0xAB filling, and the needed size
  // is still reported.
  EXPECT_EQ(dk_engine_export_stl(e, 0.1, buffer.data(), size - 1, &reported), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(reported, size);
  EXPECT_EQ(buffer, Bytes(size, 0xAB));
  // Capacity 0 makes it a size query even with a real buffer, so it succeeds and writes nothing.
  EXPECT_EQ(dk_engine_export_stl(e, 0.1, buffer.data(), 0, &reported), DK_STATUS_OK);
  EXPECT_EQ(buffer, Bytes(size, 0xAB));
  EXPECT_EQ(dk_engine_export_stl(e, 0.1, buffer.data(), size, nullptr), DK_STATUS_OK);
  EXPECT_EQ(facets(buffer) * 50u + 84u, size);
}

TEST_F(ExportTest, StlRefusals) {
  Bytes bytes;
  // The engine has no bodies yet, and still the answer is invalid-argument rather than not-found:
  // the deflection is checked before the bodies are looked for.
  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    e->lastError = "kept";
    EXPECT_EQ(dk_engine_export_stl(e, bad, nullptr, 0, nullptr), DK_STATUS_INVALID_ARGUMENT) << bad;
    EXPECT_NE(std::string(dk_engine_last_error(e)).find("pass a finite number of millimetres above 0"),
              std::string::npos);
    e->lastError = "kept";
    EXPECT_EQ(dk_engine_export_stl_body(e, 0, bad, nullptr, 0, nullptr), DK_STATUS_INVALID_ARGUMENT) << bad;
    EXPECT_NE(std::string(dk_engine_last_error(e)).find("pass a finite number of millimetres above 0"),
              std::string::npos);
  }
  EXPECT_EQ(dk_engine_export_stl(nullptr, 0.1, nullptr, 0, nullptr), DK_STATUS_INVALID_ARGUMENT);

  EXPECT_EQ(stl(0.1, bytes), DK_STATUS_NOT_FOUND);
  EXPECT_STREQ(dk_engine_last_error(e), "there are no bodies to export");
  EXPECT_EQ(stlBody(0, 0.1, bytes), DK_STATUS_NOT_FOUND);
  EXPECT_STREQ(dk_engine_last_error(e), "there is no body at that index (0); the last pump left no bodies");

  // A body in the list without a shape.
  e->lastPumpBodies = {4242};
  ++e->generation;
  EXPECT_EQ(stl(0.1, bytes), DK_STATUS_LOST_REFERENCE);
  EXPECT_STREQ(dk_engine_last_error(e), "a body has no geometry to export");
  std::string text;
  EXPECT_EQ(step(nullptr, text), DK_STATUS_LOST_REFERENCE);
  EXPECT_STREQ(dk_engine_last_error(e), "a body has no geometry to export");
}

// A deflection finer than a body meshes at is refused wherever one is taken, naming the body and
// the smallest value accepted for it (a 10 x 10 x 5 box: a diagonal of 15 mm, a floor of
// 0.00015 mm); that value itself is accepted, and the display mesh never fails for fineness.
TEST_F(ExportTest, DeflectionFloor) {
  // With no body to measure, the limit is a fixed 1e-06 mm, and that value itself is accepted.
  const std::string early = "deflection 1e-07 mm is finer than any body can be meshed at: the smallest accepted is 1e-06 mm";
  EXPECT_EQ(dk_engine_set_deflection(e, 1e-7), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_last_error(e), early);
  ASSERT_EQ(dk_engine_set_deflection(e, 1e-6), DK_STATUS_OK);
  Id box = boxBody(0, 0, 10, 10, 5);
  // The box was pumped at 1e-06 mm, far below its own floor of 0.00015 mm, and must still come out
  // ok with a display mesh. Only a value passed in by a caller is refused for fineness.
  ASSERT_EQ(d().feature(box)->state, doc::FeatureState::ok) << d().feature(box)->failure;
  ASSERT_TRUE(e->cache.meshes.count(box));

  const std::string floor = "deflection 1e-09 mm is finer than body 0 (" + std::to_string(box) +
                            ") can be meshed at: the smallest accepted is 0.00015 mm";
  Bytes bytes;
  EXPECT_EQ(stl(1e-9, bytes), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_last_error(e), floor);
  EXPECT_EQ(stlBody(0, 1e-9, bytes), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_last_error(e), floor);
  // The same setter that gave the general limit above now names the body, because there is one to
  // measure.
  EXPECT_EQ(dk_engine_set_deflection(e, 1e-9), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_last_error(e), floor);
  EXPECT_EQ(stl(0.00015, bytes), DK_STATUS_OK) << dk_engine_last_error(e);
  EXPECT_EQ(stlBody(0, 0.00015, bytes), DK_STATUS_OK) << dk_engine_last_error(e);
  EXPECT_EQ(dk_engine_set_deflection(e, 0.00015), DK_STATUS_OK);
}

TEST_F(ExportTest, StepCacheIsKeyedByTheIndexList) {
  boxBody(0, 0, 10, 10, 5);
  boxBody(20, 0, 5, 5, 5);
  const std::vector<std::uint32_t> reversed = {1, 0};
  const std::vector<std::uint32_t> inOrder = {0, 1};
  std::string text;
  ASSERT_EQ(step(&reversed, text), DK_STATUS_OK) << dk_engine_last_error(e);
  EXPECT_EQ(text.rfind("ISO-10303-21;", 0), 0u);
  e->stepCache.text[0] = 'X';
  // The same two bodies in another order are another file, so the list is compared in order and
  // not as a set.
  ASSERT_EQ(step(&inOrder, text), DK_STATUS_OK);
  EXPECT_EQ(text[0], 'I');
  e->stepCache.text[0] = 'X';
  // An export served from the cache clears the last message just as a fresh one does.
  e->lastError = "cleared";
  ASSERT_EQ(step(&inOrder, text), DK_STATUS_OK);
  EXPECT_EQ(text[0], 'X');
  EXPECT_STREQ(dk_engine_last_error(e), "");
  // NULL indices are all bodies in order: the same list.
  ASSERT_EQ(step(nullptr, text), DK_STATUS_OK);
  EXPECT_EQ(text[0], 'X');
  // A pump that did work makes it stale.
  boxBody(40, 0, 5, 5, 5);
  ASSERT_EQ(step(&inOrder, text), DK_STATUS_OK);
  EXPECT_EQ(text[0], 'I');
}

TEST_F(ExportTest, StepCopyOutAndRefusals) {
  boxBody(0, 0, 10, 10, 5);
  std::size_t length = 0;
  ASSERT_EQ(dk_engine_export_step(e, nullptr, 0, nullptr, 0, &length), DK_STATUS_OK);
  std::string full(length + 1, '#');
  ASSERT_EQ(dk_engine_export_step(e, nullptr, 0, full.data(), length + 1, nullptr), DK_STATUS_OK);
  full.resize(length);
  std::string cut(length, '#');
  // The buffer lacks room for the NUL only. Unlike the STL bytes, the text is cut: length - 1
  // characters and a NUL are written, along with the refusal.
  EXPECT_EQ(dk_engine_export_step(e, nullptr, 0, cut.data(), length, nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(cut.substr(0, length - 1), full.substr(0, length - 1));
  EXPECT_EQ(cut[length - 1], '\0');
  // Capacity 0 with a real buffer is refused here, while the STL export takes it for a size query.
  EXPECT_EQ(dk_engine_export_step(e, nullptr, 0, cut.data(), 0, nullptr), DK_STATUS_INVALID_ARGUMENT);

  const std::uint32_t beyond = 1;
  // A real pointer with count 0 is an empty selection and is refused; only a null list stands for
  // all bodies.
  EXPECT_EQ(dk_engine_export_step(e, &beyond, 0, nullptr, 0, nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_export_step(e, &beyond, 1, nullptr, 0, nullptr), DK_STATUS_NOT_FOUND);
  EXPECT_STREQ(dk_engine_last_error(e), "there is no body at that index (1); the last pump left 1 body, at index 0");
  EXPECT_EQ(dk_engine_export_step(nullptr, nullptr, 0, nullptr, 0, nullptr), DK_STATUS_INVALID_ARGUMENT);

  // An index given twice is accepted (the kernel's writer keeps one copy of a shared shape).
  const std::vector<std::uint32_t> twice = {0, 0};
  std::string doubled;
  EXPECT_EQ(step(&twice, doubled), DK_STATUS_OK);
}

TEST_F(ExportTest, StepWithoutBodies) {
  std::string text;
  EXPECT_EQ(step(nullptr, text), DK_STATUS_NOT_FOUND);
  EXPECT_STREQ(dk_engine_last_error(e), "there are no bodies to export");
}

// A body of two solids is a STEP assembly: its products and their links are numbered by their
// place in the file, so two engines, one after the other in one process, write the same bytes.
TEST(StepRepeatable, OneBodyOfTwoSolidsInTwoEngines) {
  // The two squares lie 20 mm apart, so joining their extrusions gives one body that still has two
  // separate solids.
  const char* script =
      "dcmd 1\n"
      "sketch on XY -> $s\n"
      "rect $s at (0, 0) width \"10\" height \"10\"\n"
      "rect $s at (30, 0) width \"10\" height \"10\"\n"
      "extrude profile ($s, 0) distance \"5\" -> $a\n"
      "extrude profile ($s, 1) distance \"5\" -> $b\n"
      "combine join $a $b -> $c\n"
      "!pump\n";
  // Each call runs a whole engine life, from create to destroy. A counter that belongs to the
  // process and not to the file would go on counting in the second run and change its bytes.
  auto exported = [&] {
    DkEngine* engine = nullptr;
    EXPECT_EQ(dk_engine_create(&engine), DK_STATUS_OK);
    std::int32_t line = 0;
    EXPECT_EQ(dk_engine_run_script(engine, script, &line), DK_STATUS_OK) << dk_engine_last_error(engine);
    EXPECT_EQ(dk_engine_body_count(engine), 1u);
    std::size_t length = 0;
    EXPECT_EQ(dk_engine_export_step(engine, nullptr, 0, nullptr, 0, &length), DK_STATUS_OK);
    std::string text(length + 1, '\0');
    EXPECT_EQ(dk_engine_export_step(engine, nullptr, 0, text.data(), text.size(), nullptr), DK_STATUS_OK);
    text.resize(length);
    dk_engine_destroy(engine);
    return text;
  };
  const std::string first = exported();
  const std::string second = exported();
  // Comparing the two files alone would also pass if neither held an assembly, so these two checks
  // first pin the numbered link and product in the text.
  EXPECT_NE(first.find("NEXT_ASSEMBLY_USAGE_OCCURRENCE('2'"), std::string::npos);
  EXPECT_NE(first.find(" 1.3'"), std::string::npos);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace dulko::capi::testing
