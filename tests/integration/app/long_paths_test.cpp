// Entries whose paths pass 4,096 bytes: the walks leave them out, and the program says how
// many, in start-up's report, on the status row after a toggle and below the tree views'
// lines until the next walk, at any width.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/integration/app/harness.h"
#include "tests/joined.h"

namespace brimlow::testing {
namespace {

constexpr size_t kRows = 49;  // 48 list rows and the status row
// The file walk leaves out four; the directory walk, which makes lines of directories only,
// the directory.
constexpr const char* kFilesLeftOut = "4 entries were left out: their paths pass 4,096 bytes";
constexpr const char* kDirectoriesLeftOut = "1 entry was left out: its path passes 4,096 bytes";

const std::string kDoubleLShift =
    "down LShift\nwait 0.05\nup LShift\nwait 0.15\ndown LShift\nwait 0.05\nup LShift\nwait 1.5\n";
const std::string kDoubleRShift =
    "down RShift\nwait 0.05\nup RShift\nwait 0.15\ndown RShift\nwait 0.05\nup RShift\nwait 1.5\n";

// Below the start, a directory whose path is 3,900 bytes long, and in it: a file of a
// 195-byte name, whose path is 4,096 bytes, one past the buffer with its NUL; one of 250
// bytes; a directory of 200, with a file in it that no walk reaches; a file of 194 bytes,
// whose path fits exactly but whose tree line does not. The file walk leaves out these four,
// the directory walk the directory. Beside them "ok", listed. Returns the 3,900-byte
// directory.
fs::path long_paths(Fixture& fx) {
    const fs::path deep = directory_of_length(fx.start(), 3900);
    const int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_GE(fd, 0);
    for (const std::string& name :
         {std::string(195, 'a'), std::string(250, 'c'), std::string(194, 'b'), std::string("ok")}) {
        const int f = openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644);
        EXPECT_GE(f, 0) << name.size();
        close(f);
    }
    const std::string dir(200, 'e');
    EXPECT_EQ(mkdirat(fd, dir.c_str(), 0755), 0);
    const int inside = openat(fd, dir.c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_GE(inside, 0);
    close(openat(inside, "unreached", O_WRONLY | O_CREAT, 0644));
    close(inside);
    close(fd);
    return deep;
}

// The rows below a tree view's lines, joined: the notes. Each row's text is to begin in
// column 2, the row right after the last line is to be empty, and nothing may pass `width`.
std::string notes_below(const Frame& f, const std::string& state, size_t width) {
    const size_t lines = std::stoul(item(state, "FILECOUNT"));
    EXPECT_LT(lines + 1, kRows - 1) << "no rows free below the list";
    for (size_t row = 0; row < lines; ++row) EXPECT_NE(trimmed(f[row]), "") << row;
    EXPECT_EQ(trimmed(f[lines]), "");
    std::string notes;
    for (size_t row = lines + 1; row + 1 < kRows; ++row) {
        const std::string text = trimmed(f[row]);
        if (text.empty()) continue;
        EXPECT_LE(text.size() - 1, width) << text;
        EXPECT_EQ(text.find_first_not_of(' '), 1u) << text;
        if (!notes.empty()) notes += ' ';
        notes += text.substr(1);
    }
    return notes;
}

TEST(LongPaths, TheTreeViewsSayHowManyEntriesWereLeftOutUntilTheNextWalk) {
    for (const size_t columns : {30, 186}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        Fixture fx;
        fx.config(joined("\n", std::to_string(columns), "\n48\n"));
        const fs::path deep = long_paths(fx);
        if (columns == 186) {  // start-up's report says so
            const std::vector<Frame> start_up = fx.run("trace\nwait 2\n").frames(kRows);
            bool reported = false;
            for (const Frame& frame : start_up)
                for (const std::string& row : frame)
                    reported |= row.find("10:00:00 " + std::string(kFilesLeftOut) + ".") == 0;
            EXPECT_TRUE(reported);
        }
        RunOptions options;
        bool removed = false;
        options.at_pause = [&](pid_t) {
            // The long entries go: the next walk leaves nothing out.
            const int fd = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
            for (const std::string& name :
                 {std::string(195, 'a'), std::string(250, 'c'), std::string(194, 'b')})
                unlinkat(fd, name.c_str(), 0);
            const std::string dir(200, 'e');
            const int inside = openat(fd, dir.c_str(), O_RDONLY | O_DIRECTORY);
            unlinkat(inside, "unreached", 0);
            close(inside);
            removed = unlinkat(fd, dir.c_str(), AT_REMOVEDIR) == 0;
            close(fd);
        };
        // TreeFILE, TreeDIRECTORY; then without the long entries, TreeDIRECTORY walked again
        // (through the directory view) and TreeFILE.
        const HeadlessResult r =
            fx.run("wait 2\nmouse 1 1\nwait 0.1\n" + kDoubleLShift + "dump\nstate\n" +
                       kDoubleRShift + "dump\nstate\n" + "pause\n" + kDoubleRShift + kDoubleRShift +
                       "dump\nstate\n" + kDoubleRShift + kDoubleLShift + "dump\nstate\n",
                   options);
        ASSERT_EQ(r.status, 0);
        ASSERT_TRUE(removed);
        const std::vector<std::string> states = state_lines(r);
        ASSERT_EQ(states.size(), 4u) << r.out;
        const std::vector<Frame> f = r.frames(kRows);
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(item(states[0], "TREEDUMPPOOLFLAG"), "1");
        EXPECT_EQ(item(states[1], "TREEDUMPPOOL_DIRONLYFLAG"), "1");
        EXPECT_EQ(item(states[2], "TREEDUMPPOOL_DIRONLYFLAG"), "1");
        EXPECT_EQ(item(states[3], "TREEDUMPPOOLFLAG"), "1");
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(item(states[i], "DIRORTREE_FLAG"), "0") << i;
        EXPECT_EQ(notes_below(f[0], states[0], columns - 5), std::string(kFilesLeftOut) + ".");
        EXPECT_EQ(notes_below(f[1], states[1], columns - 5),
                  std::string(kDirectoriesLeftOut) + ".");
        EXPECT_EQ(notes_below(f[2], states[2], columns - 5), "");
        EXPECT_EQ(notes_below(f[3], states[3], columns - 5), "");
        // TreeFILE lists "ok" alone.
        EXPECT_EQ(item(states[0], "FILECOUNT"), "1");
        if (columns == 186) {
            // The toggles' status row says it too.
            EXPECT_NE(f[0][kRows - 1].find("'; " + std::string(kFilesLeftOut) + ";"),
                      std::string::npos)
                << f[0][kRows - 1];
            EXPECT_NE(f[1][kRows - 1].find("'; " + std::string(kDirectoriesLeftOut) + ";"),
                      std::string::npos)
                << f[1][kRows - 1];
            EXPECT_EQ(f[2][kRows - 1].find("left out"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace brimlow::testing
