// Esc during the hex-view filter: the filter stops after the record it was typed at and
// swallows the release of Esc, whether Esc is still held or already up again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/cmd_filter.h"
#include "console/console.h"
#include "console/null_backend.h"
#include "console/system.h"
#include "list/hex.h"

namespace brimlow {
namespace {

// Releases Esc on the poll after `polls_left` more.
class ReleasingBackend : public console::NullBackend {
  public:
    int polls_left = -1;
    void poll(console::KeyState& keys, console::MouseQueue&) override {
        if (polls_left > 0 && --polls_left == 0) keys.release(console::key::Esc);
    }
};

class FilterEsc : public ::testing::Test {
  protected:
    FilterEsc() : con(backend) {
        path = std::filesystem::temp_directory_path() / ("brimlow-esc-" + std::to_string(getpid()));
        std::ofstream(path, std::ios::binary) << std::string(64 * 20000, 'x');
        con.NewScreen(186, 49);
        s.XDIMCOL = 186;
        s.YDIMROW = 48;
        s.mode = ViewMode(Mode::Hex);
        EXPECT_TRUE(open_hex_file(s, path.string()));
    }
    ~FilterEsc() override {
        console::CloseFile(s.FFF);
        std::filesystem::remove(path);
    }
    ReleasingBackend backend;
    console::Console con;
    State s;
    std::filesystem::path path;
};

TEST_F(FilterEsc, AlreadyReleasedEscEndsTheWaitWithoutAnotherPress) {
    // Pressed and released, both shown and queued before the filter takes the typed Esc: its
    // release is cleared with the keyboard, and no further press must be needed.
    con.keys().press(console::key::Esc);
    con.keys().advance(true);
    con.keys().release(console::key::Esc);
    con.keys().advance(true);
    con.keys().advance(true);
    EXPECT_EQ(filter_hex_view(s, con, "X"), 1);
    EXPECT_EQ(s.ISESCRELEASED, 1);
}

TEST_F(FilterEsc, HeldEscIsAwaitedAndItsReleaseSwallowed) {
    con.keys().press(console::key::Esc);
    con.keys().advance(true);
    backend.polls_left = 50;
    EXPECT_EQ(filter_hex_view(s, con, "x"), 1);
    EXPECT_EQ(s.ISESCRELEASED, 1);
    EXPECT_EQ(backend.polls_left, 0);  // it waited for the release
    EXPECT_EQ(con.KeyDown(console::key::Esc), 0);
    for (int i = 0; i < 3; ++i) con.Display();  // nothing of Esc is left for the main loop
    EXPECT_EQ(con.KeyHit(), 0);
}

}  // namespace
}  // namespace brimlow
