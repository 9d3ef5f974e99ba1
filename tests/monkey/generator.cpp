#include "tests/monkey/generator.h"

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>

namespace monkey {

namespace {

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

const char* const kModifiers[] = {"LShift", "RShift", "LCtrl", "RCtrl", "LAlt", "RAlt"};
const char* const kNavigation[] = {"Up", "Down", "PgUp", "PgDn", "Home", "End", "Left", "Right"};
const char* const kOtherKeys[] = {"Tab", "Space", "Del", "Ins", "F5", "F6", "F7", "F8", "F9",
                                  "F10", "F11", "a", "z", "w", "0", "*", "#", ".", "/", "`"};

class Generator {
public:
    Generator(uint64_t seed, const GeneratorOptions& o) : rng_(seed), options_(o) {}

    Script run(uint64_t seed) {
        Script s;
        s.seed = seed;
        s.start = pick(options_.start_dirs);
        choose_config(s);
        if (chance(0.1)) s.clock = "2024-03-05 23:59:" + std::to_string(40 + uniform(0, 19));
        else if (chance(0.05)) s.clock = "2023-12-31 23:59:59";
        script_ = &s;
        // A close of the window ends the run, so it comes only in the last step: rarely at
        // start-up, else after the other steps.
        const bool closing = chance(0.06);
        if (closing && chance(0.1)) {
            s.steps.push_back(start_up_step(true));
            return s;
        }
        s.steps.push_back(start_up_step(false));
        const int steps = uniform(options_.min_steps, options_.max_steps);
        while (static_cast<int>(s.steps.size()) < steps + 1) {
            step_.clear();
            settles_ = true;
            gesture();
            end_step();
        }
        if (closing) {
            step_.clear();
            settles_ = true;
            close_step();
            end_step();
        }
        return s;
    }

private:
    // ---- randomness ----
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    bool chance(double p) { return real(0, 1) < p; }
    template <typename T>
    const T& pick(const std::vector<T>& v) { return v[static_cast<size_t>(uniform(0, static_cast<int>(v.size()) - 1))]; }
    template <typename T, size_t N>
    T pick(const T (&a)[N]) { return a[uniform(0, static_cast<int>(N) - 1)]; }
    std::string pick_of(std::initializer_list<const char*> names) {
        return *(names.begin() + uniform(0, static_cast<int>(names.size()) - 1));
    }

    // ---- script lines ----
    void line(const std::string& l) { step_.push_back(l); }
    void wait(double s) { line("wait " + seconds(s)); }
    void down(const std::string& key) { line("down " + key); held_.insert(key); }
    void up(const std::string& key) { line("up " + key); held_.erase(key); }
    void tap(const std::string& key, double hold = 0.05, double after = 0.05) {
        down(key);
        wait(hold);
        up(key);
        wait(after);
    }
    // Ends the step: the program acts on it before the runner looks, unless the step leaves
    // the runner to look in the middle of a long command.
    void end_step() {
        if (settles_) settle();
        script_->steps.push_back(step_);
        step_.clear();
        settles_ = true;
    }
    // Lets the program act on the gesture before the runner looks: one pass to a few seconds.
    void settle() {
        const double r = real(0, 1);
        wait(r < 0.2 ? 0.002 : r < 0.7 ? real(0.05, 0.4) : r < 0.95 ? real(0.4, 3) : real(3, 8));
    }

