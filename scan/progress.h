// How long work says how far it has got, and learns whether to go on.
//
// The work counts its items (entries walked, lines cut, records sorted) and calls at(done)
// after each one: a compare, until `done` reaches the count the last look asked for; then
// look() runs, where the program shows its progress and takes its window's events. Work that
// cannot count for a while (it waits for a helper, or makes one pass over all its items) calls
// look_now(done) between short stretches instead. Work that takes its items in runs may tell
// only the ends of its runs, cut at due(): every count a look is due at is then told.
//
// A look that returns false stops the work: it unwinds as it does at its end, keeping what it
// has done so far, and every later call returns false too. Looks run on the thread that runs
// the work (the program thread; helpers never look).
#pragma once

#include <cstdint>

namespace scan {

class Progress {
  public:
    // After item `done`: false when the work must stop.
    bool at(int64_t done) {
        told_ = done;
        return done < next_look_ || look(done);
    }
    // A look whatever the count, with `done` items done.
    bool look_now(int64_t done) {
        told_ = done;
        return look(done);
    }
    // The last count the work told.
    int64_t told() const { return told_; }
    // The count at which the next look is due (at or below the last count told: at once).
    int64_t due() const { return next_look_; }

  protected:
    Progress() = default;
    ~Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Says whether the work goes on, and sets next_look_: the count at which the next look
    // is due.
    virtual bool look(int64_t done) = 0;
    int64_t next_look_ = 0;

  private:
    int64_t told_ = 0;
};

// Work that nobody watches: it never looks and never stops. One object per thread.
Progress& unwatched();

}  // namespace scan
