// F12: the torus replaces the list with the frames Torus draws and the two readout lines, takes
// only Up, Down and Esc, and gives the list back on Esc.
#include "torus/torus.h"

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace brimlow::testing {
namespace {

constexpr size_t kListRows = 48;

// A press and release a few frames apart (each frame of the torus takes one virtual ms).
std::string quick_tap(const std::string& key) {
    return "down " + key + "\nwait 0.004\nup " + key + "\nwait 0.004\n";
}

constexpr const char* kSizeReadout = "HorSize x VerSize (use Up and Down):";
constexpr const char* kFpsReadout = "Frames-Per-Second (real-time rendering):";

// The number the frames-per-second readout shows at the start of `row` (digits between two
// blanks), or -1.
long readout_fps(const std::string& row) {
    const std::string prefix = std::string(kFpsReadout) + " ";
    if (row.rfind(prefix, 0) != 0) return -1;
    const size_t end = row.find_first_not_of("0123456789", prefix.size());
    if (end == prefix.size() || end == std::string::npos || row[end] != ' ') return -1;
    return std::stol(row.substr(prefix.size(), end - prefix.size()));
}

// Window rows 1..48 while frame `n` (from 1) of the animation shows at the start size: buffer
// row I from its column 1, the two readouts printed over the start of rows 47 and 48.
Frame torus_frame(long n) {
    float angle = 0;
    for (long k = 1; k < n; ++k) angle += 0.01f;
    std::string buffer(100 * 302, ' ');
    Torus(buffer.data(), 100, 302, angle, angle, 32, 68, 90, 42);
    Frame rows;
    for (size_t r = 1; r <= kListRows; ++r) rows.push_back(buffer.substr(r * 302 + 1, 186));
    const std::string size = std::string(kSizeReadout) + " 42 x 90 ";
    const std::string fps = std::string(kFpsReadout) + " " + std::to_string(n) + " ";
    rows[kListRows - 2].replace(0, size.size(), size);
    rows[kListRows - 1].replace(0, fps.size(), fps);
    return rows;
}

TEST(Torus, F12ShowsTheTorusUntilEsc) {
    Fixture fx;
    fx.config("\n186\n48\n");
    for (int i = 0; i < 20; ++i) fx.file("file" + std::to_string(i), 100 * i);
    std::string script = "wait 2\ndump\n";
    script += "tap F12\nwait 0.1\ndump\n";  // the release of F12 starts it; it keeps running
    for (const char* key : {"a", "Left", "Space", "F12", "PgDn", "Right"}) script += quick_tap(key);
    script += "dump\n";
    script += quick_tap("Up") + "dump\n";
    script += quick_tap("Down") + quick_tap("Down") + "dump\n";
    script += "tap Esc\nwait 0.5\ndump\n";
    const std::vector<Frame> f = fx.run(script).frames();
    ASSERT_EQ(f.size(), 6u);
    const Frame& list = f[0];

    // The torus: frame n of the animation, where n is the readout's average (in the first
    // second it is the number of frames drawn); the status row untouched.
    long last = 0;
    for (size_t k = 1; k <= 4; ++k) {
        const long n = readout_fps(f[k][kListRows - 1]);
        ASSERT_GT(n, last) << "dump " << k << ": " << f[k][kListRows - 1];
        last = n;
        EXPECT_EQ(f[k][kListRows], list[kListRows]) << k;
    }
    for (size_t k = 1; k <= 2; ++k) {
        const Frame want = torus_frame(readout_fps(f[k][kListRows - 1]));
        for (size_t r = 0; r < kListRows; ++r)
            EXPECT_EQ(f[k][r], want[r]) << k << ", row " << r + 1;
    }
    // Other keys, the F12 among them, were ignored (dump 2 above); Up and Down resize.
    auto size_of = [](const Frame& frame) { return frame[kListRows - 2].substr(0, 45); };
    EXPECT_EQ(size_of(f[3]), std::string(kSizeReadout) + " 44 x 93 ");
    EXPECT_EQ(size_of(f[4]), std::string(kSizeReadout) + " 40 x 87 ");
    // Esc: the list as it was, the status row included.
    EXPECT_EQ(f[5], list);
}

}  // namespace
}  // namespace brimlow::testing
