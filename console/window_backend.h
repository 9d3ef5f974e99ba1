// The windowed back end: one freeglut window on an X display, polled (never a blocking main
// loop), drawn with OpenGL, with the clipboard read through Xlib.
//
// Presenting: the Compositor draws the cells that differ from the frame shown into a pixel
// image; only their rectangles are uploaded into one texture, blitted from it (a framebuffer
// object) into the back buffer, and copied from the back buffer to the window
// (GLX_MESA_copy_sub_buffer). The back buffer is never swapped, so it always holds the whole
// last frame, and a frame equal to the one shown (a pass that drew rows and drew them back, a
// palette changed and changed back) costs nothing: no draw, no copy, no X request.
// Where the extension is missing, every changed frame is drawn whole and swapped. Vertical sync is
// off.
//
// Keys: freeglut's character, special and release callbacks are translated to the key codes of
// keys.h. Repeats of a held key (detectable auto-repeat) feed only the typed queue. A release is
// paired with the held key of the same physical key, whatever the modifiers did in between
// (Shift+1 pressed as '!' may come up as '1'). freeglut reports no change of focus, so a
// connection of its own watches the window's focus and the pointer's crossings of its edge
// (without a window manager the focus follows the pointer); while a key is held, such a change,
// and then every 0.1 s while the focus is away, makes the server's keymap asked (XQueryKeymap),
// and keys it reports up are released. No other poll or present asks the server anything.
//
// Mouse: pixel positions become 1-based cells by floor division through the drawn quad,
// clamped to the grid; buttons left, right, middle are 1, 2, 3; a wheel notch up is -1.
//
// The window manager closing the window (WM_DELETE_WINDOW) makes the next poll throw
// ProgramExit{0}. freeglut keeps global state: only one WindowBackend may exist at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/backend.h"
#include "console/compositor.h"
#include "console/poll_rate.h"

namespace console {

class ClipboardReader;

// Thrown by the constructor when no X display can be opened, or its OpenGL lacks what the
// window needs (framebuffer objects).
struct NoDisplay : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class WindowBackend : public Backend {
  public:
    // Opens the window on $DISPLAY at 80 x 25 cells of the built-in font.
    explicit WindowBackend(const std::string& title = "Brimlow");
    ~WindowBackend() override;
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    double monotonic() override;
    void sleep_until(double deadline) override;
    LocalTime local_time() override;

    void poll(KeyState& keys, MouseQueue& mouse) override;
    int64_t skip_quiet_polls(int64_t up_to) override;
    void mouse_move(int64_t column, int64_t row) override;

    void screen_resized(int64_t columns, int64_t rows, const Font& font) override;
    void present(TextScreen& screen, const Palette& palette, const Font& font) override;
    void present_progress(TextScreen& screen, const Palette& palette, const Font& font) override;
    void set_title(const std::string& title) override;
    void allow_full_screen() override { full_screen_allowed_ = true; }
    void full_screen(bool on) override;
    void screen_move(int64_t x, int64_t y) override;
    bool window_exists() override;
    int64_t resize_width() override { return window_width_; }
    int64_t resize_height() override { return window_height_; }
    std::string clipboard(const std::function<bool()>& still_waiting) override;
    void repaint() override;
    int64_t desktop_width() override;
    int64_t desktop_height() override;

    // ---- for measurements and tests ----
    // Clears the back buffer and swaps: the least a presented frame can cost.
    void clear_and_swap();
    // Waits until the GL and the X server have done everything asked so far.
    void finish();
    // The X window id of the glut window (0 once it was closed).
    unsigned long window_id() const;
    bool partial_present() const { return copy_sub_buffer_; }

    // Callbacks from freeglut (free functions forward here).
    void on_key(unsigned char ch, bool down);
    void on_special(int key, bool down);
    void on_mouse_button(int button, bool down, int x, int y);
    void on_motion(int x, int y);
    void on_wheel(int direction, int x, int y);
    void on_reshape(int width, int height);
    void on_close() { closed_ = true; }
    void on_expose() { redraw_all(); }

  private:
    // One input event taken from a freeglut callback, applied to the queues in poll.
    struct Input {
        enum Kind { KeyDown, KeyUp, Move, Button, Wheel } kind;
        int64_t code = 0;  // key code; button 1..3; wheel -1/+1
        bool down = false;
        int x = 0, y = 0;
    };

    void apply(const Input& in, KeyState& keys, MouseQueue& mouse);
    void release_key(int64_t code, KeyState& keys);
    void check_keymap(KeyState& keys);
    // Takes the changes of focus (and the pointer's crossings of the window's edge) and asks
    // the server's keymap where they make held keys doubtful; called while a key is held.
    void watch_focus(KeyState& keys, double now);
    void build_keycode_table();
    const std::vector<uint8_t>& keycodes_of(int64_t code) const;
    void cell_of(int x, int y, int64_t& column, int64_t& row) const;
    void update_quad();
    void draw_band(int first_row, int last_row, int left = 0, int right = -1);
    void redraw_all();
    void sync_geometry();

    std::unique_ptr<ClipboardReader> clipboard_;
    void* display_ = nullptr;     // Display*, freeglut's own connection
    unsigned long drawable_ = 0;  // the window's X id
    int window_ = 0;              // glut window id
    bool closed_ = false;
    bool mapped_ = false;
    std::vector<Input> inputs_;

    // Screen and window geometry in pixels.
    int64_t columns_ = 80, rows_ = 25;
    int cell_width_ = 8, cell_height_ = 16;
    int64_t window_width_ = 0, window_height_ = 0;
    int64_t requested_width_ = 0, requested_height_ = 0;
    bool full_screen_allowed_ = false, full_screen_ = false;
    int saved_x_ = 0, saved_y_ = 0;
    // Where the frame lies in the window: top-left, unscaled; or stretched over it.
    int quad_width_ = 0, quad_height_ = 0;

    // Presenting.
    Compositor compositor_;
    unsigned texture_ = 0, framebuffer_ = 0;
    int texture_width_ = 0, texture_height_ = 0;
    bool copy_sub_buffer_ = false;
    bool full_redraw_ = true;
    // When a frame was last put on the window, and the least time between two progress frames
    // shown: faster than a display refreshes, each frame would cost a copy nobody sees.
    double last_shown_ = -1e9;
    static constexpr double kProgressFrameInterval = 1.0 / 120;
    // The window's size may have changed since the last present (asked for, or reported).
    // Mesa's software rasteriser learns a drawable's size only at the first draw after a
    // swap, and a partial copy must stay inside the buffer it has: so the next present swaps
    // once, reads the size from the server as the GL is about to, and draws whole.
    bool resized_ = true;
    // The screen changed size since the last present: the texture no longer matches it.
    bool screen_changed_ = true;
    // The longest sleep that is slept to its absolute deadline, not waited on the connection.
    static constexpr double kSleepSlice = 0.02;

    // Keys: keycodes per key code, for pairing releases and checking the keymap.
    std::unordered_map<int64_t, std::vector<uint8_t>> keycodes_;
    void* focus_watch_ = nullptr;  // Display*, a connection that takes the focus changes
    bool away_ = false;            // the focus (or the pointer, without a window manager) left
    double last_keymap_look_ = 0;
    static constexpr double kAwayLook = 0.1;

    // The X round of poll runs at a bounded rate (PollRate).
    [[gnu::noinline]] void poll_round(KeyState& keys, MouseQueue& mouse);
    PollRate poll_rate_;
    double last_x_round_ = -1;  // when the X connection was last read
};

}  // namespace console
