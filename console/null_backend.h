// A back end that does nothing: no window, no input, a clock standing at its default. Tests
// derive from it and override what they need (a settable clock, say).
#pragma once

#include "console/backend.h"

namespace console {

class NullBackend : public Backend {
public:
    double monotonic() override { return 0; }
    void sleep_until(double) override {}
    LocalTime local_time() override { return {}; }
    void poll(KeyState&, MouseQueue&) override {}
    void screen_resized(int64_t, int64_t, const Font&) override {}
    void present(TextScreen&, const Palette&, const Font&) override {}
    void set_title(const std::string&) override {}
    int64_t resize_width() override { return 0; }
    int64_t resize_height() override { return 0; }
    std::string clipboard(const std::function<bool()>&) override { return {}; }
};

}  // namespace console
