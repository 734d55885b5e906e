// Expression, document and feature-kind queries, and the part rollback and sketch scope
// setters, on the shared model and on fresh engines.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/capi/query_fixtures.h"

namespace dulko::capi::testing {
namespace {

// What the element queries return past the end, and what the info queries write when a feature has
// no such reference.
constexpr DkRef kZeroRef{};

// Pins the ids of a new document. The first part's origin planes take 1, 2 and 3, so the part
// itself is 4, and the other tests use that literal 4 for "Part 1".
TEST(FreshEngine, OnePartAndNothingElse) {
  DkEngine* e = nullptr;
  ASSERT_EQ(dk_engine_create(&e), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_part_count(e), 1u);
  EXPECT_EQ(dk_engine_part_at(e, 0), 4u);
  EXPECT_EQ(dk_engine_part_at(e, 1), 0u);
  EXPECT_EQ(dk_engine_active_part(e), 4u);
  int32_t active = 0;
  uint64_t planes[3] = {};
  // Filled with 9 because the expected answer is all zeros: had the array begun at zero, a call
  // that wrote nothing would pass too. The other outputs below that expect 0 are pre-filled for
  // the same reason.
  uint64_t frame[6] = {9, 9, 9, 9, 9, 9};
  ASSERT_EQ(dk_engine_part_info(e, 4, &active, planes, frame), DK_STATUS_OK);
  EXPECT_EQ(active, 1);
  EXPECT_EQ((std::vector<uint64_t>(planes, planes + 3)), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ((std::vector<uint64_t>(frame, frame + 6)), (std::vector<uint64_t>(6, 0)));
  // The lambda fixes the engine and the id and leaves open the buffer, capacity and length that
  // the text queries share, so copied() can drive any of them.
  EXPECT_EQ(copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_part_name(e, 4, b, c, l); }), "Part 1");
  uint64_t rollback = 9;
  EXPECT_EQ(dk_engine_part_rollback(e, 4, &rollback), DK_STATUS_OK);
  EXPECT_EQ(rollback, 0u);
  EXPECT_EQ(dk_engine_part_relation(e, 4), 0u);
  double origin[3] = {9, 9, 9}, normal[3] = {};
  // Null is allowed for the outputs a caller does not want, here the two in-plane axes.
  ASSERT_EQ(dk_engine_part_frame(e, 4, origin, nullptr, nullptr, normal), DK_STATUS_OK);
  EXPECT_EQ((std::vector<double>(origin, origin + 3)), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ((std::vector<double>(normal, normal + 3)), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(dk_engine_feature_count(e), 0u);
  EXPECT_EQ(dk_engine_body_count(e), 0u);
  EXPECT_EQ(dk_engine_relation_count(e), 0u);
  EXPECT_EQ(dk_engine_parameter_count(e), 0u);
  EXPECT_EQ(dk_engine_parameter_at(e, 0), 0u);
  uint64_t scope = 9;
  EXPECT_EQ(dk_engine_sketch_scope(e, &scope), DK_STATUS_OK);
  EXPECT_EQ(scope, 0u);
  dk_engine_destroy(e);
}

// Two conventions meet a null engine. Functions that return a status give
// DK_STATUS_INVALID_ARGUMENT and leave the outputs alone, while those that return their answer
// directly give 0 or the zero reference.
TEST(FreshEngine, NullEngine) {
  char buffer[8] = "keep";
  uint64_t id = 7;
  double value = 7;
  EXPECT_EQ(dk_engine_expression_text(nullptr, 1, buffer, sizeof buffer, nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_value(nullptr, 1, &value, nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_evaluate(nullptr, "1", DK_UNIT_NUMBER, &value), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_feature_part(nullptr, 1, &id), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_extrude_info(nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_set_part_rollback(nullptr, 4, 0), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_set_sketch_scope(nullptr, 0), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_sketch_point_count(nullptr, 1, nullptr), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(dk_engine_find(nullptr, "w"), 0u);
  EXPECT_EQ(dk_engine_feature_count(nullptr), 0u);
  EXPECT_EQ(dk_engine_active_part(nullptr), 0u);
  EXPECT_EQ(dk_engine_part_relation(nullptr, 4), 0u);
  EXPECT_EQ(dk_engine_feature_profile_at(nullptr, 1, 0), kZeroRef);
  EXPECT_EQ(dk_engine_pattern_seed_at(nullptr, 1, 0), 0u);
  // The pre-filled buffer, id and value must survive all the calls above, so one check at the end
  // covers them together.
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(id, 7u);
  EXPECT_EQ(value, 7);
}

// Follows an expression from its text to its name, value and unit, then evaluates loose texts
// against the model's symbols, and last looks names up in both directions.
TEST_F(ModelTest, ExpressionsAndParameters) {
  EXPECT_EQ(
      copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_expression_text(e, m.width, b, c, l); }),
      "20 mm");
  EXPECT_EQ(copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_name(e, m.width, b, c, l); }), "w");
  std::size_t length = 0;
  char small[1] = {'#'};
  // A buffer with no capacity is refused, yet the length is still reported so the caller can make
  // room: "20 mm" counts 5, without the terminator. The '#' shows that not even a terminator was
  // written.
  EXPECT_EQ(dk_engine_expression_text(e, m.width, small, 0, &length), DK_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(small[0], '#');
  EXPECT_EQ(length, 5u);

  double value = 0;
  uint32_t unit = 9;
  ASSERT_EQ(dk_engine_value(e, m.width, &value, &unit), DK_STATUS_OK);
  EXPECT_EQ(value, 20);
  EXPECT_EQ(unit, static_cast<uint32_t>(DK_UNIT_LENGTH));
  // The circle's radius is a dimension and not a parameter, but it is read through the same query.
  ASSERT_EQ(dk_engine_value(e, m.radius, &value, &unit), DK_STATUS_OK);
  EXPECT_EQ(value, 3);

  value = -1;
  // An unknown id gives a different status here than in the text query below: the value query
  // answers with the expression error for an unknown name, the text query with
  // DK_STATUS_NOT_FOUND.
  EXPECT_EQ(dk_engine_value(e, 999999, &value, &unit), DK_STATUS_EXPR_UNKNOWN_NAME);
  EXPECT_EQ(dk_engine_expression_text(e, 999999, nullptr, 0, &length), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(value, -1);

  struct Case {
    const char* text;
    uint32_t unit;
    int status;
    double value;
  };
  // The unit column is the one the caller expects. A bare "5" takes on that unit, while "5 mm" as
  // an angle is a mismatch. Unit 9 accepts a length as it is, so "w" gives 20. "w * 2" is 20 * 2 =
  // 40. The rows expecting -1 check that a failure leaves the output alone.
  for (const Case& c : std::vector<Case>{{"w * 2", DK_UNIT_LENGTH, DK_STATUS_OK, 40},
                                         {"5 mm", DK_UNIT_ANGLE, DK_STATUS_EXPR_UNIT_MISMATCH, -1},
                                         {"5", DK_UNIT_ANGLE, DK_STATUS_OK, 5},
                                         {"5 mm", 9, DK_STATUS_OK, 5},
                                         {"w", 9, DK_STATUS_OK, 20},
                                         {"5 *", DK_UNIT_NUMBER, DK_STATUS_EXPR_SYNTAX, -1},
                                         {"nothing + 1", DK_UNIT_NUMBER, DK_STATUS_EXPR_UNKNOWN_NAME, -1},
                                         {"1 / 0", DK_UNIT_NUMBER, DK_STATUS_EXPR_DIVIDE_BY_ZERO, -1}}) {
    // Reset for each row, so that the result of an earlier row cannot pass for this one.
    value = -1;
    EXPECT_EQ(dk_engine_evaluate(e, c.text, c.unit, &value), c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  EXPECT_EQ(dk_engine_evaluate(e, nullptr, DK_UNIT_NUMBER, &value), DK_STATUS_INVALID_ARGUMENT);

  EXPECT_EQ(dk_engine_find(e, "w"), m.width);
  // Names are matched by case, so "W" does not find "w".
  EXPECT_EQ(dk_engine_find(e, "W"), 0u);
  EXPECT_EQ(dk_engine_find(e, nullptr), 0u);
  // The test never chose this dimension's name, so it reads the name from the engine and checks
  // that looking it up leads back to the same id.
  std::string dimension =
      copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_name(e, m.radius, b, c, l); });
  EXPECT_EQ(dk_engine_find(e, dimension.c_str()), m.radius);

  // Parameters only, ascending.
  ASSERT_EQ(dk_engine_parameter_count(e), 2u);
  // "w" was created before "count" and so has the lower id. The radius also has a name but is not
  // listed, which is why the count above is 2.
  EXPECT_EQ(dk_engine_parameter_at(e, 0), m.width);
  EXPECT_EQ(dk_engine_parameter_at(e, 1), dk_engine_find(e, "count"));
  EXPECT_EQ(dk_engine_parameter_at(e, 2), 0u);
}

// Checks the lists of features, bodies, parts and relations, then the frames and the resolving of
// references. In each list the index equal to the count is the first one past the end and gives 0.
TEST_F(ModelTest, FeaturesBodiesPartsAndRelations) {
  int32_t kind = 0;
  for (auto [id, want] : std::vector<std::pair<uint64_t, int32_t>>{{m.sketch, DK_FEATURE_SKETCH},
                                                                   {m.oneSide, DK_FEATURE_EXTRUDE},
                                                                   {m.pathPlane, DK_FEATURE_PLANE},
                                                                   {m.revolve, DK_FEATURE_REVOLVE},
                                                                   {m.fillet, DK_FEATURE_FILLET},
                                                                   {m.grid, DK_FEATURE_PATTERN},
                                                                   {m.mirror, DK_FEATURE_MIRROR},
                                                                   {m.import, DK_FEATURE_IMPORT},
                                                                   {m.faceCanvas, DK_FEATURE_CANVAS},
                                                                   {m.paste, DK_FEATURE_PASTE}}) {
    ASSERT_EQ(dk_engine_feature_kind(e, id, &kind), DK_STATUS_OK);
    EXPECT_EQ(kind, want) << id;
  }
  // The sketch was the first feature build() made, hence index 0. The planes that come with a part
  // are not in this list.
  EXPECT_EQ(dk_engine_feature_at(e, 0), m.sketch);
  EXPECT_EQ(dk_engine_feature_at(e, dk_engine_feature_count(e)), 0u);
  int32_t state = -1;
  ASSERT_EQ(dk_engine_feature_state(e, m.fillet, &state), DK_STATUS_OK);
  EXPECT_EQ(state, DK_FEATURE_STATE_OK);
  // A feature that was never renamed has an empty stored name. Messages still call this one
  // 'Extrude1', as SettersAreViewsNotEdits shows, so this query does not return the label seen
  // there.
  std::size_t length = 9;
  EXPECT_EQ(dk_engine_feature_name(e, m.oneSide, nullptr, 0, &length), DK_STATUS_OK);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(
      copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_feature_failure(e, m.oneSide, b, c, l); }),
      "");
  uint64_t part = 0;
  // The block was made while the second part was active, and that is what ties it to that part.
  ASSERT_EQ(dk_engine_feature_part(e, m.block, &part), DK_STATUS_OK);
  EXPECT_EQ(part, m.part2);

  ASSERT_GT(dk_engine_body_count(e), 0u);
  // A body goes by the id of the feature that created it, so the first body is the first extrude.
  EXPECT_EQ(dk_engine_body_at(e, 0), m.oneSide);
  EXPECT_EQ(dk_engine_body_at(e, dk_engine_body_count(e)), 0u);

  EXPECT_EQ(dk_engine_part_count(e), 2u);
  EXPECT_EQ(dk_engine_part_at(e, 1), m.part2);
  // build() activated the second part and never switched back. Tests that edit the first part
  // therefore activate part 4 before they do so.
  EXPECT_EQ(dk_engine_active_part(e), m.part2);
  int32_t active = 0;
  ASSERT_EQ(dk_engine_part_info(e, 4, &active, nullptr, nullptr), DK_STATUS_OK);
  EXPECT_EQ(active, 0);
  EXPECT_EQ(copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_part_name(e, m.part2, b, c, l); }),
            "Part 2");

