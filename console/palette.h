// The 16-entry palette of 24-bit colours. Cells hold palette indices; colours are looked up
// when a frame is presented, so changing an entry recolours the whole screen.
#pragma once

#include <array>
#include <cstdint>

namespace console {

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

class Palette {
public:
    Palette();  // the standard 16 colours of the VGA text palette
    static constexpr int kSize = 16;
    void set(int64_t index, int64_t red, int64_t green, int64_t blue);  // components clamped 0-255
    Rgb get(int64_t index) const { return entries_[index & 15]; }
    // An entry at 6-bit precision: each 8-bit component c reads as floor(c / 3.984376).
    Rgb read6(int64_t index) const;
    // Bumped on every change, so a back end knows when to recolour.
    uint64_t version() const { return version_; }

private:
    std::array<Rgb, kSize> entries_;
    uint64_t version_ = 0;
};

}  // namespace console
