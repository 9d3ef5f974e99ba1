/*
 * Drives a text terminal as screen and input device, with the work split between signal handlers
 * and the program thread. The handlers work on the global g_held: they set atomic flags, give back
 * or retake the terminal with byte strings prepared ahead, and write to a pipe. read_terminal
 * sleeps on that pipe and the terminal together and parses what arrives; take_answer keeps replies
 * to queries and queues the rest until poll applies them. Frames pass through draw, where the
 * painter fills out_ and write_all sends it. start fills g_held before the handlers go in, and
 * finish removes them before closing the descriptors they use.
 */
#include "console/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "console/clock.h"
#include "console/console.h"

namespace console {

namespace {

// What the signal handlers need, set up before they are installed. The handlers only use
// async-signal-safe calls (write, tcsetattr, kill, _exit) on these.
struct HeldTerminal {
    // Doubles as the mark that a backend exists: start sets it, finish puts it back to -1, and the
    // constructor refuses to run while it is not negative.
    int fd = -1;
    int wake = -1;  // the write end of a pipe the program thread sleeps on
    termios saved{}, raw{};
    char enter[512]{};
    size_t enter_length = 0;
    char leave[512]{};
    size_t leave_length = 0;
    std::atomic<int> exit_signal{0};
    std::atomic<int> resized{0};
    std::atomic<int> lost{0};
    // True while the terminal is in its original state. give_back and take_again swap it
    // atomically, so a handler and finish cannot both send the leaving bytes for one entry.
    std::atomic<bool> given_back{true};
};
HeldTerminal g_held;
int g_wake_read = -1;

// Retries after an interruption and carries on after a partial write. Any other failure drops the
// rest without a report, since a handler has nobody to tell.
void write_fully(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

// The pipe does not block, so a full one makes this write fail. That loses nothing: a full pipe is
// readable already, and the sleeping thread wakes anyway.
void wake() {
    const char byte = 1;
    const ssize_t ignored = write(g_held.wake, &byte, 1);
    (void)ignored;
}

void give_back() {
    if (g_held.given_back.exchange(true)) return;
    write_fully(g_held.fd, g_held.leave, g_held.leave_length);
    // TCSADRAIN lets the leaving bytes go out before the mode changes.
    tcsetattr(g_held.fd, TCSADRAIN, &g_held.saved);
}

void take_again() {
    // The raw mode is set even if the terminal was not given back, because a process stopped by
    // SIGSTOP directly skips on_stop and may come back to a changed mode. The entering bytes are
    // sent just where give_back ran before.
    tcsetattr(g_held.fd, TCSADRAIN, &g_held.raw);
    if (g_held.given_back.exchange(false))
        write_fully(g_held.fd, g_held.enter, g_held.enter_length);
}

void on_exit_signal(int signal) {
    // Each handler puts errno back, because it may interrupt code that is about to look at errno
    // after a failed call.
    const int saved_errno = errno;
    if (g_held.exit_signal.exchange(signal) != 0) {
        // The program did not end on the first: end now, the terminal given back first.
        give_back();
        // _exit runs no destructors, which is why the terminal had to be given back by hand.
        // SIGTERM, for example, gives status 128 + 15 = 143.
        _exit(128 + signal);
    }
    wake();
    errno = saved_errno;
}

void on_resize(int) {
    const int saved_errno = errno;
    g_held.resized = 1;
    wake();
    errno = saved_errno;
}

void on_stop(int) {
    const int saved_errno = errno;
    give_back();
    // Catching SIGTSTP replaced its default action, so the process must stop itself. SIGSTOP
    // cannot be caught. The terminal is given back first, so the shell gets it in its own mode.
    kill(getpid(), SIGSTOP);
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    take_again();
    // Other programs may have drawn on the terminal during the stop, so this flag makes
    // take_signals invalidate the painter's picture of it.
    g_held.lost = 1;
    wake();
    errno = saved_errno;
}

// Shared by install_handlers and restore_handlers, so both cover the same signals. One added here
// without a case of its own is treated as a request to exit.
constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

void install_handlers() {
    for (int signal : kHandled) {
        struct sigaction action = {};
        sigemptyset(&action.sa_mask);
        switch (signal) {
            case SIGWINCH:
                action.sa_handler = on_resize;
                break;
            case SIGTSTP:
                action.sa_handler = on_stop;
                break;
            case SIGCONT:
                action.sa_handler = on_continue;
                break;
            default:
                action.sa_handler = on_exit_signal;
                break;
        }
        // No SA_RESTART: a write blocked on the terminal returns, so the program sees the signal.
        sigaction(signal, &action, nullptr);
    }
}

void restore_handlers() {
    for (int signal : kHandled) {
        struct sigaction action = {};
        // The default action is set, not whatever was in place before install_handlers.
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

void copy_sequence(const std::string& text, char* into, size_t& length) {
    // The bound is the size of enter but serves leave too, so the two arrays must stay equally
    // long. A longer text would be cut, possibly inside an escape sequence.
    length = std::min(text.size(), sizeof g_held.enter);
    std::memcpy(into, text.data(), length);
}

// Whether descriptor `fd` is this process's controlling terminal (the one /dev/tty opens):
// the terminal whose session is ours.
bool is_controlling_terminal(int fd) {
    if (!isatty(fd)) return false;
    const pid_t session = tcgetsid(fd);
    return session != -1 && session == getsid(0);
}

}  // namespace

std::string too_small_text(int64_t columns, int64_t rows, int64_t least_columns,
                           int64_t least_rows) {
    return "Brimlow needs a terminal of at least " + std::to_string(least_columns) + " x " +
           std::to_string(least_rows) + " cells; this one has " + std::to_string(columns) + " x " +
           std::to_string(rows) + ". Make it larger, or press Esc to end.";
}

// Decodes the title one UTF-8 character at a time, copying good ones and writing U+FFFD for the
// others. This matters because an ESC or a C1 control inside the title could end the sequence
// early and start another.
std::string title_sequence(const std::string& title) {
    std::string out = "\x1b]2;";
    const std::string_view t = title;
    const char* replacement = "\xef\xbf\xbd";
    for (size_t at = 0; at < t.size();) {
        const auto b = static_cast<unsigned char>(t[at]);
        // The lead byte gives the length; 0 marks a byte that cannot start a character. 0xC0 and
        // 0xC1 are left out because they could only begin overlong two-byte forms, so the overlong
        // test below needs just lengths 3 and 4.
        int length = b < 0x80                ? 1
                     : b >= 0xC2 && b < 0xE0 ? 2
                     : b >= 0xE0 && b < 0xF0 ? 3
                     : b >= 0xF0 && b < 0xF5 ? 4
                                             : 0;
        // Takes the payload bits of the lead byte; the loop adds six per continuation byte. C3 A9
        // gives 3, then (3 << 6) | 0x29 = 0xE9.
        uint32_t ch = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        for (int i = 1; i < length; ++i) {
            // Past the end of the title c is 0, which is no continuation byte, so a character cut
            // off at the end counts as invalid.
            const auto c = at + i < t.size() ? static_cast<unsigned char>(t[at + i]) : 0;
            if ((c & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            ch = (ch << 6) | (c & 0x3F);
        }
        const bool control = ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
        const bool overlong = (length == 3 && ch < 0x800) || (length == 4 && ch < 0x10000);
        const bool invalid = length == 0 || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF);
        if (control || overlong || invalid) {
            out += replacement;
            // A broken character advances by one byte, so a good one right after it survives: E2
            // 82 41 gives two replacements and then "A". A well-formed but refused one, such as C2
            // 85, is skipped whole for a single replacement.
            at += length == 0 ? 1 : static_cast<size_t>(length);
        } else {
            out.append(t.substr(at, static_cast<size_t>(length)));
            at += static_cast<size_t>(length);
        }
    }
    out += "\x1b\\";
    return out;
}

TerminalBackend::TerminalBackend(TerminalOptions options) : options_(std::move(options)) {
    if (g_held.fd >= 0) throw std::logic_error("only one TerminalBackend at a time");
    fd_ = open(options_.tty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw NoTerminal("cannot open " + options_.tty + ": " + std::strerror(errno));
    if (tcgetattr(fd_, &saved_) != 0) {
        // The text is taken before close, which may change errno.
        const std::string why = std::strerror(errno);
        close(fd_);
        throw NoTerminal(options_.tty + " is not a terminal: " + why);
    }
    try {
        start();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the cleanup is done here. finish
        // copes with a start that stopped at any step by testing each descriptor and started_.
        finish();
        throw;
    }
}

TerminalBackend::~TerminalBackend() {
    finish();
}

void TerminalBackend::start() {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw NoTerminal(std::string("cannot make a pipe: ") + std::strerror(errno));
    // The pipe and descriptor must be in g_held before install_handlers, because a signal may
    // arrive right after it.
    g_wake_read = pipe_ends[0];
    g_held.wake = pipe_ends[1];
    g_held.fd = fd_;
    g_held.saved = saved_;
    termios raw = saved_;
    // With these off, bytes arrive as typed: Enter stays a carriage return, distinct from Ctrl+J,
    // and Ctrl+S and Ctrl+Q are input instead of flow control.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;  // Ctrl+C and Ctrl+Z of legacy input stay signals
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // With both at 0, a read returns at once even when nothing is there. read_terminal waits in
    // ppoll and relies on this to end its loop after a completely full buffer.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    g_held.raw = raw;
    g_held.exit_signal = 0;
    g_held.resized = 0;
    g_held.lost = 0;

    // What would land on the screen goes elsewhere while the program holds the terminal.
    if (is_controlling_terminal(STDOUT_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    if (is_controlling_terminal(STDERR_FILENO)) {
        held_stderr_ = memfd_create("brimlow-stderr", MFD_CLOEXEC);
        // The copy is numbered 3 or higher to stay clear of the standard descriptors. If either
        // call fails, saved_stderr_ is -1 and standard error stays where it was.
        saved_stderr_ = held_stderr_ >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
        if (saved_stderr_ >= 0) dup2(held_stderr_, STDERR_FILENO);
    }

    install_handlers();
    // Set before the mode changes, so a throw from any later step makes finish remove the handlers
    // and give the terminal back.
    started_ = true;
    read_size();
    painter_.resize(columns_, rows_);
    tcsetattr(fd_, TCSANOW, &raw);
    g_held.given_back = false;
    write_mode_sequences();
    write_fully(fd_, g_held.enter, g_held.enter_length);
    ask_and_wait();
    wait_until_large_enough();
    if (keyboard_.events()) {
        write_mode_sequences();
        write_all("\x1b[>31u");
    }
}

// Rebuilds the two byte strings kept for give_back and take_again; it sends nothing itself. Run it
// again whenever keyboard_.events() or synchronized_ changes, or the handlers would send strings
// that no longer match the terminal's state.
void TerminalBackend::write_mode_sequences() {
    // Entering: the title saved, the alternate screen, no autowrap, no cursor, the mouse
    // (buttons, motion with or without a button, SGR cells), focus reports, bracketed paste,
    // and the keyboard protocol's flags where the terminal has it.
    std::string enter = "\x1b[22;2t\x1b[?1049h\x1b[?7l\x1b[?25l";
    enter += "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[?1004h\x1b[?2004h";
    if (keyboard_.events()) enter += "\x1b[>31u";
    // Leaving, the other way round: a frame cut short by a signal ends first, the keyboard
    // flags are popped on the alternate screen they were pushed on.
    std::string leave = synchronized_ ? "\x1b[?2026l" : "";
    if (keyboard_.events()) leave += "\x1b[<u";
    leave += "\x1b[?2004l\x1b[?1004l\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
    leave += "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;2t";
    copy_sequence(enter, g_held.enter, g_held.enter_length);
    copy_sequence(leave, g_held.leave, g_held.leave_length);
}

void TerminalBackend::ask_and_wait() {
    std::string ask = "\x1b[?u\x1b[?2026$p";
    if (!cell_from_window_) ask += "\x1b[16t";
    // The device attributes are asked for last because a terminal answers in order: once they
    // come, the answers it had for the earlier queries are in as well, and the wait can end before
    // the deadline.
    ask += "\x1b[c";
    write_all(ask);
    asking_ = true;
    const double deadline = monotonic() + options_.answer_wait;
    for (double now = monotonic(); !answered_ && now < deadline && !gone_; now = monotonic()) {
        // This may return early, for a signal or for part of an answer, so the loop works out the
        // remaining time again on each turn.
        read_terminal(deadline - now);
        if (g_held.exit_signal != 0) throw ProgramExit{128 + g_held.exit_signal, true};
    }
    asking_ = false;
}

void TerminalBackend::wait_until_large_enough() {
    KeyState keys;
    MouseQueue mouse;
    while (too_small()) {
        if (!small_shown_) {
            // A placeholder: while the terminal is too small, draw shows the message and does not
            // touch the screen it is given.
            TextScreen none(1, 1);
            draw(none, frame_palette_);
        }
        read_terminal(1.0);
        take_signals();
        if (g_held.exit_signal != 0 || gone_)
            throw ProgramExit{128 + std::max<int>(g_held.exit_signal, SIGHUP), true};
        for (const Arrived& a : arrived_) {
            const TerminalEvent& e = a.event;
            const bool gives_up =
                e.kind == TerminalEvent::Kind::Key &&
                (e.code == key::Esc || key::normalize(e.code) == 'q' || e.code == 3);
            if (gives_up) throw ProgramExit{0};
        }
        // Keys typed at the message are dropped here, so they do not reach the program as its
        // first input.
        arrived_.clear();
    }
    painter_.invalidate();
}

void TerminalBackend::finish() {
    if (started_) {
        // The order matters: the terminal is given back while g_held.fd is still open, and the
        // handlers go before the pipe they write to is closed.
        give_back();
        restore_handlers();
        started_ = false;
    }
    if (saved_stderr_ >= 0) {
        // What was written to standard error while the screen was up, now on the terminal.
        dup2(saved_stderr_, STDERR_FILENO);
        close(saved_stderr_);
        saved_stderr_ = -1;
        char buffer[4096];
        off_t at = 0;
        for (;;) {
            // pread takes its own offset, so reading starts at the beginning although the writes
            // left the file's position at the end.
            const ssize_t n = pread(held_stderr_, buffer, sizeof buffer, at);
            if (n <= 0) break;
            write_fully(STDERR_FILENO, buffer, static_cast<size_t>(n));
            at += n;
        }
    }
    if (held_stderr_ >= 0) close(held_stderr_);
    held_stderr_ = -1;
    if (g_wake_read >= 0) close(g_wake_read);
    if (g_held.wake >= 0) close(g_held.wake);
    g_wake_read = g_held.wake = -1;
    g_held.fd = -1;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// ---- time ----

double TerminalBackend::monotonic() {
    return monotonic_seconds();
}

LocalTime TerminalBackend::local_time() {
    return local_time_now();
}

void TerminalBackend::sleep_until(double deadline) {
    poll_rate_.slept();
    // Input is read as it comes, so a lone ESC is told from a sequence by when its bytes came.
    for (double now = monotonic(); now < deadline && !gone_; now = monotonic()) {
        // Returns before the deadline so that the next poll can throw ProgramExit.
        if (g_held.exit_signal != 0) return;
        read_terminal(deadline - now);
    }
}

// ---- input ----

void TerminalBackend::read_terminal(double wait) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {g_wake_read, POLLIN, 0}};
    // Negative waits become 0 and long ones are cut to a minute; callers that need longer loop. A
    // wait of 1.25 becomes 1 s and 250000000 ns.
    wait = std::clamp(wait, 0.0, 60.0);
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(wait);
    timeout.tv_nsec = static_cast<long>((wait - static_cast<double>(timeout.tv_sec)) * 1e9);
    const int ready = ppoll(fds, 2, &timeout, nullptr);
    // Covers a timeout and an interrupted ppoll alike. A signal that came just before ppoll is not
    // missed, as its byte in the pipe makes the call return at once.
    if (ready <= 0) return;
    if (fds[1].revents & POLLIN) {
        char drain[64];
        // Empties the pipe, however many signals wrote to it; the read end does not block, so the
        // loop ends. What happened is told by the flags in g_held, not by the bytes.
        while (read(g_wake_read, drain, sizeof drain) > 0) {
        }
    }
    // A hang-up does not return here, so input that came before it is still read below.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) gone_ = true;
    if (!(fds[0].revents & POLLIN)) return;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const double now = monotonic();
        last_byte_ = now;
        parsed_.clear();
        input_.feed(std::string_view(buffer, static_cast<size_t>(n)), parsed_);
        for (TerminalEvent& e : parsed_) take_answer(e);
        // A short read means the input is used up for now; a full buffer may have more behind it.
        if (static_cast<size_t>(n) < sizeof buffer) break;
    }
}

void TerminalBackend::take_answer(const TerminalEvent& e) {
    using Kind = TerminalEvent::Kind;
    switch (e.kind) {
        case Kind::DeviceAttributes:
            // Ends the loop in ask_and_wait.
            answered_ = true;
            return;
        case Kind::KeyboardFlags:
            if (!keyboard_.events()) {
                keyboard_.set_events(true);
                // An answer after the wait (a slow link, a terminal slow to start): the
                // protocol from now on.
                if (!asking_) {
                    write_mode_sequences();
                    write_all("\x1b[>31u");
                }
            }
            return;
        case Kind::ModeReport:
            // The values 1 and 2 report the mode as set or reset, so the terminal knows it and can
            // switch it. The stored strings are rebuilt so that leaving also ends an open
            // synchronized frame.
            if (e.value == 2026 && (e.value2 == 1 || e.value2 == 2)) {
                synchronized_ = true;
                write_mode_sequences();
            }
            return;
        case Kind::CellPixels:
            if (!cell_from_window_) {
                cell_width_ = e.value;
                cell_height_ = e.value2;
            }
            return;
        case Kind::Clipboard:
            clipboard_answer_ = e.text;
            return;
        default:
            // Events wait here with the time their bytes were read, since poll may apply them much
            // later.
            arrived_.push_back({e, last_byte_});
            return;
    }
}

void TerminalBackend::read_size() {
    winsize size = {};
    // On failure or a zero size the last known size stays, which is 80 x 24 at first.
    if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return;
    columns_ = size.ws_col;
    rows_ = size.ws_row;
    // Many terminals report 0 pixels. The test also keeps each quotient at 1 or more: 800 pixels
    // over 100 columns make cells 8 wide.
    if (size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row) {
        cell_width_ = size.ws_xpixel / size.ws_col;
        cell_height_ = size.ws_ypixel / size.ws_row;
        cell_from_window_ = true;
    }
}

void TerminalBackend::take_signals() {
    // The flag is cleared before the size is read, so a resize that arrives in between sets it
    // again and is handled next time. Several resizes before one call merge into one.
    if (g_held.resized.exchange(0) != 0) {
        const int64_t columns = columns_, rows = rows_;
        read_size();
        if (columns != columns_ || rows != rows_) {
            painter_.resize(columns_, rows_);
            // Lets draw write the too-small message again, wrapped to the new width.
            small_shown_ = false;
        }
        painter_.invalidate();  // a terminal may reflow or clear what it showed
        lost_ = true;
    }
    if (g_held.lost.exchange(0) != 0) {
        painter_.invalidate();
        lost_ = true;
    }
}

void TerminalBackend::poll(KeyState& keys, MouseQueue& mouse) {
    if (g_held.exit_signal != 0) throw ProgramExit{128 + g_held.exit_signal, true};
    if (gone_) throw ProgramExit{128 + SIGHUP, true};
    if (poll_rate_.skip()) return;
    const double now = monotonic();
    poll_rate_.round(now);
    take_signals();
    read_terminal(0);
    // now was taken before the read, so bytes that just came cannot count as old. An ESC read at
    // 10.00 is still held at 10.03 and becomes a key at 10.06, once kEscWait has passed.
    if (input_.waiting() && now - last_byte_ >= kEscWait) {
        parsed_.clear();
        input_.flush(parsed_);
        for (TerminalEvent& e : parsed_) take_answer(e);
    }
    // Moves made by the program go first, so a mouse report from the terminal in the same round
    // has the last word.
    for (const auto& [column, row] : moves_) mouse.moved(column, row);
    moves_.clear();
    for (const Arrived& a : arrived_) {
        using Kind = TerminalEvent::Kind;
        if (a.event.kind == Kind::FocusOut)
            keyboard_.focus_lost(keys);
        else
            keyboard_.apply(a.event, a.at, keys, mouse);
    }
    arrived_.clear();
    keyboard_.tick(now, keys);
    // Checked again because a signal or a hang-up may have come during the read above.
    if (g_held.exit_signal != 0) throw ProgramExit{128 + g_held.exit_signal, true};
    if (gone_) throw ProgramExit{128 + SIGHUP, true};
}

int64_t TerminalBackend::skip_quiet_polls(int64_t up_to) {
    // With an end pending no polls may be skipped, as it is poll that throws ProgramExit.
    if (g_held.exit_signal != 0 || gone_) return 0;
    return poll_rate_.skip_quiet(up_to);
}

void TerminalBackend::mouse_move(int64_t column, int64_t row) {
    // Cells count from 1: on an 80-column screen, column 200 becomes 80 and column 0 becomes 1.
    // The inner max keeps the upper bound from falling below 1, which std::clamp does not allow.
    moves_.emplace_back(std::clamp<int64_t>(column, 1, std::max<int64_t>(screen_columns_, 1)),
                        std::clamp<int64_t>(row, 1, std::max<int64_t>(screen_rows_, 1)));
}

// ---- frames ----

void TerminalBackend::screen_resized(int64_t columns, int64_t rows, const Font&) {
    screen_columns_ = columns;
    screen_rows_ = rows;
    keyboard_.set_grid(columns, rows);
}

void TerminalBackend::present(TextScreen& screen, const Palette& palette, const Font&) {
    poll_rate_.presented(monotonic());
    // The frame is kept for a repaint; an unchanged frame costs no copy.
    if (screen.any_dirty() || screen.columns() != frame_.columns() ||
        screen.rows() != frame_.rows() || palette.version() != frame_palette_.version()) {
        // The copy must come before clear_dirty, since the dirty marks decide whether the frame is
        // copied at all.
        frame_ = screen;
        frame_palette_ = palette;
    }
    draw(screen, palette);
    screen.clear_dirty();
    // draw has just repainted whatever was invalidated, so a following repaint has nothing left to
    // do.
    lost_ = false;
    last_shown_ = monotonic();
}

void TerminalBackend::present_progress(TextScreen& screen, const Palette& palette,
                                       const Font& font) {
    const double now = monotonic();
    // A frame at 2.020 after one at 2.000 is skipped, and one at 2.040 is shown. The skipped frame
    // keeps its dirty marks, so the next present still picks up its changes. last_shown_ starts
    // far in the past, so the first frame passes.
    if (now - last_shown_ < kProgressFrameInterval) {
        poll_rate_.presented(now);  // input stays polled
        return;
    }
    present(screen, palette, font);
}

void TerminalBackend::repaint() {
    take_signals();
    if (!lost_) return;
    lost_ = false;
    draw(frame_, frame_palette_);
    last_shown_ = monotonic();
}

void TerminalBackend::draw(const TextScreen& screen, const Palette& palette) {
    if (gone_) return;
    if (too_small()) {
        // The message is written once per size, not for each frame.
        if (small_shown_) return;
        // The reason, wrapped to the terminal's width, in its own colours.
        small_shown_ = true;
        // The message overwrites the cells the painter believes are shown, so the next real frame
        // must be sent whole.
        painter_.invalidate();
        const std::string text =
            too_small_text(columns_, rows_, options_.least_columns, options_.least_rows);
        std::string out = "\x1b[0m\x1b[H\x1b[2J";
        const size_t width = static_cast<size_t>(std::max<int64_t>(columns_, 1));
        for (size_t at = 0, row = 1; at < text.size() && row <= static_cast<size_t>(rows_);
             at += width, ++row) {
            out += "\x1b[" + std::to_string(row) + ";1H";
            // Cuts by bytes, which is right while the message is plain ASCII. A 110-character
            // message on 40 columns fills rows of 40, 40 and 30; what does not fit in the rows is
            // left out.
            out += text.substr(at, width);
        }
        write_all(out);
        return;
    }
    small_shown_ = false;
    out_.assign(synchronized_ ? "\x1b[?2026h" : "");
    const size_t start = out_.size();
    painter_.paint(screen, palette, out_);
    // Nothing changed, so not even an empty synchronized frame is sent.
    if (out_.size() == start) return;
    if (synchronized_) out_ += "\x1b[?2026l";
    write_all(out_);
}

void TerminalBackend::write_all(const std::string& bytes) {
    const char* at = bytes.data();
    size_t left = bytes.size();
    while (left > 0 && !gone_) {
        const ssize_t n = write(fd_, at, left);
        if (n > 0) {
            at += n;
            left -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            // Other signals, such as a resize, fall through and the write goes on from where it
            // stopped.
            if (g_held.exit_signal != 0) return;  // the program ends: the rest does not matter
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out = {fd_, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else {
            gone_ = true;  // the terminal hung up (EIO)
        }
    }
}

void TerminalBackend::set_title(const std::string& title) {
    write_all(title_sequence(title));
}

std::string TerminalBackend::clipboard(const std::function<bool()>& still_waiting) {
    if (options_.x_clipboard) return options_.x_clipboard(still_waiting);
    // The terminal's own clipboard, where it answers within the wait an owner is given.
    clipboard_answer_.reset();
    write_all("\x1b]52;c;?\x1b\\");
    const double deadline = monotonic() + kClipboardOwnerWait;
    // Reads in slices of at most 10 ms so that still_waiting is asked often. Keys that come
    // meanwhile are queued in arrived_ for the next poll.
    for (double now = monotonic(); now < deadline; now = monotonic()) {
        if (clipboard_answer_) break;
        if (still_waiting && !still_waiting()) return "";
        if (clipboard_answer_) break;
        read_terminal(std::min(0.01, deadline - now));
        poll_rate_.slept();
    }
    // The optional tells no answer from an empty clipboard, though both return an empty string.
    if (!clipboard_answer_) return "";
    std::string text = std::move(*clipboard_answer_);
    clipboard_answer_.reset();
    return text;
}

}  // namespace console