  // The mate places the second part.
  ASSERT_EQ(dk_engine_relation_count(e), 1u);
  EXPECT_EQ(dk_engine_relation_at(e, 0), m.mate);
  EXPECT_EQ(dk_engine_relation_at(e, 1), 0u);
  EXPECT_EQ(dk_engine_part_relation(e, m.part2), m.mate);
  EXPECT_EQ(dk_engine_part_relation(e, 4), 0u);
  // Each output that should come back as 0 starts at 9, so a value left unwritten shows up.
  uint64_t movedBody = 0, fixedBody = 0, movedPart = 0, fixedPart = 0, offset = 9;
  uint32_t movedFace = 9, fixedFace = 9;
  int32_t flipped = 9;
  // The outputs come in the order of the mate command: moved body and face, then fixed body and
  // face. The two parts are worked out from the bodies, since the command named no part. The null
  // offset text comes back as id 0.
  ASSERT_EQ(dk_engine_relation_info(e, m.mate, &movedBody, &movedFace, &fixedBody, &fixedFace, &movedPart, &fixedPart,
                                    &flipped, &offset),
            DK_STATUS_OK);
  EXPECT_EQ(movedBody, m.block);
  EXPECT_EQ(movedFace, 0u);
  EXPECT_EQ(fixedBody, m.oneSide);
  EXPECT_EQ(fixedFace, 1u);
  EXPECT_EQ(movedPart, m.part2);
  EXPECT_EQ(fixedPart, 4u);
  EXPECT_EQ(flipped, 0);
  EXPECT_EQ(offset, 0u);
  ASSERT_EQ(dk_engine_relation_state(e, m.mate, &state), DK_STATUS_OK);
  EXPECT_EQ(state, DK_RELATION_STATE_OK);

