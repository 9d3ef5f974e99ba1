// Key codes and the keyboard state shared by both back ends: the key-event queue (KeyHit), the
// typed-key queue (InKey) and the held-key table (KeyDown).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace console {

// Key codes as KeyDown and KeyHit report them. An extended key's code is its scan code times
// 256; its InKey text is a zero byte followed by the scan code.
namespace key {
constexpr int64_t Backspace = 8;
constexpr int64_t Tab = 9;
constexpr int64_t Enter = 13;
constexpr int64_t Esc = 27;
constexpr int64_t Space = 32;
constexpr int64_t Slash = 47;
constexpr int64_t BackQuote = 96;
constexpr int64_t F1 = 0x3B00;
constexpr int64_t F2 = 0x3C00;
constexpr int64_t F3 = 0x3D00;
constexpr int64_t F4 = 0x3E00;
constexpr int64_t F5 = 0x3F00;
constexpr int64_t F6 = 0x4000;
constexpr int64_t F7 = 0x4100;
constexpr int64_t F8 = 0x4200;
constexpr int64_t F9 = 0x4300;
constexpr int64_t F10 = 0x4400;
constexpr int64_t F11 = 0x8500;
constexpr int64_t F12 = 0x8600;
constexpr int64_t Home = 0x4700;
constexpr int64_t Up = 0x4800;
constexpr int64_t PgUp = 0x4900;
constexpr int64_t Left = 0x4B00;
constexpr int64_t Right = 0x4D00;
constexpr int64_t End = 0x4F00;
constexpr int64_t Down = 0x5000;
constexpr int64_t PgDn = 0x5100;
constexpr int64_t Ins = 0x5200;
constexpr int64_t Del = 0x5300;
constexpr int64_t RShift = 100303;
constexpr int64_t LShift = 100304;
constexpr int64_t RCtrl = 100305;
constexpr int64_t LCtrl = 100306;
constexpr int64_t RAlt = 100307;
constexpr int64_t LAlt = 100308;

constexpr bool is_extended(int64_t code) { return code >= 256 && code < 65536 && code % 256 == 0; }
constexpr bool is_modifier(int64_t code) { return code >= RShift && code <= LAlt; }
// The text InKey reports for a key press: a character, "\0" + scan code, or "" (modifiers).
std::string typed_text(int64_t code);
// The key a text of InKey reports, the other way: its character, or for "\0" + scan code the
// extended key's code (Up, F3, ...); 0 for "".
int64_t of_typed(const std::string& typed);
// The identity under which a key is held and paired: letters in lower case, control codes of
// Ctrl+letter as their letter.
int64_t normalize(int64_t code);
}  // namespace key

// The keyboard as the program sees it. Back ends report physical presses and releases; the
// program reads the held state (KeyDown), the event queue (KeyHit) and the typed keys (InKey).
//
// Input trickling: the held state the program sees changes at most once per key and pass, so
// a press and a release that both arrive while the program sleeps are seen as held in one pass
// and released in a later one: no tap is lost between passes, however short. Changes are shown
// at boundaries: the end of a pass (the console's Limit) and every presented frame or sleep
// inside a pass (Display, Delay), where modal loops that never call Limit wait for keys. A
// pending change is shown at a boundary once the program has read the key's current state
// (KeyDown) or the state has stood through two boundaries unread (keys nobody reads move on
// too); and never at the end of a pass in which that key already changed, so the next pass's
// readers see every state. The event queue follows the held state the program sees: an event
// is queued when its change is shown. Typed keys are not held back.
class KeyState {
public:
    // A key went down. A press of a key already held is an auto-repeat: it feeds only the typed
    // queue. `typed` is what InKey reports for it (may be empty).
    void press(int64_t code, const std::string& typed);
    void press(int64_t code) { press(code, key::typed_text(code)); }
    // A character typed without a key of its own (a terminal's paste): only InKey reports it.
    void type(const std::string& typed) { typed_.push_back(typed); }
    // A key came up.
    void release(int64_t code);
    // Releases every physically held key (focus lost, keymap disagrees).
    void release_all();
    // The physical state, as the back end last reported it (back ends pair keys with it).
    bool held(int64_t code) const;
    const std::unordered_set<int64_t>& held_keys() const { return held_; }

    // The held state the program sees (KeyDown); counts as reading the key's current state.
    bool down(int64_t code);
    // A boundary: shows the pending changes that may be shown now. `end_of_pass` for the end
    // of a main loop pass (Limit), false for a frame or sleep within one.
    void advance(bool end_of_pass);

    int64_t next_event();       // KeyHit
    std::string next_typed();   // InKey
    bool has_typed() const { return !typed_.empty(); }
    // Takes the first typed key that reported `text` out of the queue, leaving the others in
    // their order; false when none did.
    bool take_typed(const std::string& text);
    void clear();               // KeyClear: drops queued events and typed keys

private:
    struct Shown {
        bool down = false;
        bool read = true;         // the program read this state since it last changed
        bool in_this_pass = false;  // it changed since the last end of a pass
        uint64_t changed_at = 0;  // the boundary at which it last changed
        size_t pending = 0;       // changes of this key waiting in pending_
    };
    struct Change {
        int64_t id;
        bool down;
    };
    // A sender that outruns the passes for long keeps at most this many changes per key; the
    // oldest press-release pair goes first.
    static constexpr size_t kMaxPending = 64;

    void queue_change(int64_t id, bool down);

    std::unordered_set<int64_t> held_;
    std::unordered_map<int64_t, Shown> shown_;
    std::deque<Change> pending_;  // physical changes not yet shown, in arrival order
    uint64_t boundary_ = 2;
    std::deque<int64_t> events_;
    std::deque<std::string> typed_;
};

}  // namespace console
