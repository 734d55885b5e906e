// Extrude span and the bodies an extrude would meet: the span of each direction and extent,
// through-all sides decided by where the bodies lie, and the capacity rules of the body list.
#include <string>
#include <vector>

#include "tests/capi/body_fixtures.h"

namespace dulko::capi::testing {
namespace {

// Fixture for the span and bodies-met calls. The two helpers only fill in a side description; the
// tests build their bodies through the base fixture and hand these sides to the C functions.
class ExtrudeSpanTest : public BodyTest {
 protected:
  // The side keeps the pointer and not a copy, so the text must outlive it. The tests pass string
  // literals, or NULL to provoke a refusal.
  static DkExtrudeSide distance(const char* text) { return DkExtrudeSide{DK_EXTENT_DISTANCE, text, DkRef{}}; }
  // Carries no text, because the length of a through-all side comes from the target bodies.
  static DkExtrudeSide all() { return DkExtrudeSide{DK_EXTENT_ALL, nullptr, DkRef{}}; }
};

// Checks start and signed length, both measured from the sketch plane along its normal. A negative
// length runs behind the plane: ten reversed is start 0, length -10.
TEST_F(ExtrudeSpanTest, Spans) {
  const Id square = rectSketch(0, 0, 10, 10);
  // A body wholly behind the sketch plane, and one standing on it with its top at 5.
  const Id under = rectSketch(20, 0, 10, 10);
  // The negative distance sends this body from z 0 down to z -10, which is where the -10 of the
  // through-all row comes from.
  const Id behind = apply(extrudeOf(under, "-10"));
  const Id box = boxBody(40, 0, 10, 10, 5);
  ASSERT_EQ(e->lastPumpBodies, (std::vector<Id>{behind, box}));
  // The square itself is never extruded, so its profile belongs to neither body, and what a row
  // reaches depends only on its sides and targets.
  const DkRef profile = dk_ref_sketch_profile(square, 0);
  // The box top lies at z 5 and the profile at z 0, so a side up to this face must measure 5.
  const DkExtrudeSide toTop{DK_EXTENT_TO_OBJECT, nullptr, dk_ref_body_face(box, faceFacing(box, 0, 0, 1))};
  const DkExtrudeSide ten = distance("10"), four = distance("4");

  // The second side is a pointer so that a row can leave it out. Start and length count only in
  // rows whose status is OK.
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
  // The symmetric row applies the distance to both sides, so ten gives -10 to 10, a length of 20.
  // With two sides the first runs ahead and the second behind: 10 and 4 give start -4, length 14.
  // A single through-all side turns to where the targets lie, whatever the reversed flag says, but
  // with two sides the first must find something ahead or the call is degenerate.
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
    // The value -99 is no row's answer, so finding it again after a refusal shows that neither
    // output was written.
    double start = -99, length = -99;
    EXPECT_EQ(dk_engine_extrude_span(e, &profile, 1, c.direction, &c.side1, c.side2, c.reversed, c.targets.data(),
                                     static_cast<uint32_t>(c.targets.size()), &start, &length),
              c.status);
    const bool ok = c.status == DK_STATUS_OK;
    EXPECT_NEAR(start, ok ? c.start : -99, 1e-9);
    EXPECT_NEAR(length, ok ? c.length : -99, 1e-9);
  }

  // Both outputs may be NULL, and a successful span call leaves the stored error text as it was.
  // The marker text would be gone if the call cleared it.
  e->lastError = "before";
  EXPECT_EQ(dk_engine_extrude_span(e, &profile, 1, 0, &ten, nullptr, 0, nullptr, 0, nullptr, nullptr), DK_STATUS_OK);
  EXPECT_STREQ(dk_engine_last_error(e), "before");
  // One start value is shared by the five refusals that follow: a target count without targets, no
  // profile array, no profiles, no side and no engine. The check after the last one covers them
  // together.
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
  // Both boxes fill z 0 to 5. The profile spans 2 to 8 in x and y, so a 10 long extrude runs into
  // this box and misses the one that starts at x 20.
  const Id under = boxBody(0, 0, 10, 10, 5);   // below the profile
  const Id aside = boxBody(20, 0, 10, 10, 5);  // beside it
  const DkRef profile = dk_ref_sketch_profile(rectSketch(2, 2, 6, 6), 0);
  pump();  // the profile's region is built
  ASSERT_EQ(e->lastPumpBodies, (std::vector<Id>{under, aside}));
  const DkExtrudeSide ten = distance("10"), through = all();
  // The capacity is what the count holds before the call and countAfter what it holds afterwards.
  // In refused rows the two are equal, because a refusal does not report the size needed.
  struct Case {
    const char* what;
    const DkExtrudeSide* side;
    bool array;
    std::uint32_t capacity;
    int status;
    std::uint32_t countAfter;
  };
  // The row without room keeps its count at 0 although one body is met; only the NULL array form
  // tells the size. The through-all row still gives 1, since the body beside the profile is not in
  // its path.
  const Case cases[] = {
      {"counted", &ten, false, 0, DK_STATUS_OK, 1},
      {"a capacity without an array", &ten, false, 5, DK_STATUS_INVALID_ARGUMENT, 5},
      {"no room", &ten, true, 0, DK_STATUS_INVALID_ARGUMENT, 0},
      {"listed", &ten, true, 4, DK_STATUS_OK, 1},
      {"through every body of the part", &through, true, 4, DK_STATUS_OK, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Four slots hold a marker. One body is met, so a listing may change the first slot only, even
    // with a capacity of 4.
    std::vector<std::uint64_t> bodies(4, 7);
    std::uint32_t count = c.capacity;
    EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, c.side, nullptr, 0, c.array ? bodies.data() : nullptr,
                                       &count),
              c.status);
    EXPECT_EQ(count, c.countAfter);
    const bool listed = c.array && c.status == DK_STATUS_OK;
    EXPECT_EQ(bodies, (std::vector<std::uint64_t>{listed ? under : 7, 7, 7, 7}));
  }
  // The count stays 0 so that the rule on a capacity without an array cannot be what refuses the
  // calls below.
  std::uint32_t count = 0;
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, &ten, nullptr, 0, nullptr, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_bodies(e, nullptr, 1, 0, &ten, nullptr, 0, nullptr, &count),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 0, 0, &ten, nullptr, 0, nullptr, &count),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, nullptr, nullptr, 0, nullptr, &count),
            DK_STATUS_INVALID_ARGUMENT);
  // Direction 1 asks for two sides, so a missing second side is refused here just as in the span
  // call.
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 1, &ten, nullptr, 0, nullptr, &count),
            DK_STATUS_INVALID_ARGUMENT);
  const DkExtrudeSide odd{7, "10", DkRef{}};
  EXPECT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, &odd, nullptr, 0, nullptr, &count),
            DK_STATUS_INVALID_ARGUMENT);
}

