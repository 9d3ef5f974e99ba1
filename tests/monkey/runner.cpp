#include "tests/monkey/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/capability.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <algorithm>
#include <cctype>
#include <climits>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace monkey {

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "key=value" items of a `state` line; quoted values are C-escaped.
std::map<std::string, std::string> state_items(const std::string& line) {
    std::map<std::string, std::string> items;
    size_t at = 6;  // after "state "
    while (at < line.size()) {
        const size_t eq = line.find('=', at);
        if (eq == std::string::npos) break;
        const std::string key = line.substr(at, eq - at);
        std::string value;
        size_t end;
        if (eq + 1 < line.size() && line[eq + 1] == '"') {
            end = eq + 2;
            while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
            value = unescape(line.substr(eq + 2, end - eq - 2));
            ++end;
        } else {
            end = line.find(' ', eq);
            if (end == std::string::npos) end = line.size();
            value = line.substr(eq + 1, end - eq - 1);
        }
        items[key] = value;
        at = end + 1;
    }
    return items;
}

int64_t number(const std::map<std::string, std::string>& items, const std::string& key) {
    const auto it = items.find(key);
    if (it == items.end()) return INT64_MIN;
    try {
        return std::stoll(it->second);
    } catch (...) {
        return INT64_MIN;
    }
}

// 1: the start-up form "Brimlow, CxR, revision V; Current Directory: D; Invoking Directory:
// H"; 2: the main form "Brimlow, CxR, revision V; Directory: D", in the hex view followed by
// "; File: NAME; 'Backspace' to go back"; 0: none of them. D and H are absolute folders
// ending in "/".
int title_form(const std::string& title) {
    const std::string head = "Brimlow, ";
    if (title.rfind(head, 0) != 0) return 0;
    size_t at = head.size();
    auto digits = [&]() {
        const size_t from = at;
        while (at < title.size() && std::isdigit(static_cast<unsigned char>(title[at]))) ++at;
        return at > from;
    };
    if (!digits() || at >= title.size() || title[at++] != 'x' || !digits()) return 0;
    const std::string revision = ", revision ";
    if (title.compare(at, revision.size(), revision) != 0) return 0;
    const size_t semicolon = title.find("; ", at);
    if (semicolon == std::string::npos) return 0;
    const std::string rest = title.substr(semicolon + 2);
    auto folder = [](const std::string& f) { return f.size() >= 1 && f.front() == '/' && f.back() == '/'; };
    const std::string main = "Directory: ", start = "Current Directory: ",
                      invoking = "; Invoking Directory: ";
    if (rest.rfind(main, 0) == 0) {
        // The hex view adds the file: "; File: NAME; 'Backspace' to go back".
        const std::string file = "/; File: ", back = "; 'Backspace' to go back";
        const std::string where = rest.substr(main.size());
        if (folder(where)) return 2;
        const size_t at_file = where.find(file);
        return where.front() == '/' && at_file != std::string::npos && where.size() >= back.size() &&
                       where.compare(where.size() - back.size(), back.size(), back) == 0
                   ? 2
                   : 0;
    }
    if (rest.rfind(start, 0) == 0) {
        const size_t split = rest.rfind(invoking);
        if (split == std::string::npos) return 0;
        return folder(rest.substr(start.size(), split - start.size())) &&
                       folder(rest.substr(split + invoking.size()))
                   ? 1
                   : 0;
    }
    return 0;
}

bool status_row_form(const std::vector<std::string>& rows);
std::string cell_at(const std::string& row, size_t column);

