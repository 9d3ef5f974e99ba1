// The counting walk's echo on a terminal and in a pipe, for both walks (one thread, helper
// threads): a terminal (a pseudo-terminal in raw mode, so the line discipline passes every
// byte) is shown each path with its control bytes and backslashes escaped; a pipe gets the
// path's bytes unchanged. And the echo into a pipe that nobody reads yet: it holds a bounded
// number of bytes, looks at its progress while it waits, stops when that says so, and gives a
// reader that comes late every line in order.
#include "scan/echo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scan/parallel.h"
#include "scan/reference.h"
#include "scan/scan.h"
#include "scan/workers.h"
#include "tests/joined.h"
#include "tests/unit/scan/temp_tree.h"

namespace {

using scan_test::TempTree;
using scan_test::text_from_child;

enum class Sink { Terminal, Pipe };

struct Walker {
    const char* name;
    int helpers;  // 0: the one-thread walk
};
const Walker kWalkers[] = {{"one thread", 0}, {"2 helpers", 2}};

// What the counting walk of `root` wrote to its standard output when that was `sink`. In a
// child process, which reads the other end on a thread of its own while the walk writes.
std::string echoed(const std::string& root, Sink sink, const Walker& walker) {
    const auto out = text_from_child([&]() -> std::string {
        int read_end = -1, write_end = -1;
        if (sink == Sink::Terminal) {
            if (openpty(&read_end, &write_end, nullptr, nullptr, nullptr) != 0) _exit(6);
            termios mode;
            if (tcgetattr(write_end, &mode) != 0) _exit(6);
            cfmakeraw(&mode);  // no "\n" to "\r\n"
            if (tcsetattr(write_end, TCSANOW, &mode) != 0) _exit(6);
        } else {
            int fds[2];
            if (pipe(fds) != 0) _exit(6);
            read_end = fds[0];
            write_end = fds[1];
        }
        std::string text;
        // Ends at the end of the pipe, or with EIO once no descriptor of the terminal is open.
        std::thread reader([&] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = read(read_end, buffer, sizeof buffer);
                if (n > 0) {
                    text.append(buffer, static_cast<size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    break;
                }
            }
        });
        std::fflush(stdout);
        if (dup2(write_end, STDOUT_FILENO) != STDOUT_FILENO) _exit(6);
        close(write_end);
        if (walker.helpers == 0) {
            int64_t entries = 0, fld = 0, fls = 0;
            treedumpMORE(root.c_str(), 0, 0, entries, fld, fls);
        } else {
            scan::Workers workers(walker.helpers);
            scan::TreeCounts counts;
            scan::count_walk(workers, root.c_str(), counts);
        }
        close(STDOUT_FILENO);
        reader.join();
        close(read_end);
        return text;
    });
    return out ? *out : "(the child failed)";
}

