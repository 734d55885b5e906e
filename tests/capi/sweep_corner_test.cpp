// A sweep along a path that turns a corner at an arc: refused at every regeneration with a message
// that says where, before the kernel is asked (whose failure there left what it had built behind:
// the sanitized build checks these regenerations for leaks).
#include <string>

#include "tests/capi/capi_fixtures.h"

namespace dulko::capi::testing {
namespace {

// A line, a quarter arc and a line whose far end sits off the arc's tangent.
constexpr const char* kCornerAfterArc = R"(dcmd 1
param r = "3" -> $r
sketch on XZ -> $path
point $path at (0, 0) -> $a
point $path at (0, 40) -> $b
point $path at (20, 40) -> $c
point $path at (20, 60) -> $d
line $path from $a to $b -> $leg1
arc $path centre $c from $d to $b -> $bend
point $path at (61, 61) -> $e
line $path from $d to $e -> $leg2
sketch on XY -> $section
circle $section at (0, 0) radius "r"
sweep profile ($section, 0) path $leg1 -> $rod
)";

TEST_F(EngineTest, ASweepTurningACornerAtAnArcSaysWhereAtEveryRegeneration) {
  std::int32_t line = 0;
  ASSERT_EQ(dk_engine_run_script(e, kCornerAfterArc, &line), DK_STATUS_OK) << dk_engine_last_error(e) << line;
  const Id rod = d().features.back().id;
  const Id r = d().symbols.lookup("r");
  auto failure = [&] {
    return copied([&](char* b, std::size_t c, std::size_t* l) { return dk_engine_feature_failure(e, rod, b, c, l); });
  };
  const std::string expected =
      "the path turns a corner at (20, 60), where an arc meets a line — a sweep turns corners only between two "
      "lines: make the path tangent there";
  dk_engine_pump(e);
  EXPECT_EQ(failure(), expected);
  for (const char* radius : {"3.1", "2.9", "3.2", "3"}) {
    ASSERT_EQ(dk_engine_submit(e, dk_cmd_set_parameter_expression(r, radius), nullptr), DK_STATUS_OK);
    dk_engine_pump(e);
    EXPECT_EQ(failure(), expected) << radius;
  }
}

}  // namespace
}  // namespace dulko::capi::testing
