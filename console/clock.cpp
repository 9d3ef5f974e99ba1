/*
 * Reads the system's monotonic and real-time clocks and sleeps to an absolute monotonic time,
 * keeping no state between calls.
 */
#include "console/clock.h"

#include <time.h>

#include <cerrno>
#include <ctime>

namespace console {

double monotonic_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void sleep_until_monotonic(double deadline) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline);
    ts.tv_nsec = static_cast<long>((deadline - static_cast<double>(ts.tv_sec)) * 1e9);
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    // The wake-up time is absolute, so a sleep interrupted by a signal resumes with the same ts
    // and grows no longer; a deadline already past returns at once.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

LocalTime local_time_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return local_time_of(tm, static_cast<int>(ts.tv_nsec / 1000000));
}

}  // namespace console
