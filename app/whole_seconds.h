// The whole-second clock the timed commands keep (TIMESCROLLA, TIMESCROLLB): Timer rounded to
// whole seconds, and the seconds between two readings across midnight, where Timer starts
// again from 0. One clock for the scroll benchmarks, the torus and the long runs through a
// file's records.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace brimlow {

// Timer to the nearest whole second (halves to even).
int64_t whole_seconds(console::Console& con);

// Whole seconds from `start` to `end`, both readings of whole_seconds: a negative difference
// is a run across midnight and gains a day; 0 counts as 1.
int64_t elapsed_whole_seconds(int64_t start, int64_t end);

}  // namespace brimlow
