#include "console/window_backend.h"

// GLEW before any other GL header.
// clang-format off
#include <GL/glew.h>
#include <GL/glxew.h>
#include <GL/freeglut.h>
// clang-format on
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "console/clipboard.h"
#include "console/clock.h"
#include "console/console.h"

namespace console {

namespace {

// freeglut's callbacks carry no user data; the one live back end receives them.
WindowBackend* g_backend = nullptr;

Display* dpy(void* d) {
    return static_cast<Display*>(d);
}

int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The key code a keysym stands for (0: none of ours). Letters are in their held identity.
int64_t code_of_keysym(KeySym ks) {
    switch (ks) {
        case XK_Shift_L:
            return key::LShift;
        case XK_Shift_R:
            return key::RShift;
        case XK_Control_L:
            return key::LCtrl;
        case XK_Control_R:
            return key::RCtrl;
        case XK_Alt_L:
            return key::LAlt;
        case XK_Alt_R:
            return key::RAlt;
        case XK_F11:
            return key::F11;
        case XK_F12:
            return key::F12;
        case XK_Home:
        case XK_KP_Home:
            return key::Home;
        case XK_Up:
        case XK_KP_Up:
            return key::Up;
        case XK_Prior:
        case XK_KP_Prior:
            return key::PgUp;
        case XK_Left:
        case XK_KP_Left:
            return key::Left;
        case XK_Right:
        case XK_KP_Right:
            return key::Right;
        case XK_End:
        case XK_KP_End:
            return key::End;
        case XK_Down:
        case XK_KP_Down:
            return key::Down;
        case XK_Next:
        case XK_KP_Next:
            return key::PgDn;
        case XK_Insert:
        case XK_KP_Insert:
            return key::Ins;
        case XK_Delete:
        case XK_KP_Delete:
            return key::Del;
        case XK_Return:
        case XK_KP_Enter:
            return key::Enter;
        case XK_Escape:
            return key::Esc;
        case XK_BackSpace:
            return key::Backspace;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            return key::Tab;
        case XK_KP_Decimal:
            return '.';
        case XK_KP_Add:
            return '+';
        case XK_KP_Subtract:
            return '-';
        case XK_KP_Multiply:
            return '*';
        case XK_KP_Divide:
            return '/';
        default:
            break;
    }
    if (ks >= XK_F1 && ks <= XK_F10) return key::F1 + static_cast<int64_t>(ks - XK_F1) * 256;
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return '0' + static_cast<int64_t>(ks - XK_KP_0);
    if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF))
        return key::normalize(static_cast<int64_t>(ks));
    return 0;
}

int64_t code_of_special(int k) {
    if (k >= GLUT_KEY_F1 && k <= GLUT_KEY_F10) return key::F1 + (k - GLUT_KEY_F1) * 256;
    switch (k) {
        case GLUT_KEY_F11:
            return key::F11;
        case GLUT_KEY_F12:
            return key::F12;
        case GLUT_KEY_LEFT:
            return key::Left;
        case GLUT_KEY_UP:
            return key::Up;
        case GLUT_KEY_RIGHT:
            return key::Right;
        case GLUT_KEY_DOWN:
            return key::Down;
        case GLUT_KEY_PAGE_UP:
            return key::PgUp;
        case GLUT_KEY_PAGE_DOWN:
            return key::PgDn;
        case GLUT_KEY_HOME:
            return key::Home;
        case GLUT_KEY_END:
            return key::End;
        case GLUT_KEY_INSERT:
            return key::Ins;
        case GLUT_KEY_DELETE:
            return key::Del;
        case GLUT_KEY_SHIFT_L:
            return key::LShift;
        case GLUT_KEY_SHIFT_R:
            return key::RShift;
        case GLUT_KEY_CTRL_L:
            return key::LCtrl;
        case GLUT_KEY_CTRL_R:
            return key::RCtrl;
        case GLUT_KEY_ALT_L:
            return key::LAlt;
        case GLUT_KEY_ALT_R:
            return key::RAlt;
        default:
            return 0;
    }
}

