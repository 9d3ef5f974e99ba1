// A progress for tests of long work: it looks at every item, keeps the counts of its looks,
// and stops the work at its item `at` (never, by default).
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "scan/progress.h"

namespace scan_test {

class StopAt final : public scan::Progress {
  public:
    explicit StopAt(int64_t at = std::numeric_limits<int64_t>::max()) : at_(at) {}
    // The counts the looks were told, in order, each once (a wait may look again at a count).
    std::vector<int64_t> looks;

  private:
    bool look(int64_t done) override {
        next_look_ = done + 1;
        if (looks.empty() || looks.back() != done) looks.push_back(done);
        return done < at_;
    }
    int64_t at_;
};

}  // namespace scan_test
