// Helpers for tests that read and write files: a private directory for the
// files of one test, and little-endian bytes for building binary files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/error_record_test.h"
#include "zblerror.h"

namespace zbl::testing_files {

// Little-endian bytes of a 32-bit integer and of a double, built from the
// values' arithmetic, not from their memory.
inline std::string Le32(std::int64_t v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((u >> (8 * i)) & 0xFF);
    return s;
}
inline std::string LeDouble(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    std::string s;
    for (int i = 0; i < 8; ++i) s += static_cast<char>((u >> (8 * i)) & 0xFF);
    return s;
}

// A stream that delivers bytes and then fails with EIO, as a file whose
// storage breaks part-way does. fclose frees it.
inline std::FILE* FailingStream(const std::string& bytes) {
    struct Data {
        std::string bytes;
        std::size_t pos = 0;
    };
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buf, std::size_t n) -> ssize_t {
        Data* d = static_cast<Data*>(cookie);
        if (d->pos == d->bytes.size()) {
            errno = EIO;
            return -1;
        }
        n = std::min(n, d->bytes.size() - d->pos);
        std::memcpy(buf, d->bytes.data() + d->pos, n);
        d->pos += n;
        return static_cast<ssize_t>(n);
    };
    io.close = [](void* cookie) {
        delete static_cast<Data*>(cookie);
        return 0;
    };
    return fopencookie(new Data{bytes}, "r", io);
}

// Every test gets a fresh directory of its own, named after the process and
// the test, and removed afterwards; no error is pending at either end.
class TempDirTest : public zbl_test::ErrorRecordTest {
  protected:
    void SetUp() override {
        ErrorRecordTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ =
            std::filesystem::temp_directory_path() / ("zbl_" + std::to_string(::getpid()) + "_" +
                                                      info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        ErrorRecordTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    // Writes raw bytes to a file of the test directory and returns its path.
    std::string Put(const std::string& name, const std::string& bytes) {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
};

}  // namespace zbl::testing_files
