// The engine's clock against the real-time clock of the standard library:
// every reading lies between the whole seconds read just before and just
// after it, also right after the process slept (when a tick-updated copy of
// the clock still shows the second before).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

#include "z4time.h"

namespace zbl {
namespace {

std::int64_t WholeSecondsNow() {
    using namespace std::chrono;
    return floor<seconds>(system_clock::now()).time_since_epoch().count();
}

TEST(Clock, NeverBehindTheRealTimeClock) {
    std::mt19937 gen(7);
    int behind = 0, ahead = 0;
    for (int k = 0; k < 2000; ++k) {
        std::this_thread::sleep_for(std::chrono::microseconds(gen() % 1000));
        const std::int64_t before = WholeSecondsNow();
        const std::int64_t t = z4clock();
        const std::int64_t after = WholeSecondsNow();
        behind += t < before ? 1 : 0;
        ahead += t > after ? 1 : 0;
    }
    EXPECT_EQ(behind, 0) << "readings a second behind the clock read before them";
    EXPECT_EQ(ahead, 0) << "readings ahead of the clock read after them";
}

}  // namespace
}  // namespace zbl
