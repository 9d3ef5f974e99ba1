/*
 * Runs a program against a script in place of a window and a user. Sleeping and presenting both
 * lead to advance_to, which stops the virtual clock at each point where the script waits and runs
 * lines up to the next wait. Input lines stay queued until the program polls, while output lines
 * write from the copy of the last presented frame. Progress of long work can resume the script
 * too, without moving that clock. The end of the script is thrown out of whichever call ran its
 * last line, so callers of these methods must let it pass.
 */
#include "console/headless_backend.h"

#include "console/console.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <ostream>

namespace console {

namespace {
constexpr double kDisplayCost = 0.001;  // virtual seconds a presented frame takes

// The watchdog's message needs nothing but async-signal-safe calls.
volatile sig_atomic_t watchdog_line = 0;
// Truncated for the message only: a limit of 2.5 s is reported as 2, while the timer keeps the
// fraction.
volatile sig_atomic_t watchdog_whole_seconds = 0;

// Digits come out lowest first and are then copied in reverse: 305 is stored as 5, 0, 3. The
// do-while makes zero print as "0". Expects n not to be negative, and moves `at` past what it
// wrote.
void put_number(char*& at, long n) {
    char digits[24];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && k < 20);
    while (k > 0) *at++ = digits[--k];
}

void watchdog_fired(int) {
    // The fixed text takes 90 characters and each number at most 20 digits, so 160 bytes are
    // enough. put does not check the room left: longer text needs a larger buffer.
    char message[160];
    char* at = message;
    auto put = [&](const char* text) {
        while (*text) *at++ = *text++;
    };
    put("brimlow-headless: watchdog: no frame and no sleep for ");
    put_number(at, watchdog_whole_seconds);
    put(" s of wall time, after script line ");
    put_number(at, watchdog_line);
    put("\n");
    ssize_t ignored = write(STDERR_FILENO, message, static_cast<size_t>(at - message));
    (void)ignored;
    abort();
}

}  // namespace

