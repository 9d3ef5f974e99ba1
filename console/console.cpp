/*
 * Joins the state shared by both back ends (text screen, palette, key and mouse queues, loaded
 * fonts) with the back end that shows frames, waits and gathers events. Events enter through
 * pump(), which polls the back end into the two queues; calls that take input pump first and then
 * read a queue. Display, DisplayProgress, Limit and Delay also advance the key state after
 * pumping, whereas the long-work calls leave it alone. Font handles are 1-based positions in
 * fonts_, with 0 for the built-in font.
 */
#include "console/console.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

namespace console {

// With room reserved, adding the first 16 fonts moves none of them, so references given out by
// font_of() stay valid meanwhile.
Console::Console(Backend& backend) : backend_(backend) { fonts_.reserve(16); }
Console::~Console() = default;


// ---- screen ----

int32_t Console::NewScreen(int64_t columns, int64_t rows) {
    screen_.resize(columns, rows);
    // Colours and control mode are kept in the console as well, and are applied again here so that
    // they carry over to the new screen.
    screen_.set_colors(foreground_, background_);
    screen_.set_control_characters(control_characters_);
    backend_.screen_resized(screen_.columns(), screen_.rows(), font());
    return 1;
}

void Console::Color(int64_t foreground, int64_t background) {
    foreground_ = foreground;
    background_ = background;
    screen_.set_colors(foreground, background);
}

void Console::Locate(int64_t row, int64_t column, int64_t visible, int64_t first, int64_t last) {
    screen_.locate(row, column);
    screen_.cursor_visible = visible != 0;
    screen_.cursor_first = first;
    screen_.cursor_last = last;
}

void Console::Print(const std::string& text, bool line_break) { screen_.print(text, line_break); }
int64_t Console::CursorRow() const { return screen_.cursor_row(); }
int64_t Console::CursorColumn() const { return screen_.cursor_column(); }

void Console::ControlCharacters(bool on) {
    control_characters_ = on;
    screen_.set_control_characters(on);
}

void Console::Display() {
    backend_.present(screen_, palette_, font());
    pump();
    keys_.advance(false);
}

void Console::DisplayProgress() {
    backend_.present_progress(screen_, palette_, font());
    pump();
    keys_.advance(false);
}

void Console::DisplayBusy() {
    backend_.present(screen_, palette_, font());
    pump();
}

// ---- long work ----

void Console::WorkBegins(const std::string& name) { backend_.work_begins(name); }

void Console::Working(int64_t done) {
    backend_.work_done(done);
    pump();
    backend_.repaint();
}

void Console::WorkEnds() { backend_.work_ends(); }

bool Console::TakeTypedEsc() {
    pump();
    return keys_.take_typed(key::typed_text(key::Esc));
}

// ---- palette ----

void Console::PaletteColor(int64_t index, int64_t red, int64_t green, int64_t blue) {
    palette_.set(index, red, green, blue);
}

Rgb Console::PaletteRead(int64_t index) const { return palette_.read6(index); }

// ---- pacing and clock ----

void Console::Limit(int64_t passes_per_second) {
    pump();
    // A rate of zero or less takes events but neither waits nor advances the key state.
    if (passes_per_second <= 0) return;
    const double period = 1.0 / static_cast<double>(passes_per_second);
    const double now = backend_.monotonic();
    // Absolute deadlines keep the rate; a pass that overran starts a new schedule rather
    // than racing to catch up.
    next_deadline_ += period;
    // At 50 passes a second the period is 0.02: after a deadline of 10.00 the next is 10.02.
    // Arriving at 10.015 waits until then; arriving at 10.05 finds it more than a period late, so
    // the schedule restarts at 10.05 without a wait. The second test keeps a wait from exceeding
    // one period.
    if (next_deadline_ < now - period || next_deadline_ > now + period) next_deadline_ = now;
    backend_.limit_called();
    backend_.sleep_until(next_deadline_);
    pump();
    keys_.advance(true);
}

void Console::Delay(double seconds) {
    pump();
    // Without a positive time there is no sleep, yet the call still advances the keys. The second
    // pump takes in what arrived during the sleep.
    if (seconds > 0) backend_.sleep_until(backend_.monotonic() + seconds);
    pump();
    keys_.advance(false);
}

double Console::Timer() {
    const LocalTime t = backend_.local_time();
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
}

std::string Console::Date() {
    const LocalTime t = backend_.local_time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
    return buf;
}

std::string Console::Time() {
    const LocalTime t = backend_.local_time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

// ---- keyboard ----

int64_t Console::KeyHit() {
    pump();
    return keys_.next_event();
}

int64_t Console::KeyDown(int64_t code) {
    pump();
    return keys_.down(code) ? -1 : 0;
}


int64_t Console::InKeyUntilEsc(int64_t calls) {
    // Skipped polls count as calls, so the result is the number a plain loop would give: with
    // calls = 100, an empty first poll and 9 skipped ones bring call to 10, and the loop goes on
    // with 11.
    for (int64_t call = 1; call <= calls; ++call) {
        pump();
        if (keys_.has_typed()) {
            if (keys_.next_typed()[0] == 27) return call;
            continue;
        }
        // Nothing typed: the calls whose polls move nothing take nothing either.
        call += backend_.skip_quiet_polls(calls - call);
    }
    return 0;
}

void Console::KeyClear() {
    pump();
    keys_.clear();
}

// ---- mouse ----

int64_t Console::MouseInput() {
    pump();
    return mouse_.take() ? -1 : 0;
}

int64_t Console::MouseButton(int64_t button) const {
    // Buttons count from 1. There is no pump here: the answer belongs to the queue's current
    // event, not to newer ones.
    if (button < 1 || button > 3) return 0;
    return mouse_.current().buttons[button - 1] ? -1 : 0;
}

void Console::MouseMove(int64_t column, int64_t row) { backend_.mouse_move(column, row); }

// ---- fonts ----

int32_t Console::LoadFont(const std::string& file, int64_t size, const std::string& /*style*/) {
    return add_font(Font::load(file, static_cast<int>(size)));
}

int32_t Console::add_font(std::optional<Font> font) {
    if (!font) return 0;
    fonts_.push_back(std::move(*font));
    return static_cast<int32_t>(fonts_.size());
}

std::vector<int32_t> Console::LoadFonts(const std::vector<FontFile>& files) {
    std::vector<std::optional<Font>> loaded(files.size());
    std::vector<std::thread> loaders;
    for (size_t i = 0; i < files.size(); ++i) {
        // Each loader writes its own element of loaded, which is sized beforehand and never grows,
        // so no lock is needed. i is captured by value because the loop moves on while the thread
        // runs; the rest is by reference and outlives the threads through the joins below.
        auto load = [&, i] {
            loaded[i] = Font::load(files[i].file, static_cast<int>(files[i].size));
        };
        try {
            loaders.emplace_back(load);
        } catch (const std::system_error&) {
            load();  // no thread to spare: this one
        }
    }
    for (std::thread& t : loaders) t.join();
    std::vector<int32_t> handles;
    // Handles are given out here, after the joins, so they follow file order and not finishing
    // order. With no fonts loaded yet, a good, a broken and a good file give 1, 0, 2.
    for (std::optional<Font>& font : loaded) handles.push_back(add_font(std::move(font)));
    return handles;
}

void Console::SetFont(int32_t handle) {
    // Handle 0 is refused as well, so this call does not lead back to the built-in font.
    if (handle < 1 || handle > static_cast<int32_t>(fonts_.size()) || handle == font_handle_)
        return;
    font_handle_ = handle;
    screen_.mark_all_dirty();
    backend_.screen_resized(screen_.columns(), screen_.rows(), font());
}

const Font& Console::font_of(int32_t handle) const {
    return handle > 0 && handle <= static_cast<int32_t>(fonts_.size()) ? fonts_[handle - 1]
                                                                      : Font::builtin();
}

const Font& Console::font() const { return font_of(font_handle_); }

int64_t Console::FontWidth() const {
    const std::optional<CellGrid> grid = backend_.own_grid();
    return grid ? grid->cell_width : font().width();
}
int64_t Console::FontHeight() const {
    const std::optional<CellGrid> grid = backend_.own_grid();
    return grid ? grid->cell_height : font().height();
}

// ---- window ----

void Console::SetTitle(const std::string& title) {
    title_ = title;
    backend_.set_title(title);
}
void Console::AllowFullScreen() { backend_.allow_full_screen(); }
void Console::FullScreen(bool on) { backend_.full_screen(on); }
void Console::ScreenMove(int64_t x, int64_t y) { backend_.screen_move(x, y); }

bool Console::WindowExists() {
    pump();
    return backend_.window_exists();
}

int64_t Console::ResizeWidth() {
    pump();
    return backend_.resize_width();
}

int64_t Console::ResizeHeight() {
    pump();
    return backend_.resize_height();
}

std::string Console::Clipboard() {
    clipboard_given_up_ = false;
    return backend_.clipboard([this] {
        pump();
        backend_.repaint();
        // The flag sticks once set: the Esc is taken out of the typed keys here, so a later call
        // of this function would not find it again but must still answer false.
        if (keys_.take_typed(key::typed_text(key::Esc))) clipboard_given_up_ = true;
        return !clipboard_given_up_;
    });
}

}  // namespace console
