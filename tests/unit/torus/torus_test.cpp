// The torus frame: byte for byte the frame of the point-by-point reference, with each of its
// loops; the edges it never draws on; the part of the ramp it can reach.
#include "torus/torus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/unit/torus/torus_reference.h"
#include "torus/torus_detail.h"

namespace {

using torus_detail::Loop;

constexpr int32_t kRows = 100, kColumns = 302;  // the animation's frame buffer

struct Frame {
    int32_t rows = kRows, columns = kColumns;
    float A = 0, B = 0;
    int32_t rowOffset = 32, columnOffset = 68, columnScale = 90, rowScale = 42;
};

// The angle the animation reaches after `frames` steps of 0.01f.
float angle_after(int frames) {
    float a = 0;
    for (int k = 0; k < frames; ++k) a += 0.01f;
    return a;
}

std::string reference(const Frame& f) {
    std::string buffer(static_cast<size_t>(f.rows) * f.columns, ' ');
    torus_test::torus_reference(buffer.data(), f.rows, f.columns, f.A, f.B, f.rowOffset,
                                f.columnOffset, f.columnScale, f.rowScale);
    return buffer;
}

std::string drawn(const Frame& f, Loop loop) {
    std::string buffer(static_cast<size_t>(f.rows) * f.columns, ' ');
    if (loop == Loop::Automatic) {
        Torus(buffer.data(), f.rows, f.columns, f.A, f.B, f.rowOffset, f.columnOffset,
              f.columnScale, f.rowScale);
    } else {
        torus_detail::torus_frame(buffer.data(), f.rows, f.columns, f.A, f.B, f.rowOffset,
                                  f.columnOffset, f.columnScale, f.rowScale, loop);
    }
    return buffer;
}

// Where two frames first differ, for the failure message.
std::string first_difference(const std::string& want, const std::string& got, int32_t columns) {
    for (size_t k = 0; k < want.size(); ++k) {
        if (want[k] != got[k]) {
            return "row " + std::to_string(k / columns) + ", column " +
                   std::to_string(k % columns) + ": want '" + want[k] + "', got '" + got[k] + "'";
        }
    }
    return "none";
}

std::vector<std::pair<const char*, Loop>> loops() {
    std::vector<std::pair<const char*, Loop>> l = {{"Torus", Loop::Automatic},
                                                   {"baseline", Loop::Baseline}};
    if (torus_detail::cpu_has_avx2()) l.emplace_back("avx2", Loop::Avx2);
    return l;
}

TEST(Torus, FramesMatchThePointByPointReference) {
    const struct {
        const char* name;
        Frame frame;
    } cases[] = {
        {"start", {}},
        // In these two frames one cell changes when a multiply and an add are fused.
        {"after 1316 frames", {kRows, kColumns, angle_after(1316), angle_after(1316)}},
        {"largest, after 1211 frames",
         {kRows, kColumns, angle_after(1211), angle_after(1211), 32, 68, 144, 78}},
        {"smallest, after 2400 frames",
         {kRows, kColumns, angle_after(2400), angle_after(2400), 32, 68, 75, 32}},
        {"small buffer, odd angles and negative scale", {9, 13, 1.3f, -0.7f, 4, -5, -40, 30}},
    };
    for (const auto& c : cases) {
        const std::string want = reference(c.frame);
        EXPECT_GT(want.size() - std::count(want.begin(), want.end(), ' '), 50u) << c.name;
        for (const auto& [loop_name, loop] : loops()) {
            const std::string got = drawn(c.frame, loop);
            EXPECT_TRUE(got == want) << c.name << ", " << loop_name << ": first difference at "
                                     << first_difference(want, got, c.frame.columns);
        }
    }
}

TEST(Torus, WritesOnlyTheCellsItCovers) {
    const Frame f{};
    std::string buffer(static_cast<size_t>(kRows) * kColumns, '\x01');
    Torus(buffer.data(), f.rows, f.columns, f.A, f.B, f.rowOffset, f.columnOffset, f.columnScale,
          f.rowScale);
    const std::string blank_based = reference(f);
    for (size_t k = 0; k < buffer.size(); ++k) {
        ASSERT_EQ(buffer[k] == '\x01', blank_based[k] == ' ') << k;
    }
    // Nothing at all for an empty shape.
    char untouched = '?';
    Torus(&untouched, 0, 1, 0, 0, 0, 0, 90, 42);
    Torus(&untouched, 1, -5, 0, 0, 0, 0, 90, 42);
    EXPECT_EQ(untouched, '?');
}

TEST(Torus, NeverDrawsRowZeroOrColumnZero) {
    // At the largest size the torus overhangs the top and left edges; centred on cell (0, 0) a
    // quarter of it lies on row 0 and column 0 themselves.
    const struct { int32_t row, column; } centres[] = {{32, 68}, {0, 0}, {1, 1}};
    for (const auto& centre : centres) {
        bool row1 = false, column1 = false;
        for (int frames = 0; frames < 2513; frames += 157) {
            const float angle = angle_after(frames);
            const Frame f{kRows, kColumns, angle, angle, centre.row, centre.column, 144, 78};
            const std::string b = drawn(f, Loop::Automatic);
            for (int32_t c = 0; c < kColumns; ++c) {
                ASSERT_EQ(b[c], ' ') << "row 0, column " << c << ", frame " << frames;
                row1 |= b[kColumns + c] != ' ';
            }
            for (int32_t r = 0; r < kRows; ++r) {
                ASSERT_EQ(b[r * kColumns], ' ') << "row " << r << ", column 0, frame " << frames;
                column1 |= b[r * kColumns + 1] != ' ';
            }
        }
        EXPECT_TRUE(row1 && column1) << "centre " << centre.row << ", " << centre.column;
    }
}

TEST(Torus, BrightnessNeverAboveEleven) {
    // Frames across a whole turn of the animation (8 pi in 2513 steps).
    const std::string allowed = ".,-~:;=!|s+x";
    std::set<char> seen;
    for (int frames = 0; frames <= 2513; frames += 41) {
        const Frame f{kRows, kColumns, angle_after(frames), angle_after(frames)};
        for (char ch : drawn(f, Loop::Automatic)) {
            if (ch == ' ') continue;
            ASSERT_NE(allowed.find(ch), std::string::npos) << "'" << ch << "', frame " << frames;
            seen.insert(ch);
        }
    }
    EXPECT_EQ(seen.size(), allowed.size());  // every one of the twelve shows up, 'x' included
}

}  // namespace
