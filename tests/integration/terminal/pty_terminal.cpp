/*
 * Runs a program on a pseudo-terminal, plays the terminal's part towards it, and compares the
 * screen it leaves with a dumped one. read_some takes the program's output from the master end and
 * hands it to take, which lets answer reply to queries and then feeds the libvterm emulator,
 * testing the caller's condition at frame ends. The last bytes of each read stay in tail_, so a
 * sequence split between two reads is met whole and counted once. The waiting methods all go
 * through read_some, and output is consumed only while one of them or send runs. Rows and columns
 * count from 1 throughout.
 */
#include "tests/integration/terminal/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace brimlow::testing {

namespace {

// The monotonic clock keeps deadlines right when the wall clock is set.
double now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// libvterm hands back as `user` the pointer registered with the callbacks, here the PtyTerminal;
// returning 1 tells it the property was handled.
int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    static_cast<PtyTerminal*>(user)->on_property(prop, value);
    return 1;
}

// The emulator makes replies of its own to some queries. They are dropped here, since answer
// writes the replies the options ask for and the program would otherwise get two.
void discard_output(const char*, size_t, void*) {}

// The entries are positional, settermprop being the fourth. libvterm keeps the pointer to this
// table, so it has to outlive each terminal.
const VTermScreenCallbacks kScreenCallbacks = {nullptr, nullptr, nullptr, on_settermprop,
                                               nullptr, nullptr, nullptr, nullptr};

// The reset of private mode 2026 (synchronized output), which a program sends when a frame is
// complete.
constexpr std::string_view kFrameEnd = "\x1b[?2026l";

// Encodes one code point in one to four bytes: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3
// A9.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The lead byte alone decides the length, and a sequence cut off by the end of the text yields
// what its bytes gave so far. E2 94 80 is read as 2, then 0x94, then 0x2500.
std::vector<uint32_t> code_points(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(n);
    }
    return out;
}

}  // namespace

// The members are initialised in the order the class declares them, so options_ has to be declared
// before columns_ and rows_, which read it after the parameter was moved from.
PtyTerminal::PtyTerminal(const std::vector<std::string>& argv,
                         const std::filesystem::path& directory, Options options)
    : options_(std::move(options)), columns_(options_.columns), rows_(options_.rows) {
    // With the process id, the counter gives each terminal a report path of its own, so one
    // destructor does not pick up another's reports.
    static int made = 0;
    reports_ = (std::filesystem::temp_directory_path() /
                ("brimlow-pty-" + std::to_string(getpid()) + "-" + std::to_string(made++)))
                   .string();
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns_);
    size.ws_row = static_cast<unsigned short>(rows_);
    // The pointers lead into argv's own strings, which stay alive until execv copies them; execv
    // needs the closing null.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The size is set as the pair is made, so the program finds it right at its first query.
    openpty(&master_, &slave_, nullptr, nullptr, &size);
    // Read before the fork, while the program cannot have changed the settings yet.
    tcgetattr(slave_, &initial_);
    pid_ = fork();
    if (pid_ == 0) {
        // A session of its own with the terminal as its controlling terminal, as a shell gives.
        setsid();
        // Only a session leader without a controlling terminal can take one, hence after setsid.
        ioctl(slave_, TIOCSCTTY, 0);
        for (int fd = 0; fd <= 2; ++fd) dup2(slave_, fd);
        // If the slave already was one of descriptors 0 to 2, closing it would take away a
        // standard stream.
        if (slave_ > 2) close(slave_);
        // The kernel hangs the terminal up when the last master descriptor closes, so a copy left
        // in the child would keep hang_up from having its effect.
        close(master_);
        // Status 126 tells a directory that could not be entered from a program that could not be
        // executed (127 below).
        if (chdir(directory.c_str()) != 0) _exit(126);
        unsetenv("DISPLAY");
        setenv("TERM", "xterm-256color", 1);
        // After TERM, so an entry can override it, and before the sanitizer options, so that those
        // are extended rather than replaced. putenv keeps the pointer itself; the child's copy of
        // options_ lasts until execv.
        for (const std::string& e : options_.environment) putenv(const_cast<char*>(e.c_str()));
        // A sanitizer's report goes to a file of its own, where the destructor finds it
        // (standard error is the terminal, held while the program draws on it).
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            // Options already set are kept, joined by a colon: "a=1" becomes "a=1:log_path=...",
            // and an unset or empty variable gets no leading colon.
            const char* old = getenv(name);
            const std::string value = std::string(old != nullptr ? old : "") +
                                      (old != nullptr && *old != '\0' ? ":" : "") +
                                      "log_path=" + reports_;
            setenv(name, value.c_str(), 1);
        }
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream flushes copied
        // from the test process.
        _exit(127);
    }
    // Non-blocking, so that the loop in read_some ends once the output is drained and send gets
    // EAGAIN instead of blocking while the program itself waits to write.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Programs started later by this process must not inherit these descriptors, or they would
    // hold this terminal open past hang_up. The flags are the parent's own and leave the child
    // already forked alone.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, discard_output, nullptr);
    screen_ = vterm_obtain_screen(vt_);
    // Without this libvterm keeps no separate alternate screen.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
    // libvterm wants a reset before its first input; the callbacks are in place by then.
    vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
    // An empty status_ means the process has not been reaped. Once wait_exit has reaped it, its id
    // may belong to another process and must not be signalled.
    if (!status_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    vterm_free(vt_);
    // A sanitizer's report fails the test (each test runs in a process of its own).
    const std::filesystem::path reports = reports_;
    bool reported = false;
    for (const auto& e : std::filesystem::directory_iterator(reports.parent_path())) {
        // The sanitizer appends a dot and the process id to log_path. Matching the dot too keeps
        // the reports of terminal 1 apart from those of terminal 10.
        if (e.path().filename().string().rfind(reports.filename().string() + ".", 0) != 0) continue;
        std::ifstream in(e.path());
        std::fprintf(stderr, "the program's sanitizer report:\n%s\n",
                     std::string(std::istreambuf_iterator<char>(in), {}).c_str());
        std::filesystem::remove(e.path());
        reported = true;
    }
    // Only after the loop, so that each report is printed and its file removed before the process
    // ends.
    if (reported) std::abort();
}