    // ---- settings ----
    void choose_config(Script& s) {
        cols_ = 186;
        rows_ = 49;
        if (chance(0.3)) return;  // no configuration: the resize wait at start-up
        static const char* kFonts[] = {"", "T", "F", "D", "S", "V", "C", "4", "8", "A", "J", "Z", "t"};
        static const char* kColumns[] = {"186", "186", "20", "40", "80", "92", "100", "130", "131",
                                         "200", "300", "19", "0", "-5", "abc", ""};
        static const char* kRows[] = {"48", "48", "5", "10", "11", "20", "30", "4", "100", ""};
        static const char* kPools[] = {"", "5", "1", "2", "0", "-3"};
        const std::string font = pick(kFonts), columns = pick(kColumns), rows = pick(kRows);
        s.has_config = true;
        s.config = font + "\n" + columns + "\n" + rows + "\n" + pick(kPools) + (chance(0.2) ? "\r\n" : "\n");
        const int c = std::atoi(columns.c_str()), r = std::atoi(rows.c_str());
        if (c >= 20) cols_ = c;
        if (!rows.empty() && r >= 5) rows_ = r + 1;
        // Wider fonts may cut the size to the desktop; keep the pointer well inside.
        cols_ = std::min(cols_, 240);
        rows_ = std::min(rows_, 60);
    }

    std::vector<std::string> start_up_step(bool closing) {
        step_.clear();
        // Start-up's listing and walk are long work too: input at one of their items.
        if (closing || chance(0.12)) {
            if (chance(0.3)) line("workrate " + work_rate());
            if (closing && chance(0.2)) {
                wait(real(0.01, 1));  // while the window grows or the walk runs
            } else {
                line("after-work " + std::string(chance(0.7) ? "walk" : "listing") + " " + items());
            }
            if (closing) {
                close_window();
                return step_;
            }
            starting_ = true;
            in_the_middle(false);
            starting_ = false;
        }
        wait(real(1.0, 2.5));
        if (chance(0.3)) {
            const int c = uniform(1, 300), r = uniform(1, 120);
            line("resize " + std::to_string(c) + " " + std::to_string(r));
            wait(0.1);
            // A smaller window is taken when usable; the narrowest font is 6 pixels to 8.
            if (c * 3 / 4 >= 20 && r - 1 >= 5) {
                cols_ = std::min(cols_, c * 3 / 4);
                rows_ = std::min(rows_, r);
            }
        }
        // The resize wait ends on a typed key or a wheel notch; a key that names no font
        // keeps the font.
        if (chance(0.8)) tap("Space"); else line("wheel 1");
        wait(real(0.3, 1.0));
        return step_;
    }

    // ---- gestures ----
    void gesture() {
        // Weights favour the program's own triggers.
        static const int kWeights[] = {14, 12, 6, 5, 3, 3, 1, 12, 6, 6, 4, 6, 4, 14, 4, 2, 3, 6, 3, 1, 3, 2, 14};
        int total = 0;
        for (int w : kWeights) total += w;
        int r = uniform(0, total - 1), which = 0;
        while (r >= kWeights[which]) r -= kWeights[which++];
        switch (which) {
            case 0: double_tap(pick(kModifiers)); break;
            case 1: tap(pick_of({"F1", "F2", "F3", "F4"}), real(0.02, 0.3)); break;
            case 2: tap("Enter", real(0.02, 0.2)); break;
            case 3: tap("Backspace"); break;
            case 4: tap("Esc"); break;
            case 5: tap("Ins"); break;
            case 6: torus(); break;
            case 7: navigation(); break;
            case 8: input_panel("/"); break;
            case 9: input_panel("`"); break;
            case 10: clipboard_search(); break;
            case 11: chord(); break;
            case 12: ctrl_home_end(); break;
            case 13: mouse(); break;
            case 14: wheel(); break;
            case 15: line("resize " + std::to_string(uniform(1, 300)) + " " + std::to_string(uniform(1, 120))); break;
            case 16: line("clipboard " + clipboard_text()); break;
            case 17: idle(); break;
            case 18: tap(pick(kOtherKeys)); break;
            case 19: quit(); break;
            case 20: sticky_modifier(); break;
            case 21: type_in_main_loop(); break;
            case 22: long_command(false); break;
        }
    }

