// A recording replays to the document it recorded, refused commands included, through both
// replayers: the engine's script runner and `dulko3d run`. Each refusal a submit can answer is
// recorded once, between applied work, and both replays must save the same bytes as the engine
// that was recorded.
#include <gtest/gtest.h>

#include <string>

#include "capi/dulko.h"
#include "tool_fixtures.h"

namespace dulko::harness::testing {
namespace {

// The id the submit gave, or 0 after a refusal.
std::uint64_t submit(DkEngine* e, DkCommand* command) {
  DkSubmitResult result{};
  return dk_engine_submit(e, command, &result) == DK_STATUS_OK ? result.id : 0;
}

class TranscriptReplay : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    ASSERT_EQ(dk_engine_set_recording(e.get(), 1), DK_STATUS_OK);
  }

  // Submits a command the engine must refuse with `status`.
  void refused(DkCommand* command, DkStatus status) {
    EXPECT_EQ(dk_engine_submit(e.get(), command, nullptr), status)
        << dk_status_name(status) << ": " << dk_engine_last_error(e.get());
  }

  void expectReplays() {
    dk_engine_pump(e.get());
    expectReplaysTo(transcriptText(e.get()), savedText(e.get()));
  }

  EnginePtr e = newEngine();
};

TEST_F(TranscriptReplay, EveryKindOfRefusalReplaysAsRecorded) {
  DkEngine* engine = e.get();
  const std::uint64_t size = submit(engine, dk_cmd_create_parameter("size", "10 mm", DK_UNIT_LENGTH));
  const std::uint64_t sketch = submit(engine, dk_cmd_create_sketch(1));
  ASSERT_NE(submit(engine, dk_cmd_sketch_add_rectangle(sketch, "size", "20", 0, 0)), 0u);
  dk_engine_pump(engine);
  const DkRef profile = dk_ref_sketch_profile(sketch, 0);
  DkExtrudeSide side{DK_EXTENT_DISTANCE, "5", DkRef{}};
  const std::uint64_t body = submit(
      engine, dk_cmd_create_extrude(&profile, 1, DK_DIRECTION_ONE_SIDE, &side, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0));
  ASSERT_NE(body, 0u);
  dk_engine_pump(engine);

  // A plane is no profile: refused at once, not left to fail at the pump.
  const DkRef plane = dk_ref_plane(1);
  refused(dk_cmd_create_extrude(&plane, 1, DK_DIRECTION_ONE_SIDE, &side, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0),
          DK_STATUS_INVALID_ARGUMENT);
  EXPECT_STREQ(dk_engine_last_error(engine), "a profile must name a sketch region");
  // A parameter that exists is not made again, whatever the unit.
  refused(dk_cmd_create_parameter("size", "2 mm", DK_UNIT_LENGTH), DK_STATUS_NAME_IN_USE);
  refused(dk_cmd_create_parameter("size", "30", DK_UNIT_ANGLE), DK_STATUS_NAME_IN_USE);
  refused(dk_cmd_create_parameter("1x", "1", DK_UNIT_NUMBER), DK_STATUS_NAME_INVALID);
  refused(dk_cmd_delete_feature(99999), DK_STATUS_NOT_FOUND);
  refused(dk_cmd_create_parameter("a", "2 +", DK_UNIT_NUMBER), DK_STATUS_EXPR_SYNTAX);
  refused(dk_cmd_create_parameter("a", "nothing * 2", DK_UNIT_NUMBER), DK_STATUS_EXPR_UNKNOWN_NAME);
  refused(dk_cmd_create_parameter("a", "nothing(2)", DK_UNIT_NUMBER), DK_STATUS_EXPR_UNKNOWN_FUNCTION);
  refused(dk_cmd_create_parameter("a", "sqrt(1, 2)", DK_UNIT_NUMBER), DK_STATUS_EXPR_ARGUMENT_COUNT);
  refused(dk_cmd_create_parameter("a", "30 deg", DK_UNIT_LENGTH), DK_STATUS_EXPR_UNIT_MISMATCH);
  refused(dk_cmd_create_parameter("a", "1 / 0", DK_UNIT_NUMBER), DK_STATUS_EXPR_DIVIDE_BY_ZERO);
  refused(dk_cmd_create_parameter("a", "sqrt(-1)", DK_UNIT_NUMBER), DK_STATUS_EXPR_DOMAIN);
  refused(dk_cmd_set_parameter_expression(size, "size + 1 mm"), DK_STATUS_EXPR_CYCLE);
  refused(dk_cmd_delete_parameter(size), DK_STATUS_STILL_REFERENCED);
  const DkRef gone = dk_ref_sketch_profile(99999, 0);
  refused(dk_cmd_create_extrude(&gone, 1, DK_DIRECTION_ONE_SIDE, &side, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0),
          DK_STATUS_LOST_REFERENCE);
  refused(dk_cmd_create_sketch(body), DK_STATUS_INVALID_PLANE);
  const DkRef notSketch = dk_ref_sketch_profile(body, 0);
  refused(dk_cmd_create_extrude(&notSketch, 1, DK_DIRECTION_ONE_SIDE, &side, nullptr, 0, DK_OP_NEW_BODY, nullptr, 0),
          DK_STATUS_WRONG_FEATURE_KIND);
  const std::uint64_t bodies[] = {body};
  refused(dk_cmd_create_combine(DK_OP_JOIN, bodies, 1), DK_STATUS_INVALID_ARGUMENT);
  ASSERT_EQ(dk_engine_set_part_rollback(engine, 4, body), DK_STATUS_OK);
  refused(dk_cmd_create_parameter("late", "1", DK_UNIT_NUMBER), DK_STATUS_ROLLED_BACK);
  ASSERT_EQ(dk_engine_set_part_rollback(engine, 4, 0), DK_STATUS_OK);
  dk_engine_pump(engine);

  // Work after the refusals still replays onto the same ids.
  ASSERT_NE(submit(engine, dk_cmd_set_parameter_expression(size, "12 mm")), 0u);
  ASSERT_NE(submit(engine, dk_cmd_create_parameter("spare", "3", DK_UNIT_NUMBER)), 0u);
  expectReplays();
}

// Refusals inside groups and next to undo and redo keep the steps the replay makes.
TEST_F(TranscriptReplay, RefusalsInGroupsAndAcrossUndo) {
  DkEngine* engine = e.get();
  ASSERT_EQ(dk_engine_begin_group(engine), DK_STATUS_OK);
  const std::uint64_t h = submit(engine, dk_cmd_create_parameter("h", "1 mm", DK_UNIT_LENGTH));
  refused(dk_cmd_create_parameter("h", "2 mm", DK_UNIT_LENGTH), DK_STATUS_NAME_IN_USE);
  ASSERT_NE(submit(engine, dk_cmd_create_sketch(2)), 0u);
  ASSERT_EQ(dk_engine_end_group(engine), DK_STATUS_OK);
  refused(dk_cmd_create_parameter("h", "3 mm", DK_UNIT_LENGTH), DK_STATUS_NAME_IN_USE);
  ASSERT_EQ(dk_engine_undo(engine), DK_STATUS_OK);
  ASSERT_EQ(dk_engine_redo(engine), DK_STATUS_OK);
  refused(dk_cmd_create_parameter("h", "4 mm", DK_UNIT_LENGTH), DK_STATUS_NAME_IN_USE);
  double value = 0;
  std::uint32_t unit = 0;
  ASSERT_EQ(dk_engine_value(engine, h, &value, &unit), DK_STATUS_OK);
  EXPECT_EQ(value, 1.0);
  expectReplays();
}

}  // namespace
}  // namespace dulko::harness::testing