// The checks of one step's `state`, text dump and colour dump; "" when all hold.
// `main_title_steps` counts the states that show the main title, `view_checked` is set when
// the end-of-pass checks ran.
std::string check_step(const std::map<std::string, std::string>& st,
                       const std::vector<std::string>& rows,
                       const std::vector<std::string>& colours, std::string& fault,
                       int& main_title_steps, bool& view_checked) {
    const std::string title = st.count("title") ? st.at("title") : "";
    const bool main_title = title_form(title) == 2;
    if (title_form(title) == 0 && !title.empty()) {
        fault = "title";
        return "the window title has no known form: \"" + escape(title) + "\"";
    }
    if (!main_title) return "";
    // While the pointer is on the tool ribbon each pass presents its frames back to back and
    // the virtual clock moves by frames alone, so no state falls at a pass's end: such states
    // are not counted towards the steps that must see one.
    const int64_t xdim = number(st, "XDIMCOL");
    const bool ribbon = xdim >= 3 && !rows.empty() && cell_at(rows[0], static_cast<size_t>(xdim - 2)) == "[" &&
                        cell_at(rows[0], static_cast<size_t>(xdim - 1)) == "T" &&
                        cell_at(rows[0], static_cast<size_t>(xdim)) == "]";
    if (!ribbon) ++main_title_steps;
    if (rows.empty() || !status_row_form(rows)) {
        fault = "status-row";
        return "the last row is not the status row: \"" + (rows.empty() ? "" : rows.back()) + "\"";
    }
    if (st.count("at") == 0 || st.at("at") != "limit") return "";
    view_checked = true;

    const int64_t line = number(st, "CURRENTLINE"), top = number(st, "FILE_FRAME_Y"),
                  cry = number(st, "CRY"), cry_old = number(st, "CRYOLD"),
                  count = number(st, "FILECOUNT"),
                  ydim = number(st, "YDIMROW");
    std::ostringstream why;
    if (static_cast<int64_t>(rows.size()) != ydim + 1) {
        why << "the frame has " << rows.size() << " rows, the program " << ydim + 1;
    } else if (cry < 1 || cry > ydim) {
        why << "CRY " << cry << " is outside the list rows 1.." << ydim;
    } else if (top < 1) {
        why << "FILE_FRAME_Y " << top;
    } else if (line != top + cry - 1) {
        why << "CURRENTLINE " << line << " is not FILE_FRAME_Y + CRY - 1 = " << top + cry - 1;
    } else if (line < 1 || line > std::max<int64_t>(1, count)) {
        why << "CURRENTLINE " << line << " is outside the list of " << count << " lines";
    }
    if (!why.str().empty()) {
        fault = "view-state";
        return why.str();
    }
    // Exactly one row shows the inverse line (background 3 in column 1): the cursor's row.
    // Step requests of the ribbon and the panel are served after the pass has repainted the
    // cursor line: at the end of such a pass the inverse line may still be on the row it left
    // (CRYOLD), or gone with the list window's redraw; the next pass puts it right.
    std::vector<int64_t> inverse;
    for (int64_t r = 1; r <= ydim && r <= static_cast<int64_t>(colours.size()); ++r) {
        const std::string& c = colours[static_cast<size_t>(r - 1)];
        if (c.size() >= 2 && c[1] == '3') inverse.push_back(r);
    }
    const bool lagging = number(st, "step_request_served") == 1;
    const int64_t expected = lagging && !inverse.empty() && inverse[0] == cry_old ? cry_old : cry;
    if (inverse.empty()) {
        if (!lagging) why << "no inverse line; the cursor is on row " << cry;
    } else if (inverse.size() > 1) {
        why << "inverse lines on " << inverse.size() << " rows (" << inverse[0] << ", " << inverse[1]
            << ", ...), the cursor is on row " << cry;
    } else if (inverse[0] != expected) {
        why << "an inverse line on row " << inverse[0] << ", the cursor is on row " << cry;
        if (lagging) why << " and was on row " << cry_old << " before the step request";
    } else if (top + expected - 1 > std::max<int64_t>(1, count)) {
        // (A list line may be blank: the directory list has one before its summary.)
        why << "the inverse line is on row " << expected << ", below the list's " << count << " lines";
    }
    if (!why.str().empty()) {
        fault = "inverse-line";
        return why.str();
    }
    return "";
}

// Every way of quitting shows "Terminating..." as a busy message first (cut on a narrow row).
// The cell at a 1-based column of a dumped row (UTF-8, one character per cell).
std::string cell_at(const std::string& row, size_t column) {
    size_t at = 0;
    for (size_t c = 1; at < row.size(); ++c) {
        size_t n = 1;
        const unsigned char lead = static_cast<unsigned char>(row[at]);
        if (lead >= 0xF0) n = 4;
        else if (lead >= 0xE0) n = 3;
        else if (lead >= 0xC0) n = 2;
        if (c == column) return row.substr(at, n);
        at += n;
    }
    return "";
}

