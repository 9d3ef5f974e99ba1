#include "scan/echo.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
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
    terminal_ = writable_ && isatty(STDOUT_FILENO) == 1;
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
    if (terminal_) {
        shown_line(head, path, length, tail);
        return;
    }
    const size_t tail_length = std::strlen(tail);
    if (used_ + 5 + length + tail_length > sizeof buffer_) flush();
    std::memcpy(buffer_ + used_, head, 5);
    std::memcpy(buffer_ + used_ + 5, path, length);
    std::memcpy(buffer_ + used_ + 5 + length, tail, tail_length);
    used_ += 5 + length + tail_length;
}

namespace {

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence of two to four bytes at p (n bytes left), or 0:
// shortest forms only, no surrogates, nothing past U+10FFFF.
size_t utf8_sequence(const unsigned char* p, size_t n) {
    const unsigned char c = p[0];
    if (c >= 0xC2 && c <= 0xDF) return n >= 2 && continuation(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (n < 3 || !continuation(p[2])) return 0;
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return p[1] >= low && p[1] <= high ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (n < 4 || !continuation(p[2]) || !continuation(p[3])) return 0;
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= low && p[1] <= high ? 4 : 0;
    }
    return 0;
}

}  // namespace

void Echo::append(const char* bytes, size_t length) {
    while (length > 0) {
        if (used_ == sizeof buffer_) flush();
        const size_t n = std::min(length, sizeof buffer_ - used_);
        std::memcpy(buffer_ + used_, bytes, n);
        used_ += n;
        bytes += n;
        length -= n;
    }
}

void Echo::shown_line(const char* head, const char* path, size_t length, const char* tail) {
    append(head, 5);
    const auto* p = reinterpret_cast<const unsigned char*>(path);
    const auto octal = [this](unsigned char c) {
        char* out = buffer_ + used_;
        out[0] = '\\';
        out[1] = static_cast<char>('0' + (c >> 6));
        out[2] = static_cast<char>('0' + ((c >> 3) & 7));
        out[3] = static_cast<char>('0' + (c & 7));
        used_ += 4;
    };
    for (size_t i = 0; i < length;) {
        // Room for the longest piece: a C1 control in UTF-8, two escapes.
        if (sizeof buffer_ - used_ < 8) flush();
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) {
                octal(c);
            } else if (c == '\\') {
                buffer_[used_++] = '\\';
                buffer_[used_++] = '\\';
            } else {
                buffer_[used_++] = static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const size_t run = utf8_sequence(p + i, length - i);
        if (run == 2 && c == 0xC2 && p[i + 1] <= 0x9F) {  // U+0080-U+009F
            octal(c);
            octal(p[i + 1]);
        } else if (run > 0) {
            std::memcpy(buffer_ + used_, p + i, run);
            used_ += run;
        } else if (c <= 0x9F) {  // a C1 byte outside valid UTF-8
            octal(c);
        } else {
            buffer_[used_++] = static_cast<char>(c);
        }
        i += run > 0 ? run : 1;
    }
    append(tail, std::strlen(tail));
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
