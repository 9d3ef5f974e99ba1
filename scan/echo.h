// Standard output of the counting walk: fully buffered in the walk, written with write(2),
// errors ignored (the first failure ends the echo, not the walk). SIGPIPE is blocked while
// the walk runs; one that the walk's writes raised is taken off with sigtimedwait before the
// old mask comes back, so a pipe whose reader went away neither kills nor stops the program,
// whatever the program's signal settings are. What stdio still held is flushed first, so
// lines printed before the walk come before its lines.
//
// To a pipe or a file the echo is a data stream: every path byte goes out as it is. To a
// terminal (standard output a tty when the walk starts) a path is shown, not streamed, so that
// a file name cannot move the cursor, retitle the window or send the terminal any other
// command: in the path (never in the "FLDR:"/"FILE:" head or the "/" and line feed after it)
//   - a control byte, C0 (1-31), DEL (127) or C1 (128-159), is written as a backslash and
//     three octal digits (ESC as \033, a line feed in a name as \012, a lone 0x9B as \233);
//     a C1 control encoded in UTF-8 (U+0080-U+009F, C2 80 to C2 9F) counts as one too, both
//     its bytes escaped (\302\233), since a UTF-8 terminal obeys it as the control;
//   - a backslash is written as \\, so the shown text reads back to the bytes unambiguously;
//   - every other valid UTF-8 sequence, and any other byte (160-255 outside valid UTF-8), is
//     written as it is.
// The check for a terminal is made once per walk; the pipe and file path is unchanged.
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
    // The terminal's form: the path escaped as described above, flushed as the buffer fills
    // (a 4,095-byte path of controls takes four times its length).
    void shown_line(const char* head, const char* path, size_t length, const char* tail);
    void append(const char* bytes, size_t length);
    void flush();

    sigset_t pipe_signal_;
    sigset_t old_mask_;
    bool pending_before_ = false;
    bool writable_ = false;
    bool terminal_ = false;
    size_t used_ = 0;
    char buffer_[64 * 1024];
};

}  // namespace scan