// The status row in one of the forms the program prints: the status (and the progress bar)
// from "[Status: ", or a scroll benchmark's report from "[DOWNed in " or "[PGDNed in ". On a
// window narrower than both texts, the right-aligned position part ("Offset: ...") covers the
// start of the row. Input panels (rows 4-11) and the statistics box (rows 3-47) are drawn at
// fixed rows from column 3; on a screen too short for them they cover the status row, and
// the program leaves such screens otherwise unhandled, so a box edge in column 3 of the status
// row is taken as such a box on screens of 47 rows or fewer.
bool status_row_form(const std::vector<std::string>& rows) {
    static const char* const kForms[] = {"[Status: ", "[DOWNed in ", "[PGDNed in "};
    const std::string& row = rows.back();
    for (const char* form : kForms)
        if (row.rfind(form, 0) == 0) return true;
    const size_t offset = row.find("Offset: ");
    if (offset != std::string::npos)
        for (const std::string form : kForms)
            if (offset < form.size() && row.compare(0, offset, form, 0, offset) == 0) return true;
    // Column 3 of the status row on a box's edge, and the screen short enough for the box.
    const std::string edge = cell_at(row, 3);
    const bool on_edge = edge == "\u2502" || edge == "\u2514" || edge == "\u2500" || edge == "\u250c";
    return on_edge && rows.size() <= 47;
}

bool quit_message(const std::string& status_row) {
    const std::string expected = "[Status: BUSY; LastKeyMouseInput: Terminating...;";
    const size_t n = std::min(expected.size(), status_row.size());
    return n >= 9 && status_row.compare(0, n, expected, 0, n) == 0;
}

// Arguments and environment are prepared before fork: the child only calls what is safe
// between fork and exec in a process with threads.
struct Command {
    std::vector<std::string> strings, env_strings;
    std::vector<char*> argv, envp;
    void finish() {
        for (std::string& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
    }
};

// A run through its whole script whose states showed the main loop's title in this many steps
// has had some taken at a pass's end (short runs, and runs the program ended early, may have
// all of theirs inside commands or at frames).
constexpr int kStepsToCheck = 20;

double hang_bound(const RunnerOptions& o) {
    return o.hang_bound > 0 ? o.hang_bound : 3 * o.stretch_bound;
}

// What a step's `state` says about the screen.
StepView view_of(const std::map<std::string, std::string>& st) {
    StepView v;
    const auto frame = st.find("frame");
    if (frame == st.end() || st.count("XDIMCOL") == 0) return v;
    const size_t x = frame->second.find('x');
    if (x == std::string::npos) return v;
    v.columns = std::atoll(frame->second.substr(0, x).c_str());
    v.rows = std::atoll(frame->second.substr(x + 1).c_str());
    v.xdimcol = number(st, "XDIMCOL");
    v.panel = number(st, "RIGHTSIDEPANELFLAG") == -1;
    v.mouse_pending = number(st, "mouse_pending");
    v.at_pass_end = st.count("at") != 0 && st.at("at") == "limit";
    v.known = v.columns > 0 && v.xdimcol != INT64_MIN;
    return v;
}

volatile sig_atomic_t running_child = 0;
volatile sig_atomic_t stop_requested = 0;

}  // namespace

void interrupt_scripts() {
    stop_requested = 1;
    if (running_child > 0) kill(-running_child, SIGKILL);
}

bool interrupted() { return stop_requested != 0; }

const std::vector<FaultKind>& fault_kinds() {
    static const std::vector<FaultKind> kinds = {
        {"hang", "the driver's watchdog ended a stretch without a frame or a sleep"},
        {"slow-pass", "a stretch without a frame or a sleep longer than the stretch bound"},
        {"timeout", "the whole script ran past its wall-time limit"},
        {"sanitizer", "AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer reported"},
        {"crash", "the driver died of a signal"},
        {"script-refused", "the driver refused the script or its arguments (status 2)"},
        {"exit-status", "the driver exited with a status other than 0"},
        {"title", "a window title of no known form"},
        {"status-row", "a frame whose last row is not the status row"},
        {"view-state", "the view state at a pass's end does not hold together"},
        {"inverse-line", "the inverse line missing, doubled, off the cursor's row or on no list line"},
        {"unexpected-exit", "an end of the program no quit asked for, or without its message"},
        {"close-ignored", "the program went on a second after the window was closed"},
        {"stop-changed", "a command stopped with Esc left the view or the title other than it found them"},
        {"cut-short", "the steps' checks stopped before the script's end"},
        {"unchecked", "no state taken at a pass's end, so the view was never checked"},
        {"tree-changed", "something in the hostile tree or the home folder changed"},
        {"interrupted", "the run was stopped by a signal to the monkey"},
    };
    return kinds;
}

constexpr double kReaction = 1.0;