    // ---- long commands and input in their middle ----
    // Items per second of the work's clock: mostly slow, so progress shows; now and then the
    // default again, or no time at all.
    std::string work_rate() {
        const double r = real(0, 1);
        return std::to_string(r < 0.8 ? uniform(200, 5000) : r < 0.93 ? 1000000 : 0);
    }
    // The item an after-work line waits for: the first, a few, a hundred, some hundreds, or
    // more than the tree holds (the script goes on at the work's end).
    std::string items() {
        const double r = real(0, 1);
        return std::to_string(r < 0.25 ? 1 : r < 0.5 ? uniform(2, 5) : r < 0.7 ? uniform(6, 60) : r < 0.8 ? 100 : r < 0.85 ? uniform(101, 400) : 10000000);
    }

    // A long command, then input at one of its items: the trigger's last line directly
    // before the after-work line (a wait after it would end only after the command).
    void long_command(bool closing) {
        if (chance(0.3)) line("workrate " + work_rate());
        std::string work;
        bool right_held = false;
        const double r = real(0, 1);
        if (r < 0.3) {  // a tree toggle: its walk, then its lines cut
            const std::string key = chance(0.5) ? "LShift" : "RShift";
            const double apart = real(0.06, 0.3), hold = real(0.01, 0.05);
            two_taps(key, apart, hold);
            work = chance(0.7) ? "walk" : "lines";
        } else if (r < 0.5) {  // a column sort (in the directory view)
            const std::string key = pick_of({"F1", "F2", "F3", "F4"});
            down(key);
            wait(real(0.02, 0.3));
            up(key);
            work = "sort";
        } else if (r < 0.68) {  // a filter, once its panel closes
            tap("/");
            wait(real(0.05, 0.3));
            // (A slash typed would close the panel early.)
            std::string p = pattern();
            p.erase(std::remove(p.begin(), p.end(), '/'), p.end());
            if (p.empty()) p = "*";
            type_text(p);
            down("/");
            wait(real(0.02, 0.2));
            up("/");
            work = "filter";
        } else if (r < 0.85) {  // Enter on a line of the directory view, moved to first
            for (int n = uniform(0, 3); n > 0; --n) tap(pick_of({"Home", "Down", "End", "Up", "PgDn"}), 0.03, 0.05);
            end_step();
            down("Enter");
            wait(real(0.02, 0.2));
            up("Enter");
            const double w = real(0, 1);
            work = w < 0.7 ? "listing" : w < 0.85 ? "columns" : "list";
        } else {  // the right button held still for 4 s: the statistics
            line(cell(uniform(1, std::max(1, cols_ / 2)), uniform(2, std::max(2, rows_ - 2))));
            wait(real(0.02, 0.1));
            line("press 2");
            right_held = true;
            work = "statistics";
        }
        line("after-work " + work + " " + items());
        if (closing) {
            close_window();
            return;
        }
        in_the_middle(true);
        if (right_held) line("release 2");
    }

    // Input at the item the script waits for: Esc (stops the work), Esc twice, another key
    // or a click (they wait in the queue until the command ends), a resize to 30 columns or
    // 1 row, nothing (the runner's state is taken in the middle of the work; `settles`: the
    // step may end so), or nothing at all.
    void in_the_middle(bool settles) {
        const double r = real(0, 1);
        if (r < 0.4) {
            tap("Esc");
        } else if (r < 0.5) {
            if (chance(0.5)) {
                line("down Esc");
                line("up Esc");
                tap("Esc");
            } else {
                tap("Esc");
                tap("Esc");
            }
        } else if (r < 0.62) {
            tap(pick_of({"Down", "Up", "PgDn", "End", "Home", "Space", "a", "Tab", "Enter", "F2", "Backspace", "Ins"}));
        } else if (r < 0.68) {
            line(random_cell());
            click(uniform(1, 2), 0.03);
        } else if (r < 0.8) {
            const bool narrow = chance(0.5);
            const int columns = narrow ? 30 : uniform(1, 300), rows = narrow ? uniform(1, 120) : 1;
            line("resize " + std::to_string(columns) + " " + std::to_string(rows));
            // Start-up's resize wait takes a usable size, as in start_up_step.
            if (starting_ && columns * 3 / 4 >= 20 && rows - 1 >= 5) {
                cols_ = std::min(cols_, columns * 3 / 4);
                rows_ = std::min(rows_, rows);
            }
            if (chance(0.6)) tap("Esc");
        } else if (r < 0.9 && settles) {
            settles_ = false;
        }
    }

