// The headless back end: a fixed screen in memory, a virtual clock, and input from a script.
//
// The virtual clock moves only when the program sleeps (Limit, Delay) or presents a frame
// (each Display costs one virtual millisecond, so a loop that polls and presents without
// sleeping still lets time pass). Whenever the clock moves past the point where the script
// waits, the script's next lines run: they queue input, resize or close the window, set the
// clipboard or write dumps of the last presented frame. When the script runs out, the back
// end throws ScriptEnded, which unwinds the program to the driver.
//
// Long work (a walk, a sort) takes no time on that clock, as before; it runs on a clock of
// its own, which adds a virtual time per item (the script's `workrate`) and times the work's
// progress, so its progress frames come at the same items in every run. A script acts in the
// middle of long work by waiting for a count of its items (`after-work`): the lines after it
// run at that item.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/compositor.h"
#include "console/script.h"

namespace console {

// Text with backslash, double quote and bytes outside 32-126 written as C escapes (\\, \",
// \xNN), for the one-line `state` output.
std::string c_escaped(const std::string& text);

// Thrown when the script has no more lines: the driver stops without ending the program.
struct ScriptEnded {};

class HeadlessBackend : public Backend {
public:
    HeadlessBackend(Script script, std::ostream& out, LocalTime start);

    double monotonic() override { return now_; }
    void sleep_until(double deadline) override;
    void limit_called() override { limit_pending_ = true; }
    LocalTime local_time() override;

    void poll(KeyState& keys, MouseQueue& mouse) override;
    int64_t skip_quiet_polls(int64_t up_to) override;
    void mouse_move(int64_t column, int64_t row) override;

    void screen_resized(int64_t columns, int64_t rows, const Font& font) override;
    void present(TextScreen& screen, const Palette& palette, const Font& font) override;
    void set_title(const std::string& title) override { title_ = title; }
    void full_screen(bool on) override { full_screen_ = on; }
    bool window_exists() override { return !closed_; }
    int64_t resize_width() override { return resize_width_; }
    int64_t resize_height() override { return resize_height_; }
    std::string clipboard(const std::function<bool()>&) override { return clipboard_; }
    // A large desktop, so that only absurd configured sizes are refused.
    int64_t desktop_width() override { return 7680; }
    int64_t desktop_height() override { return 4320; }

    void work_begins(const std::string& name) override;
    void work_done(int64_t done) override;
    void work_ends() override;
    int64_t work_look_by() override;
    double work_clock() override { return now_ + work_seconds_; }

    const std::string& title() const { return title_; }
    bool is_full_screen() const { return full_screen_; }
    // What the program asked Limit for last (passes per second), for pacing checks.
    int64_t presented_frames() const { return presented_frames_; }

    // ---- for checkers (the monkey): none of this changes what the program sees ----
    // Adds the driver's part to the `state` line (the view state); it writes one line's worth
    // of " NAME=value" items, without a line break.
    void set_state_printer(std::function<void(std::ostream&)> printer) {
        state_printer_ = std::move(printer);
    }
    // Ends the process (abort, after a message on standard error naming the script line) when
    // the program goes `seconds` of wall time without presenting a frame or sleeping.
    void set_watchdog(double seconds);
    // Writes the last presented frame as `dump` does.
    void dump_last_frame();
    // Limit calls so far: one per pass of the main loop (and of the input panels' loops).
    int64_t passes() const { return passes_; }

private:
    void advance_to(double t);
    void run_script();
    void write_dump(const ScriptLine& line);
    void write_state();
    // Wall time between two clock moves (a sleep or a presented frame): `boundary_entered`
    // closes the stretch the program just ran, `boundary_left` starts the next one after the
    // script's own lines ran.
    void boundary_entered();
    void boundary_left();
    // The script waits at an after-work line for the work now running: go on from here.
    bool awaits(const std::string& work) const { return awaiting_work_ && awaited_ == work; }
    void resume_script();

    Script script_;
    size_t next_line_ = 0;
    double resume_at_ = 0;
    std::ostream& out_;
    LocalTime start_;
    double now_ = 0;
    bool in_script_ = false;
    bool trace_ = false;

    // Input waiting for the program's next poll.
    std::vector<ScriptLine> pending_input_;
    const MouseQueue* mouse_queue_ = nullptr;  // the program's queue, as its last poll gave it
    int64_t pointer_column_ = 1, pointer_row_ = 1;
    int64_t screen_columns_ = 1, screen_rows_ = 1;

    // The last presented frame.
    TextScreen frame_{1, 1};
    Palette frame_palette_;
    const Font* frame_font_ = &Font::builtin();
    Compositor compositor_;
    int64_t presented_frames_ = 0;

    std::string title_;
    std::string clipboard_;
    bool full_screen_ = false;
    int64_t resize_width_ = 0, resize_height_ = 0;
    int64_t font_width_ = 8, font_height_ = 16;

    bool closed_ = false;  // the script closed the window

    // Long work: its items move the clock; the script may wait for a count of them.
    static constexpr double kDefaultWorkRate = 1e6;  // items per virtual second
    static constexpr double kAfterWorkLimit = 60;    // virtual seconds an after-work line waits
    double work_rate_ = kDefaultWorkRate;
    double work_seconds_ = 0;  // virtual time the long work so far took
    bool working_ = false;
    std::string work_;
    int64_t work_items_ = 0;
    bool awaiting_work_ = false;
    std::string awaited_;
    int64_t awaited_items_ = 0;

    std::function<void(std::ostream&)> state_printer_;
    // Why the clock is moving: 'l' a sleep of Limit, 'd' another sleep (Delay), 'f' a frame,
    // 'w' long work.
    char moving_for_ = 'f';
    bool limit_pending_ = false;
    int64_t passes_ = 0;
    using WallClock = std::chrono::steady_clock;
    WallClock::time_point stretch_start_ = WallClock::now(), watchdog_armed_{};
    double longest_stretch_ = 0;
    int longest_stretch_line_ = 0;
    double watchdog_seconds_ = 0;
};

}  // namespace console
