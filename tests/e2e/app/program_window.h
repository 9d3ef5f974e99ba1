// What the tests of the program in its real window share: a shell command's output, the PPM
// pictures the headless driver writes, and the window compared with such a picture.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/console/harness.h"

namespace e2e {

// Output of a shell command, without the last line end.
inline std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
};

inline Picture read_ppm(const std::filesystem::path& path) {
    Picture p;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> p.width >> p.height >> max;
    in.get();
    if (magic != "P6") return {};
    p.pixels.resize(size_t(p.width) * p.height);
    for (uint32_t& px : p.pixels) {
        unsigned char rgb[3];
        in.read(reinterpret_cast<char*>(rgb), 3);
        px = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
    }
    return p;
}

// Whether the screen at (x, y) comes to show `expected` pixel for pixel within `timeout_ms`
// (the program draws at its own pace: the screen is read again until it matches); if not, how
// many pixels differed the last time and where the first of them was.
inline ::testing::AssertionResult window_shows(int x, int y, const Picture& expected,
                                               int timeout_ms = kPatience) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const Grab grab = grab_root(x, y, expected.width, expected.height);
        size_t differing = 0, first = 0;
        const bool read = grab.width == expected.width && grab.height == expected.height;
        if (read)
            for (size_t i = 0; i < expected.pixels.size(); ++i)
                if (grab.pixels[i] != expected.pixels[i] && differing++ == 0) first = i;
        if (read && differing == 0) return ::testing::AssertionSuccess();
        if (Clock::now() > deadline) {
            if (!read) return ::testing::AssertionFailure() << "the window could not be read";
            return ::testing::AssertionFailure()
                   << differing << " pixels differ, the first at x " << first % expected.width
                   << ", y " << first / expected.width;
        }
        sleep_ms(50);
    }
}

// The id of the program's window once its title has the main form (start-up is through), or
// "" after `timeout_ms`.
inline std::string program_window(int timeout_ms = 2 * kPatience) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const std::string window =
            capture("xdotool search --name 'revision 7[+][+][+]; Directory: ' 2>/dev/null | head -1");
        if (!window.empty() || Clock::now() > deadline) return window;
        sleep_ms(100);
    }
}

}  // namespace e2e