// The bytes a shown text stands for: "\\" a backslash, "\ooo" the byte of three octal
// digits; none for a backslash followed by anything else.
std::optional<std::string> read_back(const std::string& shown) {
    std::string bytes;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            bytes += shown[i];
        } else if (i + 1 < shown.size() && shown[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (i + 3 < shown.size() && shown[i + 1] >= '0' && shown[i + 1] <= '3' &&
                   shown[i + 2] >= '0' && shown[i + 2] <= '7' && shown[i + 3] >= '0' &&
                   shown[i + 3] <= '7') {
            bytes += static_cast<char>((shown[i + 1] - '0') * 64 + (shown[i + 2] - '0') * 8 +
                                       (shown[i + 3] - '0'));
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

// Names that would drive a terminal, with what the terminal is shown instead.
struct Name {
    std::string bytes, shown;
};
const Name kNames[] = {
    {"esc\x1b[31mred", "esc\\033[31mred"},  // a colour change
    {"bel\a", "bel\\007"},
    {"cr\rover", "cr\\015over"},  // back to the line's start
    {"back\bspace", "back\\010space"},
    {"line\nfeed", "line\\012feed"},  // one line per entry on the terminal
    {"del\x7f", "del\\177"},
    {"csi\2332J", "csi\\2332J"},                            // a lone C1 byte: clears the screen
    {"utf-8 csi \302\2332J", "utf-8 csi \\302\\2332J"},     // the same control in UTF-8
    {"overlong \xc0\x9b", "overlong \xc0\\233"},            // not UTF-8: C1 byte escaped, 0xC0 kept
    {"cut \xe2\x80", "cut \xe2\\200"},                      // a sequence cut short
    {"\x01\x1f\x7f\x80\x9f", "\\001\\037\\177\\200\\237"},  // nothing but controls
    {"back\\slash", "back\\\\slash"},                       // so the shown text reads back
    {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x93\x81 nb\xc2\xa0sp",
     "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x93\x81 nb\xc2\xa0sp"},  // valid UTF-8, kept
    {"latin-1 \xe9t\xe9", "latin-1 \xe9t\xe9"},  // bytes above 159 outside UTF-8, kept
};
// A directory named with an operating system command (sets the window title) and a file in it.
const Name kDirectory = {"title\x1b]0;owned\a", "title\\033]0;owned\\007"};

TEST(EchoOnATerminal, PathsAreEscapedForTheTerminalAndStreamedToAPipe) {
    TempTree tree;
    for (const Name& n : kNames) tree.file(n.bytes);
    tree.dir(kDirectory.bytes);
    tree.file(kDirectory.bytes + "/f");
    const std::string& root = tree.root();
    // The walk's order: the stream's, a directory's lines right after its own.
    std::string terminal = "FLDR:" + root + "/\n", pipe = terminal;
    for (const std::string& entry : tree.stream_order("")) {
        if (entry == kDirectory.bytes) {
            terminal += "FLDR:" + root + "/" + kDirectory.shown + "/\nFILE:" + root + "/" +
                        kDirectory.shown + "/f\n";
            pipe += "FLDR:" + root + "/" + entry + "/\nFILE:" + root + "/" + entry + "/f\n";
        }
        for (const Name& n : kNames) {
            if (entry != n.bytes) continue;
            terminal += "FILE:" + root + "/" + n.shown + "\n";
            pipe += "FILE:" + root + "/" + n.bytes + "\n";
        }
    }
    for (const Walker& walker : kWalkers) {
        SCOPED_TRACE(walker.name);
        EXPECT_EQ(echoed(root, Sink::Terminal, walker), terminal);
        EXPECT_EQ(echoed(root, Sink::Pipe, walker), pipe);
    }
}

// A chain of directories named with 255 control bytes each, down to files whose paths are the
// longest a walk echoes (4,095 bytes): on the terminal four times as long, past one of the
// echo's blocks over the whole chain, and nothing but printable ASCII and line feeds; read
// back, the pipe's bytes.
TEST(EchoOnATerminal, LongestPathOfControlBytes) {
    TempTree tree;
    const std::string controls = "\x01\x1b\x07\x7f\x80\x9b\x9f\x0d";
    const size_t longest = scan::PATH_BUFFER_BYTES - 1;  // the NUL takes the last byte
    std::string relative;
    size_t length = tree.root().size(), level = 0;
    while (longest - length > 256) {  // more than a slash and a longest name left
        const size_t name = std::min<size_t>(255, longest - length - 3);  // "/x" stays
        relative += brimlow::testing::joined(
            relative.empty() ? "" : "/", std::string(name, controls[level++ % controls.size()]));
        tree.dir(relative);
        length += 1 + name;
    }
    const std::string file = relative + "/" + std::string(longest - length - 1, '\x1b');
    tree.file(file);
    ASSERT_EQ(tree.path(file).size(), longest);
    for (char c = 1; c <= 16; ++c) tree.file(relative + "/" + std::string(longest - length - 1, c));

    for (const Walker& walker : kWalkers) {
        SCOPED_TRACE(walker.name);
        const std::string pipe = echoed(tree.root(), Sink::Pipe, walker);
        ASSERT_NE(pipe.find("FILE:" + tree.path(file) + "\n"), std::string::npos);
        const std::string terminal = echoed(tree.root(), Sink::Terminal, walker);
        EXPECT_GT(terminal.size(), scan::Echo::kBlockBytes);
        size_t unprintable = 0;
        for (char c : terminal)
            if (c != '\n' && (c < 0x20 || c > 0x7e)) ++unprintable;
        EXPECT_EQ(unprintable, 0u);
        EXPECT_EQ(read_back(terminal), pipe);
    }
}

// ---- an echo that waits for its reader ----

// A progress that answers each look with answer(number of the look, count told). It asks for
// no looks of its own: the looks are those the work makes while it waits.
class Answering final : public scan::Progress {
  public:
    explicit Answering(std::function<bool(int, int64_t)> answer) : answer_(std::move(answer)) {
        next_look_ = std::numeric_limits<int64_t>::max();
    }
    int looks = 0;

  private:
    bool look(int64_t done) override { return answer_(++looks, done); }
    std::function<bool(int, int64_t)> answer_;
};

// Fills the pipe whose write end is `fd` to the brim; the bytes it took.
size_t fill(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string some(4096, 'z');
    size_t filled = 0;
    for (ssize_t n; (n = write(fd, some.data(), some.size())) > 0;)
        filled += static_cast<size_t>(n);
    fcntl(fd, F_SETFL, flags);
    return filled;
}

std::string read_to_end(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    return text;
}

// Line k of `count`, 4,096 bytes each ("FILE:", a path naming k, a line feed), so that
// Echo::kBlockBytes holds a whole number of them.
std::string path_of(int k) {
    std::string path = "/line " + std::to_string(k) + " ";
    path.resize(4096 - 6, static_cast<char>('a' + k % 26));
    return path;
}
std::string lines_of(int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += "FILE:" + path_of(k) + "\n";
    return text;
}

// Standard output a pipe already full, which nobody reads while 400 lines are echoed: the
// echo takes Echo::kBlocks blocks of lines, then waits, looking at its progress all the while,
// until a look says stop; then the rest is dropped at once. A reader that comes afterwards
// gets the lines that were taken, the first ones in order, once the program waits for them.
TEST(EchoWaits, AFullPipeHoldsItsBlocksAndLooksUntilTheProgressSaysStop) {
    const auto out = scan_test::text_from_child([]() -> std::string {
        int fds[2];
        if (pipe(fds) != 0) _exit(6);
        const size_t filled = fill(fds[1]);
        if (dup2(fds[1], STDOUT_FILENO) != STDOUT_FILENO) _exit(6);
        close(fds[1]);
        Answering progress([](int look, int64_t) { return look < 5; });
        bool stopped = false;
        {
            scan::Echo echo(progress);
            for (int k = 0; k < 400; ++k) echo.line("FILE:", path_of(k).data(), 4096 - 6, "\n");
            stopped = echo.stopped();
        }
        std::string text;
        std::thread reader([&] { text = read_to_end(fds[0]); });
        scan::wait_for_echo(60);
        close(STDOUT_FILENO);
        reader.join();
        const std::string echoed = text.substr(std::min(filled, text.size()));
        const size_t lines = echoed.size() / 4096;
        return "looks " + std::to_string(progress.looks) + (stopped ? ", stopped" : "") + ", " +
               std::to_string(lines) + " lines" +
               (echoed == lines_of(static_cast<int>(lines)) ? ", the first in order" : "");
    });
    const size_t held = scan::Echo::kBlocks * (scan::Echo::kBlockBytes / 4096);
    EXPECT_EQ(out.value_or("(the child failed)"),
              "looks 5, stopped, " + std::to_string(held) + " lines, the first in order");
}

// The reader comes only at the third look of an echo that waits: it gets every line, in
// order, as a file would, and the echo was not stopped.
TEST(EchoWaits, AReaderThatComesLateGetsEveryLine) {
    const auto out = scan_test::text_from_child([]() -> std::string {
        int fds[2];
        if (pipe(fds) != 0) _exit(6);
        if (dup2(fds[1], STDOUT_FILENO) != STDOUT_FILENO) _exit(6);
        close(fds[1]);
        std::string text;
        std::thread reader;
        Answering progress([&](int look, int64_t) {
            if (look == 3) reader = std::thread([&] { text = read_to_end(fds[0]); });
            return true;
        });
        bool stopped = true;
        {
            scan::Echo echo(progress);
            for (int k = 0; k < 400; ++k) echo.line("FILE:", path_of(k).data(), 4096 - 6, "\n");
            stopped = echo.stopped();
        }
        close(STDOUT_FILENO);
        if (reader.joinable()) reader.join();
        return std::string(progress.looks >= 3 ? "waited" : "did not wait") +
               (stopped ? ", stopped" : "") +
               (text == lines_of(400) ? ", every line"
                                      : ", " + std::to_string(text.size()) + " bytes");
    });
    EXPECT_EQ(out.value_or("(the child failed)"), "waited, every line");
}

// The counting walk on helpers into a full pipe: held by its echo, it ends as soon as its
// progress says stop at a look where the count stands still, as stopped work does (2), with
// fewer entries than the tree has; what its echo wrote is the first lines of the whole echo.
TEST(EchoWaits, AWalkHeldByItsEchoEndsWhenItsProgressSaysStop) {
    TempTree tree;
    for (int d = 0; d < 10; ++d) {
        const std::string dir = brimlow::testing::joined("d", std::to_string(d));
        tree.dir(dir);
        for (int f = 0; f < 600; ++f)
            tree.file(brimlow::testing::joined(dir, "/", std::to_string(f), std::string(200, 'n')));
    }
    const std::string whole = echoed(tree.root(), Sink::Pipe, kWalkers[1]);
    ASSERT_GT(whole.size(), 64u * 1024 + scan::Echo::kBlocks * scan::Echo::kBlockBytes);
    const auto out = scan_test::text_from_child([&]() -> std::string {
        int fds[2];
        if (pipe(fds) != 0) _exit(6);
        const size_t filled = fill(fds[1]);
        if (dup2(fds[1], STDOUT_FILENO) != STDOUT_FILENO) _exit(6);
        close(fds[1]);
        int64_t last = -1, standing = 0;
        Answering progress([&](int, int64_t done) {
            standing = done == last ? standing + 1 : 0;
            last = done;
            return standing < 3;
        });
        scan::Workers workers(2);
        scan::TreeCounts counts;
        const int32_t result = scan::count_walk(workers, tree.root().c_str(), counts, {}, progress);
        std::string text;
        std::thread reader([&] { text = read_to_end(fds[0]); });
        scan::wait_for_echo(60);
        close(STDOUT_FILENO);
        reader.join();
        const std::string echoed = text.substr(std::min(filled, text.size()));
        return "result " + std::to_string(result) +
               (counts.entries < 6010 ? ", fewer entries" : ", every entry") +
               (!echoed.empty() && whole.compare(0, echoed.size(), echoed) == 0
                    ? ", a prefix of the echo"
                    : ", not a prefix");
    });
    EXPECT_EQ(out.value_or("(the child failed)"), "result 2, fewer entries, a prefix of the echo");
}

}  // namespace