// Whether a window manager runs: it advertises what it supports on the root window.
bool has_window_manager(Display* d) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTED", False), 0, 1,
                       False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return type != None;
}

void cb_display() {
    if (g_backend) g_backend->on_expose();
}
void cb_key(unsigned char ch, int, int) {
    if (g_backend) g_backend->on_key(ch, true);
}
void cb_key_up(unsigned char ch, int, int) {
    if (g_backend) g_backend->on_key(ch, false);
}
void cb_special(int k, int, int) {
    if (g_backend) g_backend->on_special(k, true);
}
void cb_special_up(int k, int, int) {
    if (g_backend) g_backend->on_special(k, false);
}
void cb_mouse(int button, int state, int x, int y) {
    if (g_backend) g_backend->on_mouse_button(button, state == GLUT_DOWN, x, y);
}
void cb_motion(int x, int y) {
    if (g_backend) g_backend->on_motion(x, y);
}
void cb_wheel(int wheel, int direction, int x, int y) {
    if (g_backend && wheel == 0) g_backend->on_wheel(direction, x, y);
}
void cb_reshape(int w, int h) {
    if (g_backend) g_backend->on_reshape(w, h);
}
void cb_close() {
    if (g_backend) g_backend->on_close();
}

// Xlib's default handler ends the process on any refused request. A refused drawing request
// (a copy racing a window manager's resize) costs one frame at most, so it is reported and
// the program goes on.
int on_x_error(Display* d, XErrorEvent* e) {
    static int reported = 0;
    if (reported < 10) {
        ++reported;
        char text[128] = "";
        XGetErrorText(d, e->error_code, text, sizeof text);
        std::fprintf(stderr, "X error ignored: %s (request %d.%d)\n", text, e->request_code,
                     e->minor_code);
    }
    return 0;
}

}  // namespace

WindowBackend::WindowBackend(const std::string& title) {
    if (g_backend) throw std::logic_error("only one WindowBackend at a time");
    // The clipboard's own connection doubles as the check that there is a display at all;
    // freeglut would exit the process instead.
    clipboard_ = std::make_unique<ClipboardReader>();
    if (!clipboard_->connected()) throw NoDisplay("cannot open the X display (is DISPLAY set?)");

    int argc = 1;
    char arg0[] = "brimlow";
    char* argv[] = {arg0, nullptr};
    glutInit(&argc, argv);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    requested_width_ = columns_ * cell_width_;
    requested_height_ = rows_ * cell_height_;
    glutInitWindowSize(static_cast<int>(requested_width_), static_cast<int>(requested_height_));
    // A window manager places the window; without one it would sit at -1,-1.
    if (Display* probe = XOpenDisplay(nullptr)) {
        if (!has_window_manager(probe)) glutInitWindowPosition(0, 0);
        XCloseDisplay(probe);
    }
    window_ = glutCreateWindow(title.c_str());
    window_width_ = requested_width_;
    window_height_ = requested_height_;

    glutDisplayFunc(cb_display);
    glutKeyboardFunc(cb_key);
    glutKeyboardUpFunc(cb_key_up);
    glutSpecialFunc(cb_special);
    glutSpecialUpFunc(cb_special_up);
    glutMouseFunc(cb_mouse);
    glutMotionFunc(cb_motion);
    glutPassiveMotionFunc(cb_motion);
    glutMouseWheelFunc(cb_wheel);
    glutReshapeFunc(cb_reshape);
    glutCloseFunc(cb_close);
    // Repeats must arrive (they feed InKey); detectable auto-repeat makes them presses only.
    glutIgnoreKeyRepeat(0);

    // GLEW first: with glxew.h, glXGetCurrentDisplay is one of its entry points.
    glewExperimental = GL_TRUE;
    const bool usable = glewInit() == GLEW_OK && (GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object);
    display_ = usable ? glXGetCurrentDisplay() : nullptr;
    if (!display_) {
        glutDestroyWindow(window_);
        glutExit();
        throw NoDisplay("no OpenGL with framebuffer objects (3.0) on the X display");
    }
    drawable_ = glXGetCurrentDrawable();
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy(display_), True, &supported);
    XSetErrorHandler(on_x_error);

    // Never wait for vertical sync.
    if (GLXEW_EXT_swap_control)
        glXSwapIntervalEXT(dpy(display_), drawable_, 0);
    else if (GLXEW_MESA_swap_control)
        glXSwapIntervalMESA(0);
    copy_sub_buffer_ = GLXEW_MESA_copy_sub_buffer != 0;

    // The frame lives in a texture that is the colour buffer of a framebuffer object, and is
    // blitted to the back buffer. Unscaled, with the texture in the window's own pixel layout
    // (GL_RGBA filled as BGRA bytes), Mesa turns both the upload and the blit into row copies.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &framebuffer_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glClearColor(0, 0, 0, 1);

    build_keycode_table();
    update_quad();
    set_title(title);
    // The window's focus changes and the pointer's crossings of its edge, on a connection of
    // their own: freeglut reports no change of focus.
    focus_watch_ = XOpenDisplay(nullptr);
    if (Display* d = dpy(focus_watch_)) {
        XSelectInput(d, drawable_, FocusChangeMask | EnterWindowMask | LeaveWindowMask);
        XFlush(d);
    }
    g_backend = this;
}