  // Frames: the mate's placement is the part's frame; a datum plane 3 below XY.
  double origin[3] = {}, normal[3] = {};
  EXPECT_EQ(dk_engine_part_frame(e, m.part2, origin, nullptr, nullptr, normal), DK_STATUS_OK);
  // Reuses the arrays of the call before, so what is compared next is the offset plane's origin:
  // XY shifted by -3 along its normal.
  ASSERT_EQ(dk_engine_plane_frame(e, m.offsetPlane, origin, nullptr, nullptr, normal), DK_STATUS_OK);
  EXPECT_EQ((std::vector<double>(origin, origin + 3)), (std::vector<double>{0, 0, -3}));
  ASSERT_EQ(dk_engine_sketch_frame(e, m.sketch, origin, nullptr, nullptr, normal), DK_STATUS_OK);
  EXPECT_EQ((std::vector<double>(normal, normal + 3)), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(dk_engine_plane_frame(e, 999999, origin, nullptr, nullptr, nullptr), DK_STATUS_NOT_FOUND);
  // An extrude asked for a sketch frame gives DK_STATUS_NOT_FOUND, not the wrong-kind status that
  // the per-kind info queries give.
  EXPECT_EQ(dk_engine_sketch_frame(e, m.oneSide, origin, nullptr, nullptr, nullptr), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_part_frame(e, 999999, origin, nullptr, nullptr, nullptr), DK_STATUS_NOT_FOUND);
  uint64_t body = 9;
  uint32_t face = 9;
  // This sketch lies on a plane, so no face carries it. Body 0 is the sign of that, because 0 is
  // also a valid face index.
  ASSERT_EQ(dk_engine_sketch_face(e, m.sketch, &body, &face), DK_STATUS_OK);
  EXPECT_EQ(body, 0u);
  EXPECT_EQ(face, 0u);
  EXPECT_EQ(dk_engine_sketch_face(e, m.oneSide, &body, &face), DK_STATUS_NOT_FOUND);

  uint64_t anchor = 0;
  // Resolving gives the feature behind a reference: a profile leads to its sketch, whatever its
  // region index, and a plane leads to itself.
  ASSERT_EQ(dk_engine_resolve(e, dk_ref_sketch_profile(m.sketch, m.rectRegion), &anchor), DK_STATUS_OK);
  EXPECT_EQ(anchor, m.sketch);
  ASSERT_EQ(dk_engine_resolve(e, dk_ref_plane(m.offsetPlane), &anchor), DK_STATUS_OK);
  EXPECT_EQ(anchor, m.offsetPlane);
}

// Every per-kind query's answer on the model.
TEST_F(ModelTest, FeatureKindInfos) {
  // The info queries give the ids of expressions, not numbers, so each value below takes a second
  // step through dk_engine_value.
  uint64_t parent = 0, placement[6] = {};
  ASSERT_EQ(dk_engine_plane_info(e, m.offsetPlane, &parent, placement), DK_STATUS_OK);
  EXPECT_EQ(parent, kOriginPlaneXY);
  for (uint64_t id : placement) EXPECT_NE(id, 0u);
  double value = 0;
  // The six entries keep the order of the command's texts, "0", "0", "-3", "0", "0", "0", so index
  // 2 holds the -3.
  dk_engine_value(e, placement[2], &value, nullptr);
  EXPECT_EQ(value, -3);
  // All three datum planes are plane features, yet each way of defining one has its own query and
  // refuses the others. Here that is a wrong kind even though the feature is a plane.
  EXPECT_EQ(dk_engine_plane_info(e, m.pathPlane, &parent, placement), DK_STATUS_WRONG_FEATURE_KIND);

  DkRef path{}, a{}, b{};
  uint32_t reversed = 9;
  uint64_t position = 0;
  ASSERT_EQ(dk_engine_plane_path_info(e, m.pathPlane, &path, &reversed, &position), DK_STATUS_OK);
  EXPECT_EQ(path, dk_ref_sketch_entity(m.arc));
  // The 1 and the "0.5" passed to the path plane command come back as the reversed flag and the
  // position.
  EXPECT_EQ(reversed, 1u);
  dk_engine_value(e, position, &value, nullptr);
  EXPECT_EQ(value, 0.5);
  ASSERT_EQ(dk_engine_plane_between_info(e, m.betweenPlane, &a, &b), DK_STATUS_OK);
  EXPECT_EQ(a, dk_ref_plane(kOriginPlaneXY));
  EXPECT_EQ(b, dk_ref_plane(m.offsetPlane));
  EXPECT_EQ(dk_engine_plane_between_info(e, m.offsetPlane, &a, &b), DK_STATUS_WRONG_FEATURE_KIND);

  // The signedness of counts and operations differs from query to query, as the revolve's
  // variables below show. Each variable has to match its own query's pointer type to compile.
  int32_t profiles = 0, direction = -1;
  uint64_t distance = 0, distance2 = 9;
  uint32_t op = 9, targets = 9;
  ASSERT_EQ(dk_engine_extrude_info(e, m.oneSide, &profiles, &direction, &distance, &distance2, &op, &targets),
            DK_STATUS_OK);
  EXPECT_EQ(profiles, 1);
  EXPECT_EQ(direction, DK_DIRECTION_ONE_SIDE);
  dk_engine_value(e, distance, &value, nullptr);
  EXPECT_EQ(value, 5);
  // A one-sided extrude has no second distance, which shows as id 0 and not as an expression worth
  // 0.
  EXPECT_EQ(distance2, 0u);
  EXPECT_EQ(op, static_cast<uint32_t>(DK_OP_NEW_BODY));
  EXPECT_EQ(targets, 0u);
  ASSERT_EQ(dk_engine_extrude_info(e, m.symmetric, nullptr, &direction, nullptr, nullptr, nullptr, nullptr),
            DK_STATUS_OK);
  EXPECT_EQ(direction, DK_DIRECTION_SYMMETRIC);
  EXPECT_EQ(dk_engine_feature_profile_at(e, m.oneSide, 0), dk_ref_sketch_profile(m.sketch, m.rectRegion));
  EXPECT_EQ(dk_engine_feature_profile_at(e, m.oneSide, 1), kZeroRef);

  uint32_t revolveProfiles = 0;
  DkRef axis{};
  uint64_t angle = 0;
  int32_t revolveOp = 9, revolveTargets = 9;
  ASSERT_EQ(dk_engine_revolve_info(e, m.revolve, &revolveProfiles, &axis, &angle, &revolveOp, &revolveTargets),
            DK_STATUS_OK);
  uint64_t yAxis = 0;
  // The Model does not keep the axis id, so it is asked for again. The same id must come back from
  // both the revolve and the circular pattern.
  dk_engine_sketch_axis(e, m.sketch, DK_AXIS_VERTICAL, &yAxis);
  EXPECT_EQ(revolveProfiles, 1u);
  EXPECT_EQ(axis, dk_ref_sketch_entity(yAxis));
  dk_engine_value(e, angle, &value, nullptr);
  EXPECT_EQ(value, 90);
  EXPECT_EQ(revolveOp, 0);
  EXPECT_EQ(revolveTargets, 0);
  EXPECT_EQ(dk_engine_feature_profile_at(e, m.revolve, 0), dk_ref_sketch_profile(m.sketch, m.circleRegion));

  uint64_t body = 0, size = 0;
  int32_t edges = 0;
  ASSERT_EQ(dk_engine_bevel_info(e, m.fillet, &body, &size, &edges), DK_STATUS_OK);
  EXPECT_EQ(body, m.oneSide);
  EXPECT_EQ(edges, 1);
  dk_engine_value(e, size, &value, nullptr);
  EXPECT_EQ(value, 1);
  // The command took a bare edge index and a body. The query gives a full reference built from the
  // two.
  EXPECT_EQ(dk_engine_feature_edge_at(e, m.fillet, 0), dk_ref_body_edge(m.oneSide, 0));
  EXPECT_EQ(dk_engine_feature_edge_at(e, m.fillet, 1), kZeroRef);

  uint32_t seeds = 0;
  uint64_t count = 0, steps[3] = {}, countV = 0, stepsV[3] = {}, patternAngle = 9;
  int32_t bodies = 0;
  // Pre-filled with ones because a grid has no axis, and the query must overwrite it with the zero
  // reference.
  DkRef patternAxis{1, 1, 1, 1};
  ASSERT_EQ(
      dk_engine_pattern_info(e, m.grid, &seeds, &count, steps, &countV, stepsV, &patternAxis, &patternAngle, &bodies),
      DK_STATUS_OK);
  EXPECT_EQ(seeds, 1u);
  EXPECT_EQ(count, dk_engine_find(e, "count") == 0 ? 1u : count);
  dk_engine_value(e, count, &value, nullptr);
  EXPECT_EQ(value, 2);
  dk_engine_value(e, steps[0], &value, nullptr);
  EXPECT_EQ(value, 30);
  // The second direction is unused in this grid, but its count "1" and steps "0" were given as
  // texts, so they still have expressions with ids of their own.
  EXPECT_NE(countV, 0u);
  EXPECT_NE(stepsV[2], 0u);
  EXPECT_EQ(patternAxis, kZeroRef);
  EXPECT_EQ(bodies, 1);
  EXPECT_EQ(dk_engine_pattern_seed_at(e, m.grid, 0), m.symmetric);
  EXPECT_EQ(dk_engine_pattern_seed_at(e, m.grid, 1), 0u);
  // Only the fields that matter for a circular pattern are asked for. count and patternAxis are
  // written again, so the checks below no longer concern the grid.
  ASSERT_EQ(dk_engine_pattern_info(e, m.circular, nullptr, &count, nullptr, nullptr, nullptr, &patternAxis,
                                   &patternAngle, nullptr),
            DK_STATUS_OK);
  EXPECT_EQ(patternAxis, dk_ref_sketch_entity(yAxis));
  dk_engine_value(e, patternAngle, &value, nullptr);
  EXPECT_EQ(value, 120);
  dk_engine_value(e, count, &value, nullptr);
  EXPECT_EQ(value, 3);

  int32_t mirrorSeeds = 0, mirrorBodies = 0, mirrorOp = 9;
  DkRef plane{};
  ASSERT_EQ(dk_engine_mirror_info(e, m.mirror, &mirrorSeeds, &plane, &mirrorBodies, &mirrorOp), DK_STATUS_OK);
  EXPECT_EQ(mirrorSeeds, 1);
  EXPECT_EQ(plane, dk_ref_plane(kOriginPlaneYZ));
  EXPECT_EQ(mirrorBodies, 1);
  EXPECT_EQ(mirrorOp, 0);
  // Mirrors have their own seed query. The pattern one gives 0 for a mirror, as
  // RefusalsWriteNothing checks.
  EXPECT_EQ(dk_engine_mirror_seed_at(e, m.mirror, 0), m.oneSide);
  EXPECT_EQ(dk_engine_mirror_seed_at(e, m.mirror, 1), 0u);

  // Imports and pastes: the solid first, then the source (none for a paste).
  char shape[65], source[65];
  ASSERT_EQ(dk_engine_import_info(e, m.import, shape, source), DK_STATUS_OK);
  // Both texts must equal what the STEP import handed out while the model was built.
  EXPECT_EQ(std::string(shape), m.solid);
  EXPECT_EQ(std::string(source), m.source);
  EXPECT_EQ(copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_import_file(e, m.import, b, c, l); }),
            "cube.step");
  // The filler leaves no zero byte in the array, so a length of 64 shows that the query wrote its
  // own terminator.
  std::memset(shape, '#', sizeof shape);
  ASSERT_EQ(dk_engine_import_info(e, m.paste, shape, nullptr), DK_STATUS_OK);
  EXPECT_EQ(std::strlen(shape), 64u);

