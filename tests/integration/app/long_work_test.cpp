// Long work in a live window, through brimlow-headless: progress on the status row, Esc that
// stops each long command at its first, a middle and its last item (the script acts at an
// exact item with after-work), and a close of the window in the middle of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "tests/joined.h"

namespace brimlow::testing {
namespace {

constexpr size_t kRows = 21;                    // 20 list rows and the status row
constexpr const char* kConfig = "\n100\n20\n";  // no animation, no resize wait

// Two taps of `key` that make a double tap, without the wait after them.
std::string double_tap(const std::string& key) {
    return "down " + key + "\nwait 0.05\nup " + key + "\nwait 0.15\ndown " + key +
           "\nwait 0.05\nup " + key + "\n";
}

// A key pressed and released, the command it starts left to run: an after-work line may
// follow (a long command runs on a clock of its own, so a wait after the release would end
// only after it).
std::string press(const std::string& key) {
    return "down " + key + "\nwait 0.05\nup " + key + "\n";
}

// The filter's panel with `pattern` typed, closed by the release of slash.
std::string start_filter(const std::string& pattern) {
    return "tap /\nwait 0.1\ntap Esc\ntype " + pattern + "\n" + press("/");
}

// The right button pressed still in the list: held 4 s, it starts the statistics.
const char* const kPressRight = "mouse 10 5\nwait 0.3\npress 2\n";

// The right button held still for 4.5 s (the statistics), the pointer in the list.
std::string hold_right_button() {
    return std::string(kPressRight) + "wait 4.5\nrelease 2\n";
}

// Esc at item `at` of the work `name`, then time for the program to settle.
std::string esc_at(const std::string& name, int64_t at) {
    return "after-work " + name + " " + std::to_string(at) + "\ntap Esc\nwait 1\n";
}

std::string status_of(const Frame& f) {
    return f.back();
}

// A tree of `files` files in `dirs` folders (and nothing else), so a file walk visits
// files + dirs entries and a directory walk `dirs`.
void tree_of(Fixture& fx, int dirs, int files) {
    for (int i = 0; i < files; ++i)
        fx.file(joined("d", std::to_string(i % dirs), "/file_", std::to_string(i), ".txt"), i % 97);
}

// The frame and the state after a script, the pointer moved off the tool ribbon first.
struct Seen {
    Frame frame;
    std::string state;
    std::string title;
    HeadlessResult run;
};

Seen seen(const Fixture& fx, const std::string& script) {
    Seen s;
    s.run = fx.run("wait 1\nmouse 1 1\ndown Down\nwait 0.05\nup Down\nwait 0.3\n" + script +
                   "dump\nstate\ntitle\n");
    const std::vector<Frame> frames = s.run.frames(kRows);
    if (!frames.empty()) s.frame = frames.back();
    const std::vector<std::string> states = state_lines(s.run);
    if (!states.empty()) s.state = states.back();
    const std::vector<std::string> lines = s.run.lines();
    if (!lines.empty()) s.title = lines.back();
    return s;
}

// The view state a stopped command must leave as it found it.
std::string view_of(const std::string& state) {
    std::string out;
    for (const char* key :
         {"path", "CURRENTLINE", "FILE_FRAME_Y", "CRY", "FILECOUNT", "DIRORTREE_FLAG",
          "TREEDUMPPOOLFLAG", "TREEDUMPPOOL_DIRONLYFLAG", "FILTER_APPLY_FLAG", "FILECOUNT_FILTER"})
        out += std::string(key) + "=" + item(state, key) + " ";
    return out;
}

// Every row of a frame but the status row.
Frame list_rows(Frame f) {
    if (!f.empty()) f.pop_back();
    return f;
}

TEST(LongWork, ToggleStoppedAnywhereLeavesTheViewItStartedFromAsItWas) {
    Fixture fx;
    fx.config("\n180\n20\n");  // room for the status text before the position part
    tree_of(fx, 10, 300);      // the file walk visits 310 entries, the directory walk 10
    struct Case {
        const char* from;    // how the view is reached before the toggle
        const char* toggle;  // LShift or RShift
        const char* work;
        int64_t at;
        int64_t entries;  // what the status row says was done
    };
    const std::string filter_jpg = filter("*file_1*");
    const std::string tree_files = double_tap("LShift") + "wait 1.5\n";
    const std::string tree_dirs = double_tap("RShift") + "wait 1.5\n";
    for (const Case& c : std::vector<Case>{{"", "LShift", "walk", 1, 1},
                                           {"", "LShift", "walk", 155, 155},
                                           {"", "LShift", "walk", 310, 310},
                                           {"", "LShift", "lines", 100, 100},
                                           {"", "RShift", "walk", 5, 5},
                                           {"files", "LShift", "walk", 200, 200},
                                           {"files", "RShift", "walk", 10, 10},
                                           {"dirs", "LShift", "walk", 100, 100},
                                           {"filter", "LShift", "walk", 42, 42}}) {
        const std::string from = std::string(c.from) == "files"    ? tree_files
                                 : std::string(c.from) == "dirs"   ? tree_dirs
                                 : std::string(c.from) == "filter" ? filter_jpg
                                                                   : "";
        const Seen before = seen(fx, from);
        const Seen after = seen(fx, from + double_tap(c.toggle) + esc_at(c.work, c.at));
        const std::string what =
            std::string(c.from) + " " + c.toggle + " " + c.work + " " + std::to_string(c.at);
        ASSERT_FALSE(before.frame.empty()) << what << before.run.out;
        EXPECT_EQ(list_rows(after.frame), list_rows(before.frame)) << what;
        EXPECT_EQ(view_of(after.state), view_of(before.state)) << what;
        EXPECT_EQ(after.title, before.title) << what;
        const std::string noun = std::string(c.work) == "lines" ? " lines;" : " entries;";
        EXPECT_NE(
            status_of(after.frame)
                .find("[Status: DONE; LastKeyMouseInput: Pressed 'Double_" +
                      std::string(c.toggle[0] == 'L' ? "Left" : "Right") +
                      "SHIFTkey'; stopped with Esc after " + std::to_string(c.entries) + noun),
            std::string::npos)
            << what << "\n"
            << status_of(after.frame);
    }
}

TEST(LongWork, ATreeListLeftByAStoppedToggleIsWholeAndANewToggleWalksAgain) {
    Fixture fx;
    fx.config(kConfig);
    tree_of(fx, 4, 60);
    // The TreeFILE list; a TreeDIRECTORY toggle stopped; the statistics' switch to the tree
    // list shows the list that was there (no walk), as without the stopped toggle.
    const std::string to_files =
        double_tap("LShift") + "wait 1.5\n" + double_tap("LShift") + "wait 1.5\n";
    const Seen plain = seen(fx, to_files + hold_right_button() + "wait 1\n");
    const Seen stopped = seen(
        fx, to_files + double_tap("RShift") + esc_at("walk", 2) + hold_right_button() + "wait 1\n");
    EXPECT_EQ(list_rows(stopped.frame), list_rows(plain.frame));
    EXPECT_EQ(view_of(stopped.state), view_of(plain.state));
    EXPECT_EQ(item(plain.state, "FILECOUNT"), "60");
    // A toggle after the stopped one walks as if there had been none.
    const Seen once = seen(fx, double_tap("RShift") + "wait 1.5\n");
    const Seen again =
        seen(fx, double_tap("RShift") + esc_at("walk", 1) + double_tap("RShift") + "wait 1.5\n");
    EXPECT_EQ(list_rows(again.frame), list_rows(once.frame));
    EXPECT_EQ(view_of(again.state), view_of(once.state));
}

TEST(LongWork, StartUpStoppedGoesOnWithTheFirstEntriesOfTheWalk) {
    Fixture fx;
    fx.config(kConfig);
    tree_of(fx, 5, 100);
    const HeadlessResult whole = fx.run("trace\nwait 1\n");
    const std::vector<std::string> all = [&] {
        std::vector<std::string> lines;
        std::string line;
        for (char ch : whole.stdout) {
            if (ch != '\n') {
                line += ch;
            } else {
                lines.push_back(line);
                line.clear();
            }
        }
        return lines;
    }();
    ASSERT_EQ(all.size(), 106u);  // the walk path and its 105 entries
    for (int64_t at : {1, 50, 105}) {
        const HeadlessResult r = fx.run("trace\n" + esc_at("walk", at) + "mouse 1 1\nwait 0.3\n" +
                                        hold_right_button() + "wait 1\ndump\nstate\n");
        // The echo is the whole walk's first lines, the walk path's and `at` entries'.
        std::string expected;
        for (int64_t k = 0; k <= at; ++k) expected += all[static_cast<size_t>(k)] + "\n";
        EXPECT_EQ(r.stdout, expected) << at;
        const std::string report = " The walk was stopped with Esc after " + std::to_string(at) +
                                   " entries; the tree views show what it read.";
        EXPECT_NE(r.out.find(report), std::string::npos) << at;
        // The tree list holds the files among those entries, in the walk's order.
        int64_t files = 0;
        for (int64_t k = 1; k <= at; ++k)
            if (all[static_cast<size_t>(k)].rfind("FILE:", 0) == 0) ++files;
        const std::vector<std::string> states = state_lines(r);
        ASSERT_FALSE(states.empty()) << r.out;
        EXPECT_EQ(item(states.back(), "FILECOUNT"), std::to_string(std::max<int64_t>(files, 1)))
            << at;
    }
    // A listing stopped (after its first batch) leaves the tree unread.
    Fixture wide;
    wide.config(kConfig);
    for (int i = 0; i < 1500; ++i)
        wide.file("a_rather_long_name_of_an_entry_" + std::to_string(i), 1);
    const HeadlessResult listing = wide.run("trace\n" + esc_at("listing", 1) + "dump\n");
    EXPECT_EQ(listing.stdout, "");
    EXPECT_NE(listing.out.find(" The listing was stopped with Esc after "), std::string::npos);
    EXPECT_NE(listing.out.find(" entries; the tree was not read."), std::string::npos);
}

TEST(LongWork, StatisticsStoppedShowNoCountsAndSaySo) {
    Fixture fx;
    fx.config("\n100\n48\n");
    tree_of(fx, 3, 50);
    const HeadlessResult r =
        fx.run("wait 1\n" + double_tap("LShift") + "wait 1.5\n" + double_tap("LShift") +
               "wait 1.5\n" + kPressRight + esc_at("statistics", 50) + "dump\n");
    const std::vector<Frame> frames = r.frames(49);
    ASSERT_FALSE(frames.empty()) << r.out;
    const Frame& f = frames.back();
    EXPECT_NE(f[4].find("Counting stopped with Esc after 50 lines of 50."), std::string::npos)
        << f[4];
    for (const std::string& row : f) EXPECT_EQ(row.find("Found "), std::string::npos) << row;
    EXPECT_NE(f.back().find("Held 'RightButton' for 4 seconds; stopped with Esc after 50 lines;"),
              std::string::npos)
        << f.back();
}

TEST(LongWork, SortFilterAndEnterStoppedLeaveTheListAsItWas) {
    Fixture fx;
    fx.config("\n180\n20\n");
    for (int i = 0; i < 400; ++i) fx.file(joined("f", std::to_string((i * 37) % 400), ".txt"), i);
    // A directory of several batches, so that its listing looks between them.
    Fixture enter_fx;
    enter_fx.config("\n180\n20\n");
    enter_fx.file("a.txt", 1);
    for (int i = 0; i < 1500; ++i)
        enter_fx.file("big/a_rather_long_name_of_an_entry_" + std::to_string(i), 1);
    const int big = row_of(enter_fx, "big", "wait 1\n", kRows);
    ASSERT_GE(big, 1);
    struct Case {
        const Fixture& fx;
        std::string lead;  // to the line the command starts from
        std::string script;
        std::string status;
    };
    for (const Case& c :
         std::vector<Case>{{fx, "", press("F2") + esc_at("sort", 700),
                            "F2 released; stopped with Esc after 700 records;"},
                           {fx, "", start_filter("*1*") + esc_at("filter", 300),
                            "Released '/'; stopped with Esc after 300 lines;"},
                           {enter_fx, down_to(big - 1), press("Enter") + esc_at("listing", 1),
                            "Enter released; stopped with Esc after "}}) {
        const Seen before = seen(c.fx, c.lead + "wait 0.5\n");
        const Seen after = seen(c.fx, c.lead + c.script);
        EXPECT_EQ(list_rows(after.frame), list_rows(before.frame)) << c.status;
        EXPECT_EQ(view_of(after.state), view_of(before.state)) << c.status;
        EXPECT_EQ(after.title, before.title) << c.status;
        EXPECT_NE(status_of(after.frame).find(c.status), std::string::npos)
            << status_of(after.frame);
    }
}

TEST(LongWork, ACloseInTheMiddleOfEachLongCommandEndsTheProgramWithStatusZero) {
    Fixture fx;
    fx.config("\n100\n48\n");
    tree_of(fx, 5, 200);
    for (int i = 0; i < 1500; ++i)
        fx.file("big/a_rather_long_name_of_an_entry_" + std::to_string(i), 1);
    const std::string to_files = "wait 1\n" + double_tap("LShift") + "wait 1.5\n";
    for (const std::string& script :
         {std::string("after-work listing 1\nclose\nwait 5\n"),
          std::string("after-work walk 100\nclose\nwait 5\n"),
          "wait 1\n" + double_tap("RShift") + "after-work walk 3\nclose\nwait 5\n",
          to_files + double_tap("LShift") + "after-work lines 1000\nclose\nwait 5\n",
          to_files + kPressRight + "after-work statistics 100\nclose\nwait 5\n",
          "wait 1\n" + press("F4") + "after-work sort 10\nclose\nwait 5\n",
          "wait 1\n" + start_filter("*a*") + "after-work filter 10\nclose\nwait 5\n"}) {
        const HeadlessResult r = fx.run(script + "dump\n");
        EXPECT_EQ(r.status, 0) << script;
        EXPECT_EQ(r.out.substr(r.out.size() >= 5 ? r.out.size() - 5 : 0), "exit\n") << script;
    }
}

TEST(LongWork, ProgressShowsOnlyOnTheStatusRowOfWorkThatTakesAWhile) {
    Fixture fx;
    fx.config("\n100\n20\n");
    tree_of(fx, 10, 2000);
    // At the default rate a toggle of 2,010 entries takes 2 ms: no progress frame. At 2,000
    // entries a second it takes a second: progress every 0.2 s from 0.3 s on, on the status
    // row alone, the bar filled against the walk start-up counted.
    for (const char* rate : {"", "workrate 2000\n"}) {
        const HeadlessResult r = fx.run(std::string("wait 1\nmouse 1 1\nwait 0.3\n") + rate +
                                        "trace\n" + double_tap("LShift") + "wait 3\n");
        const std::vector<Frame> frames = r.frames(kRows);
        std::vector<std::string> progress;
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::string& row = status_of(frames[i]);
            if (row.rfind("[Status: BUSY; \u2591", 0) != 0) continue;
            progress.push_back(row);
            // Nothing but the status row changed since the frame before.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(list_rows(frames[i]), list_rows(frames[i - 1]));
        }
        if (*rate == '\0') {
            EXPECT_TRUE(progress.empty()) << progress.front();
            continue;
        }
        // The walk's 2,010 entries and then its 2,000 lines, each about a second.
        ASSERT_GE(progress.size(), 6u);
        EXPECT_NE(
            progress.front().find("To skip the rest, press 'Esc', 600 entries, 2,000 entries/s]"),
            std::string::npos)
            << progress.front();
        EXPECT_NE(progress.back().find("lines"), std::string::npos) << progress.back();
    }
}

TEST(LongWork, ProgressOnANarrowWindowKeepsToItsRow) {
    Fixture fx;
    fx.config("\n30\n10\n");
    tree_of(fx, 3, 300);
    const HeadlessResult r = fx.run("workrate 200\ntrace\nwait 3\n");
    bool seen_count = false;
    for (const Frame& f : r.frames(11)) {
        const std::string& row = f.back();
        if (row.find("entries") == std::string::npos) continue;
        seen_count = true;
        EXPECT_EQ(row.back(), ']') << row;
    }
    EXPECT_TRUE(seen_count) << r.out;
}

// The rows of the frames a run dumped, at the size its last state line gives.
std::vector<Frame> frames_at_last_size(const HeadlessResult& r) {
    const std::vector<std::string> states = state_lines(r);
    if (states.empty()) return {};
    const std::string size = item(states.back(), "frame");
    return r.frames(std::stoul(size.substr(size.find('x') + 1)));
}

// Input at awkward moments of long work. Each case ends with the program ended by its close
// (status 0) or working: at the status row the case leads to, with the whole file tree read.
TEST(LongWork, InputAtAwkwardMomentsLeavesTheProgramWorking) {
    Fixture fx;
    fx.config(kConfig);
    tree_of(fx, 5, 200);
    Fixture prompt;  // the rows not configured: start-up ends in the resize prompt
    prompt.config("\n100\n");
    tree_of(prompt, 5, 200);
    const std::string toggle = "mouse 1 1\nwait 0.3\n" + double_tap("LShift");
    const std::string walk_all = "wait 1\n" + toggle + "wait 2\n";
    const std::string toggled = "Pressed 'Double_LeftSHIFTkey'";
    struct Case {
        const Fixture& fx;
        const char* what;
        std::string script;
        std::string status;  // in the last status row; empty: the window was closed
    };
    for (const Case& c : std::vector<Case>{
             {fx, "Esc twice in a toggle",
              "wait 1\n" + toggle + "after-work walk 100\ntap Esc\ntap Esc\nwait 1\n" + walk_all,
              toggled + ";"},
             {fx, "a close while a stop unwinds",
              "wait 1\n" + toggle + "after-work walk 100\ntap Esc\nclose\nwait 5\n", ""},
             {fx, "a close twice",
              "wait 1\n" + toggle + "after-work walk 100\nclose\nclose\nwait 5\n", ""},
             {fx, "a close before the first progress frame", "after-work walk 1\nclose\nwait 5\n",
              ""},
             {fx, "resized to 1 row while busy",
              "wait 1\n" + toggle +
                  "after-work walk 100\nresize 100 1\nwait 2\nresize 100 21\nwait 1\n",
              toggled + ";"},
             {fx, "resized to 30 columns while busy",
              "wait 1\n" + toggle + "after-work walk 100\nresize 30 21\nwait 2\n",
              "[Status: DONE; "},
             {fx, "a key held across the walk",
              "wait 1\nmouse 1 1\nwait 0.3\ndown Down\n" + double_tap("LShift") +
                  "wait 2\nup Down\nwait 1\n",
              toggled + ";"},
             {prompt, "Esc in the start-up walk, then the resize prompt",
              "after-work walk 100\ntap Esc\nwait 4\ntap Enter\nwait 1\n" + walk_all,
              toggled + ";"},
             {prompt, "Esc in the resize prompt", "wait 4\ntap Esc\nwait 1\n" + walk_all,
              toggled + ";"},
             {prompt, "a close in the resize prompt", "wait 4\nclose\nwait 5\n", ""}}) {
        const HeadlessResult r = c.fx.run(c.script + "state\ndump\n");
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
        if (c.status.empty()) {
            EXPECT_EQ(r.out.substr(r.out.size() >= 5 ? r.out.size() - 5 : 0), "exit\n") << c.what;
            continue;
        }
        const std::vector<std::string> states = state_lines(r);
        ASSERT_FALSE(states.empty()) << c.what << "\n" << r.out;
        EXPECT_EQ(item(states.back(), "FILECOUNT"), "200") << c.what;
        const std::vector<Frame> frames = frames_at_last_size(r);
        ASSERT_FALSE(frames.empty()) << c.what;
        EXPECT_NE(status_of(frames.back()).find(c.status), std::string::npos)
            << c.what << ": " << status_of(frames.back());
    }
}

// The tree changed under the walks: grown before a toggle, whose bar against the last count
// then stays full, and grown and cut in the middle of another toggle's walk. Each walk ends
// as usual, the next reads the tree as it is now, and the program holds the descriptors and
// threads it held before.
TEST(LongWork, ATreeThatChangesUnderTheWalks) {
    Fixture fx;
    fx.config(kConfig);
    tree_of(fx, 5, 200);
    int pauses = 0;
    std::vector<std::string> files_before, threads_before, files_after, threads_after;
    auto without_pauses = [](std::vector<std::string> files) {
        std::erase_if(files,
                      [](const std::string& f) { return f.find("/pause-") != std::string::npos; });
        std::sort(files.begin(), files.end());
        return files;
    };
    RunOptions options;
    options.at_pause = [&](pid_t pid) {
        switch (pauses++) {
            case 0:  // after start-up: 1,000 files more
                files_before = without_pauses(open_files_of(pid));
                threads_before = threads_of(pid);
                for (int i = 0; i < 1000; ++i) fx.file("d1/more_" + std::to_string(i), 1);
                break;
            case 1:  // in the middle of a walk: two folders gone, one new
                fs::remove_all(fx.start() / "d3");
                fs::remove_all(fx.start() / "d4");
                for (int i = 0; i < 300; ++i) fx.file("new/file_" + std::to_string(i), 1);
                break;
            default:
                files_after = without_pauses(open_files_of(pid));
                threads_after = threads_of(pid);
        }
    };
    const std::string toggle = double_tap("LShift");
    const HeadlessResult r =
        fx.run("wait 1\nmouse 1 1\nwait 0.3\npause\nworkrate 2000\ntrace\n" + toggle + "wait 2\n" +
                   toggle + "after-work walk 600\npause\nwait 2\n" + toggle +
                   "wait 2\nstate\ndump\npause\n",
               options);
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(pauses, 3) << r.out;
    EXPECT_EQ(files_after, files_before);
    EXPECT_EQ(threads_after.size(), threads_before.size());
    // The first toggle walked 1,205 entries against the 205 start-up counted: its bar is full
    // (100 columns less 16) and no longer.
    const std::string full = "[Status: BUSY; " + [] {
        std::string bar;
        for (int i = 0; i < 84; ++i) bar += "\u2591";
        return bar;
    }() + "]";
    bool full_seen = false;
    for (const Frame& f : r.frames(kRows)) {
        if (status_of(f) == full) full_seen = true;
        EXPECT_EQ(status_of(f).find(full.substr(0, full.size() - 1) + "\u2591"), std::string::npos);
    }
    EXPECT_TRUE(full_seen);
    // The last toggle read the tree as it is now.
    int64_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(fx.start()))
        if (e.is_regular_file()) ++files;
    const std::vector<std::string> states = state_lines(r);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(item(states.back(), "FILECOUNT"), std::to_string(files));
    EXPECT_EQ(files, 1000 + 200 - 80 + 300);
}

}  // namespace
}  // namespace brimlow::testing
