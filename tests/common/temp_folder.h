#pragma once
// A test with a temporary folder of its own, removed with everything in it afterwards.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace dulko::test_support {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "dulko-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  // The path of a file in the folder.
  std::string at(const std::string& name) const { return (root / name).string(); }

  std::filesystem::path root;
};

}  // namespace dulko::test_support
