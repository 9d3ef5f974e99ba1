// Fuzzes the terminal's input reader. Input: one byte for where to cut, then the bytes the
// terminal sends.
//
// Checked: bytes cut into two pieces at any point read as the same events as read whole; every
// event is bounded; and the events go into the program's key and mouse queues, with the
// keyboard protocol's event types on and off, without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/mouse_queue.h"
#include "console/terminal_input.h"
#include "console/terminal_keyboard.h"

namespace {

bool same(const console::TerminalEvent& a, const console::TerminalEvent& b) {
    return a.kind == b.kind && a.code == b.code && a.text == b.text && a.mods == b.mods &&
           a.action == b.action && a.physical == b.physical && a.mouse == b.mouse &&
           a.button == b.button && a.wheel == b.wheel && a.column == b.column && a.row == b.row &&
           a.value == b.value && a.value2 == b.value2;
}

std::vector<console::TerminalEvent> read(std::string_view first, std::string_view second) {
    console::TerminalInput in;
    std::vector<console::TerminalEvent> events;
    in.feed(first, events);
    in.feed(second, events);
    in.flush(events);
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    const std::vector<console::TerminalEvent> whole = read(bytes, {});
    const std::vector<console::TerminalEvent> pieces =
        read(bytes.substr(0, cut), bytes.substr(cut));
    if (whole.size() != pieces.size()) abort();
    for (size_t i = 0; i < whole.size(); ++i) {
        if (!same(whole[i], pieces[i])) abort();
        if (whole[i].text.size() > console::TerminalInput::kMostString) abort();
    }
    for (bool events : {false, true}) {
        console::KeyState keys;
        console::MouseQueue mouse;
        console::TerminalKeyboard keyboard;
        keyboard.set_events(events);
        keyboard.set_grid(80, 25);
        double now = 0;
        for (const console::TerminalEvent& e : whole) {
            keyboard.apply(e, now, keys, mouse);
            now += 0.01;
            keyboard.tick(now, keys);
            keys.advance(true);
            while (keys.next_event() != 0) {
            }
            while (mouse.take()) {
                const console::MouseEvent& m = mouse.current();
                if (m.column < 1 || m.column > 80 || m.row < 1 || m.row > 25) abort();
            }
        }
    }
    return 0;
}