WindowBackend::~WindowBackend() {
    if (focus_watch_ != nullptr) XCloseDisplay(dpy(focus_watch_));
    if (!closed_) {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteTextures(1, &texture_);
        glutDestroyWindow(window_);
    }
    glutExit();
    g_backend = nullptr;
}

unsigned long WindowBackend::window_id() const {
    return closed_ ? 0 : drawable_;
}

// ---- time ----

double WindowBackend::monotonic() {
    return monotonic_seconds();
}

void WindowBackend::sleep_until(double deadline) {
    poll_rate_.slept();
    // A short sleep (a pass at the full pace) is slept to its absolute deadline, which holds
    // the pass rate. A longer one (the busy pause, a slow idle pass) waits on the X connection
    // to its end and takes the window's events as they come: a close ends the program at once,
    // an expose is repainted. Input events stay with the back end until the next poll, as they
    // would have. Either wakes the program once, but for the window's events.
    const double now = monotonic();
    if (deadline - now <= kSleepSlice) {
        sleep_until_monotonic(deadline);
        return;
    }
    Display* d = dpy(display_);
    for (double t = now; t < deadline; t = monotonic()) {
        if (closed_) return;
        if (XEventsQueued(d, QueuedAlready) == 0) {
            pollfd connection = {ConnectionNumber(d), POLLIN, 0};
            const double wait = deadline - t;
            timespec timeout{};
            timeout.tv_sec = static_cast<time_t>(wait);
            timeout.tv_nsec = static_cast<long>((wait - static_cast<double>(timeout.tv_sec)) * 1e9);
            if (ppoll(&connection, 1, &timeout, nullptr) <= 0) continue;
        }
        glutMainLoopEvent();
        last_x_round_ = monotonic();
        if (closed_) throw ProgramExit{0, true};
        repaint();
    }
}

LocalTime WindowBackend::local_time() {
    return local_time_now();
}

// ---- input ----

void WindowBackend::on_key(unsigned char ch, bool down) {
    // Delete comes as the character 127.
    const int64_t code = ch == 127 ? key::Del : static_cast<int64_t>(ch);
    inputs_.push_back({down ? Input::KeyDown : Input::KeyUp, code, down, 0, 0});
}

void WindowBackend::on_special(int k, bool down) {
    const int64_t code = code_of_special(k);
    if (code != 0) inputs_.push_back({down ? Input::KeyDown : Input::KeyUp, code, down, 0, 0});
}

