// Sketch queries, solve analysis, regions and outlines, fonts, and the trim and offset previews.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/capi/query_fixtures.h"

namespace dulko::capi::testing {
namespace {

// A fresh engine with one sketch on XY.
class SketchTest : public ::testing::Test {
 protected:
  DkEngine* e = nullptr;
  // The sketch every test in this fixture starts from; SetUp fills it in.
  uint64_t sketch = 0;

  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so the tests can rely on having an
    // engine.
    ASSERT_EQ(dk_engine_create(&e), DK_STATUS_OK);
    sketch = run(e, dk_cmd_create_sketch(kOriginPlaneXY));
  }
  void TearDown() override { dk_engine_destroy(e); }

  // The qualifier is needed: a plain call would find this member, which takes two arguments, and
  // not the free function it forwards to.
  uint64_t point(double u, double v) { return testing::point(e, sketch, u, v); }

  // Gives the nine counts in a fixed order: points, lines, circles, arcs, cubics, texts,
  // constraints, distances, angles. Callers index the result by that order, so a new getter
  // belongs at the end.
  std::vector<uint32_t> counts() {
    using Count = DkStatus (*)(DkEngine*, uint64_t, uint32_t*);
    std::vector<uint32_t> out;
    for (Count count :
         {dk_engine_sketch_point_count, dk_engine_sketch_line_count, dk_engine_sketch_circle_count,
          dk_engine_sketch_arc_count, dk_engine_sketch_cubic_count, dk_engine_sketch_text_count,
          dk_engine_sketch_constraint_count, dk_engine_sketch_distance_count, dk_engine_sketch_angle_count}) {
      // Starts at 99 so that a getter which succeeds without writing does not pass for an empty
      // list.
      uint32_t n = 99;
      EXPECT_EQ(count(e, sketch, &n), DK_STATUS_OK);
      out.push_back(n);
    }
    return out;
  }
};

TEST_F(SketchTest, FreshSketchListsNoDatumItems) {
  // The origin and the two axes have ids, as the queries below show, but they are in none of the
  // nine lists.
  EXPECT_EQ(counts(), std::vector<uint32_t>(9, 0));
  uint64_t plane = 0, origin = 0, horizontal = 0, vertical = 0;
  ASSERT_EQ(dk_engine_sketch_plane(e, sketch, &plane), DK_STATUS_OK);
  EXPECT_EQ(plane, kOriginPlaneXY);
  ASSERT_EQ(dk_engine_sketch_origin(e, sketch, &origin), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_sketch_axis(e, sketch, DK_AXIS_HORIZONTAL, &horizontal), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_sketch_axis(e, sketch, DK_AXIS_VERTICAL, &vertical), DK_STATUS_OK);
  EXPECT_NE(origin, 0u);
  EXPECT_NE(horizontal, 0u);
  EXPECT_NE(vertical, horizontal);
  uint64_t keep = 7;
  // Only the two named axes are accepted. The same status comes back without an engine, and keep
  // retains its 7 through both calls and the failed point query after them.
  EXPECT_EQ(dk_engine_sketch_axis(e, sketch, 2, &keep), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_sketch_axis(nullptr, sketch, 2, &keep), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_sketch_point_at(e, sketch, 0, &keep, nullptr, nullptr, nullptr), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(keep, 7u);
  // An out pointer may be null; the call then still succeeds.
  EXPECT_EQ(dk_engine_sketch_point_count(e, sketch, nullptr), DK_STATUS_OK);

  // A rectangle: four drawn points and four drawn lines, none of them a datum item.
  run(e, dk_cmd_sketch_add_rectangle(sketch, "10", "4", 1, 1));
  // The rectangle is 10 wide and 4 high from (1, 1), so its corners have u of 1 or 11 and v of 1
  // or 5.
  const std::vector<uint32_t> after = counts();
  EXPECT_EQ(after[0], 4u);
  EXPECT_EQ(after[1], 4u);
  std::set<uint64_t> points;
  for (uint32_t i = 0; i < 4; ++i) {
    uint64_t id = 0;
    double u = -1, v = -1;
    ASSERT_EQ(dk_engine_sketch_point_at(e, sketch, i, &id, &u, &v, nullptr), DK_STATUS_OK);
    EXPECT_NE(id, origin);
    EXPECT_TRUE((u == 1 || u == 11) && (v == 1 || v == 5)) << u << ", " << v;
    points.insert(id);
    uint64_t line = 0, a = 0, b = 0;
    ASSERT_EQ(dk_engine_sketch_line_at(e, sketch, i, &line, &a, &b, nullptr), DK_STATUS_OK);
    EXPECT_NE(line, horizontal);
    EXPECT_NE(line, vertical);
  }
  // A set of ids, so four entries prove that no index returned the same point twice.
  EXPECT_EQ(points.size(), 4u);
  // Indices run from 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(dk_engine_sketch_point_at(e, sketch, 4, nullptr, nullptr, nullptr, nullptr), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_sketch_line_at(e, sketch, 4, nullptr, nullptr, nullptr, nullptr), DK_STATUS_NOT_FOUND);
}

TEST_F(ModelTest, SketchItems) {
  uint32_t n = 0;
  ASSERT_EQ(dk_engine_sketch_point_count(e, m.sketch, &n), DK_STATUS_OK);
  EXPECT_EQ(n, 13u);  // rectangle 4, circle centre, arc 3, cubic 4, text anchor

  uint64_t id = 0, centre = 0, dimension = 0;
  double radius = 0;
  // Starts at a value that is neither 0 nor 1, so the 0 below must have been written by the query.
  int32_t construction = 9;
  ASSERT_EQ(dk_engine_sketch_circle_at(e, m.sketch, 0, &id, &centre, &radius, &dimension, &construction), DK_STATUS_OK);
  EXPECT_EQ(id, m.circle);
  EXPECT_EQ(radius, 3);
  EXPECT_EQ(dimension, m.radius);
  EXPECT_EQ(construction, 0);
  EXPECT_EQ(dk_engine_sketch_circle_at(e, m.sketch, 1, &id, nullptr, nullptr, nullptr, nullptr), DK_STATUS_NOT_FOUND);

  uint64_t start = 0, end = 0;
  ASSERT_EQ(dk_engine_sketch_arc_at(e, m.sketch, 0, &id, &centre, &start, &end, nullptr), DK_STATUS_OK);
  EXPECT_EQ(id, m.arc);
  EXPECT_EQ(centre, m.arcCentre);
  uint64_t c0 = 0, c1 = 0;
  ASSERT_EQ(dk_engine_sketch_cubic_at(e, m.sketch, 0, &id, &start, &c0, &c1, &end, nullptr), DK_STATUS_OK);
  EXPECT_EQ(id, m.cubic);
  // A set drops duplicates, so a size of 4 means that the two ends and the two control points are
  // four different points.
  EXPECT_EQ(std::set<uint64_t>({start, c0, c1, end}).size(), 4u);

  uint64_t anchor = 0, height = 0, angle = 0;
  int32_t align = -1, bold = -1;
  uint32_t glyphs = 0;
  ASSERT_EQ(dk_engine_sketch_text_at(e, m.sketch, 0, &id, &anchor, &height, &angle, &align, &bold, &glyphs, nullptr),
            DK_STATUS_OK);
  EXPECT_EQ(id, m.text);
  EXPECT_EQ(align, DK_ALIGN_CENTRE);
  EXPECT_EQ(bold, 1);
  EXPECT_EQ(glyphs, 1u);
  double value = 0;
  // The text query gives the height as the id of a dimension and not as a number, so its value
  // takes a second call.
  dk_engine_value(e, height, &value, nullptr);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(copied([&](char* b, std::size_t c, std::size_t* l) {
              return dk_engine_sketch_text_string(e, m.sketch, m.text, b, c, l);
            }),
            "A");
  EXPECT_EQ(copied([&](char* b, std::size_t c, std::size_t* l) {
              return dk_engine_sketch_text_font(e, m.sketch, m.text, b, c, l);
            }),
            "nunito");
  uint64_t glyph = 0;
  ASSERT_EQ(dk_engine_sketch_text_glyph_at(e, m.sketch, m.text, 0, &glyph), DK_STATUS_OK);
  EXPECT_NE(glyph, 0u);
  EXPECT_EQ(dk_engine_sketch_text_glyph_at(e, m.sketch, m.text, 1, &glyph), DK_STATUS_NOT_FOUND);
  // The circle belongs to the same sketch but is not a text, so its id is not found here.
  EXPECT_EQ(dk_engine_sketch_text_string(e, m.sketch, m.circle, nullptr, 0, nullptr), DK_STATUS_NOT_FOUND);

  // The fixed constraint on the arc's centre, found among the rectangle's own.
  ASSERT_EQ(dk_engine_sketch_constraint_count(e, m.sketch, &n), DK_STATUS_OK);
  bool found = false;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t kind = -1;
    // b and c start at 9 because a fixed constraint names one item only, and the query has to
    // write 0 into the two unused places.
    uint64_t a = 0, b = 9, c = 9;
    ASSERT_EQ(dk_engine_sketch_constraint_at(e, m.sketch, i, &id, &kind, &a, &b, &c), DK_STATUS_OK);
    // The rectangle brings constraints of its own, so the wanted one is searched for by id and not
    // taken from a fixed index.
    if (id != m.fixedConstraint) continue;
    found = true;
    EXPECT_EQ(kind, DK_CONSTRAINT_FIXED);
    EXPECT_EQ(a, m.arcCentre);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(c, 0u);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(dk_engine_sketch_constraint_at(e, m.sketch, n, &id, nullptr, nullptr, nullptr, nullptr),
            DK_STATUS_NOT_FOUND);

  // The rectangle's width is a distance dimension driven by "w".
  ASSERT_EQ(dk_engine_sketch_distance_count(e, m.sketch, &n), DK_STATUS_OK);
  ASSERT_GT(n, 0u);
  // Collects the expressions of all distances, since the test does not rely on which index the
  // width has.
  std::vector<std::string> expressions;
  for (uint32_t i = 0; i < n; ++i) {
    ASSERT_EQ(dk_engine_sketch_distance_at(e, m.sketch, i, &dimension, nullptr, nullptr), DK_STATUS_OK);
    expressions.push_back(copied(
        [&](char* b, std::size_t c, std::size_t* l) { return dk_engine_expression_text(e, dimension, b, c, l); }));
  }
  EXPECT_NE(std::find(expressions.begin(), expressions.end(), "w"), expressions.end());
  EXPECT_EQ(dk_engine_sketch_angle_at(e, m.sketch, 0, &dimension, nullptr, nullptr), DK_STATUS_NOT_FOUND);

  // Starts below zero, so the check that follows fails if the query does not write a result.
  int32_t dof = -9;
  ASSERT_EQ(dk_engine_sketch_dof(e, m.sketch, &dof), DK_STATUS_OK);
  EXPECT_GE(dof, 0);
  ASSERT_EQ(dk_engine_sketch_conflict_count(e, m.sketch, &n), DK_STATUS_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dk_engine_sketch_conflict_at(e, m.sketch, 0, &id), DK_STATUS_NOT_FOUND);
}

// Another kind of feature or an unknown id is not found, and nothing is written.
TEST_F(ModelTest, SketchQueriesRefuseOtherFeatures) {
  // These variables are shared by all the queries below and start at 7. A single check after the
  // loop then shows whether any refused call wrote to its outputs.
  uint64_t id = 7;
  int32_t i32 = 7;
  uint32_t u32 = 7;
  double d = 7;
  DkPreviewSegment segment{7, 7, 7, 7, 7, 7, 7};
  // Each entry hides the differing parameter lists behind one function of the feature id. The
  // remaining arguments name things of the model's own sketch, so the feature id is what has to be
  // refused.
  const std::vector<std::pair<const char*, std::function<int(uint64_t)>>> queries = {
      {"plane", [&](uint64_t s) { return dk_engine_sketch_plane(e, s, &id); }},
      {"origin", [&](uint64_t s) { return dk_engine_sketch_origin(e, s, &id); }},
      {"axis", [&](uint64_t s) { return dk_engine_sketch_axis(e, s, DK_AXIS_HORIZONTAL, &id); }},
      {"points", [&](uint64_t s) { return dk_engine_sketch_point_count(e, s, &u32); }},
      {"point", [&](uint64_t s) { return dk_engine_sketch_point_at(e, s, 0, &id, &d, &d, &i32); }},
      {"circles", [&](uint64_t s) { return dk_engine_sketch_circle_count(e, s, &u32); }},
      {"circle", [&](uint64_t s) { return dk_engine_sketch_circle_at(e, s, 0, &id, &id, &d, &id, &i32); }},
      {"text", [&](uint64_t s) { return dk_engine_sketch_text_glyph_at(e, s, m.text, 0, &id); }},
      {"dof", [&](uint64_t s) { return dk_engine_sketch_dof(e, s, &i32); }},
      {"free", [&](uint64_t s) { return dk_engine_sketch_free_count(e, s, &u32); }},
      {"regions", [&](uint64_t s) { return dk_engine_sketch_region_count(e, s, &u32); }},
      {"region text", [&](uint64_t s) { return dk_engine_sketch_region_text(e, s, 0, &id, &i32); }},
      {"loops", [&](uint64_t s) { return dk_engine_sketch_region_loop_count(e, s, 0, &i32); }},
      {"segment",
       [&](uint64_t s) {
         return dk_engine_sketch_region_segment_at(e, s, 0, 0, 0, &i32, &d, &d, &d, &d, &d, &d, &d, &u32);
       }},
      {"trim", [&](uint64_t s) { return dk_engine_sketch_trim_preview(e, s, m.rectLine, &segment, 0, 0); }},
      {"offset",
       [&](uint64_t s) { return dk_engine_sketch_offset_preview(e, s, &m.rectLine, 1, "1", &segment, 1, &u32, 0, 0); }},
  };
  for (const auto& [name, query] : queries) {
    // The first id belongs to a real feature that is not a sketch, the second to none. Both get
    // the same status.
    EXPECT_EQ(query(m.oneSide), DK_STATUS_NOT_FOUND) << name;
    EXPECT_EQ(query(999999), DK_STATUS_NOT_FOUND) << name;
  }
  EXPECT_EQ(id, 7u);
  EXPECT_EQ(i32, 7);
  EXPECT_EQ(u32, 7u);
  EXPECT_EQ(d, 7);
  EXPECT_EQ(segment.kind, 7u);
}

TEST_F(SketchTest, CircleRadiusFollowsItsDimensionAtOnce) {
  run(e, dk_cmd_sketch_add_circle(sketch, "3", 0, 0));
  uint64_t dimension = 0;
  double radius = 0;
  ASSERT_EQ(dk_engine_sketch_circle_at(e, sketch, 0, nullptr, nullptr, &radius, &dimension, nullptr), DK_STATUS_OK);
  EXPECT_EQ(radius, 3);
  // There is no pump between this change and the next query, so the radius has to come from the
  // dimension's current value and not from the last solve.
  run(e, dk_cmd_set_dimension_expression(dimension, "7.5"));
  ASSERT_EQ(dk_engine_sketch_circle_at(e, sketch, 0, nullptr, nullptr, &radius, nullptr, nullptr), DK_STATUS_OK);
  EXPECT_EQ(radius, 7.5);

  // A free circle reports the radius it was drawn with.
  run(e, dk_cmd_sketch_add_circle_free(sketch, 20, 0, 2.5));
  ASSERT_EQ(dk_engine_sketch_circle_at(e, sketch, 1, nullptr, nullptr, &radius, &dimension, nullptr), DK_STATUS_OK);
  EXPECT_EQ(radius, 2.5);
  // An id of 0 means that no dimension drives the radius.
  EXPECT_EQ(dimension, 0u);
}

TEST_F(SketchTest, FreeEntitiesAfterASolve) {
  const uint64_t loose = point(5, 5);
  std::vector<uint64_t> circle = minted(e, dk_cmd_sketch_add_circle_free(sketch, 20, 0, 2));
  // The list of free items is read after this pump, which solves the sketch.
  pumpAll(e);
  uint32_t count = 0;
  ASSERT_EQ(dk_engine_sketch_free_count(e, sketch, &count), DK_STATUS_OK);
  std::vector<uint64_t> free;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t id = 0;
    ASSERT_EQ(dk_engine_sketch_free_at(e, sketch, i, &id), DK_STATUS_OK);
    free.push_back(id);
  }
  uint64_t circleId = 0, centre = 0;
  // Reads the ids back by query, so the expected list does not depend on the order in which the
  // command created them.
  dk_engine_sketch_circle_at(e, sketch, 0, &circleId, &centre, nullptr, nullptr, nullptr);
  // Points first, then the circle whose radius is free.
  EXPECT_EQ(free, (std::vector<uint64_t>{loose, centre, circleId}));
  uint64_t keep = 7;
  EXPECT_EQ(dk_engine_sketch_free_at(e, sketch, count, &keep), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(keep, 7u);
  int32_t dof = 0;
  dk_engine_sketch_dof(e, sketch, &dof);
  EXPECT_EQ(dof, 5);  // two points and a radius
}

// One boundary segment with the results of both segment queries. Kind starts at -1 and, through
// the empty braces in segmentOf, the remaining members at zero.
struct Seg {
  int32_t kind = -1;
  double start[2], end[2], centre[2], radius;
  uint32_t ccw;
  double controls[4];
};

// Joins two queries: one gives the kind, ends, centre, radius and direction, the other the control
// points. Both must succeed for every kind of segment, including those without control points.
Seg segmentOf(DkEngine* e, uint64_t sketch, uint32_t region, uint32_t loop, uint32_t segment) {
  Seg s{};
  EXPECT_EQ(dk_engine_sketch_region_segment_at(e, sketch, region, loop, segment, &s.kind, &s.start[0], &s.start[1],
                                               &s.end[0], &s.end[1], &s.centre[0], &s.centre[1], &s.radius, &s.ccw),
            DK_STATUS_OK);
  EXPECT_EQ(dk_engine_sketch_region_segment_controls_at(e, sketch, region, loop, segment, &s.controls[0],
                                                        &s.controls[1], &s.controls[2], &s.controls[3]),
            DK_STATUS_OK);
  return s;
}

TEST_F(ModelTest, RegionsOfARectangleACircleAndAGlyph) {
  uint32_t regions = 0;
  ASSERT_EQ(dk_engine_sketch_region_count(e, m.sketch, &regions), DK_STATUS_OK);
  ASSERT_EQ(regions, 3u);  // rectangle, circle, the glyph "A" (the arc and the cubic are open)

  int32_t loops = 0, segments = 0;
  ASSERT_EQ(dk_engine_sketch_region_loop_count(e, m.sketch, m.rectRegion, &loops), DK_STATUS_OK);
  EXPECT_EQ(loops, 1);
  ASSERT_EQ(dk_engine_sketch_region_segment_count(e, m.sketch, m.rectRegion, 0, &segments), DK_STATUS_OK);
  ASSERT_EQ(segments, 4);
  // Checks that the loop is closed: each segment ends exactly where the next one starts, and the
  // remainder leads from segment 3 back to 0.
  for (uint32_t i = 0; i < 4; ++i) {
    const Seg s = segmentOf(e, m.sketch, m.rectRegion, 0, i);
    EXPECT_EQ(s.kind, DK_SEGMENT_LINE);
    EXPECT_EQ(s.radius, 0);
    EXPECT_EQ(s.ccw, 1u);
    const Seg next = segmentOf(e, m.sketch, m.rectRegion, 0, (i + 1) % 4);
    EXPECT_EQ(s.end[0], next.start[0]);
    EXPECT_EQ(s.end[1], next.start[1]);
  }
  uint32_t entities = 0;
  ASSERT_EQ(dk_engine_sketch_region_entity_count(e, m.sketch, m.rectRegion, &entities), DK_STATUS_OK);
  EXPECT_EQ(entities, 4u);

  const Seg circle = segmentOf(e, m.sketch, m.circleRegion, 0, 0);
  EXPECT_EQ(circle.kind, DK_SEGMENT_CIRCLE);
  // A full circle has no ends, so the ends are reported as zeros, and the centre and radius carry
  // the shape.
  EXPECT_EQ(circle.start[0], 0);
  EXPECT_EQ(circle.end[1], 0);
  EXPECT_EQ(circle.centre[0], 40);
  EXPECT_EQ(circle.centre[1], 5);
  EXPECT_EQ(circle.radius, 3);
  EXPECT_EQ(circle.ccw, 1u);
  // A circle's loop is a single segment, so index 1 is already past the end.
  EXPECT_EQ(dk_engine_sketch_region_segment_at(e, m.sketch, m.circleRegion, 0, 1, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr),
            DK_STATUS_NOT_FOUND);

  // The glyph region: its text and character, and the hole of the "A".
  uint64_t textId = 7;
  int32_t glyph = 7;
  // The three indices 0, 1 and 2 add up to 3, so subtracting the two known ones leaves the
  // glyph's. With the rectangle at 0 and the circle at 1, for example, it is 2.
  const uint32_t glyphRegion = 3 - m.rectRegion - m.circleRegion;
  ASSERT_EQ(dk_engine_sketch_region_text(e, m.sketch, glyphRegion, &textId, &glyph), DK_STATUS_OK);
  EXPECT_EQ(textId, m.text);
  EXPECT_EQ(glyph, 0);
  ASSERT_EQ(dk_engine_sketch_region_text(e, m.sketch, m.circleRegion, &textId, &glyph), DK_STATUS_OK);
  // Character 0 is also the valid index of the first glyph, so the text id of 0 is what marks a
  // region that does not come from a text.
  EXPECT_EQ(textId, 0u);
  EXPECT_EQ(glyph, 0);
  ASSERT_EQ(dk_engine_sketch_region_loop_count(e, m.sketch, glyphRegion, &loops), DK_STATUS_OK);
  EXPECT_EQ(loops, 2);
  ASSERT_EQ(dk_engine_sketch_region_segment_count(e, m.sketch, glyphRegion, 1, &segments), DK_STATUS_OK);
  EXPECT_GT(segments, 0);
  EXPECT_EQ(dk_engine_sketch_region_segment_count(e, m.sketch, glyphRegion, 2, &segments), DK_STATUS_NOT_FOUND);

  // Past the last region.
  textId = 7;
  EXPECT_EQ(dk_engine_sketch_region_entity_count(e, m.sketch, regions, &entities), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_sketch_region_entity_at(e, m.sketch, m.rectRegion, 4, &textId), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_sketch_region_text(e, m.sketch, regions, &textId, &glyph), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_sketch_region_loop_count(e, m.sketch, regions, &loops), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(textId, 7u);
  EXPECT_EQ(loops, 2);
}

// A region bounded by an arc and a cubic is a path loop.
TEST_F(SketchTest, PathRegionOfAnArcAndACubic) {
  // The shared ends a and b lie 10 apart with the arc's centre halfway, which gives the radius of
  // 5. Both curves use the same two points, and that closes the loop.
  const uint64_t a = point(0, 0), b = point(10, 0), centre = point(5, 0);
  run(e, dk_cmd_sketch_add_arc(sketch, centre, b, a));
  run(e, dk_cmd_sketch_add_cubic(sketch, a, point(0, -6), point(10, -6), b));
  uint32_t regions = 0;
  ASSERT_EQ(dk_engine_sketch_region_count(e, sketch, &regions), DK_STATUS_OK);
  ASSERT_EQ(regions, 1u);
  int32_t segments = 0;
  ASSERT_EQ(dk_engine_sketch_region_segment_count(e, sketch, 0, 0, &segments), DK_STATUS_OK);
  ASSERT_EQ(segments, 2);
  std::vector<int32_t> kinds;
  for (uint32_t i = 0; i < 2; ++i) {
    const Seg s = segmentOf(e, sketch, 0, 0, i);
    kinds.push_back(s.kind);
    if (s.kind == DK_SEGMENT_ARC) {
      EXPECT_EQ(s.centre[0], 5);
      EXPECT_NEAR(s.radius, 5, 1e-9);
      // An arc has no control points, and the query reports zeros for them.
      EXPECT_EQ(s.controls[0], 0);
    } else {
      EXPECT_EQ(s.kind, DK_SEGMENT_CUBIC);
      EXPECT_EQ(s.radius, 0);
      EXPECT_EQ(s.ccw, 1u);
      // A set, because the loop may run along the cubic in either direction, which swaps the two
      // control points.
      const std::set<std::pair<double, double>> controls{{s.controls[0], s.controls[1]},
                                                         {s.controls[2], s.controls[3]}};
      EXPECT_EQ(controls, (std::set<std::pair<double, double>>{{0, -6}, {10, -6}}));
    }
  }
  // Compared as a set, so the test does not fix which of the two curves the loop starts with.
  EXPECT_EQ(std::set<int32_t>(kinds.begin(), kinds.end()), (std::set<int32_t>{DK_SEGMENT_ARC, DK_SEGMENT_CUBIC}));
}

TEST(Fonts, BuiltInFamilies) {
  EXPECT_EQ(dk_engine_font_count(nullptr), DK_STATUS_OK);
  uint32_t count = 0;
  ASSERT_EQ(dk_engine_font_count(&count), DK_STATUS_OK);
  ASSERT_EQ(count, 5u);
  // The position in this list is the index the font calls take, so the order is part of what is
  // checked.
  const std::vector<std::string> ids = {"inter", "nunito", "jetbrainsmono", "crimsonpro", "blackopsone"};
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_font_id(i, b, c, l); }), ids[i]);
    EXPECT_FALSE(
        copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_font_family(i, b, c, l); }).empty());
    int32_t bold = -1;
    ASSERT_EQ(dk_engine_font_has_bold(i, &bold), DK_STATUS_OK);
    // The font at index 4 is the one without a bold cut.
    EXPECT_EQ(bold, i == 4 ? 0 : 1) << ids[i];
  }
  char buffer[8] = "keep";
  int32_t bold = 7;
  EXPECT_EQ(dk_engine_font_id(5, buffer, sizeof buffer, nullptr), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_font_family(5, buffer, sizeof buffer, nullptr), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_font_has_bold(5, &bold), DK_STATUS_NOT_FOUND);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(bold, 7);
  // A real buffer with no room is an error.
  EXPECT_EQ(dk_engine_font_id(0, buffer, 0, nullptr), DK_STATUS_INVALID_ARGUMENT);
}

