// Standard output of the counting walk: fully buffered in the walk, written with write(2),
// errors ignored (the first failure ends the echo, not the walk). SIGPIPE is blocked while
// the walk runs; one that the walk's writes raised is taken off with sigtimedwait before the
// old mask comes back, so a pipe whose reader went away neither kills nor stops the program,
// whatever the program's signal settings are. What stdio still held is flushed first, so
// lines printed before the walk come before its lines.
#pragma once

#include <signal.h>

#include <cstddef>

namespace scan {

class Echo {
  public:
    Echo();
    ~Echo();
    Echo(const Echo&) = delete;
    Echo& operator=(const Echo&) = delete;

    // Appends head (5 bytes), the path's `length` bytes, tail (NUL-terminated).
    void line(const char* head, const char* path, size_t length, const char* tail);

  private:
    void flush();

    sigset_t pipe_signal_;
    sigset_t old_mask_;
    bool pending_before_ = false;
    bool writable_ = false;
    size_t used_ = 0;
    char buffer_[64 * 1024];
};

}  // namespace scan
