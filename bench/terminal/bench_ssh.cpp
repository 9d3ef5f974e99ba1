// bench_ssh [--presses N] TREE
//
// What the program sends over SSH, counted on the wire (byte-counter as ssh's ProxyCommand, both
// ways, SSH's own framing included), to an sshd on 127.0.0.1 that this starts:
// - in a terminal (ssh -t, brimlow --terminal on a pseudo-terminal read by libvterm, answering
//   as a terminal with the keyboard protocol): the start-up, an idle second after the first, a
//   PgDn of the directory list and of the tree list of files;
// - in its window (ssh -X, the window on an Xvfb of the client's): the start-up, an idle
//   second, a PgDn of the directory list.
// Targets for the terminal: a PgDn of a full list at most 64 KB, an idle second at most 1 KB.
//
// TREE should hold a directory of at least 48 entries (a full directory list) and many files:
// ../shared/tools/make-tree /tmp/tree-100k 100000.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/program_home.h"
#include "tests/e2e/terminal/sshd.h"
#include "tests/integration/terminal/pty_terminal.h"

namespace {

namespace fs = std::filesystem;
using bench::capture;
using bench::sleep_for;
using brimlow::testing::Bytes;
using brimlow::testing::read_counts;

void report(const char* what, Bytes a, Bytes b, double per = 1) {
    std::printf("  %-44s down %10.0f bytes, up %8.0f bytes\n", what,
                static_cast<double>(b.down - a.down) / per, static_cast<double>(b.up - a.up) / per);
}

void terminal(const brimlow::testing::Sshd& sshd, const fs::path& home, const fs::path& tree,
              const fs::path& log, int presses) {
    std::printf("terminal over ssh -t:\n");
    brimlow::testing::PtyTerminal t(sshd.ssh("cd '" + tree.string() + "' && exec '" +
                                                 (home / "brimlow").string() + "' --terminal",
                                             log),
                                    tree, {});
    auto status = [&] { return t.row_text(49); };
    auto done = [&] { return status().rfind("[Status: DONE", 0) == 0; };
    if (!t.wait_for(done, 300)) {
        std::printf("  the list did not show\n");
        return;
    }
    t.settle(1, 5);
    report("start-up, to the first list", Bytes{}, read_counts(log));
    const Bytes idle = read_counts(log);
    t.settle(5, 5);
    report("idle, a second (over 5 s)", idle, read_counts(log), 5);
    auto pages = [&](const char* what) {
        const Bytes before = read_counts(log);
        for (int i = 0; i < presses; ++i) {
            t.send("\x1b[6~");
            t.settle(0.05, 0.05);
            t.send("\x1b[6;1:3~");
            t.settle(0.3, 2);
        }
        report(what, before, read_counts(log), presses);
    };
    pages("a PgDn of the directory list");
    for (const char* bytes :
         {"\x1b[57441u", "\x1b[57441;2:3u", "", "\x1b[57441u", "\x1b[57441;2:3u"}) {
        t.send(bytes);
        t.settle(0.05, 0.1);
    }
    t.wait_for([&] { return done() && status().find("Double_Left") != std::string::npos; }, 300);
    t.settle(1, 5);
    pages("a PgDn of the tree list of files");
    t.send("\x1b[57442;5u\x1b[113;5u");
    t.wait_exit(15);
}

void window(const brimlow::testing::Sshd& sshd, const fs::path& bin, const fs::path& home,
            const fs::path& tree, const fs::path& log, int presses) {
    std::printf("window over ssh -X:\n");
    e2e::Xvfb x("1920x1200x24");
    const pid_t ssh = e2e::spawn(sshd.ssh("cd '" + tree.string() + "' && exec '" +
                                              (home / "brimlow").string() + "' > /dev/null",
                                          log, "-X"),
                                 -1);
    std::string window;
    for (int i = 0; i < 600 && window.empty(); ++i) {
        window = capture(
            "xdotool search --name 'Brimlow, 186x49, revision .*; Directory: ' 2>/dev/null | head "
            "-1");
        if (window.empty()) sleep_for(0.1);
    }
    if (window.empty()) {
        std::printf("  the window did not show\n");
        kill(ssh, SIGTERM);
        waitpid(ssh, nullptr, 0);
        return;
    }
    window.pop_back();
    sleep_for(2);
    report("start-up, to the first list", Bytes{}, read_counts(log));
    e2e::run({"xdotool", "mousemove", "--window", window, "10", "10"});
    sleep_for(1);
    const Bytes idle = read_counts(log);
    sleep_for(5);
    report("idle, a second (over 5 s)", idle, read_counts(log), 5);
    auto pages = [&](const char* what) {
        const Bytes before = read_counts(log);
        for (int i = 0; i < presses; ++i) {
            e2e::run({"xdotool", "key", "Next"});
            sleep_for(0.5);
        }
        report(what, before, read_counts(log), presses);
    };
    pages("a PgDn of the directory list");
    // A double tap of left Shift: the tree list of files, once its walk is over.
    e2e::run({(bin / "xtest-send").string(), "double", "Shift_L", "0.2"});
    for (int i = 0; i < 600; ++i) {
        if (capture("xdotool getwindowname " + window).find("Directory: ") == std::string::npos)
            break;
        sleep_for(0.1);
        if (i > 50) break;
    }
    sleep_for(10);
    pages("a PgDn of the tree list of files");
    kill(ssh, SIGTERM);
    waitpid(ssh, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    int presses = 10;
    std::string tree;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--presses" && i + 1 < argc)
            presses = std::max(1, std::atoi(argv[++i]));
        else
            tree = arg;
    }
    if (tree.empty() || !fs::is_directory(tree)) {
        std::fprintf(stderr, "usage: bench_ssh [--presses N] TREE\n");
        return 2;
    }
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    const fs::path dir = fs::temp_directory_path() / ("bench-ssh-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path home = bench::make_program_home(bin, dir / "home");
    {
        brimlow::testing::Sshd sshd(dir / "ssh");
        if (!sshd.ready()) {
            std::fprintf(stderr, "bench_ssh: sshd did not start\n");
            return 1;
        }
        const fs::path canonical = fs::canonical(tree);
        terminal(sshd, home, canonical, dir / "terminal-bytes", presses);
        window(sshd, bin, home, canonical, dir / "window-bytes", presses);
    }
    fs::remove_all(dir);
}
