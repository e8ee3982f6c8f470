#include "z4time.h"

#include <time.h>

#include <limits>

namespace zbl {

namespace {

// time_t may be narrower than 64 bits on some platforms: refuse what does
// not fit instead of wrapping.
bool ToTimeT(std::int64_t t, std::time_t* out) {
    if constexpr (sizeof(std::time_t) < sizeof(std::int64_t)) {
        if (t < std::numeric_limits<std::time_t>::min() ||
            t > std::numeric_limits<std::time_t>::max())
            return false;
    }
    *out = static_cast<std::time_t>(t);
    return true;
}

}  // namespace

std::int64_t z4clock() {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return static_cast<std::int64_t>(std::time(nullptr));
    return static_cast<std::int64_t>(now.tv_sec);
}

bool z4gmtime(std::int64_t t, std::tm* out) {
    std::time_t tt;
    if (out == nullptr || !ToTimeT(t, &tt)) return false;
    std::tm r{};
    if (::gmtime_r(&tt, &r) == nullptr) return false;
    *out = r;
    return true;
}

bool z4localtime(std::int64_t t, std::tm* out) {
    std::time_t tt;
    if (out == nullptr || !ToTimeT(t, &tt)) return false;
    // localtime_r need not look at TZ again by itself.
    ::tzset();
    std::tm r{};
    if (::localtime_r(&tt, &r) == nullptr) return false;
    *out = r;
    return true;
}

}  // namespace zbl