// A block turned 30 degrees about x with a 5 thick plate on its turned top, and a circle on that
// top: the block lies wholly behind the sketch plane, the plate wholly ahead. Span and bodies met
// measure each body along the tilted normal, as the extrude itself does.
TEST_F(ExtrudeSpanTest, ThroughAllFromATiltedFaceMeasuresTheBodiesAlongItsNormal) {
  // Turning by 30 degrees about x takes the normal (0, 0, 1) to (0, -0.5, 0.866025), which is the
  // direction the face clauses ask for. Along that normal the block covers -10 to 0 and the plate
  // 0 to 5; extents taken along z would give other numbers.
  constexpr const char* kModel = R"(dcmd 1
sketch on XY -> $s
rect $s at (0, 0) width "40" height "20"
extrude profile ($s, 0) distance "10" -> $b
!pump
move $b offset "0" "0" "0" rotate "30" "0" "0"
!pump
sketch on face ($b, facing (0, -0.5, 0.866025)) -> $p
rect $p at (10, 0) width "20" height "20"
extrude profile ($p, 0) distance "5" -> $plate
sketch on face ($b, facing (0, -0.5, 0.866025)) -> $t
circle $t at (20, 10) radius "3"
!pump
)";
  std::int32_t line = 0;
  ASSERT_EQ(dk_engine_run_script(e, kModel, &line), DK_STATUS_OK) << dk_engine_last_error(e) << " line " << line;
  ASSERT_EQ(e->lastPumpBodies.size(), 2u);
  const Id block = e->lastPumpBodies[0], plate = e->lastPumpBodies[1];
  // The sketch with the circle is the last feature the script creates, so it is found at the back
  // of the list.
  const DkRef profile = dk_ref_sketch_profile(d().features.back().id, 0);
  const DkExtrudeSide through = all();
  struct Case {
    const char* what;
    std::vector<Id> targets;
    int32_t reversed;
    double length;
    std::vector<Id> met;  // of every body of the part
  };
  // With bodies on both sides the flag decides: 5 ahead to the end of the plate, or -10 back
  // through the block. With the block alone there is nothing ahead, so the unreversed side turns
  // round.
  const Case cases[] = {
      {"the block alone lies behind", {block}, 0, -10, {}},
      {"both sides: along the normal", {block, plate}, 0, 5, {plate}},
      {"both sides, reversed: against it", {block, plate}, 1, -10, {block}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double start = -99, length = -99;
    ASSERT_EQ(dk_engine_extrude_span(e, &profile, 1, 0, &through, nullptr, c.reversed, c.targets.data(),
                                     static_cast<uint32_t>(c.targets.size()), &start, &length),
              DK_STATUS_OK);
    EXPECT_NEAR(start, 0, 1e-9);
    EXPECT_NEAR(length, c.length, 1e-6);
    // The bodies call takes no target list and looks at the whole part, so the row that targets
    // the block alone has no matching answer to compare.
    if (c.met.empty()) continue;
    // Two slots are enough for both bodies of the part. Cutting the list to the returned count
    // drops the markers that were not overwritten.
    std::vector<std::uint64_t> met(2, 7);
    std::uint32_t count = 2;
    ASSERT_EQ(dk_engine_extrude_bodies(e, &profile, 1, 0, &through, nullptr, c.reversed, met.data(), &count),
              DK_STATUS_OK);
    met.resize(count);
    EXPECT_EQ(met, c.met);
  }
}

// The box stands in the first part, exactly where the new extrude would run, so it would be met if
// the search went beyond the part that owns the profile.
TEST_F(ExtrudeSpanTest, APartWithoutBodiesMeetsNone) {
  boxBody(0, 0, 10, 10, 5);
  const Id part = apply(doc::Command(doc::CommandKind::CreatePart));
  // The new part is made active before its sketch is created, and the sketch goes on that part's
  // own XY plane.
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
  // Meeting nothing is a success in both forms of the call. The capacity rule still holds with
  // nothing to list: 3 without an array is refused and stays 3.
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
