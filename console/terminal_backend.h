// The terminal back end: the cell grid drawn on the controlling terminal, its keys and mouse
// read from it, for trees on machines reached over SSH. Needs no X server and no display.
//
// Holding the terminal: the terminal is put in raw mode (signals from Ctrl+C and Ctrl+Z stay,
// Ctrl+\ is off), the alternate screen with autowrap off and the title saved, mouse reporting
// (buttons, motion, SGR cells), focus reports and bracketed paste on. At start it asks the
// terminal for the keyboard protocol's flags, synchronized output (mode 2026) and, where the
// size of a cell in pixels is not known, that size; then for its device attributes, whose
// answer ends the wait (at most `answer_wait` seconds for a terminal that answers nothing).
// A terminal that knows the keyboard protocol gets its flags pushed (disambiguate, event types,
// alternate keys, all keys as escape codes, associated text), so every press, repeat and
// release is a key event; any other terminal is read as legacy input (TerminalKeyboard).
// A keyboard protocol answer that comes late switches to it then.
//
// Frames: the painter sends only the cells that differ from what the terminal shows, as one
// write, bracketed by synchronized output where the terminal has it. A progress frame comes at
// most every kProgressFrameInterval. The last presented frame is kept, so a resize or a return
// from a stop draws it again whole.
//
// Size: the grid is the terminal's (own_grid): columns and rows, and the cell's pixels from the
// terminal's window size or its answer, else 8 x 16. A resize (SIGWINCH) is read at the next
// poll; the program's screen keeps its size, as in a window the user resized, and is clipped at
// the terminal's edge or left with blank margins. A terminal smaller than the least size says
// so on it instead of the frame; at start the back end waits there until the terminal is
// large enough (Ctrl+C, Esc or q give up).
//
// Ways out: the destructor gives the terminal back as it found it (keyboard flags popped,
// mouse and paste off, the main screen, a visible cursor of the terminal's own shape, the
// title, and the saved mode). SIGINT, SIGTERM and SIGHUP make the next poll throw
// ProgramExit{128 + signal, closed}; a second one while the first is pending gives the terminal
// back and ends the process at once. SIGTSTP gives the terminal back and stops the process;
// SIGCONT takes it again and draws the whole frame.
//
// Standard output and error: where standard output is this terminal, the per-entry lines would
// be drawn over the screen: it goes to /dev/null. Where standard error is this terminal, what is
// written to it is held and written after the terminal is given back.
//
// Only one TerminalBackend may exist at a time (signals reach one handler).
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/poll_rate.h"
#include "console/terminal_input.h"
#include "console/terminal_keyboard.h"
#include "console/terminal_painter.h"

namespace console {

// Thrown by the constructor when there is no terminal to draw on.
struct NoTerminal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TerminalOptions {
    std::string tty = "/dev/tty";
    // The least size the program supports; smaller, the terminal says so instead.
    int64_t least_columns = 1, least_rows = 1;
    // How long start-up waits for the terminal's answers to its queries.
    double answer_wait = 0.1;
    // The X clipboard where a display is reachable; empty: the terminal's own (OSC 52).
    std::function<std::string(const std::function<bool()>&)> x_clipboard;
};

// The text that says a terminal of `columns` x `rows` is smaller than the least size.
std::string too_small_text(int64_t columns, int64_t rows, int64_t least_columns,
                           int64_t least_rows);
// The control sequence that sets the terminal's title to `title`: control characters and bytes
// that are not UTF-8 become U+FFFD, so nothing from a path reaches the terminal raw.
std::string title_sequence(const std::string& title);

class TerminalBackend : public Backend {
  public:
    static constexpr double kProgressFrameInterval = 1.0 / 30;
    // A lone ESC of legacy input is the Esc key when nothing follows within this time.
    static constexpr double kEscWait = 0.05;

    explicit TerminalBackend(TerminalOptions options = {});
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    double monotonic() override;
    void sleep_until(double deadline) override;
    LocalTime local_time() override;

    void poll(KeyState& keys, MouseQueue& mouse) override;
    int64_t skip_quiet_polls(int64_t up_to) override;
    // A terminal's pointer cannot be moved: the program's pointer cell is taken as moved there
    // until the terminal reports the mouse again.
    void mouse_move(int64_t column, int64_t row) override;

    void screen_resized(int64_t columns, int64_t rows, const Font& font) override;
    void present(TextScreen& screen, const Palette& palette, const Font& font) override;
    void present_progress(TextScreen& screen, const Palette& palette, const Font& font) override;
    void repaint() override;
    void set_title(const std::string& title) override;
    int64_t resize_width() override { return columns_ * cell_width_; }
    int64_t resize_height() override { return rows_ * cell_height_; }
    int64_t desktop_width() override { return resize_width(); }
    int64_t desktop_height() override { return resize_height(); }
    std::string clipboard(const std::function<bool()>& still_waiting) override;
    std::optional<CellGrid> own_grid() override {
        return CellGrid{columns_, rows_, cell_width_, cell_height_};
    }

    // What the terminal answered at start.
    bool keyboard_events() const { return keyboard_.events(); }
    bool synchronized_output() const { return synchronized_; }

  private:
    struct Arrived {
        TerminalEvent event;
        double at;
    };
    void start();
    // Gives the terminal back (the destructor's work, also where the constructor fails).
    void finish();
    void ask_and_wait();
    void wait_until_large_enough();
    void write_mode_sequences();
    // Reads what the terminal sent into events; `wait` seconds at most for the first byte.
    void read_terminal(double wait);
    void take_answer(const TerminalEvent& e);
    void read_size();
    void take_signals();
    bool too_small() const {
        return columns_ < options_.least_columns || rows_ < options_.least_rows;
    }
    void draw(const TextScreen& screen, const Palette& palette);
    void write_all(const std::string& bytes);

    TerminalOptions options_;
    int fd_ = -1;
    termios saved_{};
    int held_stderr_ = -1, saved_stderr_ = -1;
    bool started_ = false;

    TerminalInput input_;
    TerminalKeyboard keyboard_;
    std::vector<TerminalEvent> parsed_;
    std::vector<Arrived> arrived_;
    double last_byte_ = 0;
    bool asking_ = false;    // start-up waits for the answers
    bool answered_ = false;  // the device attributes came
    bool synchronized_ = false;
    std::optional<std::string> clipboard_answer_;
    std::vector<std::pair<int64_t, int64_t>> moves_;  // pointer moves the program made
    PollRate poll_rate_;

    int64_t columns_ = 80, rows_ = 24;
    int64_t cell_width_ = 8, cell_height_ = 16;
    bool cell_from_window_ = false;                 // the pixel size came with the terminal's size
    int64_t screen_columns_ = 1, screen_rows_ = 1;  // the program's screen
    TerminalPainter painter_;
    std::string out_;
    bool small_shown_ = false;
    bool lost_ = false;  // the terminal's cells were lost: draw the last frame again
    TextScreen frame_{1, 1};
    Palette frame_palette_;
    double last_shown_ = -1e9;
    bool gone_ = false;  // the terminal hung up
};

}  // namespace console
