/*
 * Fills the colour table, changes entries with clamping and reads them back at 6-bit precision.
 */
#include "console/palette.h"

#include <algorithm>
#include <cmath>

namespace console {

namespace {
constexpr std::array<uint32_t, Palette::kSize> kVga = {
    0x000000, 0x0000A8, 0x00A800, 0x00A8A8, 0xA80000, 0xA800A8, 0xA85400, 0xA8A8A8,
    0x545454, 0x5454FC, 0x54FC54, 0x54FCFC, 0xFC5454, 0xFC54FC, 0xFCFC54, 0xFCFCFC};

uint8_t clamp_component(int64_t c) { return static_cast<uint8_t>(std::clamp<int64_t>(c, 0, 255)); }
// The divisor is slightly above 255 / 64, so 255 gives 63.99998 and floors to 63; dividing by
// exactly 255 / 64 would give 64, outside six bits.
uint8_t six_bit(uint8_t c) { return static_cast<uint8_t>(std::floor(c / 3.984376)); }
}  // namespace

Palette::Palette() {
    for (int i = 0; i < kSize; ++i)
        entries_[i] = Rgb{static_cast<uint8_t>(kVga[i] >> 16), static_cast<uint8_t>(kVga[i] >> 8),
                          static_cast<uint8_t>(kVga[i])};
}

void Palette::set(int64_t index, int64_t red, int64_t green, int64_t blue) {
    if (index < 0 || index >= kSize) return;
    const Rgb c{clamp_component(red), clamp_component(green), clamp_component(blue)};
    // Setting an equal colour must not bump version_, or back ends would recolour for nothing.
    if (entries_[index] == c) return;
    entries_[index] = c;
    ++version_;
}

Rgb Palette::read6(int64_t index) const {
    const Rgb c = get(index);
    return Rgb{six_bit(c.red), six_bit(c.green), six_bit(c.blue)};
}

}  // namespace console