TEST_F(SketchTest, TrimPreviewRefusesWithAMessageAndSucceedsQuietly) {
  // The bottom edge of a rectangle from (0, 0) to (10, 0).
  const uint64_t a = point(0, 0), b = point(10, 0);
  // The first id the command creates is taken as the line itself, and the trims below are aimed at
  // it.
  const uint64_t bottom = first(minted(e, dk_cmd_sketch_add_line(sketch, a, b)));

  DkPreviewSegment out{7, 7, 7, 7, 7, 7, 7};
  // The line has no crossing yet, so there is no piece to cut out at (5, 0). The output keeps its
  // 7s.
  EXPECT_EQ(dk_engine_sketch_trim_preview(e, sketch, bottom, &out, 5, 0), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(e), "nothing crosses this line — delete removes a whole curve");
  EXPECT_EQ(out.kind, 7u);

  // A line crossing it at u = 4: the piece from the start to the crossing goes.
  run(e, dk_cmd_sketch_add_line(sketch, point(4, -2), point(4, 2)));
  // Taken after the crossing line was added, so the comparison at the end covers the previews
  // alone.
  const uint64_t revision = dk_engine_document_revision(e);
  const uint64_t undo = dk_engine_undo_depth(e);
  // The pick at u = 2 lies between the start at 0 and the crossing at 4, so that piece is
  // returned.
  ASSERT_EQ(dk_engine_sketch_trim_preview(e, sketch, bottom, &out, 2, 0), DK_STATUS_OK) << dk_engine_last_error(e);
  // The earlier refusal left a message, and the successful call has to clear it.
  EXPECT_STREQ(dk_engine_last_error(e), "");
  EXPECT_EQ(out.kind, static_cast<uint32_t>(DK_SEGMENT_LINE));
  // The smaller and larger ends are compared because the piece may be given in either direction.
  EXPECT_EQ(std::min(out.fromU, out.toU), 0);
  EXPECT_NEAR(std::max(out.fromU, out.toU), 4, 1e-9);
  EXPECT_EQ(out.fromV, 0);
  EXPECT_EQ(out.centreU, 0);
  EXPECT_EQ(out.centreV, 0);
  // Without an output the call still answers whether the trim is possible.
  EXPECT_EQ(dk_engine_sketch_trim_preview(e, sketch, bottom, nullptr, 2, 0), DK_STATUS_OK);

  // The sketch is as it was.
  uint32_t lines = 0, points = 0;
  dk_engine_sketch_line_count(e, sketch, &lines);
  dk_engine_sketch_point_count(e, sketch, &points);
  // Two lines with two ends each: the preview has neither split the bottom line nor added a point
  // at the crossing.
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(points, 4u);
  EXPECT_EQ(dk_engine_document_revision(e), revision);
  EXPECT_EQ(dk_engine_undo_depth(e), undo);
}