namespace {

// The program looks at input at every sleep (the longest is half a second) and every frame, so
// a close of the window ends it within this much script time.
constexpr double kCloseAnswered = 1.0;

// The script time a line takes: its waits (a tap is two of 0.05 s). An after-work line takes
// from nothing (its item comes at once, or the work ended before) to 60 s (no such work came):
// counted here as nothing.
double line_seconds(const std::string& l) {
    std::istringstream words(l);
    std::string word, arg;
    words >> word >> arg;
    if (word == "wait") return std::atof(arg.c_str());
    if (word == "tap") return 0.1;
    if (word == "type") return 0.1 * static_cast<double>(l.size() > 5 ? l.size() - 5 : 0);
    return 0;
}

// Script time at the end of each step, and at the first close of the window (-1: none).
struct ScriptTimes {
    std::vector<double> ends;
    int close_step = -1;
    double close_at = -1;
};

ScriptTimes script_times(const Script& script) {
    ScriptTimes times;
    double t = 0;
    for (size_t i = 0; i < script.steps.size(); ++i) {
        for (const std::string& l : script.steps[i]) {
            if (l == "close" && times.close_step < 0) {
                times.close_step = static_cast<int>(i);
                times.close_at = t;
            }
            t += line_seconds(l);
        }
        times.ends.push_back(t);
    }
    return times;
}

constexpr double kAfterWorkLongest = 60;

}  // namespace

// Whether mouse input sent in step `i` may have waited in the queue until step `last`. The
// program takes mouse input only in the main loop's passes: input sent while it starts up, runs
// a command (a state not at a pass's end) or shows an input panel waits. So: the states of
// steps i .. last - 1 all show input not taken (the last of them may instead be taken inside a
// command); or, where the program ended in step i itself, that step is the start-up, or the
// state before it was taken inside a command or shows input not taken.
bool waited(int i, int last, const std::vector<StepView>& views) {
    auto view = [&](int m) -> const StepView* {
        return m >= 0 && m < static_cast<int>(views.size()) && views[static_cast<size_t>(m)].known
                   ? &views[static_cast<size_t>(m)]
                   : nullptr;
    };
    auto pending = [&](int m) { return view(m) != nullptr && view(m)->mouse_pending > 0; };
    auto inside_command = [&](int m) { return view(m) != nullptr && !view(m)->at_pass_end; };
    if (i == last) return i == 0 || pending(i - 1) || inside_command(i - 1);
    // The last state before the end may have been taken inside the command the input started
    // (the quit's own busy message, say), with the queue already empty.
    for (int m = i; m < last; ++m)
        if (!pending(m) && !(m == last - 1 && inside_command(m))) return false;
    return true;
}