void PtyTerminal::hang_up() {
    // The terminal goes away (an SSH connection dropped): the kernel sends SIGHUP to the
    // session whose controlling terminal it was.
    close(slave_);
    close(master_);
    // With -1 the destructor skips the closes and read_some merely sleeps. The program is still to
    // be reaped, by wait_exit or the destructor.
    slave_ = master_ = -1;
}

// Writes may be partial, so the loop goes on from `at`. A full input queue is waited out by
// reading the program's output, and an interrupted write is tried again.
void PtyTerminal::send(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + at, bytes.size() - at);
        if (n > 0) {
            at += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            read_some(0.01, nullptr);  // the program reads as it writes: keep its output moving
        } else if (n < 0 && errno != EINTR) {
            // Other errors, such as the closed descriptor after hang_up, drop the rest of the
            // bytes without notice.
            return;
        }
    }
}

// Keeps the latest value of each property followed. The mouse and cursor shape numbers are
// libvterm's own enumerations, not the numbers in the escape sequences.
void PtyTerminal::on_property(int property, const void* v) {
    const VTermValue* value = static_cast<const VTermValue*>(v);
    switch (property) {
        case VTERM_PROP_ALTSCREEN:
            alternate_ = value->boolean != 0;
            break;
        case VTERM_PROP_CURSORVISIBLE:
            cursor_visible_ = value->boolean != 0;
            break;
        case VTERM_PROP_CURSORSHAPE:
            cursor_shape_ = value->number;
            break;
        case VTERM_PROP_MOUSE:
            mouse_ = value->number;
            break;
        case VTERM_PROP_TITLE:
            title_ = value->string != nullptr ? value->string : "";
            break;
        default:
            break;
    }
}

