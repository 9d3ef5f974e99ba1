/*
 * A Progress whose next look is due at the largest int64_t, so at() ends at its compare.
 */
#include "scan/progress.h"

#include <limits>

namespace scan {

namespace {

class Unwatched final : public Progress {
  public:
    Unwatched() { next_look_ = std::numeric_limits<int64_t>::max(); }

  private:
    bool look(int64_t) override { return true; }
};

}  // namespace

Progress& unwatched() {
    thread_local Unwatched nobody;
    return nobody;
}

}  // namespace scan