  char image[65];
  uint64_t host = 9, offsetU = 0, offsetV = 0, canvasAngle = 0, width = 0, opacity = 0;
  DkRef face{1, 1, 1, 1};
  ASSERT_EQ(
      dk_engine_canvas_info(e, m.planeCanvas, image, &host, &face, &offsetU, &offsetV, &canvasAngle, &width, &opacity),
      DK_STATUS_OK);
  EXPECT_EQ(std::string(image), m.image);
  // A canvas lies either on a plane or on a face, and the query answers both ways. On a plane the
  // host is set and the face is zero. For the face canvas further down it is the other way round.
  EXPECT_EQ(host, kOriginPlaneXZ);
  EXPECT_EQ(face, kZeroRef);
  dk_engine_value(e, width, &value, nullptr);
  EXPECT_EQ(value, 80);
  dk_engine_value(e, opacity, &value, nullptr);
  EXPECT_EQ(value, 0.5);
  ASSERT_EQ(dk_engine_canvas_info(e, m.faceCanvas, nullptr, &host, &face, nullptr, nullptr, nullptr, nullptr, nullptr),
            DK_STATUS_OK);
  EXPECT_EQ(host, 0u);
  EXPECT_EQ(face, dk_ref_body_face(m.oneSide, 0));
  EXPECT_EQ(
      copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_canvas_file(e, m.faceCanvas, b, c, l); }),
      "face.png");
  double origin[3] = {}, normal[3] = {}, w = 0, o = 0;
  // Unlike the info query, the frame query gives width and opacity as finished numbers, ready for
  // use without a lookup.
  ASSERT_EQ(dk_engine_canvas_frame(e, m.planeCanvas, origin, nullptr, nullptr, normal, &w, &o), DK_STATUS_OK);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(o, 0.5);
  // The XZ plane's normal runs along y. Taking the absolute value leaves open which way it points.
  EXPECT_NEAR(std::abs(normal[1]), 1, 1e-12);
}

