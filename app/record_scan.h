// What the long runs through a file's records share (the hex view's filter and its F3
// searches): the progress bar with the throughput every 8,192 records, and Esc, whose release
// is awaited so that it acts nowhere else.
#pragma once

#include <cstdint>

#include "app/state.h"
#include "app/whole_seconds.h"
#include "console/console.h"

namespace brimlow {

// Records between two looks at the progress bar and the keyboard.
inline constexpr int64_t kRecordsPerProgress = 8192;

// The progress bar after record `done` of `total`, with the KB per second of 64-byte records
// since TIMESCROLLA (TIMESCROLLB = now; a run over midnight counts the day; at least 1 s).
void show_record_progress(State& s, console::Console& con, int64_t done, int64_t total);

// After Esc: the keyboard is cleared and the release of Esc awaited. When Esc is already up
// (its release was among what was cleared) nothing is awaited: once its state has read "up"
// on three pass boundaries in a row, no release is on its way. ISESCRELEASED ends at 1.
void await_esc_release(State& s, console::Console& con);

}  // namespace brimlow
