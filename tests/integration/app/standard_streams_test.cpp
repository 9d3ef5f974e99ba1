// The program's standard streams on the headless back end: started with descriptors 0, 1 and 2
// closed, it finds them on /dev/null and runs as ever. Its echo into a pipe that drains late
// is byte for byte what a file gets; a reader that goes away in the middle of the walk, or a
// full disk, ends the echo and nothing else; into a full pipe that nobody reads, Esc, a close,
// and a close then Esc in the walk end as they do elsewhere, and the driver ends without the
// reader, having written the first lines of the echo or none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "scan/echo.h"

namespace brimlow::testing {
namespace {

constexpr size_t kRows = 21;
constexpr const char* kConfig = "\n100\n20\n";

std::string descriptor_target(pid_t pid, int fd) {
    char target[PATH_MAX] = "";
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "(closed)";
}

// A small tree: a folder of files, and one with a folder in it.
void small_tree(Fixture& fx) {
    fx.config(kConfig);
    for (int i = 0; i < 30; ++i) fx.file("a/file" + std::to_string(i), 10);
    fx.file("b/c/deep.txt", 3);
}

// A frame with the list's modification times blanked, for frames of two runs: the fixture's
// parent (the ".." line) may be written to between them (a pause's pictures), in the same
// second or the next.
Frame without_times(Frame frame) {
    static const std::regex stamp(
        "[0-9]{4}_[0-9]{2}/[A-Z][a-z]{2}-[0-9]{2}_[0-9]{2}:[0-9]{2}:[0-9]{2}");
    for (std::string& row : frame) row = std::regex_replace(row, stamp, "(time)");
    return frame;
}

TEST(StandardStreams, AllThreeClosedAreFoundOnDevNull) {
    Fixture fx;
    small_tree(fx);
    const HeadlessResult plain = fx.run("wait 3\ndump\n");
    std::vector<std::string> targets;
    RunOptions options;
    options.close_standard = true;
    options.at_pause = [&](pid_t pid) {
        for (int fd = 0; fd <= 2; ++fd) targets.push_back(descriptor_target(pid, fd));
    };
    const HeadlessResult closed = fx.run("wait 3\npause\ndump\n", options);
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(targets, std::vector<std::string>(3, "/dev/null"));
    ASSERT_FALSE(plain.frames(kRows).empty());
    ASSERT_FALSE(closed.frames(kRows).empty());
    EXPECT_EQ(without_times(closed.frames(kRows).back()),
              without_times(plain.frames(kRows).back()));
}

// A tree whose echo is well past what a pipe and the echo's own blocks hold: 9,000 files
// with long names in 30 folders.
void large_tree(Fixture& fx) {
    fx.config(kConfig);
    for (int d = 0; d < 30; ++d)
        for (int f = 0; f < 300; ++f)
            fx.file("folder" + std::to_string(d) + "/" + std::to_string(f) + std::string(150, 'n'),
                    1);
}

// A pipe whose ends the driver does not inherit (its standard output is dup'ed from one).
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read >= 0) close(read);
        read = -1;
    }
    void close_write() {
        if (write >= 0) close(write);
        write = -1;
    }
    // Bytes waiting in the pipe, and how many it holds.
    int waiting() const {
        int n = 0;
        return ioctl(read, FIONREAD, &n) == 0 ? n : -1;
    }
    int capacity() const { return fcntl(read, F_GETPIPE_SZ); }
    // Writes into it until it is full; the bytes written.
    size_t fill() {
        const int flags = fcntl(write, F_GETFL);
        fcntl(write, F_SETFL, flags | O_NONBLOCK);
        const std::string some(4096, 'z');
        size_t filled = 0;
        for (ssize_t n; (n = ::write(write, some.data(), some.size())) > 0;)
            filled += static_cast<size_t>(n);
        fcntl(write, F_SETFL, flags);
        return filled;
    }
    // Reads up to `most` bytes (to the end when the writers are gone).
    std::string take(size_t most = SIZE_MAX) {
        std::string text;
        char buffer[65536];
        while (text.size() < most) {
            const ssize_t n = ::read(read, buffer, std::min(sizeof buffer, most - text.size()));
            if (n > 0)
                text.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        return text;
    }
};

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(StandardStreams, APipeThatDrainsLateGetsTheBytesAFileGets) {
    Fixture fx;
    large_tree(fx);
    const HeadlessResult file = fx.run("wait 3\ndump\n");
    Pipe pipe;
    ASSERT_GT(file.stdout.size(),
              static_cast<size_t>(pipe.capacity()) + scan::Echo::kBlocks * scan::Echo::kBlockBytes);
    std::string late;
    bool held = false;
    // The reader starts once the pipe has stood full, its bytes unchanged, for a while: the
    // program waits for it.
    std::thread reader([&] {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(60);
        auto still_since = steady_clock::now();
        int last = -1;
        while (steady_clock::now() < deadline && !held) {
            const int waiting = pipe.waiting();
            if (waiting != last || waiting < pipe.capacity() / 2) {
                last = waiting;
                still_since = steady_clock::now();
            }
            held = steady_clock::now() - still_since > milliseconds(300);
            std::this_thread::sleep_for(milliseconds(10));
        }
        late = pipe.take();
    });
    RunOptions options;
    options.standard_output = pipe.write;
    const HeadlessResult piped = fx.run("wait 3\ndump\n", options);
    pipe.close_write();
    reader.join();
    EXPECT_TRUE(held);
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(late == file.stdout) << late.size() << " bytes against " << file.stdout.size();
    ASSERT_FALSE(piped.frames(kRows).empty());
    EXPECT_EQ(without_times(piped.frames(kRows).back()), without_times(file.frames(kRows).back()));
}

