// A terminal for tests: runs a program on a pseudo-terminal and reads everything it writes
// into a real terminal emulator library's screen (libvterm), so a test reads the cells (glyph,
// colours), the cursor, the title and the modes the program left, as a terminal shows them.
//
// It answers the program's queries as the terminal it plays: the keyboard protocol's flags
// (when it plays one that has the protocol), synchronized output's state, the cell's size in
// pixels, the device attributes (unless it plays one that answers nothing), and the clipboard's
// text (OSC 52, when it has one). It keeps the count of keyboard protocol flags pushed and not
// popped, and the private modes the program set and reset.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace brimlow::testing {

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};

// One cell as the terminal shows it; `colours` false for the terminal's own colours.
struct SeenCell {
    uint32_t ch = ' ';
    bool colours = false;
    Rgb8 fg, bg;
};

class PtyTerminal {
  public:
    struct Options {
        int columns = 186, rows = 49;
        bool keyboard_protocol = true;  // answers the keyboard protocol's query
        bool synchronized = true;       // has synchronized output (mode 2026)
        bool answers = true;            // answers device attributes (false: answers nothing)
        double late = 0;  // seconds by which its keyboard protocol answer follows the others
        int cell_width = 8, cell_height = 16;  // its answer to the cell size's query
        std::optional<std::string> clipboard;  // its answer to a clipboard query
        std::vector<std::string> environment;  // NAME=value for the program, beside TERM
    };

    PtyTerminal(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                Options options);
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // What the user types: bytes as the terminal sends them.
    void send(const std::string& bytes);
    // Reads what the program writes until `done` holds after a whole frame (or a piece of
    // output, where the program draws without synchronized output); false after `seconds`.
    bool wait_for(const std::function<bool()>& done, double seconds = 20);
    // Reads until the program has written nothing for `quiet` seconds (`seconds` at most).
    bool settle(double quiet = 0.5, double seconds = 20);
    // Waits (reading) for the program to end; its wait status, or nothing after `seconds`.
    std::optional<int> wait_exit(double seconds = 10);
    void resize(int columns, int rows);
    void signal(int number);
    // Closes the terminal under the program (a connection that dropped).
    void hang_up();
    pid_t pid() const { return pid_; }

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    SeenCell cell(int row, int column) const;  // 1-based
    std::string row_text(int row) const;       // UTF-8
    bool alternate_screen() const { return alternate_; }
    bool cursor_visible() const { return cursor_visible_; }
    int cursor_shape() const { return cursor_shape_; }
    void cursor(int& row, int& column) const;
    int mouse_mode() const { return mouse_; }
    const std::string& title() const { return title_; }
    // Keyboard protocol flags pushed and not popped.
    int keyboard_pushes() const { return pushes_; }
    // Private modes (DECSET) as the program last set them: 1 set, 0 reset.
    const std::map<int, int>& private_modes() const { return modes_; }
    // Everything the program wrote, and how many frames it bracketed.
    const std::string& output() const { return output_; }
    int frames() const { return frames_; }
    // The terminal's line settings (stty), now and before the program started.
    termios line_settings() const;
    const termios& initial_settings() const { return initial_; }

    // For libvterm's callback.
    void on_property(int property, const void* value);

  private:
    bool read_some(double wait, const std::function<bool()>* done);
    void take(const std::string& bytes, const std::function<bool()>* done, bool& held);
    void answer(const std::string& bytes);

    Options options_;
    int master_ = -1, slave_ = -1;
    termios initial_{};
    pid_t pid_ = -1;
    std::optional<int> status_;
    int columns_, rows_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string output_, pending_, tail_;
    std::string reports_;  // where the program's sanitizers write their reports
    std::string late_reply_;
    double late_at_ = 0;
    int frames_ = 0;
    bool alternate_ = false, cursor_visible_ = true;
    int cursor_shape_ = 1, mouse_ = 0, pushes_ = 0;
    std::string title_;
    std::map<int, int> modes_;
};

// The cells, title and palette a headless run dumped (`dump`, `dump colors`, `palette`,
// `title`, in this order, at the end of its output), as a terminal would show them.
struct ExpectedScreen {
    int columns = 0, rows = 0;
    std::vector<SeenCell> cells;  // row by row
    std::string title;
    const SeenCell& at(int row, int column) const {
        return cells[(row - 1) * columns + column - 1];
    }
};
ExpectedScreen expected_screen(const std::string& headless_output, int rows);

// A terminal's screen as a test reads it: its size and its cells (1-based).
struct SeenScreen {
    int columns = 0, rows = 0;
    std::function<SeenCell(int row, int column)> cell;
};
// The cells of text with SGR colour sequences (a real terminal's dump of its screen, one line a
// row); a cell without colours set is in the terminal's own colours.
SeenScreen screen_of_dump(const std::string& text, int columns, int rows);

// Where the terminal's screen differs from `want` (the cells both have; the terminal's cells
// outside it must be blank in its own colours): a few lines naming the first cells that differ,
// or "" when none does.
std::string differences(const SeenScreen& seen, const ExpectedScreen& want);
std::string differences(const PtyTerminal& t, const ExpectedScreen& want);

}  // namespace brimlow::testing
