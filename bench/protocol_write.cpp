// Sending large arrays on the client protocol: 2^23 floats (uniform in
// [0, 1)) and 2^23 32-bit integers (point words of small values) through
// SocketIO::writeFloat and writeLong into /dev/null, with batching on as the
// engine runs its channel. Each iteration converts the elements to wire
// order, stuffs them and writes them out in pieces; the bytes/second counter
// is the sending speed, the part of a display packet that cannot be stopped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <vector>

#include "socketio.h"

using namespace zbl;

namespace {

constexpr zbllong kCount = zbllong{1} << 23;

class NullChannel {
  public:
    NullChannel() : in_(::open("/dev/null", O_RDONLY)), out_(::open("/dev/null", O_WRONLY)) {
        io_ = std::make_unique<SocketIO>(in_, out_);
        io_->setBatching(true);
    }
    ~NullChannel() {
        io_.reset();
        ::close(in_);
        ::close(out_);
    }
    SocketIO& io() { return *io_; }

  private:
    int in_, out_;
    std::unique_ptr<SocketIO> io_;
};

void BM_WriteFloats(benchmark::State& state) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(kCount);
    for (float& x : v) x = u(gen);
    NullChannel channel;
    for (auto _ : state) {
        channel.io().writeFloat(v.data(), kCount);
        channel.io().flush();
    }
    state.SetBytesProcessed(state.iterations() * kCount * static_cast<std::int64_t>(sizeof(float)));
}
BENCHMARK(BM_WriteFloats)->Unit(benchmark::kMillisecond);

void BM_WriteLongs(benchmark::State& state) {
    std::vector<zbllong> v(kCount);
    for (zbllong i = 0; i < kCount; ++i) v[static_cast<std::size_t>(i)] = i % 16;
    NullChannel channel;
    for (auto _ : state) {
        channel.io().writeLong(v.data(), kCount);
        channel.io().flush();
    }
    state.SetBytesProcessed(state.iterations() * kCount *
                            static_cast<std::int64_t>(sizeof(zbllong)));
}
BENCHMARK(BM_WriteLongs)->Unit(benchmark::kMillisecond);

}  // namespace