TEST_F(ModelTest, OffsetPreviewOfTheRectangleAndTheArc) {
  std::vector<uint64_t> lines(4);
  for (uint32_t i = 0; i < 4; ++i) dk_engine_sketch_line_at(e, m.sketch, i, &lines[i], nullptr, nullptr, nullptr);

  uint32_t count = 0;
  DkPreviewSegment out[4];
  // Fills the buffer with a pattern, so that the byte comparison below notices a write to any part
  // of the first segment.
  std::memset(out, 0x5A, sizeof out);
  const DkPreviewSegment untouched = out[0];
  // A buffer with no room is refused, yet the count is still written, so the caller learns the
  // size needed. The next call passes no buffer at all, and that is a plain question for the size,
  // which succeeds.
  EXPECT_EQ(dk_engine_sketch_offset_preview(e, m.sketch, lines.data(), 4, "1", out, 0, &count, -5, -5),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::memcmp(&out[0], &untouched, sizeof untouched), 0);
  count = 0;
  EXPECT_EQ(dk_engine_sketch_offset_preview(e, m.sketch, lines.data(), 4, "1", nullptr, 0, &count, -5, -5),
            DK_STATUS_OK);
  EXPECT_EQ(count, 4u);

  // The point (-5, -5) chooses the side. It lies outside the rectangle of 20 by 10, so the copies
  // move outwards by 1.
  ASSERT_EQ(dk_engine_sketch_offset_preview(e, m.sketch, lines.data(), 4, "1 mm", out, 4, &count, -5, -5),
            DK_STATUS_OK);
  for (const DkPreviewSegment& s : out) {
    EXPECT_EQ(s.kind, static_cast<uint32_t>(DK_SEGMENT_LINE));
    // Every copy lies on the outer rectangle from (-1, -1) to (21, 11).
    for (auto [u, v] : {std::pair{s.fromU, s.fromV}, std::pair{s.toU, s.toV}}) {
      EXPECT_TRUE(std::abs(u + 1) < 1e-9 || std::abs(u - 21) < 1e-9) << u;
      EXPECT_TRUE(std::abs(v + 1) < 1e-9 || std::abs(v - 11) < 1e-9) << v;
    }
  }
  // Neighbouring copies meet exactly, so the corners are extended to the new outline and leave no
  // gap.
  EXPECT_EQ(out[0].toU, out[1].fromU);
  EXPECT_EQ(out[0].toV, out[1].fromV);

  // The arc, offset outwards: an arc about its own centre.
  DkPreviewSegment arc{};
  // The point (70, 0) lies outside the arc, so the radius grows from 5 to 7. The copy therefore
  // starts at u = 60 + 7 = 67 and ends at v = 7.
  ASSERT_EQ(dk_engine_sketch_offset_preview(e, m.sketch, &m.arc, 1, "2", &arc, 1, &count, 70, 0), DK_STATUS_OK);
  EXPECT_EQ(arc.kind, static_cast<uint32_t>(DK_SEGMENT_ARC));
  EXPECT_EQ(arc.centreU, 60);
  EXPECT_EQ(arc.centreV, 0);
  EXPECT_NEAR(arc.fromU, 67, 1e-9);
  EXPECT_NEAR(arc.toV, 7, 1e-9);

  struct Refusal {
    const uint64_t* ids;
    uint32_t n;
    const char* distance;
    // A value of -1 accepts any failure, as for the circle in the last row.
    int status;
  };
  for (const Refusal& r : std::vector<Refusal>{{lines.data(), 4, nullptr, DK_STATUS_INVALID_ARGUMENT},
                                               {nullptr, 2, "1", DK_STATUS_INVALID_ARGUMENT},
                                               {lines.data(), 4, "1 *", DK_STATUS_EXPR_SYNTAX},
                                               {lines.data(), 4, "90 deg", DK_STATUS_EXPR_UNIT_MISMATCH},
                                               {&m.circle, 1, "1", -1}}) {
    // Set again for each row. Unlike the call with too little room above, these refusals must
    // leave the count alone.
    count = 7;
    // A known text, so that a refusal which sets no message of its own is noticed.
    e->lastError = "before";
    const int status = dk_engine_sketch_offset_preview(e, m.sketch, r.ids, r.n, r.distance, out, 4, &count, -5, -5);
    if (r.status >= 0) {
      EXPECT_EQ(status, r.status);
    } else {
      EXPECT_NE(status, DK_STATUS_OK);
    }
    EXPECT_EQ(count, 7u);
    // Each refusal says its own reason.
    EXPECT_STRNE(dk_engine_last_error(e), "before");
    EXPECT_STRNE(dk_engine_last_error(e), "");
  }
}

}  // namespace
}  // namespace dulko::capi::testing
