// Measurement: which measurement the picks ask for, its value and points, and the refusals in
// the order the picks are looked at.
#include <cmath>
#include <string>
#include <vector>

#include "tests/capi/body_fixtures.h"

namespace dulko::capi::testing {
namespace {

// Runs dk_engine_measure over two tables of picks, one whose rows must succeed and one whose rows
// must be refused. The bodies are built first and their faces and edges turned into refs, so a row
// holds only picks and the expected outcome. Before each row the engine's last error is set to a
// marker text, which a success must clear and a refusal must replace. Outputs start at -1, so a
// refused call that wrote to them is noticed.
class MeasureTest : public BodyTest {};

// No distance, angle or length can be -1, so a value that still holds it was not written by the
// call.
struct Measure {
  int status = -1;
  int32_t kind = -1;
  double value = -1;
  double a[3] = {-1, -1, -1};
  double b[3] = {-1, -1, -1};
};

// Two boxes 10 apart on XY (a 10 mm plate and a lower box), one box with a boss, one 25 mm long.
TEST_F(MeasureTest, WhatThePicksAsk) {
  Id plate = boxBody(0, 0, 10, 10, 10);
  Id beside = boxBody(20, 0, 10, 10, 10);
  Id boss = boxWithBoss();
  Id bar = boxBody(0, 40, 25, 5, 5);
  const auto face = [](Id body, std::uint32_t n) { return dk_ref_body_face(body, n); };
  const auto edge = [](Id body, std::uint32_t n) { return dk_ref_body_edge(body, n); };
  // Faces are found by their outward direction and edges by a point on them, so the cases do not
  // depend on how a body numbers its parts.
  const DkRef top = face(plate, faceFacing(plate, 0, 0, 1));
  const DkRef bottom = face(plate, faceFacing(plate, 0, 0, -1));
  const DkRef side = face(plate, faceFacing(plate, 1, 0, 0));
  const DkRef besideTop = face(beside, faceFacing(beside, 0, 0, 1));
  const DkRef front = edge(plate, edgeAt(plate, 5, 0, 10));  // top edges of the plate
  const DkRef back = edge(plate, edgeAt(plate, 5, 10, 10));
  const DkRef left = edge(plate, edgeAt(plate, 0, 5, 10));
  const DkRef bossFront = edge(boss, edgeAt(boss, 5, 0, 5));
  const DkRef bossRing = edge(boss, edgeAt(boss, 3, 5, 5));  // where the boss meets the box

  struct Case {
    const char* what;
    std::vector<DkRef> picks;
    int status;
    int32_t kind;
    double value;
    // NAN marks a row whose heights are not compared. Zero could not serve as the mark, because it
    // is an expected height in the last row. Only za is tested, so both must be NAN together.
    double za, zb;  // heights of A and B, when checked
  };
  // The plate ends at x 10 and its neighbour starts at x 20, so their level tops are 10 apart
  // across the gap. The edges front and back run at y 0 and y 10. The boss ring comes no closer
  // than 3 to the box's front edge, and both lie at height 5.
  const Case cases[] = {
      {"opposite faces", {bottom, top}, DK_STATUS_OK, DK_MEASURE_DISTANCE, 10, 0, 10},
      {"adjacent faces", {top, side}, DK_STATUS_OK, DK_MEASURE_ANGLE, 90, NAN, NAN},
      {"faces looking the same way", {top, besideTop}, DK_STATUS_OK, DK_MEASURE_DISTANCE, 10, 10, 10},
      {"parallel edges", {front, back}, DK_STATUS_OK, DK_MEASURE_DISTANCE, 10, 10, 10},
      {"edges of a corner", {front, left}, DK_STATUS_OK, DK_MEASURE_ANGLE, 90, 10, 10},
      {"straight and round edges", {bossFront, bossRing}, DK_STATUS_OK, DK_MEASURE_DISTANCE, 3, 5, 5},
      {"one edge", {edge(bar, edgeAt(bar, 12.5, 40, 0))}, DK_STATUS_OK, DK_MEASURE_LENGTH, 25, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Measure m;
    // Old text, so that the empty string expected below shows that a success clears the error.
    e->lastError = "before";
    m.status = dk_engine_measure(e, c.picks.data(), static_cast<uint32_t>(c.picks.size()), &m.kind, &m.value, m.a,
                                 m.b);
    EXPECT_EQ(m.status, c.status);
    EXPECT_STREQ(dk_engine_last_error(e), "");
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_NEAR(m.value, c.value, 1e-6);
    // NAN compares unequal even to itself, so the mark has to be found with isnan.
    if (!std::isnan(c.za)) {
      EXPECT_NEAR(m.a[2], c.za, 1e-6);
      EXPECT_NEAR(m.b[2], c.zb, 1e-6);
    }
  }

  // The length's points are the ends of the edge.
  const DkRef length = edge(bar, edgeAt(bar, 12.5, 40, 0));
  Measure m;
  // Kind and value are left out while the points are still asked for, so the outputs are optional
  // one by one.
  ASSERT_EQ(dk_engine_measure(e, &length, 1, nullptr, nullptr, m.a, m.b), DK_STATUS_OK);
  // Either end may come back as A, so only the size of the x difference is fixed.
  EXPECT_NEAR(std::fabs(m.b[0] - m.a[0]), 25, 1e-9);
  EXPECT_NEAR(m.a[1], 40, 1e-9);
  // Outputs may be left out.
  const DkRef pair[2] = {bottom, top};
  EXPECT_EQ(dk_engine_measure(e, pair, 2, nullptr, nullptr, nullptr, nullptr), DK_STATUS_OK);
}

TEST_F(MeasureTest, Refusals) {
  // A box has 6 faces and 12 edges numbered from 0, so the numbers 6 and 12 used below are the
  // first ones out of range.
  Id box = boxBody(0, 0, 10, 10, 5);
  const Id sketch = d().features.front().id;
  const DkRef face = dk_ref_body_face(box, 0);
  const DkRef edge = dk_ref_body_edge(box, 0);
  const DkRef profile = dk_ref_sketch_profile(sketch, 0);
  // The ref is well formed but its body does not exist, which shows whether a pick's body is
  // looked up before the next pick is examined.
  const DkRef gone = dk_ref_body_face(999999, 0);
  const std::string kTwo = "measuring takes one or two picks";
  const std::string kWayOut = " — pass one face or edge to measure it, or two for the distance between them";
  const std::string kBodyPart = "only a face or an edge of a body can be measured";
  struct Case {
    const char* what;
    std::vector<DkRef> picks;
    // Sends nullptr while the count still comes from picks, so the call is told of one pick and
    // given none.
    bool nullPicks;
    int status;
    std::string lastError;
  };
  // The count is judged first: three picks are refused for their number although the first two are
  // bad as well. After that the picks are taken from left to right, so a missing body in front of
  // a profile gives NOT_FOUND. Whether the picks fit together comes last.
  const std::vector<Case> cases = {
      {"no picks", {}, false, DK_STATUS_INVALID_ARGUMENT, kTwo + ", and 0 were given" + kWayOut},
      {"NULL picks", {face}, true, DK_STATUS_INVALID_ARGUMENT, "dk_engine_measure needs the picks it counts, and it was NULL"},
      {"three picks, none looked at", {profile, gone, face}, false, DK_STATUS_INVALID_ARGUMENT,
       kTwo + ", and 3 were given" + kWayOut},
      {"a profile", {profile}, false, DK_STATUS_INVALID_ARGUMENT, kBodyPart},
      {"a whole body", {DkRef{DK_REF_FEATURE, box, DK_REF_SUB_NONE, 0}}, false, DK_STATUS_INVALID_ARGUMENT, kBodyPart},
      {"a plane", {dk_ref_plane(kOriginPlaneXY)}, false, DK_STATUS_INVALID_ARGUMENT, kBodyPart},
      {"a face, then a profile", {face, profile}, false, DK_STATUS_INVALID_ARGUMENT, kBodyPart},
      {"no body before a profile", {gone, profile}, false, DK_STATUS_NOT_FOUND,
       "there is no body 999999 as the last pump left the document (it left 1 body); pump first, and name a body "
       "by an id from dk_engine_body_at"},
      {"a face and an edge", {face, edge}, false, DK_STATUS_INVALID_ARGUMENT,
       "a face and an edge cannot be measured against each other"},
      {"one face", {face}, false, DK_STATUS_INVALID_ARGUMENT,
       "pick a second face to measure the distance between them"},
      {"a face out of range", {face, dk_ref_body_face(box, 6)}, false, DK_STATUS_NOT_FOUND, "no such face"},
      {"an edge out of range", {dk_ref_body_edge(box, 12)}, false, DK_STATUS_NOT_FOUND, "no such edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e->lastError = "before";
    Measure m;
    EXPECT_EQ(dk_engine_measure(e, c.nullPicks ? nullptr : c.picks.data(), static_cast<uint32_t>(c.picks.size()),
                                &m.kind, &m.value, m.a, m.b),
              c.status);
    EXPECT_EQ(dk_engine_last_error(e), c.lastError);
    // A refused call must leave the outputs as the caller set them.
    EXPECT_EQ(m.kind, -1);
    EXPECT_EQ(m.value, -1);
    EXPECT_EQ(m.a[0], -1);
  }
  e->lastError = "before";
  // Without an engine there is nowhere to store a message, so the status alone reports the refusal
  // and the other engine's text stays.
  EXPECT_EQ(dk_engine_measure(nullptr, &face, 1, nullptr, nullptr, nullptr, nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "before");
}

}  // namespace
}  // namespace dulko::capi::testing
