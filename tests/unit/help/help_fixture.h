// Helpers of the help converter tests: a private working directory for each
// test (the converter writes its log and several outputs to the current
// directory), file writing and reading, and fixed dates.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/error_record_test.h"
#include "helpentry.h"
#include "zblerror.h"

namespace zbl::testing_help {

// Runs each test in a fresh directory of its own (the current directory for
// the test's duration), removed afterwards.
class HelpDirTest : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        old_ = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("zblhelp_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
                info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    // Writes bytes to a file below the test directory, creating directories.
    static void Put(const std::string& path, const std::string& bytes) {
        const std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    std::filesystem::path old_;
    std::filesystem::path dir_;
};

// Dates that make a run's output reproducible.
inline help::HelpDates FixedDates() {
    help::HelpDates d;
    d.buildDate = "Jan 21 2003";
    d.day = 7;
    d.month = 3;
    d.year = 2025;
    return d;
}

}  // namespace zbl::testing_help