    // The user closes the window; the program ends at its next look at input, well within
    // the wait after.
    void close_window() {
        line("close");
        wait(real(1.2, 3));
    }

    // The last step of a run that ends with a close: in the middle of a long command, idle,
    // with an input panel open, or while the statistics box waits.
    void close_step() {
        const double r = real(0, 1);
        if (r < 0.6) {
            long_command(true);
            return;
        }
        if (r < 0.75) {
            wait(real(0.01, 2));
        } else if (r < 0.9) {
            tap(chance(0.5) ? "/" : "`");
            wait(real(0.05, 0.3));
            type_text(pattern());
        } else {
            line(cell(uniform(1, std::max(1, cols_ / 2)), uniform(2, std::max(2, rows_ - 2))));
            wait(0.05);
            click(2, real(4.1, 4.4));
            wait(real(0.05, 0.5));
        }
        close_window();
    }

    // Two presses of `key`, each held `hold`, `apart` seconds from one press to the next.
    void two_taps(const std::string& key, double apart, double hold) {
        down(key);
        wait(hold);
        up(key);
        wait(apart - hold);
        down(key);
        wait(hold);
        up(key);
    }

    void double_tap(const std::string& key) {
        // Presses less than 0.33 s apart double-tap; now and then a slower pair does not.
        const double apart = chance(0.85) ? real(0.06, 0.3) : real(0.34, 0.6);
        const double hold = real(0.01, std::min(0.05, apart - 0.005));
        two_taps(key, apart, hold);
        if (chance(0.1)) {  // a third tap
            wait(real(0.05, 0.3));
            tap(key, hold);
        }
    }

    // The torus renders without a frame limit, each frame a virtual millisecond: it is left
    // with Esc soon, or a long wait would cost hours of wall time (in a sanitizer build).
    void torus() {
        tap("F12");
        wait(real(0.01, 0.2));
        for (int n = uniform(0, 4); n > 0; --n) tap(chance(0.5) ? "Up" : "Down", 0.01, real(0.01, 0.05));
        if (chance(0.3)) tap(pick(kOtherKeys), 0.01, 0.01);
        tap("Esc", 0.02, 0.02);
    }

    void navigation() {
        const std::string key = pick(kNavigation);
        if (chance(0.8)) {
            for (int n = uniform(1, 4); n > 0; --n) tap(key, 0.03, real(0.002, 0.1));
        } else {
            down(key);  // held: one typed key, and held state for the chords
            wait(real(0.2, 2));
            up(key);
        }
    }

    std::string pattern() {
        static const std::vector<std::string> kPatterns = {
            "", "*", "#", "*.mp3", "*.TXT", "*.jpg", "f1*", "*a*b*", "##", "*#*#*#*", "level",
            "n*", "*/*", "**", "#*#", "song", "THE*END", "*l*e*v*e*l*", "caf*", "0000"};
        const double r = real(0, 1);
        if (r < 0.5) return pick(kPatterns);
        std::string text;
        const int length = r < 0.9 ? uniform(1, 12) : uniform(84, 90);
        static const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFXYZ0123456789*#.-_ ";
        for (int i = 0; i < length; ++i) text += kAlphabet[static_cast<size_t>(uniform(0, static_cast<int>(kAlphabet.size()) - 1))];
        if (chance(0.15)) text += "\xe9\xff";  // bytes above 127: never inserted
        return text;
    }

