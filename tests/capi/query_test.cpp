// Document, feature-kind and sketch queries on one model built through the C interface.
#include <gtest/gtest.h>

#include "tests/capi/query_fixtures.h"

namespace dulko::capi::testing {
namespace {

TEST_F(ModelTest, Builds) {
  EXPECT_EQ(dk_engine_feature_count(e), 22u);
  for (uint32_t i = 0; i < dk_engine_feature_count(e); ++i) {
    uint64_t id = dk_engine_feature_at(e, i);
    int32_t state = -1, kind = 0;
    dk_engine_feature_state(e, id, &state);
    dk_engine_feature_kind(e, id, &kind);
    char failure[256] = "";
    dk_engine_feature_failure(e, id, failure, sizeof failure, nullptr);
    std::printf("%u id %llu kind %d state %d %s\n", i, (unsigned long long)id, kind, state, failure);
  }
}

}  // namespace
}  // namespace dulko::capi::testing