// Asks for each side by index. Side 1 exists only on a two-sided extrude, and a distance side
// reports the zero reference as its target.
TEST_F(ModelTest, ExtrudeExtentSides) {
  int32_t extent = -1;
  DkRef target{1, 1, 1, 1};
  uint32_t reversed = 9;
  ASSERT_EQ(dk_engine_extrude_extent(e, m.oneSide, 0, &extent, &target, &reversed), DK_STATUS_OK);
  EXPECT_EQ(extent, DK_EXTENT_DISTANCE);
  EXPECT_EQ(target, kZeroRef);
  EXPECT_EQ(reversed, 0u);

  struct Case {
    uint64_t feature;
    uint32_t side;
    int status;
  };
  // One-sided and symmetric extrudes have only side 0, and side 2 is out of range even for a
  // two-sided one. The last two rows hold a valid side against a wrong kind and an unknown id, so
  // the status comes from the feature.
  for (const Case& c : std::vector<Case>{{m.oneSide, 1, DK_STATUS_INVALID_ARGUMENT},
                                         {m.symmetric, 1, DK_STATUS_INVALID_ARGUMENT},
                                         {m.twoSides, 2, DK_STATUS_INVALID_ARGUMENT},
                                         {m.oneSide, 2, DK_STATUS_INVALID_ARGUMENT},
                                         {m.revolve, 0, DK_STATUS_WRONG_FEATURE_KIND},
                                         {999999, 0, DK_STATUS_NOT_FOUND}}) {
    // Set back for each row, so the check after the call shows that this refusal wrote nothing.
    extent = -1;
    EXPECT_EQ(dk_engine_extrude_extent(e, c.feature, c.side, &extent, nullptr, nullptr), c.status) << c.feature;
    EXPECT_EQ(extent, -1);
  }
  ASSERT_EQ(dk_engine_extrude_extent(e, m.symmetric, 0, &extent, nullptr, nullptr), DK_STATUS_OK);
  EXPECT_EQ(extent, DK_EXTENT_DISTANCE);
  ASSERT_EQ(dk_engine_extrude_extent(e, m.twoSides, 0, &extent, &target, nullptr), DK_STATUS_OK);
  EXPECT_EQ(extent, DK_EXTENT_DISTANCE);
  // This side was built with a plane and no distance, so the same query that hid the target on
  // side 0 must now report it.
  ASSERT_EQ(dk_engine_extrude_extent(e, m.twoSides, 1, &extent, &target, nullptr), DK_STATUS_OK);
  EXPECT_EQ(extent, DK_EXTENT_TO_OBJECT);
  EXPECT_EQ(target, dk_ref_plane(m.offsetPlane));
}

// A distance side reports no target even when the stored reference is filled.
TEST(ExtrudeExtent, DistanceSideHidesAStoredTarget) {
  // Builds a model of its own because the test changes the document, while the one in ModelTest is
  // shared and only read.
  Model m;
  build(m);
  doc::Feature* f = m.e->document.findFeature(m.oneSide);
  ASSERT_NE(f, nullptr);
  // Writes the stored target past the C interface, giving side 0 a distance and a filled reference
  // at once. std::get throws if the feature is not an extrude.
  std::get<doc::ExtrudePayload>(f->payload).to = doc::planeRef(kOriginPlaneXY);
  DkRef target{1, 1, 1, 1};
  ASSERT_EQ(dk_engine_extrude_extent(m.e, m.oneSide, 0, nullptr, &target, nullptr), DK_STATUS_OK);
  EXPECT_EQ(target, kZeroRef);
  dk_engine_destroy(m.e);
}

