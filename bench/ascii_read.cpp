// Reading an ASCII data file of 10^6 rows x 10 numbers into a double array,
// one of 10^5 rows x 10 numbers into texts (the fields and line ends of
// readascii, each text interned in the string store), and one of 7,500 rows
// of two 1,000-byte words into texts (long fields).
//
// The files (about 100 MB and 10 MB of numbers such as "-1234.567891", blank
// separated, and 15 MB of words) are generated once into temporary files;
// each iteration reads one with ReadASCIIZblArray or ReadASCIIData. The
// bytes/second counter is the reading speed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "xascii.h"
#include "xio.h"
#include "zblerror.h"

using namespace zbl;

namespace {

constexpr int kRows = 1000000;
constexpr int kCols = 10;

constexpr int kLongFieldRows = 7500;
constexpr int kLongField = 1000;

class DataFile {
  public:
    // rows of kCols numbers, or of two words of kLongField letters.
    explicit DataFile(int rows, bool longFields = false) {
        path_ = (std::filesystem::temp_directory_path() /
                 ("zbl_ascii_bench_" + std::to_string(::getpid()) + "_" + std::to_string(rows) +
                  (longFields ? "_long" : "") + ".dat"))
                    .string();
        std::FILE* f = std::fopen(path_.c_str(), "wx");
        if (f == nullptr) return;
        std::mt19937_64 gen(12345);
        std::uniform_real_distribution<double> value(-10000.0, 10000.0);
        std::string line;
        char buf[64];
        std::uniform_int_distribution<int> letter('a', 'z');
        for (int r = 0; r < rows; ++r) {
            line.clear();
            for (int c = 0; longFields && c < 2; ++c) {
                for (int k = 0; k < kLongField; ++k) line += static_cast<char>(letter(gen));
                line += c == 0 ? ' ' : '\n';
            }
            for (int c = 0; !longFields && c < kCols; ++c) {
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
    static DataFile file(kRows);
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

// Reads file into texts with readascii's separators " \n"; entries is the
// number of fields and line ends the file holds.
void ReadTexts(benchmark::State& state, const DataFile& file, zbllong entries) {
    if (!file.ok()) {
        state.SkipWithError("cannot create the data file");
        return;
    }
    for (auto _ : state) {
        ZblChar texts;
        ZblArray<zbllong> kinds;
        const int ok = ReadASCIIData(file.path().c_str(), " \\n", &texts, &kinds, 1, 1, nullptr,
                                     nullptr, nullptr, nullptr);
        if (ok != 1 || texts.dimension(0u) != entries) {
            globalError.Clear();
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(texts.getptr());
    }
    state.SetBytesProcessed(state.iterations() * file.bytes());
}

void BM_ReadAsciiTexts(benchmark::State& state) {
    constexpr int kTextRows = kRows / 10;
    static DataFile file(kTextRows);
    ReadTexts(state, file, kTextRows * (kCols + 1));
}
BENCHMARK(BM_ReadAsciiTexts)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ReadAsciiLongTexts(benchmark::State& state) {
    static DataFile file(kLongFieldRows, true);
    ReadTexts(state, file, kLongFieldRows * 3);
}
BENCHMARK(BM_ReadAsciiLongTexts)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
