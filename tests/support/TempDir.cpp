#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

TTempDir::TTempDir(const std::string& area) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("vozodaz-" + area + "-" + std::to_string(::getpid()) + "-" +
             (test != nullptr ? test->name() : "none"));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TTempDir::~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