int quit_gestures(const Script& script, int last, const std::vector<StepView>& views) {
    constexpr double kHold = 4.0, kDrag = 2.0;
    // The program times presses at its passes, a few milliseconds after the script's events.
    constexpr double kSlack = 0.02;
    // Script time at the end of each step.
    const std::vector<double> ends = script_times(script).ends;
    // Gestures count from a second before the last state read (the end of step last - 1) on:
    // the program acts on input at its next pass, which is at most that far off.
    const double since = last >= 1 && last - 1 < static_cast<int>(ends.size())
                             ? ends[static_cast<size_t>(last - 1)] - kReaction
                             : -1;
    int kinds = 0;
    std::set<std::string> held;
    // When each key was last released, by script time. The program shows one change of a key
    // a pass, so keys changed within a few passes of each other may show together: Ctrl
    // tapped twice and then q pressed at once can show as Ctrl held with q.
    std::map<std::string, double> released_at;
    constexpr double kTogether = 0.05;
    double now = 0, latest = 0;
    auto down_or_just_up = [&](const std::string& k) {
        const auto r = released_at.find(k);
        return held.count(k) != 0 || (r != released_at.end() && now - r->second < kTogether);
    };
    auto chord = [&]() {
        bool modifier = false;
        for (const char* m : {"LAlt", "RAlt", "LCtrl", "RCtrl"}) modifier = modifier || down_or_just_up(m);
        if (!modifier) return false;
        for (const char* k : {"q", "Q", "x", "X", "81", "113", "88", "120"})
            if (down_or_just_up(k)) return true;
        return false;
    };
    auto release = [&](const std::string& k) {
        held.erase(k);
        released_at[k] = now;
    };
    auto left_modifier = [&]() {
        return held.count("LShift") || held.count("LCtrl") || held.count("LAlt");
    };
    // Script time as the waits give it (`now`, `latest` above), and at the latest: an
    // after-work line may have held the script for up to 60 s. Gestures are judged as the
    // program may have seen them: recent and quick by the first clock, a hold long by the
    // second.
    // The pointer: start-up puts it at column XDIMCOL - 2, row YDIMROW - 9; -1: not known.
    int64_t column = -1, row = -1;
    if (!views.empty() && views[0].known) {
        column = views[0].xdimcol - 2;
        row = views[0].rows - 1 - 9;
    }
    bool one_down = false, one_spoiled = false, two_down = false;
    double one_pressed_latest = 0, two_pressed = 0;
    int64_t one_column = 0, one_row = 0, two_column = 0;
    int last_release_two = -1;  // the step of the last right-button release
    for (int i = 0; i <= last && i < static_cast<int>(script.steps.size()); ++i) {
        // The screens the step may show: as the step before left it and as it ends.
        std::vector<StepView> around;
        if (i > 0 && i - 1 < static_cast<int>(views.size()) && views[static_cast<size_t>(i - 1)].known)
            around.push_back(views[static_cast<size_t>(i - 1)]);
        if (i < static_cast<int>(views.size()) && views[static_cast<size_t>(i)].known)
            around.push_back(views[static_cast<size_t>(i)]);
        bool released_two = false;
        // Shown as the states say, or about to be: a right-button drag can open the panel
        // (served the pass after the drag is taken), in this step, the step before, or
        // earlier while its events still waited in the queue.
        auto panel_may_show = [&]() {
            if (released_two) return true;
            for (const StepView& v : around)
                if (v.panel) return true;
            return last_release_two >= 0 &&
                   (last_release_two == i - 1 || waited(last_release_two, i, views));
        };
        // Two pointer cells the program can tell apart (it clamps cells to its screen).
        auto apart = [&](int64_t c1, int64_t r1, int64_t c2, int64_t r2) {
            for (const StepView& v : around) {
                auto clamp = [](int64_t x, int64_t hi) { return std::clamp<int64_t>(x, 1, std::max<int64_t>(1, hi)); };
                if (clamp(c1, v.columns) == clamp(c2, v.columns) && clamp(r1, v.rows) == clamp(r2, v.rows))
                    return false;
            }
            return c1 != c2 || r1 != r2;
        };
        auto advance = [&](double seconds, double longest) {
            const double held = latest - one_pressed_latest;
            if (one_down && !one_spoiled && now + seconds >= since && held + longest > kHold - kSlack &&
                (!left_modifier() || held > kHold - kSlack))
                kinds |= kQuitWithMessage;  // 4 s into a still hold
            if (one_down && left_modifier() && longest >= 0.01) one_spoiled = true;
            now += seconds;
            latest += longest;
        };
        auto key_down = [&](const std::string& k) {
            held.insert(k);
            if (now >= since && chord()) kinds |= kQuitWithMessage;
        };
        auto tap = [&](const std::string& k) {
            key_down(k);
            advance(0.05, 0.05);
            release(k);
            advance(0.05, 0.05);
        };
        for (const std::string& l : script.steps[static_cast<size_t>(i)]) {
            std::istringstream words(l);
            std::string word, arg;
            words >> word >> arg;
            if (word == "wait") {
                advance(std::atof(arg.c_str()), std::atof(arg.c_str()));
            } else if (word == "after-work") {
                advance(0, kAfterWorkLongest);
            } else if (word == "down") {
                key_down(arg);
            } else if (word == "up") {
                release(arg);
            } else if (word == "tap") {
                tap(arg);
            } else if (word == "type") {
                for (char c : l.substr(std::min<size_t>(l.size(), 5))) tap(std::string(1, c));
            } else if (word == "mouse") {
                int64_t c = -1, r = -1;
                std::istringstream(l.substr(6)) >> c >> r;
                if (one_down && apart(c, r, one_column, one_row)) one_spoiled = true;
                column = c;
                row = r;
            } else if (word == "press" && arg == "1") {
                one_down = true;
                one_spoiled = false;
                one_pressed_latest = latest;
                one_column = column;
                one_row = row;
            } else if (word == "release" && arg == "1") {
                one_down = false;
                // Over the panel's quit button, rows 31-33, columns XDIMCOL + 3 .. + 43 with the
                // panel's 45 columns at the screen's right edge.
                // A release that waited in the queue is taken in a later step, on the panel as
                // it is then: any the states up to the end show.
                const bool late = waited(i, last, views);
                std::vector<StepView> then = around;
                bool shown_then = false;
                if (late)
                    for (int m = std::max(0, i - 1); m < last && m < static_cast<int>(views.size()); ++m)
                        if (views[static_cast<size_t>(m)].known) {
                            then.push_back(views[static_cast<size_t>(m)]);
                            shown_then = shown_then || views[static_cast<size_t>(m)].panel;
                        }
                if (((now >= since && panel_may_show()) || (late && (shown_then || panel_may_show()))) &&
                    row >= 31 && row <= 33) {
                    bool over = column < 0 || then.empty();
                    for (const StepView& v : then)
                        if (column >= v.columns - 45 + 3 && column <= v.columns - 45 + 43) over = true;
                    if (over) kinds |= kQuitWithMessage;
                }
            } else if (word == "press" && arg == "2") {
                // A press while the button is down changes nothing: the program judges the
                // drag from the first pass that sees the button down.
                if (!two_down) {
                    two_pressed = now;
                    two_column = column;
                }
                two_down = true;
            } else if (word == "release" && arg == "2") {
                // The list's width: the narrowest the step may have (less 45 columns where the
                // panel may show); no view known: any width.
                int64_t width = around.empty() ? 0 : INT64_MAX;
                for (const StepView& v : around) {
                    width = std::min(width, v.xdimcol);
                    if (panel_may_show()) width = std::min(width, v.columns - 45);
                }
                const bool sideways = column < 0 || two_column < 0 ||
                                      std::llabs(column - two_column) >= static_cast<double>(width) * 3 * 0.25;
                // Judged as the program takes the events: as they come, timed as the script
                // sent them; or, where the events waited in the queue (an input panel or a box
                // held the program), all at once when taken, a quick drag whatever the script's
                // time, until a state shows the queue empty.
                if (two_down && sideways &&
                    ((now >= since && now - two_pressed < kDrag + kSlack) || waited(i, last, views)))
                    kinds |= kQuitSilently;
                two_down = false;
                released_two = true;
                last_release_two = i;
            }
        }
    }
    return kinds;
}

