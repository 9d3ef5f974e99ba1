// The console runtime: one text screen of cells drawn in 16 palette colours, the key and
// mouse queues, the clock, fonts, files, folders and the path pool's memory.
//
// The program calls it by the operation names it uses everywhere (Display, Limit, KeyHit,
// Print, ...). The semantics that both back ends share live here and in the plain classes
// beside it (TextScreen, Palette, KeyState, MouseQueue, Clock); what differs between the
// real window and the headless driver is behind `Backend` (backend.h).
//
// Contract highlights the program relies on:
// - Print writes at the cursor and moves it right; writing the last column leaves the cursor
//   pending, and only the next printed byte wraps (scrolling on the last row). Locate ends a
//   pending wrap. With ControlCharacters off, bytes 0-31 are cells, not controls.
// - Nothing drawn is visible before Display; the palette is applied when the frame is
//   presented, so a palette change recolours everything and rewrites no cell.
// - KeyHit: next key event (code on press, -code on release, 0 when none). KeyDown: held state
//   (-1/0), letters answer for both cases. InKey: "" or one character or "\0" + scan code.
//   Display, Limit and Delay are pass boundaries: a key's held state (and with it its events)
//   changes at most once between two of them, so no tap is lost between passes (KeyState).
// - MouseInput: takes the next mouse event (-1) or reports none (0); MouseX/MouseY/
//   MouseButton/MouseWheel then describe that event.
// - Ending the program: a back end whose window was closed throws ProgramExit from the call
//   that noticed it; main catches it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/font.h"
#include "console/keys.h"
#include "console/mouse_queue.h"
#include "console/palette.h"
#include "console/text_screen.h"

namespace console {

// Thrown by the console when the program must end (window closed, quit command). Unwinds to
// main, which returns `status`. `window_closed`: the window was closed (the program ends at
// once, waiting for nothing).
struct ProgramExit {
    int status = 0;
    bool window_closed = false;
};

class Console {
public:
    explicit Console(Backend& backend);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // ---- screen ----
    // Makes a new text screen of that many cells (cleared, cursor at 1,1) and shows it.
    int32_t NewScreen(int64_t columns, int64_t rows);
    void Color(int64_t foreground, int64_t background);
    // Text cursor to a 1-based cell; ends a pending wrap. The cursor shape is kept, not drawn.
    void Locate(int64_t row, int64_t column, int64_t visible, int64_t first, int64_t last);
    // Prints at the cursor in the current colours; with line_break, then moves to the next row.
    void Print(const std::string& text, bool line_break = false);
    int64_t CursorRow() const;
    int64_t CursorColumn() const;
    void ControlCharacters(bool on);
    void Display();
    // Display for a progress bar redrawn thousands of times a second: the same pass boundary,
    // but the window shows it only when the last frame shown is older than a display refresh
    // (the next Display shows whatever it left out).
    void DisplayProgress();
    TextScreen& screen() { return screen_; }
    const TextScreen& screen() const { return screen_; }

    // ---- palette ----
    void PaletteColor(int64_t index, int64_t red, int64_t green, int64_t blue);
    // Each component at 6-bit precision (0-63), as red, green, blue.
    Rgb PaletteRead(int64_t index) const;
    Palette& palette() { return palette_; }
    const Palette& palette() const { return palette_; }

    // ---- pacing and clock ----
    void Limit(int64_t passes_per_second);
    void Delay(double seconds);
    double Timer();          // seconds since local midnight, to the millisecond
    std::string Date();      // mm-dd-yyyy, local
    std::string Time();      // hh:mm:ss, local

    // ---- keyboard ----
    int64_t KeyHit();
    int64_t KeyDown(int64_t code);
    // Called once per record by long scans, so the common case (nothing typed) stays inline.
    std::string InKey() {
        pump();
        return keys_.has_typed() ? keys_.next_typed() : std::string();
    }
    void KeyClear();
    // Calls InKey up to `calls` times, as a loop would, and stops at the first call that takes
    // Esc: returns that call's number, or 0 when none took it (other typed keys are dropped).
    int64_t InKeyUntilEsc(int64_t calls);

