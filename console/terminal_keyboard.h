// The terminal's keys and mouse as the program's queues take them (KeyState, MouseQueue).
//
// With the keyboard protocol's event types on (`set_events(true)`), every press, repeat and
// release is a key event of its own, the six modifier keys included, as in the window: a
// repeat feeds only the typed keys, and a release pairs with its press by the key's own number
// whatever the modifiers did in between.
//
// Legacy input reports only what a key types. Each key is taken as a press followed at once by
// its release. Ctrl and Alt with a key, and Shift with a key that types no character (Shift+F3),
// hold the left modifier key around it, so the chords that test a held modifier work (Ctrl+Q,
// Ctrl+End, Alt+F3, left Shift+F3). A modifier held so stays down until input arrives without
// it, or kModifierHold seconds after the last input with it, so keys pressed in a row with a
// modifier (Ctrl+End, Ctrl+End) never read as a double tap of that modifier. The mouse's
// modifier bits hold the same keys while a button pressed with them is down.
//
// A bracketed paste becomes typed keys, at most kMostPasted of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "console/keys.h"
#include "console/mouse_queue.h"
#include "console/terminal_input.h"

namespace console {

class TerminalKeyboard {
  public:
    static constexpr double kModifierHold = 0.4;  // longer than a double tap's window
    static constexpr size_t kMostPasted = 256;

    // Whether keys come with their own releases (the keyboard protocol's event types).
    void set_events(bool on) { events_ = on; }
    bool events() const { return events_; }
    // The grid the pointer's cells are clamped to.
    void set_grid(int64_t columns, int64_t rows) {
        columns_ = columns;
        rows_ = rows;
    }

    // Applies a key, paste or mouse event that arrived at `now` (seconds); other events are
    // the back end's.
    void apply(const TerminalEvent& e, double now, KeyState& keys, MouseQueue& mouse);
    // Lets modifiers held for legacy input go when their time is up.
    void tick(double now, KeyState& keys);
    // The terminal lost the focus: keys held there will not report their releases.
    void focus_lost(KeyState& keys);

  private:
    void key(const TerminalEvent& e, double now, KeyState& keys);
    void mouse(const TerminalEvent& e, double now, KeyState& keys, MouseQueue& mouse);
    // Holds exactly the left modifiers of `mods` (legacy input).
    void hold_modifiers(int mods, double now, KeyState& keys);

    bool events_ = false;
    int64_t columns_ = 80, rows_ = 25;
    std::unordered_map<uint32_t, int64_t> pressed_;  // the key's own number: the code it holds
    int held_mods_ = 0;                              // modifiers held for legacy input
    double hold_until_ = 0;
    int buttons_with_mods_ = 0;  // buttons down that were pressed with held modifiers
};

}  // namespace console