namespace {

// For each step, whether it is only keys, waits and long work's lines (no pointer, resize,
// clipboard or close), with no key held when it begins or ends: a step whose every change the
// commands its keys start make.
std::vector<bool> key_only_steps(const Script& script) {
    std::vector<bool> only;
    std::set<std::string> held;
    for (const auto& step : script.steps) {
        bool keys = held.empty();
        for (const std::string& l : step) {
            std::istringstream words(l);
            std::string word, arg;
            words >> word >> arg;
            if (word == "down") held.insert(arg);
            else if (word == "up") held.erase(arg);
            else if (word != "tap" && word != "type" && word != "wait" && word != "after-work" &&
                     word != "workrate" && !(word.size() >= 1 && word[0] == '#'))
                keys = false;
        }
        only.push_back(keys && held.empty());
    }
    return only;
}

// A long command stopped with Esc leaves the program as it found it: a toggle, a sort, a filter
// of the lists and Enter's listing keep the view, its list, filter and mode, the directory and
// the title (the statistics, which switch the list first, and start-up go on instead). Judged
// where nothing else can have moved them: a step of keys alone (`key_only`), between two
// states at a pass's end with no mouse input waiting, the step's state the first to say a
// command was stopped. "" when that holds or cannot be judged.
std::string stop_changed(const std::map<std::string, std::string>& before, const std::string& row_before,
                         const std::map<std::string, std::string>& after, const std::string& row_after,
                         bool key_only) {
    const std::string stopped = "; stopped with Esc after ";
    auto quiet = [](const std::map<std::string, std::string>& st) {
        return st.count("at") != 0 && st.at("at") == "limit" && number(st, "mouse_pending") == 0 &&
               title_form(st.count("title") ? st.at("title") : "") == 2;
    };
    if (!key_only || !quiet(before) || !quiet(after) || row_after.find(stopped) == std::string::npos ||
        row_before.find(stopped) != std::string::npos)
        return "";
    std::ostringstream why;
    for (const char* key : {"path", "title", "CURRENTLINE", "FILE_FRAME_Y", "CRY", "FILECOUNT", "XDIMCOL",
                            "YDIMROW", "DIRORTREE_FLAG", "TREEDUMPPOOLFLAG", "TREEDUMPPOOL_DIRONLYFLAG",
                            "FILTER_APPLY_FLAG", "FILECOUNT_FILTER"}) {
        const std::string was = before.count(key) ? before.at(key) : "", is = after.count(key) ? after.at(key) : "";
        if (was != is) why << (why.str().empty() ? "" : ", ") << key << " " << escape(was) << " => " << escape(is);
    }
    return why.str().empty() ? "" : "the command stopped with Esc changed " + why.str();
}

}  // namespace