void PtyTerminal::answer(const std::string& seen) {
    // Queries met in `seen` (the bytes just read, after the last few of the read before).
    auto asked = [&](std::string_view query) {
        // Counts only matches that end in the new bytes, as the others were counted in an earlier
        // read. With 16 bytes in tail_, a 4-byte query at offset 12 ends at 16 and is skipped; at
        // 13 it ends at 17 and counts.
        int n = 0;
        for (size_t at = seen.find(query); at != std::string::npos; at = seen.find(query, at + 1))
            if (at + query.size() > tail_.size()) ++n;
        return n;
    };
    // Replies are gathered by kind of query, in the order of the loops below, not in the order the
    // program asked.
    std::string reply;
    for (int i = asked("\x1b[?u"); i > 0; --i) {
        if (!options_.keyboard_protocol || !options_.answers) continue;
        // A late reply is only stored here; read_some sends it at the first call after its time. A
        // further query adds another reply and restarts the delay.
        if (options_.late > 0) {
            late_reply_ += "\x1b[?0u";
            late_at_ = now_seconds() + options_.late;
        } else {
            reply += "\x1b[?0u";
        }
    }
    // In the mode report 2 means known and currently reset, 0 means not recognised, so a terminal
    // without synchronized output still answers.
    for (int i = asked("\x1b[?2026$p"); i > 0; --i)
        if (options_.answers) reply += options_.synchronized ? "\x1b[?2026;2$y" : "\x1b[?2026;0$y";
    // The cell size report gives the height before the width.
    for (int i = asked("\x1b[16t"); i > 0; --i)
        if (options_.answers)
            reply += "\x1b[6;" + std::to_string(options_.cell_height) + ";" +
                     std::to_string(options_.cell_width) + "t";
    for (int i = asked("\x1b[c"); i > 0; --i)
        if (options_.answers) reply += "\x1b[?62;22c";
    for (int i = asked("\x1b]52;c;?\x1b\\"); i > 0; --i) {
        // The clipboard has its own switch and does not depend on options_.answers; with none set
        // the query goes unanswered.
        if (!options_.clipboard) continue;
        static const char* digits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string encoded;
        const std::string& text = *options_.clipboard;
        for (size_t k = 0; k < text.size(); k += 3) {
            // Base64: three bytes make 24 bits, written as four 6-bit digits, with '=' for digits
            // that no byte reaches. "Hi" gives 0x486900, digits 18, 6 and 36, hence "SGk=".
            uint32_t bits = static_cast<unsigned char>(text[k]) << 16;
            if (k + 1 < text.size()) bits |= static_cast<unsigned char>(text[k + 1]) << 8;
            if (k + 2 < text.size()) bits |= static_cast<unsigned char>(text[k + 2]);
            encoded += digits[(bits >> 18) & 63];
            encoded += digits[(bits >> 12) & 63];
            encoded += k + 1 < text.size() ? digits[(bits >> 6) & 63] : '=';
            encoded += k + 2 < text.size() ? digits[bits & 63] : '=';
        }
        reply += "\x1b]52;c;" + encoded + "\x1b\\";
    }
    // The keyboard protocol's flags pushed (CSI > flags u) and popped (CSI < count u); the
    // emulator library does not know the protocol, so they are read here.
    for (const char marker : {'>', '<'}) {
        const std::string start = std::string("\x1b[") + marker;
        for (size_t at = seen.find(start); at != std::string::npos; at = seen.find(start, at + 1)) {
            size_t end = at + 3;
            while (end < seen.size() && std::isdigit(static_cast<unsigned char>(seen[end]))) ++end;
            // Passes over sequences with another final byte, those cut off at the end of the read
            // (met whole next time) and those already counted.
            if (end >= seen.size() || seen[end] != 'u' || end + 1 <= tail_.size()) continue;
            // A pop without a number counts as one. pushes_ is thus the balance, 0 when each push
            // has been popped.
            const int n = end > at + 3 ? std::stoi(seen.substr(at + 3, end - at - 3)) : 1;
            pushes_ += marker == '>' ? 1 : -n;
        }
    }
    // Private modes set and reset.
    for (size_t at = seen.find("\x1b[?"); at != std::string::npos;
         at = seen.find("\x1b[?", at + 1)) {
        size_t end = at + 3;
        while (end < seen.size() &&
               (std::isdigit(static_cast<unsigned char>(seen[end])) || seen[end] == ';'))
            ++end;
        if (end >= seen.size() || end + 1 <= tail_.size()) continue;
        // Queries such as the one for mode 2026 stop at '$' or 'u' and change no mode.
        if (seen[end] != 'h' && seen[end] != 'l') continue;
        // One sequence can carry several modes: "?1000;1006h" records 1 for both 1000 and 1006.
        std::stringstream numbers(seen.substr(at + 3, end - at - 3));
        for (std::string mode; std::getline(numbers, mode, ';');)
            if (!mode.empty()) modes_[std::stoi(mode)] = seen[end] == 'h' ? 1 : 0;
    }
    if (!reply.empty()) send(reply);
}

