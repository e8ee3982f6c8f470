// The system clock and its broken-down calendar forms.
//
// The time arrays read the clock once and break it down in Coordinated
// Universal Time or in the local time of the system's time zone. These
// wrappers hold the only calls of the C library's clock functions; they use
// the reentrant forms, so no shared static record is involved.
#pragma once

#include <cstdint>
#include <ctime>

namespace zbl {

// Seconds since 1970-01-01 00:00:00 UTC by the system clock: the whole
// seconds of the precise real-time clock, so never behind what another
// reader of that clock saw before (the C library's time() reads a copy that
// is updated at the next timer tick and lags the second's start after an
// idle spell).
std::int64_t z4clock();

// Breaks t (seconds since 1970-01-01 00:00:00 UTC) down in UTC. Returns
// false, leaving *out unchanged, when the C library cannot represent it.
bool z4gmtime(std::int64_t t, std::tm* out);

// The same in the local time of the system's time zone. The zone is read
// anew (tzset) on every call, so a changed TZ setting takes effect at once.
bool z4localtime(std::int64_t t, std::tm* out);

}  // namespace zbl