    // Types a text tap by tap (`type` would, but waits are varied here).
    void type_text(const std::string& text) {
        if (chance(0.5)) {
            line("type " + text);
            return;
        }
        for (char c : text) {
            const std::string key = c == ' ' ? "Space" : std::to_string(static_cast<unsigned char>(c));
            down(key);
            wait(real(0.005, 0.06));
            up(key);
            wait(real(0.002, 0.05));
        }
    }

    void input_panel(const std::string& finish) {
        tap(finish);  // the release opens the panel
        wait(real(0.05, 0.5));
        type_text(pattern());
        static const char* kEdits[] = {"Left", "Right", "Home", "End", "Backspace", "Del", "Esc", "Enter", "Ins", "Tab"};
        for (int n = chance(0.5) ? uniform(1, 5) : 0; n > 0; --n) {
            tap(pick(kEdits), 0.03, real(0.02, 0.1));
            if (chance(0.3)) type_text(pattern());
        }
        if (chance(0.1)) tap(finish == "/" ? "`" : "/");  // the other panel's key is text here
        if (chance(0.9)) {
            tap(finish, real(0.02, 0.2));
            if (chance(0.1)) {  // a quick second press during the finishing flush
                wait(0.002);
                tap(finish);
            }
            if (chance(0.3)) {
                wait(real(0.01, 0.5));
                tap(chance(0.5) ? "Esc" : "a");  // stops a long filter or the animated search
            }
        }
    }

    std::string clipboard_text() {
        const double r = real(0, 1);
        if (r < 0.15) return "";
        if (r < 0.45) return pattern();
        if (r < 0.6) {  // binary: every byte the line can carry
            std::string text;
            for (int i = 0, n = uniform(1, 300); i < n; ++i) {
                const int byte = uniform(1, 255);
                // Without escapes the line carries no line break, and no backslash that a
                // driver reading escapes would take for one.
                if (options_.clipboard_escapes || (byte != '\n' && byte != '\r' && byte != '\\'))
                    text += static_cast<char>(byte);
            }
            return options_.clipboard_escapes ? escape(text) : text;
        }
        if (r < 0.75 && options_.clipboard_escapes) {
            std::string text = escape(std::string("a\0b", 3)) + "\\r\\n" + pattern() + "\\r\\n\\x00";
            return text;
        }
        if (r < 0.78) return std::string(1 << 20, "xyz*#"[uniform(0, 4)]);  // 1 MB
        std::string text = pattern();
        if (chance(0.5)) text += "\xc3\xa9\xff\x80";
        return text;
    }

    void clipboard_search() {
        if (chance(0.8)) line("clipboard " + clipboard_text());
        const std::string modifier = chance(0.8) ? "LShift" : pick(kModifiers);
        down(modifier);
        wait(0.03);
        tap("F3", real(0.02, 0.2));
        up(modifier);
    }

    void chord() {
        static const char* kChords[][2] = {{"LShift", "RShift"}, {"LCtrl", "RCtrl"}, {"LAlt", "RAlt"},
                                           {"LAlt", "Enter"},   {"RAlt", "Enter"},  {"LAlt", "F3"},
                                           {"LShift", "Ins"},   {"RCtrl", "F2"}};
        const int which = uniform(0, 7);
        down(kChords[which][0]);
        wait(real(0.002, 0.1));
        down(kChords[which][1]);
        wait(real(0.02, 1.5));
        if (chance(0.5)) {
            up(kChords[which][0]);
            wait(real(0.002, 0.2));
            up(kChords[which][1]);
        } else {
            up(kChords[which][1]);
            wait(real(0.002, 0.2));
            up(kChords[which][0]);
        }
    }

    void ctrl_home_end() {
        const std::string ctrl = chance(0.5) ? "LCtrl" : "RCtrl", key = chance(0.5) ? "Home" : "End";
        down(ctrl);
        wait(0.02);
        tap(key, real(0.02, 0.5));
        up(ctrl);
    }