// `held` stays true once the condition was met and the condition is not called again, but the
// remaining bytes are still fed. The screen may therefore have moved on to a later frame when the
// caller looks.
void PtyTerminal::take(const std::string& bytes, const std::function<bool()>* done, bool& held) {
    output_ += bytes;
    const std::string seen = tail_ + bytes;
    answer(seen);
    // Feed the emulator frame by frame, and look at `done` after each whole frame.
    size_t fed = tail_.size();
    for (size_t at = seen.find(kFrameEnd); at != std::string::npos;
         at = seen.find(kFrameEnd, at + 1)) {
        const size_t end = at + kFrameEnd.size();
        // This end mark lies wholly in bytes fed by the read before. One that began there and ends
        // in the new bytes is counted now.
        if (end <= tail_.size()) continue;
        vterm_input_write(vt_, seen.data() + fed, end - fed);
        fed = end;
        ++frames_;
        // Looked at before the bytes after the mark are fed, so the condition sees just this
        // finished frame.
        if (done != nullptr && !held && (*done)()) held = true;
    }
    if (fed < seen.size()) vterm_input_write(vt_, seen.data() + fed, seen.size() - fed);
    // Without synchronized output there may be no end marks, so the condition is tested after each
    // read instead.
    if (!options_.synchronized && done != nullptr && !held && (*done)()) held = true;
    // Sixteen bytes exceed the longest fixed sequence searched for, the ten-byte clipboard query.
    tail_ = seen.size() > 16 ? seen.substr(seen.size() - 16) : seen;
}

// Waits up to `wait` seconds for output, then takes all there is. Returns whether `done` held at
// one of the looks in take, so false does not mean that nothing was read.
bool PtyTerminal::read_some(double wait, const std::function<bool()>* done) {
    bool held = false;
    if (master_ < 0) {
        // Sleeping keeps the callers' wait loops from spinning after hang_up.
        usleep(static_cast<useconds_t>(wait * 1e6));
        return false;
    }
    if (!late_reply_.empty() && now_seconds() >= late_at_) {
        // Emptied before sending, because send can come back into read_some and would find the
        // same reply due again.
        const std::string reply = std::move(late_reply_);
        late_reply_.clear();
        send(reply);
    }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait * 1000)) <= 0) return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        // Ends at EAGAIN when the output is drained, and at end of file or an error.
        if (n <= 0) break;
        take(std::string(buffer, static_cast<size_t>(n)), done, held);
    }
    return held;
}

// A condition that already holds returns without reading. With synchronized output it is otherwise
// tested at whole frames only, so a half-drawn screen does not satisfy it, apart from the last
// look at the deadline.
bool PtyTerminal::wait_for(const std::function<bool()>& done, double seconds) {
    const double deadline = now_seconds() + seconds;
    if (done()) return true;
    while (now_seconds() < deadline) {
        if (read_some(0.05, &done)) return true;
        if (!options_.synchronized && done()) return true;
    }
    return done();
}

// True once no output has come for `quiet` seconds, false if the deadline comes first; `seconds`
// therefore has to exceed `quiet`.
bool PtyTerminal::settle(double quiet, double seconds) {
    const double deadline = now_seconds() + seconds;
    double last = now_seconds();
    const size_t before = output_.size();
    while (now_seconds() < deadline) {
        const size_t size = output_.size();
        read_some(0.02, nullptr);
        if (output_.size() != size) last = now_seconds();
        if (now_seconds() - last >= quiet) return true;
    }
    (void)before;
    return false;
}

// Keeps reading while it waits, as a program blocked on a full terminal could not exit. The result
// is the raw waitpid status, to be taken apart with WIFEXITED and the like, and is empty on a
// timeout; later calls return the stored one.
std::optional<int> PtyTerminal::wait_exit(double seconds) {
    const double deadline = now_seconds() + seconds;
    while (!status_ && now_seconds() < deadline) {
        read_some(0.02, nullptr);
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    if (status_) read_some(0.05, nullptr);  // what it wrote last
    return status_;
}

void PtyTerminal::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    // The emulator changes first, because the ioctl raises SIGWINCH and the program may redraw for
    // the new size at once.
    vterm_set_size(vt_, rows, columns);
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
}

void PtyTerminal::signal(int number) {
    kill(pid_, number);
}

