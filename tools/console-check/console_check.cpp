// console-check: shows the glyph table and the palette in a real window and reports, one line
// each on standard output (flushed per line), what the console runtime delivers. The end-to-end
// tests drive it and parse these lines:
//
//   ready window=0xID width=W height=H font=WxH   the window is up (once, first)
//   font HANDLE WxH                  --font: what LoadFont returned and the cell size
//   keyhit CODE                      a KeyHit event (negative: release)
//   inkey B...                       an InKey text as decimal bytes ("inkey 0 72" for Up)
//   keydown NAME V                   KeyDown of LShift RShift LCtrl RCtrl LAlt RAlt Q X changed to
//   V mouse COLUMN ROW B1 B2 B3 WHEEL  a mouse event (buttons -1 down / 0 up, wheel -1 / 0 / 1)
//   resize W H                       ResizeWidth/ResizeHeight changed
//   clipboard N HEX                  F5: the clipboard, N bytes, in hexadecimal
//   clipboard given-up               F5, then Esc while the clipboard's owner was slow
//   fullscreen 1|0                   F6 toggled full screen
//   clock TIMER MM-DD-YYYY HH:MM:SS  F8: Timer, Date and Time
//   exit STATUS                      the program ends (the window was closed)
//
// F7 moves the pointer to the centre of cell 10,5 (MouseMove).
//
// Usage: console-check [--font FILE SIZE] [--title TEXT] [--first-screen COLUMNS ROWS]
//   --first-screen: start with a screen of that size, and make the 80 x 25 one as soon as the
//   window is up (as the program's start-up does), before the first size change is reported.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/window_backend.h"
#include "tools/console-check/check_screen.h"

namespace {

void out(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    h.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        h += digits[b >> 4];
        h += digits[b & 15];
    }
    return h;
}

struct Watched {
    const char* name;
    int64_t code;
    int64_t state;
};

struct Options {
    std::string font_file;
    int64_t font_size = 16;
    std::string title = "console-check \xE2\x86\x92 \xC3\xBC";  // "→ ü" in UTF-8
    int64_t first_columns = 0, first_rows = 0;
};

int run(console::Console& con, console::WindowBackend& window, const Options& options) {
    const std::string& font_file = options.font_file;
    if (!font_file.empty()) {
        const int32_t handle = con.LoadFont(font_file, options.font_size, "MONOSPACE");
        if (handle > 0) con.SetFont(handle);
        out("font " + std::to_string(handle) + " " + std::to_string(con.FontWidth()) + "x" +
            std::to_string(con.FontHeight()));
    }
    con.ControlCharacters(false);
    if (options.first_columns > 0) {
        con.NewScreen(options.first_columns, options.first_rows);
        con.Display();
        while (!con.WindowExists()) con.Delay(0.01);
    }
    con.NewScreen(check::kColumns, check::kRows);
    con.AllowFullScreen();
    con.SetTitle(options.title);
    check::draw_static(con);
    int64_t last_key = 0;
    std::string last_typed;
    check::draw_status(con, last_key, last_typed);
    con.Display();
    // Up, and at the size of the screen (a resize takes a round trip to the server).
    const int64_t want_width = check::kColumns * con.FontWidth();
    const int64_t want_height = check::kRows * con.FontHeight();
    for (int i = 0; i < 300; ++i) {
        if (con.WindowExists() && con.ResizeWidth() == want_width &&
            con.ResizeHeight() == want_height)
            break;
        con.Limit(100);
    }
    con.Display();

    char line[160];
    std::snprintf(line, sizeof line, "ready window=0x%lx width=%lld height=%lld font=%lldx%lld",
                  window.window_id(), static_cast<long long>(con.ResizeWidth()),
                  static_cast<long long>(con.ResizeHeight()),
                  static_cast<long long>(con.FontWidth()),
                  static_cast<long long>(con.FontHeight()));
    out(line);

    Watched watched[] = {{"LShift", console::key::LShift, 0},
                         {"RShift", console::key::RShift, 0},
                         {"LCtrl", console::key::LCtrl, 0},
                         {"RCtrl", console::key::RCtrl, 0},
                         {"LAlt", console::key::LAlt, 0},
                         {"RAlt", console::key::RAlt, 0},
                         {"Q", 'q', 0},
                         {"X", 'x', 0}};
    int64_t width = con.ResizeWidth(), height = con.ResizeHeight();
    bool full = false;
    for (;;) {
        bool status_changed = false;
        for (int64_t k = con.KeyHit(); k != 0; k = con.KeyHit()) {
            out("keyhit " + std::to_string(k));
            last_key = k;
            status_changed = true;
            if (k == console::key::F5) {
                const std::string text = con.Clipboard();
                if (con.ClipboardGivenUp())
                    out("clipboard given-up");
                else
                    out("clipboard " + std::to_string(text.size()) + " " + hex(text));
            } else if (k == console::key::F6) {
                full = !full;
                con.FullScreen(full);
                out(std::string("fullscreen ") + (full ? "1" : "0"));
            } else if (k == console::key::F7) {
                con.MouseMove(10, 5);
            } else if (k == console::key::F8) {
                std::snprintf(line, sizeof line, "clock %.3f %s %s", con.Timer(),
                              con.Date().c_str(), con.Time().c_str());
                out(line);
            }
        }
        for (std::string t = con.InKey(); !t.empty(); t = con.InKey()) {
            std::string l = "inkey";
            for (unsigned char b : t) {
                l += ' ';  // not `" " + std::to_string(b)`: GCC 12's false -Wrestrict at -O3
                l += std::to_string(b);
            }
            out(l);
            last_typed = t;
            status_changed = true;
        }
        for (Watched& w : watched) {
            const int64_t state = con.KeyDown(w.code);
            if (state != w.state) {
                w.state = state;
                out(std::string("keydown ") + w.name + " " + std::to_string(state));
            }
        }
        while (con.MouseInput() != 0) {
            std::snprintf(line, sizeof line, "mouse %lld %lld %lld %lld %lld %lld",
                          static_cast<long long>(con.MouseX()),
                          static_cast<long long>(con.MouseY()),
                          static_cast<long long>(con.MouseButton(1)),
                          static_cast<long long>(con.MouseButton(2)),
                          static_cast<long long>(con.MouseButton(3)),
                          static_cast<long long>(con.MouseWheel()));
            out(line);
        }
        if (con.ResizeWidth() != width || con.ResizeHeight() != height) {
            width = con.ResizeWidth();
            height = con.ResizeHeight();
            out("resize " + std::to_string(width) + " " + std::to_string(height));
        }
        if (status_changed) check::draw_status(con, last_key, last_typed);
        con.Display();
        con.Limit(250);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--font") == 0 && i + 2 < argc) {
            options.font_file = argv[++i];
            options.font_size = std::atoll(argv[++i]);
        } else if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
            options.title = argv[++i];
        } else if (std::strcmp(argv[i], "--first-screen") == 0 && i + 2 < argc) {
            options.first_columns = std::atoll(argv[++i]);
            options.first_rows = std::atoll(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: console-check [--font FILE SIZE] [--title TEXT] "
                         "[--first-screen COLUMNS ROWS]\n");
            return 2;
        }
    }
    try {
        console::WindowBackend window("console-check");
        console::Console con(window);
        try {
            return run(con, window, options);
        } catch (const console::ProgramExit& e) {
            out("exit " + std::to_string(e.status));
            return e.status;
        }
    } catch (const console::NoDisplay& e) {
        std::fprintf(stderr, "console-check: %s\n", e.what());
        return 1;
    }
}
