// A back end's poll does its real work (a round: taking what arrived) at a bounded rate, so that
// a loop that polls per item (the hex filter takes a typed key per 64-byte record) pays next to
// nothing per call: after a round, the next `calls between rounds` polls return at once. The
// count doubles while rounds come less than kRoundInterval apart and halves when they come more
// than twice that apart; a sleep resets it (a sleeping loop polls rarely), and a present that
// finds the last round older than kRoundInterval makes the next poll a round.
#pragma once

#include <algorithm>
#include <cstdint>

namespace console {

class PollRate {
  public:
    static constexpr double kRoundInterval = 0.001;
    static constexpr int64_t kMaxCallsBetweenRounds = int64_t{1} << 20;

    // True for a call that skips its round (it costs a compare).
    bool skip() {
        if (calls_until_round_ <= 0) return false;
        --calls_until_round_;
        return true;
    }
    // A round starts at `now`.
    void round(double now) {
        const double gap = now - last_round_;
        if (gap < kRoundInterval)
            calls_between_rounds_ = std::min(calls_between_rounds_ * 2 + 1, kMaxCallsBetweenRounds);
        else if (gap > 2 * kRoundInterval)
            calls_between_rounds_ /= 2;
        calls_until_round_ = calls_between_rounds_;
        last_round_ = now;
    }
    // Of the next `up_to` calls, takes those that skip their round as done: how many.
    int64_t skip_quiet(int64_t up_to) {
        const int64_t skipped = std::min<int64_t>(up_to, calls_until_round_);
        calls_until_round_ -= skipped;
        return skipped;
    }
    // A sleep: the next call is a round, and the count starts again.
    void slept() {
        calls_between_rounds_ = 0;
        calls_until_round_ = 0;
    }
    // A present at `now`: the next call is a round when the last one is older than the interval.
    void presented(double now) {
        if (now - last_round_ >= kRoundInterval) calls_until_round_ = 0;
    }

  private:
    int64_t calls_between_rounds_ = 0;
    int64_t calls_until_round_ = 0;
    double last_round_ = 0;
};

}  // namespace console