    std::string cell(int column, int row) {
        column = std::clamp(column, 1, cols_);
        row = std::clamp(row, 1, rows_);
        return "mouse " + std::to_string(column) + " " + std::to_string(row);
    }
    std::string random_cell() {
        const double r = real(0, 1);
        if (r < 0.15) return cell(cols_ - uniform(0, 2), uniform(1, rows_));  // the ribbon's columns
        if (r < 0.25) return cell(cols_ - uniform(3, 44), uniform(1, rows_));  // the panel's
        if (r < 0.3) return cell(uniform(1, cols_), rows_);                    // the status row
        return cell(uniform(1, cols_), uniform(1, rows_ - 1));
    }

    void click(int button, double hold) {
        line("press " + std::to_string(button));
        wait(hold);
        line("release " + std::to_string(button));
    }

    // A button 2 drag: `dc` columns and `dr` rows over `duration` seconds in a few moves.
    void drag(int button, int dc, int dr, double duration) {
        const int c0 = std::clamp(dc >= 0 ? uniform(1, std::max(1, cols_ - dc)) : uniform(-dc, cols_), 1, cols_);
        const int r0 = std::clamp(dr >= 0 ? uniform(1, std::max(1, rows_ - 1 - dr)) : uniform(-dr, rows_ - 1), 1, rows_);
        line(cell(c0, r0));
        wait(0.02);
        line("press " + std::to_string(button));
        const int moves = uniform(2, 8);
        for (int i = 1; i <= moves; ++i) {
            wait(duration / moves);
            line(cell(c0 + dc * i / moves, r0 + dr * i / moves));
        }
        wait(real(0.002, 0.1));
        line("release " + std::to_string(button));
    }

    void mouse() {
        const double r = real(0, 1);
        line(random_cell());
        wait(real(0.002, 0.1));
        if (r < 0.25) {
            click(uniform(1, 3), real(0.02, 0.3));
        } else if (r < 0.35) {  // double click
            const int button = uniform(1, 2);
            click(button, 0.03);
            wait(real(0.05, 0.25));
            click(button, 0.03);
        } else if (r < 0.42) {  // a hold of about 4 s of the right button: the statistics
            click(2, real(3.8, 4.5));
        } else if (r < 0.43) {  // the left button: ends the program (unless the ribbon shows)
            click(1, real(4.1, 4.5));
        } else if (r < 0.62) {  // drags of the gestures' lengths
            const int quarter = cols_ / 4 + 1, sideways = chance(0.5) ? quarter : -quarter;
            switch (uniform(0, 4)) {
                case 0: drag(2, sideways, 0, real(0.2, 1.8)); break;
                case 1: drag(2, 0, 7 + uniform(0, 2), real(0.2, 1.8)); break;
                case 2: drag(2, 0, -7 - uniform(0, 2), real(0.2, 1.8)); break;
                case 3: drag(2, uniform(-cols_, cols_), uniform(-rows_, rows_), real(0.1, 3)); break;
                case 4:
                    if (chance(0.15)) drag(2, (cols_ * 3 / 4 + 2) * (chance(0.5) ? 1 : -1), 0, real(0.2, 1.5));
                    else drag(2, sideways, 1, real(2.1, 3));  // too slow to count
                    break;
            }
        } else if (r < 0.72) {  // a left drag over the list
            drag(1, uniform(-10, 10), uniform(-rows_, rows_), real(0.1, 1));
        } else if (r < 0.84) {  // bursts: left Shift or left Ctrl (or both) with a button
            const bool shift = chance(0.6), ctrl = !shift || chance(0.4);
            if (shift) down("LShift");
            if (ctrl) down("LCtrl");
            wait(0.02);
            click(uniform(1, 2), real(0.05, 1.5));
            if (ctrl) up("LCtrl");
            if (shift) up("LShift");
        } else {  // moves only
            for (int n = uniform(1, 6); n > 0; --n) {
                line(random_cell());
                wait(real(0.002, 0.2));
            }
        }
    }