    // ---- mouse ----
    int64_t MouseInput();
    int64_t MouseX() const { return mouse_.current().column; }
    int64_t MouseY() const { return mouse_.current().row; }
    int64_t MouseButton(int64_t button) const;
    int64_t MouseWheel() const { return mouse_.current().wheel; }
    void MouseMove(int64_t column, int64_t row);

    // ---- fonts ----
    // A handle > 0 for a loaded font; <= 0 for a missing, empty or broken file.
    int32_t LoadFont(const std::string& file, int64_t size, const std::string& style);
    // LoadFont for each file in turn, the files rendered side by side (a font's 256 glyphs take
    // about a millisecond): the handles in the files' order, as LoadFont one by one gives them.
    struct FontFile {
        std::string file;
        int64_t size;
    };
    std::vector<int32_t> LoadFonts(const std::vector<FontFile>& files);
    // Draws the screen with the font of the handle; ignored for a handle that is not loaded.
    void SetFont(int32_t handle);
    // The cell's size in pixels: the font's, or on a display of its own grid (a terminal) its
    // cells', whatever the font.
    int64_t FontWidth() const;
    int64_t FontHeight() const;
    // The font of a handle; the built-in font for a handle that is not loaded.
    const Font& font_of(int32_t handle) const;

    // ---- window ----
    void SetTitle(const std::string& title);
    // The title set last.
    const std::string& Title() const { return title_; }
    void AllowFullScreen();
    void FullScreen(bool on);
    void ScreenMove(int64_t x, int64_t y);
    bool WindowExists();
    int64_t ResizeWidth();
    int64_t ResizeHeight();
    // The clipboard's text. While its owner takes time to answer (seconds, at most) the window
    // keeps answering, as in long work: its events are taken (no pass boundary: input waits
    // in the queues) and an expose repainted; a close throws ProgramExit. An Esc typed gives
    // the wait up: the empty text, and ClipboardGivenUp() says so until the next read.
    std::string Clipboard();
    bool ClipboardGivenUp() const { return clipboard_given_up_; }
    int64_t DesktopWidth() { return backend_.desktop_width(); }
    int64_t DesktopHeight() { return backend_.desktop_height(); }
    // The grid of a display that sets the screen's size itself (a terminal's columns and rows),
    // as it stands now; nothing where the program sizes its window.
    std::optional<CellGrid> OwnGrid() {
        pump();
        return backend_.own_grid();
    }

    // ---- long work inside a pass (a walk, a sort, a count) ----
    // Between batches of its items, long work keeps the window answering: WorkBegins names
    // the work; Working(done) tells the back end how many of its items are done (the headless
    // clock moves with them), takes the window's events into the queues and repaints what an
    // expose lost. It is no pass boundary: no key's held state changes, so input waits in the
    // queues for the program to read it after the work, as it would have. A closed window
    // throws ProgramExit from Working, as from any poll. WorkEnds closes the work.
    void WorkBegins(const std::string& name);
    void Working(int64_t done);
    void WorkEnds();
    // The count of items by which the back end wants the work looked at next.
    int64_t WorkLookBy() { return backend_.work_look_by(); }
    // Presents a frame of long work (its progress): as Display, but no pass boundary.
    void DisplayBusy();
    // Takes an Esc out of the typed keys; false when none was typed. The other typed keys stay
    // queued in their order.
    bool TakeTypedEsc();
    // Seconds that time long work: the monotonic clock (in the headless back end, its virtual
    // clock with the virtual time its work took).
    double WorkClock() { return backend_.work_clock(); }

    Backend& backend() { return backend_; }
    const Font& font() const;
    KeyState& keys() { return keys_; }
    MouseQueue& mouse() { return mouse_; }

private:
    void pump() { backend_.poll(keys_, mouse_); }
    // The font's handle once it is among the loaded fonts; 0 for none.
    int32_t add_font(std::optional<Font> font);

    Backend& backend_;
    TextScreen screen_;
    Palette palette_;
    KeyState keys_;
    MouseQueue mouse_;
    int64_t foreground_ = 7;
    int64_t background_ = 0;
    bool control_characters_ = true;
    std::vector<Font> fonts_;
    int32_t font_handle_ = 0;  // 0: the built-in font
    std::string title_;
    double next_deadline_ = 0;
    bool clipboard_given_up_ = false;
};

}  // namespace console