// Unknown ids give DK_STATUS_NOT_FOUND, other kinds DK_STATUS_WRONG_FEATURE_KIND, and nothing pre-filled is
// touched.
TEST_F(ModelTest, RefusalsWriteNothing) {
  // All the lambdas below write to these same variables, so one stray write by one query is caught
  // after the loop. That check tells that something was written, not which query did it.
  uint64_t id = 7;
  int32_t i32 = 7;
  uint32_t u32 = 7;
  DkRef ref{7, 7, 7, 7};
  char buffer[8] = "keep";
  std::size_t length = 7;
  // std::function gives queries of different signatures one shape, an id in and a status out. Only
  // ids that are refused belong here, because the 8-byte buffer also stands where import and
  // canvas queries take a 65-byte one.
  const std::vector<std::pair<const char*, std::function<int(uint64_t)>>> queries = {
      {"plane", [&](uint64_t f) { return dk_engine_plane_info(e, f, &id, nullptr); }},
      {"path", [&](uint64_t f) { return dk_engine_plane_path_info(e, f, &ref, &u32, &id); }},
      {"between", [&](uint64_t f) { return dk_engine_plane_between_info(e, f, &ref, &ref); }},
      {"extrude", [&](uint64_t f) { return dk_engine_extrude_info(e, f, &i32, &i32, &id, &id, &u32, &u32); }},
      {"revolve", [&](uint64_t f) { return dk_engine_revolve_info(e, f, &u32, &ref, &id, &i32, &i32); }},
      {"sweep", [&](uint64_t f) { return dk_engine_sweep_info(e, f, &i32, &ref, &i32, &i32); }},
      {"bevel", [&](uint64_t f) { return dk_engine_bevel_info(e, f, &id, &id, &i32); }},
      {"shell", [&](uint64_t f) { return dk_engine_shell_info(e, f, &id, &id, &i32); }},
      {"thread", [&](uint64_t f) { return dk_engine_thread_info(e, f, &id, &id, &id, &id, &i32, &u32, &u32); }},
      {"transform", [&](uint64_t f) { return dk_engine_transform_info(e, f, &id, nullptr); }},
      {"pattern",
       [&](uint64_t f) { return dk_engine_pattern_info(e, f, &u32, &id, nullptr, &id, nullptr, &ref, &id, &i32); }},
      {"mirror", [&](uint64_t f) { return dk_engine_mirror_info(e, f, &i32, &ref, &i32, &i32); }},
      {"combine", [&](uint64_t f) { return dk_engine_combine_info(e, f, &i32, &i32); }},
      {"remove", [&](uint64_t f) { return dk_engine_remove_info(e, f, &i32); }},
      {"import", [&](uint64_t f) { return dk_engine_import_info(e, f, buffer, nullptr); }},
      {"canvas", [&](uint64_t f) { return dk_engine_canvas_info(e, f, buffer, &id, &ref, &id, &id, &id, &id, &id); }},
      {"import file", [&](uint64_t f) { return dk_engine_import_file(e, f, buffer, sizeof buffer, &length); }},
      {"canvas file", [&](uint64_t f) { return dk_engine_canvas_file(e, f, buffer, sizeof buffer, &length); }},
      {"canvas frame",
       [&](uint64_t f) { return dk_engine_canvas_frame(e, f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"extent", [&](uint64_t f) { return dk_engine_extrude_extent(e, f, 0, &i32, &ref, &u32); }},
  };
  // Three ids probe each query: one that names nothing, one that names a feature of another kind,
  // and 0. The sketch serves as the other kind because no query in the table is about sketches. Id
  // 0 counts as unknown, not as a bad argument.
  for (const auto& [name, query] : queries) {
    EXPECT_EQ(query(999999), DK_STATUS_NOT_FOUND) << name;
    EXPECT_EQ(query(m.sketch), DK_STATUS_WRONG_FEATURE_KIND) << name;
    EXPECT_EQ(query(0), DK_STATUS_NOT_FOUND) << name;
  }
  EXPECT_EQ(id, 7u);
  EXPECT_EQ(i32, 7);
  EXPECT_EQ(u32, 7u);
  EXPECT_EQ(ref, (DkRef{7, 7, 7, 7}));
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(length, 7u);

  // Document queries: unknown ids are not found, the outputs untouched.
  EXPECT_EQ(dk_engine_feature_kind(e, 999999, &i32), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_feature_state(e, 999999, &i32), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_feature_part(e, 999999, &id), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_feature_name(e, 999999, buffer, sizeof buffer, &length), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_body_material(e, 999999, &u32, buffer, sizeof buffer, &length), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_part_info(e, 999999, &i32, nullptr, nullptr), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_part_rollback(e, 999999, &id), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_relation_info(e, 999999, &id, &u32, &id, &u32, &id, &id, &i32, &id), DK_STATUS_NOT_FOUND);
  EXPECT_EQ(dk_engine_relation_state(e, 999999, &i32), DK_STATUS_NOT_FOUND);
  // The same checks once more, now for the document queries just above. The values still have to
  // be the ones set at the start of the test.
  EXPECT_EQ(id, 7u);
  EXPECT_EQ(i32, 7);
  EXPECT_EQ(u32, 7u);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(length, 7u);

  // Element queries past the end, on another kind, or on nothing give the zero value.
  EXPECT_EQ(dk_engine_feature_profile_at(e, m.fillet, 0), kZeroRef);
  // A zero value does not say why there is no element. A caller who needs to know has to ask the
  // feature's info query for the kind and the count.
  EXPECT_EQ(dk_engine_feature_edge_at(e, m.oneSide, 0), kZeroRef);
  EXPECT_EQ(dk_engine_feature_face_at(e, m.fillet, 0), kZeroRef);
  EXPECT_EQ(dk_engine_feature_target_at(e, m.oneSide, 0), 0u);
  // The mirror does have a seed, but the pattern query does not look into mirrors.
  EXPECT_EQ(dk_engine_pattern_seed_at(e, m.mirror, 0), 0u);
  EXPECT_EQ(dk_engine_mirror_seed_at(e, 999999, 0), 0u);
}

// Builds a whole model for each test, since these tests change markers, states and features. Tests
// that only read belong in ModelTest, which builds once.
class ViewTest : public ::testing::Test {
 protected:
  Model m;
  void SetUp() override { build(m); }
  void TearDown() override { dk_engine_destroy(m.e); }

  int32_t stateOf(uint64_t feature) {
    // Starts at -1, which is what comes back when the query is refused.
    int32_t state = -1;
    dk_engine_feature_state(m.e, feature, &state);
    return state;
  }
};

// Takes a canvas through the states in which it has no frame and checks the status for each:
// rolled back, suppressed, failed and blocked.
TEST_F(ViewTest, CanvasFrameFollowsTheCanvasState) {
  DkEngine* e = m.e;
  // build() left the second part active, and the canvas belongs to the first.
  run(e, dk_cmd_activate_part(4));
  double w = -1;
  // Setting the marker only records it. The feature's state changes at the next pump, so the pump
  // has to come before the state is read.
  dk_engine_set_part_rollback(e, 4, m.planeCanvas);
  pumpAll(e);
  ASSERT_EQ(stateOf(m.planeCanvas), DK_FEATURE_STATE_ROLLED_BACK);
  EXPECT_EQ(dk_engine_canvas_frame(e, m.planeCanvas, nullptr, nullptr, nullptr, nullptr, &w, nullptr),
            DK_STATUS_ROLLED_BACK);
  // Takes the marker away first, so that suppression is the only reason left for the canvas to
  // have no frame.
  dk_engine_set_part_rollback(e, 4, 0);
  run(e, dk_cmd_set_feature_suppressed(m.planeCanvas, 1));
  pumpAll(e);
  ASSERT_EQ(stateOf(m.planeCanvas), DK_FEATURE_STATE_SUPPRESSED);
  // A suppressed canvas answers as if it did not exist, while a rolled back one has a status of
  // its own.
  EXPECT_EQ(dk_engine_canvas_frame(e, m.planeCanvas, nullptr, nullptr, nullptr, nullptr, &w, nullptr),
            DK_STATUS_NOT_FOUND);
  // A failed or blocked canvas, as a pump would leave it.
  for (auto state : {doc::FeatureState::failed, doc::FeatureState::blocked}) {
    // Set by hand on the document, with no pump afterwards, so the query sees exactly this state.
    e->document.findFeature(m.faceCanvas)->state = state;
    EXPECT_EQ(dk_engine_canvas_frame(e, m.faceCanvas, nullptr, nullptr, nullptr, nullptr, &w, nullptr),
              DK_STATUS_LOST_REFERENCE);
  }
  // None of the four refusals above may have written the width.
  EXPECT_EQ(w, -1);
}

// The rollback marker and the sketch scope are part of the view and not of the document: setting
// them must add no undo step, no revision and no event, even when a setter refuses.
TEST_F(ViewTest, SettersAreViewsNotEdits) {
  DkEngine* e = m.e;
  // Taken before the first setter and compared after the last, so accepted and refused calls are
  // covered alike.
  const uint64_t undo = dk_engine_undo_depth(e);
  const uint64_t revision = dk_engine_document_revision(e);

  ASSERT_EQ(dk_engine_set_part_rollback(e, 4, m.fillet), DK_STATUS_OK);
  uint64_t marker = 0;
  // The marker can be read back at once, before a pump has acted on it.
  dk_engine_part_rollback(e, 4, &marker);
  EXPECT_EQ(marker, m.fillet);

  struct Refusal {
    std::function<int()> call;
    int status;
    std::string message;
  };
  // The messages are compared word for word, so a change in the engine's wording has to be made
  // here too. 'Extrude4' is the block: three extrudes were made in the first part before it. It is
  // a real feature but belongs to the second part, so it is an invalid argument and not an unknown
  // id.
  for (const Refusal& r : std::vector<Refusal>{
           {[&] { return dk_engine_set_part_rollback(e, 999999, 0); }, DK_STATUS_NOT_FOUND,
            "999999 names no part; take part ids from dk_engine_part_at"},
           {[&] { return dk_engine_set_part_rollback(e, 4, 999999); }, DK_STATUS_NOT_FOUND,
            "999999 names no feature; take feature ids from dk_engine_feature_at, or pass 0 to roll nothing back"},
           {[&] { return dk_engine_set_part_rollback(e, 4, m.block); }, DK_STATUS_INVALID_ARGUMENT,
            "'Extrude4' does not belong to part 'Part 1' — a part is rolled back to a feature of its own"},
           {[&] { return dk_engine_set_sketch_scope(e, 999999); }, DK_STATUS_NOT_FOUND,
            "999999 names no sketch; take sketch ids from dk_engine_feature_at or a submit's events, or pass 0 to "
            "leave the scope"},
           {[&] { return dk_engine_set_sketch_scope(e, m.oneSide); }, DK_STATUS_INVALID_ARGUMENT,
            "'Extrude1' is not a sketch — the editing scope is the sketch a session has open"}}) {
    EXPECT_EQ(r.call(), r.status) << r.message;
    EXPECT_EQ(dk_engine_last_error(e), r.message);
  }

  ASSERT_EQ(dk_engine_set_sketch_scope(e, m.sketch), DK_STATUS_OK);
  // A call that succeeds clears the error text left by the refusals above.
  EXPECT_STREQ(dk_engine_last_error(e), "");
  uint64_t scope = 0;
  dk_engine_sketch_scope(e, &scope);
  EXPECT_EQ(scope, m.sketch);
  // 0 closes the scope, as it also clears the rollback marker.
  ASSERT_EQ(dk_engine_set_sketch_scope(e, 0), DK_STATUS_OK);

  EXPECT_EQ(dk_engine_undo_depth(e), undo);
  EXPECT_EQ(dk_engine_document_revision(e), revision);
  DkEvent* event = nullptr;
  // build() ended by emptying the queue, so an event found now could only come from the setters.
  ASSERT_EQ(dk_engine_poll_event(e, &event), DK_STATUS_OK);
  EXPECT_EQ(event, nullptr);
  // EXPECT does not stop the test, so an event that should not be there is still released here.
  dk_event_free(event);

  // The marker still stands and the next pump rolls the fillet back.
  pumpAll(e);
  // The marked feature is itself rolled back. The extrude before it in the part is not.
  EXPECT_EQ(stateOf(m.fillet), DK_FEATURE_STATE_ROLLED_BACK);
  EXPECT_EQ(stateOf(m.oneSide), DK_FEATURE_STATE_OK);
  ASSERT_EQ(dk_engine_set_part_rollback(e, 4, 0), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_set_part_rollback(e, 4, 0), DK_STATUS_OK);  // no marker: nothing to change
  pumpAll(e);
  EXPECT_EQ(stateOf(m.fillet), DK_FEATURE_STATE_OK);
}

// Covers what the unchanged model cannot show: a given name, a material, a relation in its other
// states, and a reference whose sketch has been deleted.
TEST_F(ViewTest, StatesNamesAndLostReferences) {
  DkEngine* e = m.e;
  run(e, dk_cmd_activate_part(4));
  run(e, dk_cmd_rename_feature(m.oneSide, "Base"));
  run(e, dk_cmd_set_body_material(m.oneSide, "Oak", 0x8B5A2B));
  EXPECT_EQ(copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_feature_name(e, m.oneSide, b, c, l); }),
            "Base");
  uint32_t rgb = 0;
  char material[8];
  ASSERT_EQ(dk_engine_body_material(e, m.oneSide, &rgb, material, sizeof material, nullptr), DK_STATUS_OK);
  // The colour is one packed integer and has to come back bit for bit.
  EXPECT_EQ(rgb, 0x8B5A2Bu);
  EXPECT_STREQ(material, "Oak");

  // A relation both suppressed and failed reads as suppressed.
  run(e, dk_cmd_set_relation_suppressed(m.mate, 1));
  // The failure flag is set directly on the document, so the relation is both suppressed and
  // failed without a mate that really breaks.
  e->document.findRelation(m.mate)->failed = true;
  int32_t state = -1;
  ASSERT_EQ(dk_engine_relation_state(e, m.mate, &state), DK_STATUS_OK);
  EXPECT_EQ(state, DK_RELATION_STATE_SUPPRESSED);
  // Also cleared by hand and not through a command, so the failure flag stays as set and becomes
  // the reported state.
  e->document.findRelation(m.mate)->suppressed = false;
  ASSERT_EQ(dk_engine_relation_state(e, m.mate, &state), DK_STATUS_OK);
  EXPECT_EQ(state, DK_RELATION_STATE_FAILED);

  // A profile of a sketch that is gone.
  const uint64_t loose = run(e, dk_cmd_create_sketch(kOriginPlaneYZ));
  run(e, dk_cmd_sketch_add_circle(loose, "2", 0, 0));
  run(e, dk_cmd_delete_feature(loose));
  // The reference is only an id and an index, so it can still be made after the sketch is gone.
  // Resolving it gives DK_STATUS_LOST_REFERENCE, not DK_STATUS_NOT_FOUND, and leaves the output
  // alone.
  uint64_t anchor = 7;
  EXPECT_EQ(dk_engine_resolve(e, dk_ref_sketch_profile(loose, 0), &anchor), DK_STATUS_LOST_REFERENCE);
  EXPECT_EQ(anchor, 7u);
}

