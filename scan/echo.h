// Standard output of the counting walk, one line per entry, written by a thread of its own, so
// that a standard output that takes its bytes slowly or not at all (a pipe nobody reads, a
// terminal held with Ctrl+S) never holds the thread that walks, which keeps the window
// answering.
//
// The walk gathers its lines into blocks of kBlockBytes (a line never spans two, but for the
// terminal's form of a long path, continued in the next block as one fills); a full block
// is queued, and the writer thread (one per process, running while there is an echo or
// something queued) writes the queued blocks to descriptor 1 in order with write(2). There are
// kBlocks blocks, the one being filled among them, so at most kBlocks * kBlockBytes bytes wait for
// standard output. When all of them wait, the walk waits for the writer, and looks at its progress
// every 10 ms while it does (Progress::look_now with the count last told): the window answers, and
// a look that says stop (Esc, a close of the window) stops the echo: stopped() says so, that line
// and every later one are dropped, and the walk ends as its look tells it. At its end (the
// destructor) the echo queues its last block and waits, looking the same way, until the writer has
// written everything: so a walk that returns has written all its lines, as a synchronous echo
// would, unless a look said stop; then the rest stays queued and the writer goes on writing it in
// the background while the program goes on (a later echo queues behind it). What reaches standard
// output is always the walk's lines in order: all of them, or a prefix that ends where the
// echo stopped or where the program ended (wait_for_echo).
//
// Errors end the echo, never the walk: after a failed write (a reader gone, a full disk) the
// writer drops what is queued and the walk's further lines are dropped too (the next echo tries
// again). The writer thread runs with every signal blocked, and takes off a SIGPIPE its write
// raised, so a pipe whose reader went away neither kills nor stops the program, whatever the
// program's signal settings are. A standard output that is not open for writing (closed, or
// opened read only), or that is /dev/null, echoes nothing. What stdio still held is flushed first
// (with SIGPIPE held), so lines printed before the walk come before its lines.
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
//
// One thread at a time makes and feeds echoes; the progress is looked at on that thread only.
#pragma once

#include <cstddef>

#include "scan/progress.h"

namespace scan {

class EchoQueue;

class Echo {
  public:
    static constexpr size_t kBlockBytes = 256 * 1024;
    static constexpr size_t kBlocks = 4;

    // `progress` is looked at while the echo waits for standard output; it must not throw.
    explicit Echo(Progress& progress = unwatched());
    // Queues the last block and waits until standard output has taken every line (see above).
    ~Echo();
    Echo(const Echo&) = delete;
    Echo& operator=(const Echo&) = delete;

    // Appends head (5 bytes), the path's `length` bytes, tail (NUL-terminated).
    void line(const char* head, const char* path, size_t length, const char* tail);

    // A look made while the echo waited said stop: this line and the later ones were dropped.
    bool stopped() const { return stopped_; }

  private:
    // The terminal's form: the path escaped as described above, continued in the next block
    // as one fills (a 4,095-byte path of controls takes four times its length).
    void shown_line(const char* head, const char* path, size_t length, const char* tail);
    void append(const char* bytes, size_t length);
    // Queues the block being filled (if any) and takes a free one, waiting for the writer
    // when none is free. False when the echo ends here (stopped, or standard output failed).
    bool next_block();

    Progress& progress_;
    EchoQueue* queue_ = nullptr;
    char* block_ = nullptr;      // the block being filled, none before the first line
    size_t used_ = kBlockBytes;  // bytes in it (full while there is none)
    bool writable_ = false;
    bool terminal_ = false;
    bool stopped_ = false;
    bool queued_ = false;  // a block of this echo was queued
};

// For the program's normal end: waits until the echo queued so far has been written, as long as
// standard output keeps taking it; gives up once it took nothing for `stall_seconds` (a
// reader that stopped reading; the writer hands it at most 64 KB at a time). Returns at once when
// nothing waits. A close of the window does not call it: the program ends without waiting for the
// pipe.
void wait_for_echo(double stall_seconds = 1.0);

}  // namespace scan
