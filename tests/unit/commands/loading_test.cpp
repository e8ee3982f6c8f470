// The register of script files already run, the reading of library index
// lines, the script loader's choice of file, and the power-of-two test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/error_record_test.h"
#include "fileinfo.h"
#include "zblerror.h"
#include "zblfun.h"

namespace zbl {
namespace {

namespace fs = std::filesystem;

class Loading : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        std::string templ = (fs::temp_directory_path() / "zbl-loading-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        alreadyReadFile(nullptr, 1);
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        alreadyReadFile(nullptr, 1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f << text;
        return p.string();
    }

    fs::path dir_;
};

TEST_F(Loading, RegisterAnswersOnlyForUnchangedFiles) {
    const std::string path = Write("a.zbl", "x = 1\n");
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 0);  // first query: recorded
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 1);  // unchanged
    EXPECT_EQ(ReadFileCount(), 1);

    // A new modification time, the size unchanged.
    const auto t0 = fs::last_write_time(path);
    fs::last_write_time(path, t0 + std::chrono::seconds(5));
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 0);
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 1);

    // A time that went back (an older copy put back) is a change too.
    fs::last_write_time(path, t0 - std::chrono::hours(1));
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 0);
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 1);

    // Edited with the same time restored: the size tells.
    const auto t1 = fs::last_write_time(path);
    Write("a.zbl", "x = 12\n");
    fs::last_write_time(path, t1);
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 0);
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 1);

    // Replaced by another file of the same size and time (renamed over it).
    const std::string other = Write("b.zbl", "x = 13\n");
    fs::last_write_time(other, t1);
    fs::rename(other, path);
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 0);
    EXPECT_EQ(ReadFileCount(), 1);
}

TEST_F(Loading, RegisterKeysByPathTextAndForgetsOnReset) {
    const std::string path = Write("a.zbl", "x = 1\n");
    const std::string other = (dir_ / "." / "a.zbl").string();
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 0);
    EXPECT_EQ(alreadyReadFile(other.c_str(), 0), 0);  // another text: its own record
    EXPECT_EQ(alreadyReadFile(other.c_str(), 0), 1);
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 1);
    EXPECT_EQ(ReadFileCount(), 2);

    // Many records: lookups stay right as the register grows and re-sorts.
    for (int i = 0; i < 300; ++i) {
        const std::string p = Write(std::string("f").append(std::to_string(i)), "");
        ASSERT_EQ(alreadyReadFile(p.c_str(), 0), 0) << i;
    }
    EXPECT_EQ(alreadyReadFile((dir_ / "f17").string().c_str(), 0), 1);
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 1);

    EXPECT_EQ(alreadyReadFile(path.c_str(), 1), 0);
    EXPECT_EQ(ReadFileCount(), 0);
    EXPECT_EQ(alreadyReadFile(path.c_str(), 0), 0);
    EXPECT_EQ(ReadFileCount(), 1);
}

TEST_F(Loading, RegisterMakesNoRecordForMissingFiles) {
    const std::string missing = (dir_ / "nosuch.zbl").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(alreadyReadFile(missing.c_str(), 0), 0);
    EXPECT_EQ(alreadyReadFile(missing.c_str(), 0), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Fehler: File Status\nFehler: File Status\n");
    EXPECT_EQ(ReadFileCount(), 0);
    EXPECT_FALSE(globalError.isSet);
}

TEST_F(Loading, IndexLines) {
    const struct {
        const char* piece;
        const char* entry;
    } cases[] = {
        {"  foo.zbl;\n", "foo"},
        {"foo;\n", "foo"},
        {"foo bar\n", "foo"},
        {"\tfoo\tcomment\r\n", "foo"},
        {"statsmain.zbl\r\n", "statsmain"},
        {"foo", "foo"},            // last line without a line feed
        {"foo;;\n", "foo;"},       // one ";" is dropped
        {"foo.ZBL\n", "foo.ZBL"},  // only the lower-case extension
        {"foo.zbl.zbl\n", "foo.zbl"},
        {"../../x\n", "../../x"},  // read as it stands; the loader refuses it
        {"; comment\n", ""},
        {"  ; indented comment\n", ""},
        {"\n", ""},
        {"\r\n", ""},
        {"   \t  ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(IndexEntry(c.piece), c.entry) << '"' << c.piece << '"';
}

TEST_F(Loading, LoaderOpensNothingForMissingFilesOrDirectories) {
    fs::create_directory(dir_ / "sub");
    fs::create_directory(dir_ / "d.zbl");
    EXPECT_EQ(LoadMacro((dir_ / "nosuch").string().c_str(), 1), 0);
    EXPECT_EQ(LoadMacro((dir_ / "sub").string().c_str(), 0), 0);
    EXPECT_EQ(LoadMacro((dir_ / "d").string().c_str(), 1), 0);
    EXPECT_EQ(LoadMacro(nullptr, 1), 0);
    EXPECT_FALSE(globalError.isSet);
    EXPECT_EQ(ReadFileCount(), 0);
}

TEST_F(Loading, PowersOfTwo) {
    const struct {
        zbllong n;
        int expected;
    } cases[] = {
        {0, 0},  {1, 1},    {2, 1},         {3, 0},         {4, 1},
        {6, 0},  {1000, 0}, {1024, 1},      {1 << 30, 1},   {(1 << 30) + 1, 0},
        {-4, 0}, {-1, 0},   {INT32_MIN, 0}, {INT32_MAX, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PowOf2(c.n), c.expected) << c.n;
}

}  // namespace
}  // namespace zbl
