#include "scan/echo.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace scan {

Echo::Echo() {
    sigemptyset(&pipe_signal_);
    sigaddset(&pipe_signal_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    pending_before_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_signal_, &old_mask_);
    std::fflush(stdout);
    // A closed standard output echoes nothing; checking now also keeps the walk from
    // writing to a directory that was opened on descriptor 1 later.
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    writable_ = flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

Echo::~Echo() {
    flush();
    if (!pending_before_) {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            const struct timespec now = {0, 0};
            sigtimedwait(&pipe_signal_, nullptr, &now);
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

void Echo::line(const char* head, const char* path, size_t length, const char* tail) {
    if (!writable_) return;
    const size_t tail_length = std::strlen(tail);
    if (used_ + 5 + length + tail_length > sizeof buffer_) flush();
    std::memcpy(buffer_ + used_, head, 5);
    std::memcpy(buffer_ + used_ + 5, path, length);
    std::memcpy(buffer_ + used_ + 5 + length, tail, tail_length);
    used_ += 5 + length + tail_length;
}

void Echo::flush() {
    const char* p = buffer_;
    size_t left = used_;
    used_ = 0;
    while (writable_ && left > 0) {
        const ssize_t n = write(STDOUT_FILENO, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // A non-blocking standard output: wait until it takes more.
            struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
            if (poll(&out, 1, -1) < 0 && errno != EINTR) writable_ = false;
        } else {
            writable_ = false;
        }
    }
}

}  // namespace scan