void WindowBackend::on_mouse_button(int button, bool down, int x, int y) {
    inputs_.push_back({Input::Move, 0, false, x, y});
    switch (button) {
        case GLUT_LEFT_BUTTON:
            inputs_.push_back({Input::Button, 1, down, x, y});
            break;
        case GLUT_RIGHT_BUTTON:
            inputs_.push_back({Input::Button, 2, down, x, y});
            break;
        case GLUT_MIDDLE_BUTTON:
            inputs_.push_back({Input::Button, 3, down, x, y});
            break;
        // Wheel buttons, where freeglut counts them as ordinary buttons: 3 away, 4 towards.
        case 3:
            if (down) inputs_.push_back({Input::Wheel, -1, false, x, y});
            break;
        case 4:
            if (down) inputs_.push_back({Input::Wheel, 1, false, x, y});
            break;
        default:
            break;
    }
}

void WindowBackend::on_motion(int x, int y) {
    inputs_.push_back({Input::Move, 0, false, x, y});
}

void WindowBackend::on_wheel(int direction, int x, int y) {
    inputs_.push_back({Input::Move, 0, false, x, y});
    // freeglut's +1 is a turn away from the user, which the queue calls -1.
    if (direction != 0) inputs_.push_back({Input::Wheel, direction > 0 ? -1 : 1, false, x, y});
}

void WindowBackend::on_reshape(int width, int height) {
    window_width_ = width;
    window_height_ = height;
    mapped_ = true;
    resized_ = true;
    screen_changed_ = true;
    update_quad();
    redraw_all();
}

void WindowBackend::cell_of(int x, int y, int64_t& column, int64_t& row) const {
    column = floor_div(int64_t{x} * columns_, std::max(1, quad_width_)) + 1;
    row = floor_div(int64_t{y} * rows_, std::max(1, quad_height_)) + 1;
    column = std::clamp<int64_t>(column, 1, columns_);
    row = std::clamp<int64_t>(row, 1, rows_);
}

void WindowBackend::apply(const Input& in, KeyState& keys, MouseQueue& mouse) {
    switch (in.kind) {
        case Input::KeyDown:
            keys.press(in.code);
            break;
        case Input::KeyUp:
            release_key(in.code, keys);
            break;
        case Input::Move: {
            int64_t column = 1, row = 1;
            cell_of(in.x, in.y, column, row);
            mouse.moved(column, row);
            break;
        }
        case Input::Button:
            mouse.button(static_cast<int>(in.code), in.down);
            break;
        case Input::Wheel:
            mouse.wheel(static_cast<int>(in.code));
            break;
    }
}

void WindowBackend::release_key(int64_t code, KeyState& keys) {
    const int64_t id = key::normalize(code);
    if (keys.held(id)) {
        keys.release(id);
        return;
    }
    // The same physical key went down under another identity (Shift+1 as '!', up as '1').
    const std::vector<uint8_t>& mine = keycodes_of(id);
    if (mine.empty()) return;
    for (int64_t held : keys.held_keys()) {
        const std::vector<uint8_t>& theirs = keycodes_of(held);
        if (std::find_first_of(mine.begin(), mine.end(), theirs.begin(), theirs.end()) !=
            mine.end()) {
            keys.release(held);
            return;
        }
    }
}