    void wheel() {
        const int notches = chance(0.8) ? uniform(1, 5) * (chance(0.5) ? 1 : -1) : uniform(-200, 200);
        if (chance(0.2)) {  // pages per notch while the right button is held
            line(random_cell());
            line("press 2");
            wait(0.05);
            line("wheel " + std::to_string(notches));
            wait(real(0.05, 0.5));
            line("release 2");
        } else {
            line("wheel " + std::to_string(notches));
        }
    }

    void idle() {
        // Past a minute the pass rate drops step by step; past 13 minutes it is lowest.
        const double r = real(0, 1);
        wait(r < 0.6 ? real(5, 30) : r < 0.9 ? real(61, 200) : real(300, 900));
    }

    void quit() {
        const std::string modifier = pick_of({"LAlt", "RAlt", "LCtrl", "RCtrl"});
        const std::string key = pick_of({"q", "Q", "x", "X"});
        if (chance(0.5)) {
            down(modifier);
            wait(0.02);
            tap(key);
            up(modifier);
        } else {  // the letter first: only the held state counts
            down(key);
            wait(0.02);
            tap(modifier);
            up(key);
        }
    }

    void sticky_modifier() {
        // A key left down across steps, released later (or by a later sticky step).
        if (!held_.empty() && chance(0.6)) {
            const std::set<std::string> keys = held_;
            for (const std::string& k : keys) up(k);
            return;
        }
        down(pick(kModifiers));
    }

    void type_in_main_loop() { type_text(pattern()); }

    std::mt19937_64 rng_;
    GeneratorOptions options_;
    Script* script_ = nullptr;
    bool settles_ = true;    // the step ends with a wait for the program to act on it
    bool starting_ = false;  // input in the middle of start-up's work
    std::vector<std::string> step_;
    std::set<std::string> held_;
    int cols_ = 186, rows_ = 49;
};

}  // namespace

std::string escape(const std::string& raw) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 32 || c == 127) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else out += static_cast<char>(c);
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'n') out += '\n';
        else if (c == 'r') out += '\r';
        else if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += c;
    }
    return out;
}

std::string Script::text() const {
    std::ostringstream out;
    out << "#! seed " << seed << "\n#! start " << escape(start) << "\n";
    if (has_config) out << "#! config " << escape(config) << "\n";
    out << "#! clock " << clock << "\n";
    if (!expect.empty()) out << "#! expect " << expect << "\n";
    for (size_t i = 0; i < steps.size(); ++i) {
        out << "# step " << i << "\n";
        for (const std::string& l : steps[i]) out << l << "\n";
    }
    return out.str();
}

Script generate(uint64_t seed, const GeneratorOptions& options) {
    return Generator(seed, options).run(seed);
}

Script parse(const std::string& text) {
    Script s;
    std::istringstream in(text);
    std::string l;
    bool in_steps = false;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind("#! ", 0) == 0) {
            const size_t space = l.find(' ', 3);
            const std::string key = l.substr(3, space == std::string::npos ? std::string::npos : space - 3);
            const std::string value = space == std::string::npos ? "" : l.substr(space + 1);
            if (key == "seed") s.seed = std::stoull(value);
            else if (key == "start") s.start = unescape(value);
            else if (key == "config") {
                s.has_config = true;
                s.config = unescape(value);
            } else if (key == "clock") s.clock = value;
            else if (key == "expect") s.expect = value;
            continue;
        }
        if (l.rfind("# step", 0) == 0) {
            s.steps.emplace_back();
            in_steps = true;
            continue;
        }
        if (!in_steps) {
            if (l.empty() || l[0] == '#') continue;  // comments heading the file
            s.steps.emplace_back();
            in_steps = true;
        }
        s.steps.back().push_back(l);
    }
    return s;
}

}  // namespace monkey
