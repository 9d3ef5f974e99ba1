// The real clock both real back ends (the window and the terminal) keep: monotonic seconds for
// pacing, absolute sleeps on it, and the local calendar time.
#pragma once

#include "console/backend.h"

namespace console {

// Seconds on the monotonic clock (any origin).
double monotonic_seconds();
// Sleeps until the monotonic clock reaches `deadline`; a signal does not cut the sleep short.
void sleep_until_monotonic(double deadline);
// The local time now, to the millisecond.
LocalTime local_time_now();

}  // namespace console