void WindowBackend::build_keycode_table() {
    Display* d = dpy(display_);
    int min_code = 0, max_code = 0, per_code = 0;
    XDisplayKeycodes(d, &min_code, &max_code);
    KeySym* syms =
        XGetKeyboardMapping(d, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    if (!syms) return;
    for (int kc = min_code; kc <= max_code; ++kc) {
        for (int level = 0; level < per_code; ++level) {
            const int64_t code = code_of_keysym(syms[(kc - min_code) * per_code + level]);
            if (code == 0) continue;
            std::vector<uint8_t>& list = keycodes_[code];
            if (std::find(list.begin(), list.end(), kc) == list.end())
                list.push_back(static_cast<uint8_t>(kc));
        }
    }
    XFree(syms);
}

const std::vector<uint8_t>& WindowBackend::keycodes_of(int64_t code) const {
    static const std::vector<uint8_t> none;
    const auto it = keycodes_.find(key::normalize(code));
    return it == keycodes_.end() ? none : it->second;
}

void WindowBackend::check_keymap(KeyState& keys) {
    char keymap[32];
    XQueryKeymap(dpy(display_), keymap);
    std::vector<int64_t> up;
    for (int64_t held : keys.held_keys()) {
        const std::vector<uint8_t>& codes = keycodes_of(held);
        if (codes.empty()) continue;
        const bool down = std::any_of(codes.begin(), codes.end(),
                                      [&](uint8_t kc) { return (keymap[kc / 8] >> (kc % 8)) & 1; });
        if (!down) up.push_back(held);
    }
    for (int64_t code : up) keys.release(code);
}

void WindowBackend::poll(KeyState& keys, MouseQueue& mouse) {
    // The calls between rounds touch nothing else, so they cost a call and a compare.
    if (!closed_ && poll_rate_.skip()) return;
    poll_round(keys, mouse);
}

int64_t WindowBackend::skip_quiet_polls(int64_t up_to) {
    // The polls between two rounds touch nothing.
    if (closed_) return 0;
    return poll_rate_.skip_quiet(up_to);
}

void WindowBackend::poll_round(KeyState& keys, MouseQueue& mouse) {
    if (closed_) throw ProgramExit{0, true};
    const double started = monotonic();
    poll_rate_.round(started);
    // The connection is read at most once in PollRate::kRoundInterval (once a pass at the full
    // pace), unless Xlib holds events read already.
    if (started - last_x_round_ >= PollRate::kRoundInterval ||
        XEventsQueued(dpy(display_), QueuedAlready) > 0) {
        glutMainLoopEvent();
        last_x_round_ = started;
    }
    for (const Input& in : inputs_) apply(in, keys, mouse);
    inputs_.clear();
    if (closed_) throw ProgramExit{0, true};
    // Releases that never arrived: a key let go while another window had the focus.
    if (!keys.held_keys().empty()) watch_focus(keys, started);
}

void WindowBackend::watch_focus(KeyState& keys, double now) {
    Display* d = dpy(focus_watch_);
    if (d == nullptr) return;
    bool changed = false;
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        // Without a window manager the focus follows the pointer, which crosses the window's
        // edge and changes no focus.
        if (e.type == FocusOut || e.type == LeaveNotify) {
            away_ = true;
            changed = true;
        } else if (e.type == FocusIn || e.type == EnterNotify) {
            away_ = false;
            changed = true;
        }
    }
    // Where the focus moved, or while it is away (keys reach other windows then), the server's
    // keymap says which held keys are up: at a change, and every kAwayLook while away.
    if (changed || (away_ && now - last_keymap_look_ >= kAwayLook)) {
        last_keymap_look_ = now;
        check_keymap(keys);
    }
}

void WindowBackend::mouse_move(int64_t column, int64_t row) {
    if (closed_) return;
    column = std::clamp<int64_t>(column, 1, columns_);
    row = std::clamp<int64_t>(row, 1, rows_);
    // The centre of the cell, through the drawn frame.
    const int64_t x = ((2 * column - 1) * quad_width_) / (2 * columns_);
    const int64_t y = ((2 * row - 1) * quad_height_) / (2 * rows_);
    glutWarpPointer(static_cast<int>(x), static_cast<int>(y));
}

// ---- window ----

void WindowBackend::update_quad() {
    if (full_screen_) {
        quad_width_ = static_cast<int>(window_width_);
        quad_height_ = static_cast<int>(window_height_);
    } else {
        quad_width_ = static_cast<int>(columns_) * cell_width_;
        quad_height_ = static_cast<int>(rows_) * cell_height_;
    }
}

