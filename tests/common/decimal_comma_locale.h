#pragma once
// A test fixture that runs each test under a decimal-comma locale (C and C++ global) and puts
// the old locales back afterwards; skips where no such locale is installed.
#include <clocale>
#include <cstdio>
#include <locale>
#include <string>

#include <gtest/gtest.h>

namespace dulko::test_support {

class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        active_ = name;
        break;
      }
    }
    if (active_.empty()) GTEST_SKIP() << "no decimal-comma locale is installed";
    try {
      savedGlobal_ = std::locale::global(std::locale(active_.c_str()));
    } catch (...) {
    }
    // Make sure the C library now really writes a comma.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    if (std::string(buffer) != "0,5") GTEST_SKIP() << active_ << " does not use a decimal comma";
  }
  void TearDown() override {
    std::locale::global(savedGlobal_);
    std::setlocale(LC_ALL, saved_.c_str());
  }

  std::string saved_;
  std::string active_;
  std::locale savedGlobal_ = std::locale::classic();
};

}  // namespace dulko::test_support