// A reader that reads 100 KB and goes away, and a disk that is full: the echo ends there,
// the program goes on as ever (SIGPIPE does not end it), and the reader got the echo's first
// bytes.
TEST(StandardStreams, AReaderThatGoesAwayOrAFullDiskEndsTheEchoOnly) {
    Fixture fx;
    large_tree(fx);
    const HeadlessResult file = fx.run("wait 3\ndump\n");
    {
        Pipe pipe;
        std::string first;
        std::thread reader([&] {
            first = pipe.take(100 * 1024);
            pipe.close_read();
        });
        RunOptions options;
        options.standard_output = pipe.write;
        const HeadlessResult r = fx.run("wait 3\ndump\n", options);
        reader.join();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(first.size(), 100u * 1024);
        EXPECT_TRUE(starts_with(file.stdout, first));
        ASSERT_FALSE(r.frames(kRows).empty());
        EXPECT_EQ(without_times(r.frames(kRows).back()), without_times(file.frames(kRows).back()));
    }
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    RunOptions options;
    options.standard_output = full;
    const HeadlessResult r = fx.run("wait 3\ndump\n", options);
    close(full);
    EXPECT_EQ(r.status, 0);
    ASSERT_FALSE(r.frames(kRows).empty());
    EXPECT_EQ(without_times(r.frames(kRows).back()), without_times(file.frames(kRows).back()));
}

// Standard output a pipe already full, which nobody reads while the program runs: Esc in the
// walk goes on with what was read and the script's end ends the driver; a close ends it at
// once with status 0, and so does a close followed by Esc. None waits for the reader; what
// the reader finds afterwards is the first lines of the echo (or nothing).
TEST(StandardStreams, AFullPipeThatNobodyReadsHoldsNothing) {
    Fixture fx;
    large_tree(fx);
    const HeadlessResult file = fx.run("wait 3\ndump\n");
    struct Case {
        const char* what;
        const char* script;
        bool ends;  // the program ends ("exit"), else the script runs out
    };
    const Case cases[] = {
        {"Esc", "trace\nafter-work walk 1\ntap Esc\nwait 3\ndump\n", false},
        {"a close", "after-work walk 1\nclose\nwait 3\n", true},
        {"a close, then Esc", "after-work walk 1\nclose\ntap Esc\nwait 3\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pipe pipe;
        const size_t filled = pipe.fill();
        RunOptions options;
        options.standard_output = pipe.write;
        options.watchdog = 30;  // a hang is ended, and shows as a failed status
        const HeadlessResult r = fx.run(c.script, options);
        pipe.close_write();
        const std::string echoed = pipe.take().substr(filled);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.size() >= 5 && r.out.substr(r.out.size() - 5) == "exit\n", c.ends);
        if (!c.ends) {
            EXPECT_NE(r.out.find(" The walk was stopped with Esc after 1 entries;"),
                      std::string::npos);
        }
        EXPECT_TRUE(starts_with(file.stdout, echoed)) << echoed.size() << " bytes";
    }
}

}  // namespace
}  // namespace brimlow::testing