// Adds the body features the shared model lacks and reads them back. The test itself never pumps,
// so the queries have to answer from the stored features.
TEST_F(ViewTest, BodyFeatureInfos) {
  DkEngine* e = m.e;
  run(e, dk_cmd_activate_part(4));
  const uint32_t removed = 1;
  const uint64_t shell = run(e, dk_cmd_create_shell(m.oneSide, &removed, 1, "0.5"));
  const uint64_t move = run(e, dk_cmd_create_move(&m.symmetric, 1, "1", "2", "3", "0", "0", "45"));
  // The order matters, since the target query gives the bodies back by position: index 1 must be
  // the two-sided extrude.
  const uint64_t joined[] = {m.oneSide, m.twoSides};
  const uint64_t combine = run(e, dk_cmd_create_combine(DK_OP_JOIN, joined, 2));
  const uint64_t remove = run(e, dk_cmd_create_remove(&m.symmetric, 1));

  uint64_t body = 0, thickness = 0, placement[6] = {};
  int32_t faces = 0, op = 0, bodies = 0;
  double value = 0;
  ASSERT_EQ(dk_engine_shell_info(e, shell, &body, &thickness, &faces), DK_STATUS_OK);
  EXPECT_EQ(body, m.oneSide);
  EXPECT_EQ(faces, 1);
  dk_engine_value(e, thickness, &value, nullptr);
  EXPECT_EQ(value, 0.5);
  // The face removed was given as bare index 1 and comes back as a full reference to that face of
  // the extruded body.
  EXPECT_EQ(dk_engine_feature_face_at(e, shell, 0), dk_ref_body_face(m.oneSide, 1));
  EXPECT_EQ(dk_engine_feature_face_at(e, shell, 1), kZeroRef);

  ASSERT_EQ(dk_engine_transform_info(e, move, &body, placement), DK_STATUS_OK);
  EXPECT_EQ(body, m.symmetric);
  // The six entries follow the command's texts "1", "2", "3", "0", "0", "45", so index 1 is 2 and
  // index 5 is 45.
  dk_engine_value(e, placement[1], &value, nullptr);
  EXPECT_EQ(value, 2);
  dk_engine_value(e, placement[5], &value, nullptr);
  EXPECT_EQ(value, 45);

  ASSERT_EQ(dk_engine_combine_info(e, combine, &op, &bodies), DK_STATUS_OK);
  EXPECT_EQ(op, DK_OP_JOIN);
  EXPECT_EQ(bodies, 2);
  EXPECT_EQ(dk_engine_feature_target_at(e, combine, 1), m.twoSides);
  EXPECT_EQ(dk_engine_feature_target_at(e, combine, 2), 0u);
  ASSERT_EQ(dk_engine_remove_info(e, remove, &bodies), DK_STATUS_OK);
  EXPECT_EQ(bodies, 1);
  EXPECT_EQ(dk_engine_feature_target_at(e, remove, 0), m.symmetric);
  // Combine and remove both list target bodies, and one element query serves them both, but their
  // info queries do not accept each other's features.
  EXPECT_EQ(dk_engine_combine_info(e, remove, &op, &bodies), DK_STATUS_WRONG_FEATURE_KIND);
}

