// The view mode's steps: from every mode the commands can reach, every command keeps the
// invariants (one list in view, the switch's other side never Directory and outside Directory
// mode the list in view) and leaves the three mode flags as the commands have always set them,
// also in the middle of a TreeFILE toggle and after a stopped one.
#include "state/mode.h"

#include <gtest/gtest.h>

#include <compare>
#include <deque>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace brimlow {
namespace {

const char* name_of(Mode m) {
    switch (m) {
        case Mode::Directory: return "Directory";
        case Mode::TreeFile: return "TreeFile";
        case Mode::TreeDirectory: return "TreeDirectory";
        case Mode::Hex: return "Hex";
    }
    return "?";
}

std::string describe(const ViewMode& m) {
    return std::string(name_of(m.view())) + " (other side " + name_of(m.side()) + ")" +
           (m.file_toggle_running() ? ", TreeFILE toggle running" : "");
}

// The three flags as the commands set them, by the rules of the program: -1/0 inverted with
// each switch of DIRORTREE_FLAG, 1/0 for the other two.
struct Flags {
    int64_t dir_or_tree = -1, pool = 1, dir_only = 0;
    auto operator<=>(const Flags&) const = default;
};

Flags flags_of(const ViewMode& m) {
    return {m.DIRORTREE_FLAG(), m.TREEDUMPPOOLFLAG(), m.TREEDUMPPOOL_DIRONLYFLAG()};
}

std::string describe(const Flags& f) {
    return std::to_string(f.dir_or_tree) + "/" + std::to_string(f.pool) + "/" +
           std::to_string(f.dir_only);
}

void expect_invariants(const ViewMode& m, const std::string& how) {
    const std::string where = how + ": " + describe(m);
    EXPECT_NE(m.side(), Mode::Directory) << where;
    if (m.view() != Mode::Directory) {
        EXPECT_EQ(m.side(), m.view()) << where;
    }
    EXPECT_EQ(m.tree(), m.view() == Mode::TreeFile || m.view() == Mode::TreeDirectory) << where;
    const Flags f = flags_of(m);
    EXPECT_TRUE(f.dir_or_tree == -1 || f.dir_or_tree == 0) << where;
    EXPECT_TRUE(f.pool == 0 || f.pool == 1) << where;
    EXPECT_TRUE(f.dir_only == 0 || f.dir_only == 1) << where;
    if (m.file_toggle_running()) return;
    // At rest the flags name exactly one view.
    const bool directory = f.dir_or_tree == -1;
    const bool tree_file = !directory && f.pool == 1 && f.dir_only == 0;
    const bool tree_directory = !directory && f.pool == 0 && f.dir_only == 1;
    const bool hex = !directory && f.pool == 0 && f.dir_only == 0;
    EXPECT_EQ(directory + tree_file + tree_directory + hex, 1) << where;
    EXPECT_EQ(directory, m.view() == Mode::Directory) << where;
    EXPECT_EQ(tree_file, m.view() == Mode::TreeFile) << where;
    EXPECT_EQ(tree_directory, m.view() == Mode::TreeDirectory) << where;
    EXPECT_EQ(hex, m.view() == Mode::Hex) << where;
    if (directory) {
        EXPECT_NE(f.pool + f.dir_only, 2) << where;
    }
}

// One command's change of the mode, with the same change of the flags as the commands make
// it: `step` on the mode, `flags` on the flags. `in_directory_only`: Enter, which runs in
// Directory mode alone.
struct Command {
    const char* name;
    void (*step)(ViewMode&);
    void (*flags)(Flags&);
    bool in_directory_only;
};

void files_toggle_flags(Flags& f) {
    f.dir_or_tree = ~f.dir_or_tree;
    f.pool = 1;
    f.dir_only = 0;
}
void directories_toggle_flags(Flags& f) {
    if (f.dir_or_tree != 0)
        f.dir_or_tree = ~f.dir_or_tree;
    else if (f.dir_only == 1)
        f.dir_or_tree = ~f.dir_or_tree;
    f.dir_only = 1;
    f.pool = 0;
}

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {"TreeFILE toggle",
         [](ViewMode& m) {
             m.file_toggle_begins();
             m.tree_files_toggled();
         },
         files_toggle_flags, false},
        {"TreeFILE toggle stopped",
         [](ViewMode& m) {
             const ViewMode before = m;
             m.file_toggle_begins();
             m = before;
         },
         [](Flags&) {}, false},
        {"TreeDIRECTORY toggle", [](ViewMode& m) { m.tree_directories_toggled(); },
         directories_toggle_flags, false},
        {"Enter on a file",
         [](ViewMode& m) { m.hex_opened(); },
         [](Flags& f) {
             f.pool = 0;
             f.dir_only = 0;
             f.dir_or_tree = ~f.dir_or_tree;
         },
         true},
        {"the directory/tree switch", [](ViewMode& m) { m.switched(); },
         [](Flags& f) { f.dir_or_tree = ~f.dir_or_tree; }, false},
    };
    return all;
}