std::string c_escaped(const std::string& text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Taken as unsigned so that bytes from 128 up give hex indexes of 0 to 15: byte 0xE9 becomes
    // \xe9, and a line break becomes \x0a.
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void HeadlessBackend::set_watchdog(double seconds) {
    watchdog_seconds_ = seconds;
    watchdog_whole_seconds = static_cast<sig_atomic_t>(seconds);
    struct sigaction action = {};
    action.sa_handler = watchdog_fired;
    // The handler goes in before the timer starts, because the default action of SIGALRM ends the
    // process without a message.
    sigaction(SIGALRM, &action, nullptr);
    // Forgetting the last arming gets boundary_left past its 250 ms check, so the timer starts at
    // once.
    watchdog_armed_ = WallClock::time_point{};
    boundary_left();
}

void HeadlessBackend::boundary_entered() {
    const double stretch = std::chrono::duration<double>(WallClock::now() - stretch_start_).count();
    if (stretch > longest_stretch_) {
        longest_stretch_ = stretch;
        // next_line_ already points past the line that ran last, hence the minus one; 0 means that
        // no line has run yet.
        longest_stretch_line_ = next_line_ > 0 ? script_[next_line_ - 1].source_line : 0;
    }
}

void HeadlessBackend::boundary_left() {
    stretch_start_ = WallClock::now();
    if (watchdog_seconds_ <= 0) return;
    // Set before the early return below, so the message names the latest line even when the timer
    // is not re-armed.
    watchdog_line = next_line_ > 0 ? script_[next_line_ - 1].source_line : 0;
    // Re-arming costs a system call: do it at most four times a second.
    if (stretch_start_ - watchdog_armed_ < std::chrono::milliseconds(250)) return;
    watchdog_armed_ = stretch_start_;
    // The zero interval makes the timer fire once, and each arming replaces the one before. 2.5 s
    // becomes 2 in tv_sec and 500000 in tv_usec.
    itimerval timer = {};
    const double whole = std::floor(watchdog_seconds_);
    timer.it_value.tv_sec = static_cast<time_t>(whole);
    timer.it_value.tv_usec = static_cast<suseconds_t>((watchdog_seconds_ - whole) * 1e6);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

HeadlessBackend::HeadlessBackend(Script script, std::ostream& out, LocalTime start)
    : script_(std::move(script)), out_(out), start_(start) {}

LocalTime HeadlessBackend::local_time() {
    std::tm tm{};
    tm.tm_year = start_.year - 1900;
    tm.tm_mon = start_.month - 1;
    tm.tm_mday = start_.day;
    tm.tm_hour = start_.hour;
    tm.tm_min = start_.minute;
    tm.tm_sec = start_.second;
    // Calendar arithmetic in UTC terms: the virtual clock has no daylight-saving jumps.
    const double whole = std::floor(now_ + start_.millisecond / 1000.0 + 1e-9);
    // May run past 59: second 58 plus 5 gives 63, which timegm turns into second 3 of the next
    // minute, carrying into the date if needed.
    tm.tm_sec += static_cast<int>(whole);
    timegm(&tm);  // normalises the fields
    const double fraction = now_ + start_.millisecond / 1000.0 - whole;
    LocalTime t = local_time_of(tm, static_cast<int>(std::floor(fraction * 1000.0 + 1e-6)));
    if (t.millisecond > 999) t.millisecond = 999;
    return t;
}

void HeadlessBackend::sleep_until(double deadline) {
    boundary_entered();
    moving_for_ = limit_pending_ ? 'l' : 'd';
    // The pass is counted and the flag cleared before the clock moves, so a `state` line run by
    // this sleep already includes the pass, and a throw from the script leaves no flag behind.
    if (limit_pending_) ++passes_;
    limit_pending_ = false;
    advance_to(deadline);
    boundary_left();
}

// With the clock at 0, a script waiting until 0.4 and a target of 1.0, lines run at 0.4; if they
// then wait 0.3, more run at 0.7, and the clock ends at 1.0. Waits thus count from the moment they
// were reached, not from the end of the sleep. in_script_ stops a nested call from running lines
// inside lines. A target in the past never turns the clock back.
void HeadlessBackend::advance_to(double t) {
    // Script lines run in order; a `wait` holds them until the clock reaches its end.
    while (!in_script_ && resume_at_ <= t) {
        if (resume_at_ > now_) now_ = resume_at_;
        run_script();
    }
    if (t > now_) now_ = t;
}

void HeadlessBackend::run_script() {
    in_script_ = true;
    awaiting_work_ = false;  // its count came, its work ended or its time ran out
    using K = ScriptLine::Kind;
    while (next_line_ < script_.size()) {
        // Stepped past before it runs, so that reports made while it runs name this line as
        // next_line_ - 1.
        const ScriptLine& line = script_[next_line_++];
        switch (line.kind) {
            case K::Wait:
                resume_at_ = now_ + line.seconds;
                in_script_ = false;
                return;
            case K::AfterWork:
                // A count the running work has already reached does not wait: the script goes
                // straight on.
                if (working_ && work_ == line.text && work_items_ >= line.a) break;
                awaiting_work_ = true;
                awaited_ = line.text;
                awaited_items_ = line.a;
                // The fallback when the awaited work does not come: advance_to goes on from here
                // once the limit has passed.
                resume_at_ = now_ + kAfterWorkLimit;
                in_script_ = false;
                return;
            case K::WorkRate:
                work_rate_ = static_cast<double>(line.a);
                break;
            case K::Close:
                closed_ = true;
                break;
            case K::KeyDown:
            case K::KeyUp:
            case K::Press:
            case K::Release:
            case K::Wheel:
            case K::Mouse:
                pending_input_.push_back(line);
                break;
            case K::Clipboard:
                clipboard_ = line.text;
                break;
            case K::Resize:
                // The script gives cells, the program reads pixels: 100x30 cells of an 8x16 font
                // ask for 800x480.
                resize_width_ = line.a * font_width_;
                resize_height_ = line.b * font_height_;
                break;
            default:
                write_dump(line);
                break;
        }
    }
    // Cleared before the throw, so a later clock move enters run_script and throws again instead
    // of running on without a script.
    in_script_ = false;
    throw ScriptEnded{};
}

void HeadlessBackend::work_begins(const std::string& name) {
    working_ = true;
    work_ = name;
    work_items_ = 0;
}

void HeadlessBackend::work_done(int64_t done) {
    if (!working_ || done <= work_items_) return;
    // `done` is a running total, not a step: 300 after 100 counts 200 items, which at a rate of
    // 1e6 adds 0.0002 s. Repeated or smaller totals were dropped above.
    const int64_t items = done - work_items_;
    work_items_ = done;
    if (work_rate_ > 0) work_seconds_ += static_cast<double>(items) / work_rate_;
    // Comes after work_items_ is updated, so a following after-work line with a count already
    // reached passes without waiting.
    if (awaits(work_) && work_items_ >= awaited_items_) resume_script();
}

void HeadlessBackend::work_ends() {
    // An after-work line whose work ended with fewer items goes on at its end.
    if (working_ && awaits(work_)) resume_script();
    // Cleared only after the script's lines ran, because the after-work test in run_script needs
    // the work to count as running.
    working_ = false;
}

int64_t HeadlessBackend::work_look_by() {
    // The item count the script waits for in the running work; the largest int64_t stands for no
    // such count.
    return working_ && awaits(work_) ? awaited_items_ : std::numeric_limits<int64_t>::max();
}

void HeadlessBackend::resume_script() {
    moving_for_ = 'w';  // a `state` line here says it came in the middle of work
    // Replaces the after-work time limit with the present moment, so advance_to runs the waiting
    // lines and leaves the clock where it is.
    resume_at_ = now_;
    advance_to(now_);
}

void HeadlessBackend::write_dump(const ScriptLine& line) {
    using K = ScriptLine::Kind;
    static const char* hex = "0123456789ABCDEF";
    switch (line.kind) {
        case K::Dump:
            for (int64_t r = 1; r <= frame_.rows(); ++r) out_ << frame_.row_text(r) << "\n";
            out_ << "----\n";
            break;
        case K::DumpColors:
            for (int64_t r = 1; r <= frame_.rows(); ++r) {
                std::string row;
                for (int64_t c = 1; c <= frame_.columns(); ++c) {
                    // Two digits per cell, foreground first: colour 15 on 1 is written as F1.
                    row += hex[frame_.cell(r, c).fg & 15];
                    row += hex[frame_.cell(r, c).bg & 15];
                }
                out_ << row << "\n";
            }
            out_ << "----\n";
            break;
        case K::Title:
            out_ << title_ << "\n";
            break;
        case K::Trace:
            trace_ = true;
            break;
        case K::Frames:
            out_ << "frames " << presented_frames_ << "\n";
            break;
        case K::State:
            write_state();
            break;
        case K::Palette:
            for (int i = 0; i < Palette::kSize; ++i) {
                const Rgb c = frame_palette_.get(i);
                char buf[8];
                std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.red, c.green, c.blue);
                out_ << buf << "\n";
            }
            break;
        case K::Screenshot: {
            frame_.mark_all_dirty();
            compositor_.compose(frame_, frame_palette_, *frame_font_);
            std::ofstream file(line.text, std::ios::binary);
            file << "P6\n" << compositor_.width() << " " << compositor_.height() << "\n255\n";
            for (uint32_t px : compositor_.pixels()) {
                // Pixels hold red in bits 16-23, green in 8-15 and blue in 0-7; the P6 format
                // wants them in that order, so 0x123456 is written as 12 34 56.
                const char rgb[3] = {static_cast<char>(px >> 16), static_cast<char>(px >> 8),
                                     static_cast<char>(px)};
                file.write(rgb, 3);
            }
            break;
        }
        default:
            break;
    }
    // abort, as the watchdog calls it, need not flush streams, so each dump is pushed out as soon
    // as it is written.
    out_.flush();
}

void HeadlessBackend::write_state() {
    char longest[32];
    std::snprintf(longest, sizeof longest, "%.6f", longest_stretch_);
    out_ << "state at="
         << (moving_for_ == 'l'   ? "limit"
             : moving_for_ == 'd' ? "delay"
             : moving_for_ == 'w' ? "work"
                                  : "frame")
         << " line=" << (next_line_ > 0 ? script_[next_line_ - 1].source_line : 0)
         << " frame=" << frame_.columns() << "x" << frame_.rows() << " passes=" << passes_
         << " frames=" << presented_frames_ << " longest=" << longest
         << " longest_line=" << longest_stretch_line_ << " title=\"" << c_escaped(title_) << "\"";
    // Mouse input the program has not taken yet: queued events and lines not yet polled.
    size_t mouse_pending = mouse_queue_ != nullptr ? mouse_queue_->size() : 0;
    for (const ScriptLine& line : pending_input_) {
        using K = ScriptLine::Kind;
        if (line.kind == K::Mouse || line.kind == K::Press || line.kind == K::Release ||
            line.kind == K::Wheel)
            ++mouse_pending;
    }
    out_ << " mouse_pending=" << mouse_pending;
    if (state_printer_) state_printer_(out_);
    out_ << "\n";
}

void HeadlessBackend::dump_last_frame() {
    write_dump(ScriptLine{ScriptLine::Kind::Dump, 0, 0, 0, "", 0});
}

void HeadlessBackend::poll(KeyState& keys, MouseQueue& mouse) {
    // Only the address is kept, for the count in write_state, so the queue must live as long as
    // `state` lines can run.
    mouse_queue_ = &mouse;
    // Checked first: once the script has closed the window, input still queued is not delivered.
    if (closed_) throw ProgramExit{0, true};
    if (pending_input_.empty()) return;  // input arrives only when the clock moves
    using K = ScriptLine::Kind;
    for (const ScriptLine& line : pending_input_) {
        switch (line.kind) {
            case K::KeyDown:
                keys.press(line.a, line.text);
                break;
            case K::KeyUp:
                keys.release(line.a);
                break;
            case K::Mouse:
                // A cell of the screen, as the window reports a pointer dragged outside it.
                pointer_column_ =
                    std::clamp<int64_t>(line.a, 1, std::max<int64_t>(screen_columns_, 1));
                pointer_row_ = std::clamp<int64_t>(line.b, 1, std::max<int64_t>(screen_rows_, 1));
                mouse.moved(pointer_column_, pointer_row_);
                break;
            case K::Press:
            case K::Release:
                mouse.button(static_cast<int>(line.a), line.kind == K::Press);
                break;
            case K::Wheel:
                mouse.wheel(static_cast<int>(line.a));
                break;
            default:
                break;
        }
    }
    pending_input_.clear();
}

int64_t HeadlessBackend::skip_quiet_polls(int64_t up_to) {
    // Input arrives only when the clock moves, and polling does not move it.
    return pending_input_.empty() ? up_to : 0;
}

void HeadlessBackend::mouse_move(int64_t column, int64_t row) {
    // As a warped pointer in the window: reported as a move (to a cell of the screen) at the
    // next poll.
    ScriptLine move;
    move.kind = ScriptLine::Kind::Mouse;
    move.a = column;
    move.b = row;
    // Shares the queue with script input, so it keeps its place among those events and is clamped
    // in poll to the screen size of that moment.
    pending_input_.push_back(move);
}

void HeadlessBackend::screen_resized(int64_t columns, int64_t rows, const Font& font) {
    screen_columns_ = columns;
    screen_rows_ = rows;
    font_width_ = font.width();
    font_height_ = font.height();
    // Brings the requested window size in line with the new screen, replacing an earlier request:
    // 80x25 cells of 8x16 give 640x400.
    resize_width_ = columns * font_width_;
    resize_height_ = rows * font_height_;
}

void HeadlessBackend::present(TextScreen& screen, const Palette& palette, const Font& font) {
    // Keep a copy of what is shown; an unchanged frame costs no copy.
    if (screen.any_dirty() || screen.columns() != frame_.columns() ||
        screen.rows() != frame_.rows() || palette.version() != frame_palette_.version() ||
        &font != frame_font_) {
        frame_ = screen;
        frame_palette_ = palette;
        // The font is kept by address, not copied: it must stay alive until another one is
        // presented, since a screenshot reads it.
        frame_font_ = &font;
        screen.clear_dirty();
    }
    ++presented_frames_;
    // Closes the program's stretch before the trace dump and the script lines, so their wall time
    // is not charged to the program.
    boundary_entered();
    if (trace_) write_dump(ScriptLine{ScriptLine::Kind::Dump, 0, 0, 0, "", 0});
    moving_for_ = 'f';
    advance_to(now_ + kDisplayCost);
    boundary_left();
}

}  // namespace console