void WindowBackend::screen_resized(int64_t columns, int64_t rows, const Font& font) {
    columns_ = std::max<int64_t>(1, columns);
    rows_ = std::max<int64_t>(1, rows);
    cell_width_ = font.width();
    cell_height_ = font.height();
    requested_width_ = columns_ * cell_width_;
    requested_height_ = rows_ * cell_height_;
    if (!closed_ && !full_screen_)
        glutReshapeWindow(static_cast<int>(requested_width_), static_cast<int>(requested_height_));
    resized_ = true;
    screen_changed_ = true;
    update_quad();
    redraw_all();
}

void WindowBackend::set_title(const std::string& title) {
    if (closed_) return;
    glutSetWindowTitle(title.c_str());
    // glutSetWindowTitle passes Latin-1; window managers show _NET_WM_NAME as UTF-8.
    Display* d = dpy(display_);
    XChangeProperty(d, drawable_, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XFlush(d);
}

void WindowBackend::full_screen(bool on) {
    if (closed_ || on == full_screen_ || (on && !full_screen_allowed_)) return;
    const bool window_manager = has_window_manager(dpy(display_));
    if (on) {
        saved_x_ = glutGet(GLUT_WINDOW_X);
        saved_y_ = glutGet(GLUT_WINDOW_Y);
        if (window_manager) {
            glutFullScreen();
        } else {
            // Without a window manager glutFullScreen misplaces the window.
            glutPositionWindow(0, 0);
            glutReshapeWindow(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
        }
    } else {
        if (window_manager) glutLeaveFullScreen();
        glutReshapeWindow(static_cast<int>(requested_width_), static_cast<int>(requested_height_));
        glutPositionWindow(saved_x_, saved_y_);
    }
    full_screen_ = on;
    resized_ = true;
    screen_changed_ = true;
    update_quad();
    redraw_all();
}

void WindowBackend::screen_move(int64_t x, int64_t y) {
    if (!closed_) glutPositionWindow(static_cast<int>(x), static_cast<int>(y));
}

bool WindowBackend::window_exists() {
    return !closed_ && mapped_;
}

std::string WindowBackend::clipboard(const std::function<bool()>& still_waiting) {
    return clipboard_->read(still_waiting);
}

int64_t WindowBackend::desktop_width() {
    return closed_ ? 0 : glutGet(GLUT_SCREEN_WIDTH);
}
int64_t WindowBackend::desktop_height() {
    return closed_ ? 0 : glutGet(GLUT_SCREEN_HEIGHT);
}

// ---- presenting ----

void WindowBackend::redraw_all() {
    full_redraw_ = true;
}

void WindowBackend::sync_geometry() {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(dpy(display_), drawable_, &root, &x, &y, &width, &height, &border, &depth)) {
        window_width_ = width;
        window_height_ = height;
        update_quad();
    }
}

void WindowBackend::draw_band(int first, int last, int left, int right) {
    const int ww = static_cast<int>(window_width_), wh = static_cast<int>(window_height_);
    const int tw = texture_width_, th = texture_height_;
    const bool stretched = quad_width_ != tw || quad_height_ != th;
    // A stretched frame is redrawn whole (linear filtering reads across the band's edges).
    const bool whole = first < 0 || stretched || !copy_sub_buffer_;
    glViewport(0, 0, ww, wh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Texture row 0 is the top of the frame; the window's GL rows count from the bottom.
    if (whole) {
        if (quad_width_ < ww || quad_height_ < wh) glClear(GL_COLOR_BUFFER_BIT);
        glBlitFramebuffer(0, 0, tw, th, 0, wh, quad_width_, wh - quad_height_, GL_COLOR_BUFFER_BIT,
                          stretched ? GL_LINEAR : GL_NEAREST);
    } else {
        if (right < left) left = 0, right = tw - 1;  // the whole width of the band
        glBlitFramebuffer(left, first, right + 1, last + 1, left, wh - first, right + 1,
                          wh - last - 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);

    if (!copy_sub_buffer_) {
        glutSwapBuffers();
        return;
    }
    // The back buffer is never swapped: it keeps the whole frame, and only the band is shown.
    if (whole) {
        glXCopySubBufferMESA(dpy(display_), drawable_, 0, 0, ww, wh);
        return;
    }
    const int top = std::clamp(first, 0, wh), bottom = std::clamp(last + 1, 0, wh);
    const int x0 = std::clamp(left, 0, std::min(ww, tw)),
              x1 = std::clamp(right + 1, 0, std::min(ww, tw));
    if (bottom > top && x1 > x0)
        glXCopySubBufferMESA(dpy(display_), drawable_, x0, wh - bottom, x1 - x0, bottom - top);
}

void WindowBackend::present(TextScreen& screen, const Palette& palette, const Font& font) {
    poll_rate_.presented(monotonic());
    if (closed_) return;
    const std::vector<Compositor::Span>& spans = compositor_.compose(screen, palette, font);
    screen.clear_dirty();
    screen_changed_ = false;
    const int w = compositor_.width(), h = compositor_.height();
    if (w <= 0 || h <= 0) return;
    const uint32_t* pixels = compositor_.pixels().data();
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (w != texture_width_ || h != texture_height_) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_,
                               0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        texture_width_ = w;
        texture_height_ = h;
        full_redraw_ = true;
    } else if (!spans.empty()) {
        // Only the rectangles that changed travel: rows of the frame are w pixels apart.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
        for (const Compositor::Span& span : spans)
            glTexSubImage2D(GL_TEXTURE_2D, 0, span.left, span.first, span.right - span.left + 1,
                            span.last - span.first + 1, GL_BGRA, GL_UNSIGNED_BYTE,
                            pixels + size_t(span.first) * w + size_t(span.left));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    const bool whole = full_redraw_ || resized_;
    // A frame equal to the one shown costs nothing: no draw, no copy, no X request.
    if (!whole && spans.empty()) return;
    full_redraw_ = false;
    if (resized_) {
        // The GL learns the drawable's size at the first draw after a swap, from the server;
        // take ours from the server at the same point, so that partial copies stay inside
        // the buffer it has.
        resized_ = false;
        if (copy_sub_buffer_) glutSwapBuffers();
        sync_geometry();
    }
    if (whole || !copy_sub_buffer_)
        draw_band(-1, -1);
    else
        for (const Compositor::Span& span : spans)
            draw_band(span.first, span.last, span.left, span.right);
    last_shown_ = monotonic();
}

void WindowBackend::present_progress(TextScreen& screen, const Palette& palette, const Font& font) {
    const double now = monotonic();
    if (!closed_ && now - last_shown_ < kProgressFrameInterval) {
        poll_rate_.presented(now);  // input stays polled
        return;
    }
    present(screen, palette, font);
}

void WindowBackend::repaint() {
    // The texture holds the last presented frame, unless the screen changed size since.
    if (closed_ || screen_changed_ || texture_width_ == 0 || !(full_redraw_ || resized_)) return;
    full_redraw_ = false;
    if (resized_) {
        resized_ = false;
        if (copy_sub_buffer_) glutSwapBuffers();
        sync_geometry();
    }
    draw_band(-1, -1);
    last_shown_ = monotonic();
}

void WindowBackend::clear_and_swap() {
    if (closed_) return;
    glViewport(0, 0, static_cast<int>(window_width_), static_cast<int>(window_height_));
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
    resized_ = true;  // the back buffer no longer holds the frame, and its size is relearnt
}

void WindowBackend::finish() {
    if (closed_) return;
    glFinish();
    XSync(dpy(display_), False);
}

}  // namespace console
