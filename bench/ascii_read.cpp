// Reading an ASCII data file of 10^6 rows x 10 numbers into a double array.
//
// The file (about 100 MB of numbers such as "-1234.567891", blank separated)
// is generated once into a temporary file; each iteration reads it with
// ReadASCIIZblArray. The bytes/second counter is the reading speed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "xascii.h"
#include "zblerror.h"

using namespace zbl;

namespace {

constexpr int kRows = 1000000;
constexpr int kCols = 10;

class DataFile {
  public:
    DataFile() {
        path_ = (std::filesystem::temp_directory_path() /
                 ("zbl_ascii_bench_" + std::to_string(::getpid()) + ".dat"))
                    .string();
        std::FILE* f = std::fopen(path_.c_str(), "wx");
        if (f == nullptr) return;
        std::mt19937_64 gen(12345);
        std::uniform_real_distribution<double> value(-10000.0, 10000.0);
        std::string line;
        char buf[64];
        for (int r = 0; r < kRows; ++r) {
            line.clear();
            for (int c = 0; c < kCols; ++c) {
                std::snprintf(buf, sizeof buf, c % 3 == 2 ? "%.3e" : "%.6f", value(gen));
                line += buf;
                line += c + 1 < kCols ? ' ' : '\n';
            }
            std::fwrite(line.data(), 1, line.size(), f);
            bytes_ += static_cast<std::int64_t>(line.size());
        }
        ok_ = std::fclose(f) == 0;
    }
    ~DataFile() { std::filesystem::remove(path_); }

    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }
    std::int64_t bytes() const { return bytes_; }

  private:
    std::string path_;
    std::int64_t bytes_ = 0;
    bool ok_ = false;
};

void BM_ReadAsciiDoubles(benchmark::State& state) {
    static DataFile file;
    if (!file.ok()) {
        state.SkipWithError("cannot create the data file");
        return;
    }
    for (auto _ : state) {
        ZblArray<double> x;
        const int ok =
            ReadASCIIZblArray(x, file.path().c_str(), nullptr, nullptr, nullptr, nullptr);
        if (ok != 1 || x.dimension(0u) != kRows || x.dimension(1u) != kCols) {
            globalError.Clear();
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(x.getptr());
    }
    state.SetBytesProcessed(state.iterations() * file.bytes());
}
BENCHMARK(BM_ReadAsciiDoubles)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