SeenCell PtyTerminal::cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    SeenCell seen;
    // An untouched cell holds 0 and reads as a space. Only the first code point of a cell is
    // taken, without combining marks.
    seen.ch = c.chars[0] == 0 ? ' ' : c.chars[0];
    // Tested before the conversion, which rewrites the colours in place. One colour other than the
    // default is enough for both to be reported.
    seen.colours = !VTERM_COLOR_IS_DEFAULT_FG(&c.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
    if (seen.colours) {
        vterm_screen_convert_color_to_rgb(screen_, &c.fg);
        vterm_screen_convert_color_to_rgb(screen_, &c.bg);
        seen.fg = {c.fg.rgb.red, c.fg.rgb.green, c.fg.rgb.blue};
        seen.bg = {c.bg.rgb.red, c.bg.rgb.green, c.bg.rgb.blue};
    }
    return seen;
}

std::string PtyTerminal::row_text(int row) const {
    std::string text;
    for (int c = 1; c <= columns_; ++c) append_utf8(text, cell(row, c).ch);
    return text;
}

void PtyTerminal::cursor(int& row, int& column) const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    row = pos.row + 1;
    column = pos.col + 1;
}

// The parent's own slave descriptor lets this work after the program has exited. After hang_up the
// call fails and the result is all zeros.
termios PtyTerminal::line_settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

// Output with too few lines gives a screen without cells, which differences reports as a missing
// frame.
ExpectedScreen expected_screen(const std::string& out, int rows) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // From the end: the title, 16 palette lines, the colour dump and its "----", the text dump
    // and its "----".
    ExpectedScreen e;
    const size_t n = lines.size();
    const size_t need = 1 + 16 + 2 * (static_cast<size_t>(rows) + 1);
    if (n < need) return e;
    e.title = lines[n - 1];
    // Counting back from the end lets any output stand before the dump. With 49 rows and just the
    // 117 lines needed, the palette starts at 100, the colours at 50 and the text at 0.
    const size_t palette_at = n - 17, colours_at = palette_at - 1 - rows,
                 text_at = colours_at - 1 - rows;
    Rgb8 palette[16];
    for (int i = 0; i < 16; ++i) {
        // Each palette line is read as hex RRGGBB: ff8000 gives 255, 128, 0.
        const unsigned v = static_cast<unsigned>(std::stoul(lines[palette_at + i], nullptr, 16));
        palette[i] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                      static_cast<uint8_t>(v)};
    }
    e.rows = rows;
    for (int r = 0; r < rows; ++r) {
        const std::vector<uint32_t> glyphs = code_points(lines[text_at + r]);
        const std::string& colours = lines[colours_at + r];
        // The first row sets the width for all; a shorter row is filled with '?', so that it shows
        // up as a difference.
        if (r == 0) e.columns = static_cast<int>(glyphs.size());
        for (int c = 0; c < e.columns; ++c) {
            SeenCell cell;
            cell.ch = c < static_cast<int>(glyphs.size()) ? glyphs[c] : '?';
            cell.colours = true;
            // Each cell has two hex digits, foreground then background: "1e" is palette entry 1 on
            // entry 14. Past the end of the line the entry is 0.
            auto hex = [&](size_t at) {
                return at < colours.size() ? std::stoi(colours.substr(at, 1), nullptr, 16) : 0;
            };
            cell.fg = palette[hex(2 * c)];
            cell.bg = palette[hex(2 * c + 1)];
            e.cells.push_back(cell);
        }
    }
    return e;
}

std::string differences(const PtyTerminal& t, const ExpectedScreen& want) {
    return differences(SeenScreen{t.columns(), t.rows(),
                                  [&t](int row, int column) { return t.cell(row, column); }},
                       want);
}