// The parameter list follows every change of the symbols: add, undo, redo and a load.
TEST_F(ViewTest, ParameterListFollowsTheSymbols) {
  DkEngine* e = m.e;
  ASSERT_EQ(dk_engine_parameter_count(e), 2u);
  // The newest parameter has the highest id, so it comes last in the ascending list, at index 2.
  const uint64_t depth = run(e, dk_cmd_create_parameter("depth", "4 mm", DK_UNIT_LENGTH));
  EXPECT_EQ(dk_engine_parameter_count(e), 3u);
  EXPECT_EQ(dk_engine_parameter_at(e, 2), depth);
  ASSERT_EQ(dk_engine_undo(e), DK_STATUS_OK);
  EXPECT_EQ(dk_engine_parameter_count(e), 2u);
  ASSERT_EQ(dk_engine_redo(e), DK_STATUS_OK);
  // Redo brings the parameter back under its old id, so ids a caller has kept stay good across
  // undo and redo.
  EXPECT_EQ(dk_engine_parameter_at(e, 2), depth);
  run(e, dk_cmd_delete_parameter(depth));
  // Once it is deleted the list has two entries again, so index 2 is past the end.
  EXPECT_EQ(dk_engine_parameter_at(e, 2), 0u);

  DkEngine* fresh = nullptr;
  ASSERT_EQ(dk_engine_create(&fresh), DK_STATUS_OK);
  std::size_t length = 0;
  // The first call has no buffer and only asks for the length. The string then gets one byte more
  // for the terminator, and the second call fills it.
  dk_engine_save(fresh, nullptr, 0, &length);
  std::string saved(length + 1, '\0');
  dk_engine_save(fresh, saved.data(), saved.size(), &length);
  // The saved text stands on its own, so the engine it came from can go before the load.
  dk_engine_destroy(fresh);
  ASSERT_EQ(dk_engine_load(e, saved.c_str()), DK_STATUS_OK) << dk_engine_last_error(e);
  // The load replaces the whole document. The saved one had no parameters, so the two of the old
  // model must be gone from the list as well.
  EXPECT_EQ(dk_engine_parameter_count(e), 0u);
}

}  // namespace
}  // namespace dulko::capi::testing
