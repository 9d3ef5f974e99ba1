// xtest-send: sends key events through the XTEST extension by exact keysym, so the right-hand
// Shift, Ctrl and Alt arrive as themselves; also switches the server's key auto-repeat and asks
// a window to close the way a window manager does (WM_DELETE_WINDOW).
//
// Usage: xtest-send [-display NAME] COMMAND...
//   down KEYSYM | up KEYSYM | key KEYSYM    press, release, or both (KEYSYM as in Shift_R, F1, a)
//   double KEYSYM GAP                       two taps of 0.04 s whose presses lie GAP seconds
//                                           apart, timed by the server (each event's XTEST
//                                           delay), so a sender slowed by a busy machine
//                                           cannot stretch the gap
//   sleep SECONDS                           wait
//   repeat on DELAY_MS INTERVAL_MS | repeat off
//   close WINDOW                            send WM_DELETE_WINDOW to a window id (0x... or decimal)
// Exit status 0, or 2 with a message for a bad command, an unknown keysym or no XTEST.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "xtest-send: %s\n", message.c_str());
    return 2;
}

void pause(double seconds) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    int i = 1;
    const char* name = nullptr;
    if (i + 1 < argc && std::strcmp(argv[i], "-display") == 0) {
        name = argv[i + 1];
        i += 2;
    }
    Display* d = XOpenDisplay(name);
    if (!d) return fail("cannot open the display");
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor))
        return fail("the server has no XTEST");

    for (; i < argc; ++i) {
        const std::string command = argv[i];
        const char* arg = i + 1 < argc ? argv[i + 1] : nullptr;
        if (command == "down" || command == "up" || command == "key") {
            if (!arg) return fail(command + " needs a keysym");
            ++i;
            const KeySym sym = XStringToKeysym(arg);
            const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
            if (code == 0) return fail(std::string("no key for keysym ") + arg);
            if (command != "up") XTestFakeKeyEvent(d, code, True, CurrentTime);
            if (command == "key") XSync(d, False);
            if (command != "down") XTestFakeKeyEvent(d, code, False, CurrentTime);
            XSync(d, False);
        } else if (command == "double") {
            if (!arg || i + 2 >= argc) return fail("double needs a keysym and a gap");
            const KeySym sym = XStringToKeysym(arg);
            const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
            if (code == 0) return fail(std::string("no key for keysym ") + arg);
            const double gap = std::atof(argv[i + 2]);
            i += 2;
            constexpr unsigned long kHoldMs = 40;
            const unsigned long gap_ms = static_cast<unsigned long>(gap * 1000 + 0.5);
            if (gap_ms <= kHoldMs) return fail("double needs a gap over 0.04 s");
            // Queued at once; the server waits each event's delay before the next.
            XTestFakeKeyEvent(d, code, True, 0);
            XTestFakeKeyEvent(d, code, False, kHoldMs);
            XTestFakeKeyEvent(d, code, True, gap_ms - kHoldMs);
            XTestFakeKeyEvent(d, code, False, kHoldMs);
            XSync(d, False);
        } else if (command == "sleep") {
            if (!arg) return fail("sleep needs seconds");
            ++i;
            pause(std::atof(arg));
        } else if (command == "repeat") {
            if (!arg) return fail("repeat needs on or off");
            ++i;
            XKeyboardControl control{};
            control.auto_repeat_mode =
                std::strcmp(arg, "on") == 0 ? AutoRepeatModeOn : AutoRepeatModeOff;
            XChangeKeyboardControl(d, KBAutoRepeatMode, &control);
            if (control.auto_repeat_mode == AutoRepeatModeOn) {
                if (i + 2 >= argc) return fail("repeat on needs DELAY_MS INTERVAL_MS");
                const unsigned delay = static_cast<unsigned>(std::atoi(argv[i + 1]));
                const unsigned interval = static_cast<unsigned>(std::atoi(argv[i + 2]));
                i += 2;
                XkbSetAutoRepeatRate(d, XkbUseCoreKbd, delay, interval);
            }
            XSync(d, False);
        } else if (command == "close") {
            if (!arg) return fail("close needs a window id");
            ++i;
            const Window window = std::strtoul(arg, nullptr, 0);
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, window, False, NoEventMask, &event);
            XSync(d, False);
        } else {
            return fail("unknown command " + command);
        }
    }
    XCloseDisplay(d);
    return 0;
}