// Rebuilds a screen from text with colour sequences. The pen carries over from line to line until
// a sequence changes it, and cells the text does not reach keep SeenCell's defaults.
SeenScreen screen_of_dump(const std::string& text, int columns, int rows) {
    auto cells = std::make_shared<std::vector<SeenCell>>(static_cast<size_t>(columns * rows));
    int row = 1, column = 1;
    SeenCell pen;
    for (size_t i = 0; i < text.size() && row <= rows;) {
        if (text[i] == '\n') {
            ++row;
            column = 1;
            ++i;
            continue;
        }
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = i + 2;
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                         text[end] == ';' || text[end] == ':'))
                ++end;
            if (end < text.size() && text[end] == 'm') {
                // Parameters split at ';', each with its ':' sub-values.
                std::vector<std::vector<int>> params;
                std::stringstream fields(text.substr(i + 2, end - i - 2));
                for (std::string field; std::getline(fields, field, ';');) {
                    params.emplace_back();
                    std::stringstream subs(field);
                    for (std::string sub; std::getline(subs, sub, ':');)
                        params.back().push_back(sub.empty() ? 0 : std::stoi(sub));
                }
                // A sequence without parameters is a reset, the same as code 0.
                if (params.empty()) params.push_back({0});
                for (size_t k = 0; k < params.size(); ++k) {
                    const std::vector<int>& p = params[k];
                    const int code = p.empty() ? 0 : p[0];
                    if (code == 0) {
                        pen = SeenCell{};
                    } else if ((code == 38 || code == 48)) {
                        // 38:2:r:g:b, 38:2::r:g:b or 38;2;r;g;b
                        std::vector<int> rgb;
                        if (p.size() > 1) {
                            rgb.assign(p.begin() + 2, p.end());
                            // Four values mean that the colour space field is there, possibly
                            // empty and read as 0; it is dropped to leave red, green and blue.
                            if (rgb.size() == 4) rgb.erase(rgb.begin());
                        } else if (k + 4 < params.size()) {
                            for (size_t m = k + 2; m <= k + 4; ++m) rgb.push_back(params[m][0]);
                            // Steps over the colour's values, which would otherwise be read as
                            // codes: the 0 in 38;2;0;10;20 would reset the pen.
                            k += 4;
                        }
                        if (rgb.size() == 3) {
                            const Rgb8 c{static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                                         static_cast<uint8_t>(rgb[2])};
                            (code == 38 ? pen.fg : pen.bg) = c;
                            pen.colours = true;
                        }
                    }
                }
                i = end + 1;
                continue;
            }
        }
        const auto b = static_cast<unsigned char>(text[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Glyphs beyond the width are dropped rather than wrapped. Row 2, column 3 of an 80-column
        // screen is index 82.
        if (column <= columns) {
            SeenCell c = pen;
            c.ch = code_points(text.substr(i, static_cast<size_t>(n))).at(0);
            (*cells)[static_cast<size_t>((row - 1) * columns + column - 1)] = c;
        }
        ++column;
        i += static_cast<size_t>(n);
    }
    // The function shares ownership of the cells, so they live as long as the returned screen. It
    // checks no bounds: r and c must lie within the screen.
    return SeenScreen{columns, rows, [cells, columns](int r, int c) {
                          return (*cells)[static_cast<size_t>((r - 1) * columns + c - 1)];
                      }};
}

// An empty result means the screens agree. The loop covers the seen screen's size, so expected
// cells beyond it are not compared.
std::string differences(const SeenScreen& t, const ExpectedScreen& want) {
    if (want.cells.empty()) return "no frame was dumped";
    std::ostringstream said;
    int count = 0;
    auto describe = [](const SeenCell& c) {
        std::ostringstream s;
        std::string glyph;
        append_utf8(glyph, c.ch);
        s << "'" << glyph << "'";
        if (c.colours)
            s << " fg " << int(c.fg.r) << "," << int(c.fg.g) << "," << int(c.fg.b) << " bg "
              << int(c.bg.r) << "," << int(c.bg.g) << "," << int(c.bg.b);
        else
            s << " in the terminal's colours";
        return s.str();
    };
    for (int r = 1; r <= t.rows; ++r) {
        for (int c = 1; c <= t.columns; ++c) {
            const SeenCell got = t.cell(r, c);
            SeenCell expected;  // outside the screen: blank in the terminal's colours
            if (r <= want.rows && c <= want.columns) expected = want.at(r, c);
            const uint32_t want_ch = expected.ch == 0 ? ' ' : expected.ch;
            // Colours are compared only where the cell has any; in the terminal's own colours fg
            // and bg carry no meaning.
            const bool same = got.ch == want_ch && got.colours == expected.colours &&
                              (!got.colours || (got.fg == expected.fg && got.bg == expected.bg));
            if (same) continue;
            // The first five differences are described and the rest only counted, which keeps a
            // wholly wrong screen readable.
            if (++count <= 5)
                said << "row " << r << " column " << c << ": want " << describe(expected)
                     << ", terminal shows " << describe(got) << "\n";
        }
    }
    if (count > 5) said << "... " << count << " cells differ in all\n";
    return said.str();
}

}  // namespace brimlow::testing
