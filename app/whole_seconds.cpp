/*
 * Rounds the console's timer to seconds and turns two such readings into a positive duration.
 */
#include "app/whole_seconds.h"

#include <cmath>

namespace brimlow {

namespace {
constexpr int64_t kSecondsPerDay = 86400;
}

int64_t whole_seconds(console::Console& con) {
    return static_cast<int64_t>(std::nearbyint(con.Timer()));
}

int64_t elapsed_whole_seconds(int64_t start, int64_t end) {
    int64_t elapsed = end - start;
    // From 86390 to 5 the difference is -86385, which becomes 15.
    if (elapsed < 0) elapsed += kSecondsPerDay;  // the clock passed midnight
    // Start 86400 (rounded up) and end 0 also reach 0 here, giving 1.
    return elapsed == 0 ? 1 : elapsed;
}

}  // namespace brimlow