// Every mode the commands reach from start-up, each with the flags the commands give it.
TEST(ViewMode, EveryCommandFromEveryModeKeepsTheInvariantsAndTheFlags) {
    std::deque<std::pair<ViewMode, std::string>> todo = {{ViewMode(), "start-up"}};
    EXPECT_EQ(flags_of(ViewMode()), Flags{});
    std::set<std::tuple<Mode, Mode>> seen = {{Mode::Directory, Mode::TreeFile}};
    std::set<Flags> printed = {Flags{}};
    while (!todo.empty()) {
        const auto [from, path] = todo.front();
        todo.pop_front();
        expect_invariants(from, path);
        for (const Command& c : commands()) {
            if (c.in_directory_only && from.view() != Mode::Directory) continue;
            const std::string how = path + ", " + c.name;
            // The flags while a TreeFILE toggle walks: TREEDUMPPOOLFLAG 1, the others kept.
            ViewMode walking = from;
            walking.file_toggle_begins();
            expect_invariants(walking, how + " (walking)");
            Flags during = flags_of(from);
            during.pool = 1;
            EXPECT_EQ(flags_of(walking), during) << how;
            printed.insert(flags_of(walking));

            ViewMode to = from;
            c.step(to);
            Flags want = flags_of(from);
            c.flags(want);
            EXPECT_EQ(flags_of(to), want) << how << ": " << describe(flags_of(to)) << " against "
                                         << describe(want);
            EXPECT_FALSE(to.file_toggle_running()) << how;
            expect_invariants(to, how);
            printed.insert(flags_of(to));
            if (seen.insert({to.view(), to.side()}).second) todo.emplace_back(to, how);
        }
    }
    // The four views, Directory mode with each of the three others on the switch's far side.
    EXPECT_EQ(seen.size(), 6u);
    // What a state line can show: those six, and a TreeFILE toggle's walk from Directory mode
    // with TreeDIRECTORY beside it or from TreeDIRECTORY (both other flags 1).
    const std::set<Flags> all = {{-1, 1, 0}, {-1, 0, 1}, {-1, 0, 0}, {0, 1, 0},
                                 {0, 0, 1},  {0, 0, 0},  {-1, 1, 1}, {0, 1, 1}};
    EXPECT_EQ(printed, all);
}

// Where each command goes from each of the six modes: the toggles' table (app/cmd_modes.h),
// Enter's hex view, and the switch there and back.
TEST(ViewMode, EachCommandGoesWhereItsTableSays) {
    auto directory_with = [](Mode side) {
        ViewMode m(side);
        m.switched();
        return m;
    };
    const ViewMode starts[] = {directory_with(Mode::TreeFile), directory_with(Mode::TreeDirectory),
                               directory_with(Mode::Hex),      ViewMode(Mode::TreeFile),
                               ViewMode(Mode::TreeDirectory),  ViewMode(Mode::Hex)};
    struct Row {
        Mode files_view, files_side, directories_view, directories_side, switch_view;
    };
    // One row per start, in the order above.
    const Row rows[] = {
        {Mode::TreeFile, Mode::TreeFile, Mode::TreeDirectory, Mode::TreeDirectory, Mode::TreeFile},
        {Mode::TreeFile, Mode::TreeFile, Mode::TreeDirectory, Mode::TreeDirectory,
         Mode::TreeDirectory},
        {Mode::TreeFile, Mode::TreeFile, Mode::TreeDirectory, Mode::TreeDirectory, Mode::Hex},
        {Mode::Directory, Mode::TreeFile, Mode::TreeDirectory, Mode::TreeDirectory,
         Mode::Directory},
        {Mode::Directory, Mode::TreeFile, Mode::Directory, Mode::TreeDirectory, Mode::Directory},
        {Mode::Directory, Mode::TreeFile, Mode::TreeDirectory, Mode::TreeDirectory,
         Mode::Directory},
    };
    for (size_t i = 0; i < std::size(starts); ++i) {
        const ViewMode& from = starts[i];
        const Row& want = rows[i];
        const std::string where = describe(from);
        ViewMode files = from;
        files.file_toggle_begins();
        files.tree_files_toggled();
        EXPECT_EQ(files.view(), want.files_view) << where;
        EXPECT_EQ(files.side(), want.files_side) << where;
        ViewMode directories = from;
        directories.tree_directories_toggled();
        EXPECT_EQ(directories.view(), want.directories_view) << where;
        EXPECT_EQ(directories.side(), want.directories_side) << where;
        ViewMode there = from;
        there.switched();
        EXPECT_EQ(there.view(), want.switch_view) << where;
        there.switched();
        EXPECT_EQ(there, from) << where;  // the switch back restores the mode whole
        if (from.view() == Mode::Directory) {
            ViewMode hex = from;
            hex.hex_opened();
            EXPECT_EQ(hex.view(), Mode::Hex) << where;
            EXPECT_EQ(hex.side(), Mode::Hex) << where;
        }
    }
}

}  // namespace
}  // namespace brimlow