Outcome run_script(HostileTree& tree, const Script& script, const RunnerOptions& options) {
    Outcome out;
    if (interrupted()) {
        out.fault = "interrupted";
        return out;
    }
    const std::string work = tree.base() + "/run";
    mkdir(work.c_str(), 0755);
    const std::string script_path = work + "/script.txt", out_path = work + "/out.txt",
                      err_path = work + "/stderr.txt", ini = tree.home() + "/Brimlow.ini";
    if (script.has_config) {
        std::ofstream(ini, std::ios::binary) << script.config;
    } else {
        unlink(ini.c_str());
    }

    // The script with the checks' lines after every step, and a `frames` line before each
    // close of the window, whose answer tells that the close was sent.
    {
        std::ofstream s(script_path, std::ios::binary);
        for (size_t i = 0; i < script.steps.size(); ++i) {
            s << "# step " << i << "\n";
            for (const std::string& l : script.steps[i]) s << (l == "close" ? "frames\n" : "") << l << "\n";
            s << "state\ndump\ndump colors\n";
        }
    }
    const ScriptTimes times = script_times(script);
    const auto before = tree.snapshot();

    Command cmd;
    cmd.strings = {options.headless, "--home", tree.home(),
                   "--start", script.start == "." ? tree.root() : tree.root() + "/" + script.start,
                   "--clock", script.clock, "--out", out_path, "--watchdog",
                   std::to_string(hang_bound(options)), "--exit-dump", script_path};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.rfind("ASAN_OPTIONS=", 0) != 0 && v.rfind("UBSAN_OPTIONS=", 0) != 0)
            cmd.env_strings.push_back(v);
    }
    cmd.env_strings.push_back("ASAN_OPTIONS=detect_leaks=1:handle_abort=1:handle_segv=1");
    cmd.env_strings.push_back("UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1");
    cmd.finish();
    const bool drop = options.drop_permission_override && geteuid() == 0;

    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        if (drop) {
            // Without the capabilities that override permissions, root meets the unreadable
            // directories as any user does; dropped from the bounding set, they stay dropped
            // across exec.
            prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        }
        const int null_fd = open("/dev/null", O_RDWR);
        const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null_fd, 0);
        dup2(null_fd, 1);  // the tree count's lines
        dup2(err_fd, 2);
        execve(cmd.argv[0], cmd.argv.data(), cmd.envp.data());
        _exit(127);
    }
    running_child = child;
    int status = 0;
    bool timed_out = false;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (elapsed > options.script_timeout) {
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    running_child = 0;
    out.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out.driver_stderr = read_all(err_path);

    // Read the steps' checks back.
    const std::string text = read_all(out_path);
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        std::string l;
        while (std::getline(in, l)) lines.push_back(l);
    }
    std::string fault, detail;
    int fault_step = -1;
    size_t at = 0;
    int step = 0;
    bool exited = false, view_checked = false, close_sent = false;
    std::string status_row_before;
    std::map<std::string, std::string> state_before;
    const std::vector<bool> key_only = key_only_steps(script);
    int main_title_steps = 0;
    std::vector<StepView> views;
    int64_t longest_line = 0;
    while (at < lines.size()) {
        if (lines[at] == "exit") {
            exited = true;
            break;
        }
        if (lines[at].rfind("frames ", 0) == 0) {  // a close of the window is sent here
            close_sent = true;
            ++at;
            continue;
        }
        if (lines[at].rfind("state ", 0) != 0) {
            // The frame dumped at the program's end, then "exit".
            while (at < lines.size() && lines[at] != "exit") {
                if (lines[at] != "----") out.last_status_row = lines[at];
                ++at;
            }
            continue;
        }
        const auto st = state_items(lines[at]);
        ++at;
        std::vector<std::string> rows, colours;
        while (at < lines.size() && lines[at] != "----") rows.push_back(lines[at++]);
        ++at;
        while (at < lines.size() && lines[at] != "----") colours.push_back(lines[at++]);
        if (at >= lines.size()) break;  // cut short
        ++at;
        out.passes = std::max<int64_t>(out.passes, number(st, "passes"));
        out.frames = std::max<int64_t>(out.frames, number(st, "frames"));
        if (st.count("longest")) out.longest_stretch = std::stod(st.at("longest"));
        if (st.count("longest_line")) longest_line = number(st, "longest_line");
        views.push_back(view_of(st));
        // A command stopped with Esc says so on the status row: counted once.
        const std::string status_row = rows.empty() ? "" : rows.back();
        const std::string stopped = "; stopped with Esc after ";
        if (status_row.find(stopped) != std::string::npos && status_row_before.find(stopped) == std::string::npos)
            ++out.stops;
        if (fault.empty()) {
            detail = check_step(st, rows, colours, fault, main_title_steps, view_checked);
            if (fault.empty() && step >= 1 && step < static_cast<int>(key_only.size())) {
                detail = stop_changed(state_before, status_row_before, st, status_row,
                                      key_only[static_cast<size_t>(step)]);
                if (!detail.empty()) fault = "stop-changed";
            }
            // The program ends at its next look at input after a close: a state taken a while
            // after it shows the program going on.
            const double since_close = step < static_cast<int>(times.ends.size()) && close_sent
                                           ? times.ends[static_cast<size_t>(step)] - times.close_at
                                           : 0;
            if (fault.empty() && since_close >= kCloseAnswered) {
                fault = "close-ignored";
                std::ostringstream d;
                d << "the window was closed in step " << times.close_step << ", and the program still ran "
                  << since_close << " s of script time later";
                detail = d.str();
            }
            if (!fault.empty()) {
                fault_step = step;
                std::ostringstream d;
                d << detail << "\n  state: " << escape(lines[at - rows.size() - colours.size() - 3])
                  << "\n";
                for (size_t r = 0; r < rows.size(); ++r) d << "  " << rows[r] << "\n";
                detail = d.str();
            }
        }
        status_row_before = status_row;
        state_before = st;
        ++step;
    }
    out.steps_checked = step;
    out.ended_by_program = exited;
    // An end after the close was sent is the end it asks for (status 0, no message).
    out.closed = exited && close_sent;

    const std::string& err = out.driver_stderr;
    const bool sanitizer = err.find("AddressSanitizer") != std::string::npos ||
                           err.find("LeakSanitizer") != std::string::npos ||
                           err.find("runtime error:") != std::string::npos ||
                           err.find("UndefinedBehaviorSanitizer") != std::string::npos;
    auto set = [&](const std::string& f, const std::string& d, int s) {
        out.fault = f;
        out.detail = d;
        out.step = s;
    };
    // The program ended in the step after the last state read.
    const int quits = exited ? quit_gestures(script, step, views) : 0;
    // The watchdog aborts the driver, and the sanitizer then reports that abort: a hang.
    if (interrupted()) {
        set("interrupted", "the monkey was stopped while the script ran", step);
    } else if (err.find("brimlow-headless: watchdog:") != std::string::npos) {
        set("hang", err.substr(0, 6000), step);
    } else if (sanitizer) {
        set("sanitizer", err.substr(0, 6000), step);
    } else if (timed_out) {
        set("timeout", "the script ran past " + std::to_string(options.script_timeout) + " s", step);
    } else if (WIFSIGNALED(status)) {
        set("crash", "signal " + std::to_string(WTERMSIG(status)) + "\n" + err.substr(0, 6000), step);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 2 && !exited) {
        set("script-refused", err.substr(0, 2000), -1);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        set("exit-status", "status " + std::to_string(WEXITSTATUS(status)) + "\n" + err.substr(0, 4000), step);
    } else if (!fault.empty()) {
        set(fault, detail, fault_step);
    } else if (exited && !out.closed && quits == 0) {
        set("unexpected-exit", "the program ended in step " + std::to_string(step) +
                                   " though no quit gesture or chord was sent in it or the second before; its last "
                                   "status row: " + out.last_status_row, step);
    } else if (exited && !out.closed && !quit_message(out.last_status_row) && (quits & kQuitSilently) == 0) {
        set("unexpected-exit", "the program ended in step " + std::to_string(step) +
                                   " without \"Terminating...\": " + out.last_status_row, step);
    } else if (!exited && step < static_cast<int>(script.steps.size())) {
        set("cut-short", "only " + std::to_string(step) + " of " +
                             std::to_string(script.steps.size()) + " steps were checked", step);
    } else if (!exited && main_title_steps >= kStepsToCheck && !view_checked) {
        set("unchecked", "no state of the " + std::to_string(step) +
                             " steps was taken at a pass's end: the view was never checked", -1);
    } else if (out.longest_stretch > options.stretch_bound) {
        set("slow-pass", "a stretch of " + std::to_string(out.longest_stretch) + " s (line " +
                             std::to_string(longest_line) + ")", -1);
    }
    const std::string changed = snapshot_difference(before, tree.snapshot());
    if (out.fault.empty() && !changed.empty()) set("tree-changed", changed, -1);
    return out;
}

}  // namespace monkey
