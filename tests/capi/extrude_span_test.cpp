// Extrude span and the bodies an extrude would meet: the span of each direction and extent,
// through-all sides decided by where the bodies lie, and the capacity rules of the body list.
#include <string>
#include <vector>

#include "tests/capi/body_fixtures.h"

namespace dulko::capi::testing {
namespace {

class ExtrudeSpanTest : public BodyTest {
 protected:
  static DkExtrudeSide distance(const char* text) { return DkExtrudeSide{DK_EXTENT_DISTANCE, text, DkRef{}}; }
  static DkExtrudeSide all() { return DkExtrudeSide{DK_EXTENT_ALL, nullptr, DkRef{}}; }
};

TEST_F(ExtrudeSpanTest, Spans) {
  const Id square = rectSketch(0, 0, 10, 10);
  // A body wholly behind the sketch plane, and one standing on it with its top at 5.
  const Id under = rectSketch(20, 0, 10, 10);
  const Id behind = apply(extrudeOf(under, "-10"));
  const Id box = boxBody(40, 0, 10, 10, 5);
  ASSERT_EQ(e->lastPumpBodies, (std::vector<Id>{behind, box}));
  const DkRef profile = dk_ref_sketch_profile(square, 0);
  const DkExtrudeSide toTop{DK_EXTENT_TO_OBJECT, nullptr, dk_ref_body_face(box, faceFacing(box, 0, 0, 1))};
  const DkExtrudeSide ten = distance("10"), four = distance("4");

  struct Case {
    const char* what;
    int32_t direction;
    DkExtrudeSide side1;
    const DkExtrudeSide* side2;
    int32_t reversed;
    std::vector<Id> targets;
    int status;
    double start, length;
  };
  const Case cases[] = {
      {"one side", 0, ten, nullptr, 0, {}, DK_STATUS_OK, 0, 10},
      {"one side reversed", 0, ten, nullptr, 1, {}, DK_STATUS_OK, 0, -10},
      {"symmetric", 2, ten, nullptr, 0, {}, DK_STATUS_OK, -10, 20},
      {"two sides", 1, ten, &four, 0, {}, DK_STATUS_OK, -4, 14},
      {"two sides ignore the flag", 1, ten, &four, 1, {}, DK_STATUS_OK, -4, 14},
      {"direction out of range is one side", 9, ten, nullptr, 0, {}, DK_STATUS_OK, 0, 10},
      {"up to a face", 0, toTop, nullptr, 0, {}, DK_STATUS_OK, 0, 5},
      {"through all, bodies behind", 0, all(), nullptr, 0, {behind}, DK_STATUS_OK, 0, -10},
      {"through all reversed, bodies ahead", 0, all(), nullptr, 1, {box}, DK_STATUS_OK, 0, 5},
      {"through all without bodies", 0, all(), nullptr, 0, {}, DK_STATUS_INVALID_ARGUMENT, 0, 0},
      {"through all ahead reaching nothing", 1, all(), &four, 0, {behind}, DK_STATUS_SOLVER_DEGENERATE, 0, 0},
      {"extent 7", 0, DkExtrudeSide{7, "10", DkRef{}}, nullptr, 0, {}, DK_STATUS_INVALID_ARGUMENT, 0, 0},
      {"a distance without text", 0, distance(nullptr), nullptr, 0, {}, DK_STATUS_INVALID_ARGUMENT, 0, 0},
      {"an unknown name", 0, distance("n"), nullptr, 0, {}, DK_STATUS_EXPR_UNKNOWN_NAME, 0, 0},
      {"two sides without a second", 1, ten, nullptr, 0, {}, DK_STATUS_INVALID_ARGUMENT, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double start = -99, length = -99;
    EXPECT_EQ(dk_engine_extrude_span(e, &profile, 1, c.direction, &c.side1, c.side2, c.reversed, c.targets.data(),
                                     static_cast<uint32_t>(c.targets.size()), &start, &length),
              c.status);
    const bool ok = c.status == DK_STATUS_OK;
    EXPECT_NEAR(start, ok ? c.start : -99, 1e-9);
    EXPECT_NEAR(length, ok ? c.length : -99, 1e-9);
  }

  e->lastError = "before";
  EXPECT_EQ(dk_engine_extrude_span(e, &profile, 1, 0, &ten, nullptr, 0, nullptr, 0, nullptr, nullptr), DK_STATUS_OK);
  EXPECT_STREQ(dk_engine_last_error(e), "before");
  double start = -99;
  EXPECT_EQ(dk_engine_extrude_span(e, &profile, 1, 0, &ten, nullptr, 0, nullptr, 1, &start, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_span(e, nullptr, 1, 0, &ten, nullptr, 0, nullptr, 0, &start, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_span(e, &profile, 0, 0, &ten, nullptr, 0, nullptr, 0, &start, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_span(e, &profile, 1, 0, nullptr, nullptr, 0, nullptr, 0, &start, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_span(nullptr, &profile, 1, 0, &ten, nullptr, 0, nullptr, 0, &start, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(start, -99);
}

// The body list: with a NULL array the capacity must be 0; with an array it must hold every
// body met, or nothing is written.
TEST_F(ExtrudeSpanTest, BodiesMet) {
  const Id under = boxBody(0, 0, 10, 10, 5);   // below the profile
  const Id aside = boxBody(20, 0, 10, 10, 5);  // beside it
  const DkRef profile = dk_ref_sketch_profile(rectSketch(2, 2, 6, 6), 0);
  pump();  // the profile's region is built
  ASSERT_EQ(e->lastPumpBodies, (std::vector<Id>{under, aside}));
  const DkExtrudeSide ten = distance("10"), through = all();
  struct Case {
    const char* what;
    const DkExtrudeSide* side;
    bool array;
    std::uint32_t capacity;
    int status;
    std::uint32_t countAfter;
  };
  const Case cases[] = {
      {"counted", &ten, false, 0, DK_STATUS_OK, 1},
      {"a capacity without an array", &ten, false, 5, DK_STATUS_INVALID_ARGUMENT, 5},
      {"no room", &ten, true, 0, DK_STATUS_INVALID_ARGUMENT, 0},
      {"listed", &ten, true, 4, DK_STATUS_OK, 1},
      {"through every body of the part", &through, true, 4, DK_STATUS_OK, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint64_t> bodies(4, 7);
    std::uint32_t count = c.capacity;
    EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, c.side, nullptr, 0, c.array ? bodies.data() : nullptr,
                                       &count),
              c.status);
    EXPECT_EQ(count, c.countAfter);
    const bool listed = c.array && c.status == DK_STATUS_OK;
    EXPECT_EQ(bodies, (std::vector<std::uint64_t>{listed ? under : 7, 7, 7, 7}));
  }
  std::uint32_t count = 0;
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, &ten, nullptr, 0, nullptr, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_bodies(e, nullptr, 1, 0, &ten, nullptr, 0, nullptr, &count),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 0, 0, &ten, nullptr, 0, nullptr, &count),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, nullptr, nullptr, 0, nullptr, &count),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 1, &ten, nullptr, 0, nullptr, &count),
            DK_STATUS_INVALID_ARGUMENT);
  const DkExtrudeSide odd{7, "10", DkRef{}};
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, &odd, nullptr, 0, nullptr, &count),
            DK_STATUS_INVALID_ARGUMENT);
}

TEST_F(ExtrudeSpanTest, APartWithoutBodiesMeetsNone) {
  boxBody(0, 0, 10, 10, 5);
  const Id part = apply(doc::Command(doc::CommandKind::CreatePart));
  doc::Command activate(doc::CommandKind::ActivatePart);
  activate.subject = part;
  apply(std::move(activate));
  const Id sketch = apply(doc::testing::sketchOn(d().part(part)->planeXY));
  apply(doc::testing::addRectangle(sketch, 0, 0, "10", "10"));
  pump();
  const DkRef profile = dk_ref_sketch_profile(sketch, 0);
  const DkExtrudeSide ten = distance("10");
  std::uint64_t bodies[2] = {7, 7};
  std::uint32_t count = 2;
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, &ten, nullptr, 0, bodies, &count), DK_STATUS_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(bodies[0], 7u);
  count = 0;
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, &ten, nullptr, 0, nullptr, &count), DK_STATUS_OK);
  EXPECT_EQ(count, 0u);
  count = 3;
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, &ten, nullptr, 0, nullptr, &count),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(count, 3u);
}

}  // namespace
}  // namespace dulko::capi::testing
