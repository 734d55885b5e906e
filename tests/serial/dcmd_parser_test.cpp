#include <gtest/gtest.h>

#include "serial/dcmd_parser.h"

namespace dulko::serial {
namespace {

TEST(DcmdReader, ReadsAHeader) {
  auto r = parse("dcmd 1\n");
  ASSERT_TRUE(r.ok());
}

}  // namespace
}  // namespace dulko::serial
