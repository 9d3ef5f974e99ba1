/*
 * Applies terminal events to the key state and the mouse queue. With events_ set, presses and
 * releases pass through and pressed_ pairs them by physical key. Without it no releases are
 * expected, so key presses and releases each key at once, and hold_modifiers keeps the modifiers
 * down until tick, which must be called regularly, finds hold_until_ reached. focus_lost resets
 * the keys and this bookkeeping together.
 */
#include "console/terminal_keyboard.h"

#include <algorithm>
#include <array>

namespace console {

namespace {

using Event = TerminalEvent;

struct HeldModifier {
    int bit;
    int64_t code;
};
constexpr std::array<HeldModifier, 3> kLeftModifiers = {
    HeldModifier{terminal_mods::Shift, key::LShift},
    HeldModifier{terminal_mods::Ctrl, key::LCtrl},
    HeldModifier{terminal_mods::Alt, key::LAlt},
};

}  // namespace

void TerminalKeyboard::apply(const TerminalEvent& e, double now, KeyState& keys,
                             MouseQueue& mouse_queue) {
    switch (e.kind) {
        case Event::Kind::Key:
            key(e, now, keys);
            break;
        case Event::Kind::Paste: {
            const size_t n = std::min(e.text.size(), kMostPasted);
            for (size_t i = 0; i < n; ++i) keys.type(std::string(1, e.text[i]));
            break;
        }
        case Event::Kind::Mouse:
            mouse(e, now, keys, mouse_queue);
            break;
        default:
            break;
    }
}

void TerminalKeyboard::key(const TerminalEvent& e, double now, KeyState& keys) {
    if (e.code == 0) return;
    if (events_) {
        if (e.action == Event::Action::Release) {
            // Releases the code that was pressed, not the one reported now: 'A' pressed with Shift
            // and let go after Shift arrives as 'a', and releasing that would leave 'A' down.
            const auto it = pressed_.find(e.physical);
            keys.release(it != pressed_.end() ? it->second : e.code);
            if (it != pressed_.end()) pressed_.erase(it);
            return;
        }
        // A repeat, or a press of a key already down, feeds only the typed keys.
        const auto it = pressed_.find(e.physical);
        // The first press fixes the code until the release, while the text is the one of this
        // event.
        const int64_t code = it != pressed_.end() ? it->second : e.code;
        if (it == pressed_.end()) pressed_[e.physical] = code;
        keys.press(code, e.text);
        return;
    }
    if (e.action == Event::Action::Release) return;
    // Shift is held only for keys whose typed text does not carry it.
    int mods = e.mods & (terminal_mods::Ctrl | terminal_mods::Alt);
    if ((e.mods & terminal_mods::Shift) && key::is_extended(e.code)) mods |= terminal_mods::Shift;
    // Comes before the press so that the modifiers are already down when the key arrives.
    hold_modifiers(mods, now, keys);
    if (key::is_modifier(e.code)) return;
    keys.press(e.code, e.text);
    keys.release(e.code);
}

void TerminalKeyboard::hold_modifiers(int mods, double now, KeyState& keys) {
    for (const HeldModifier& m : kLeftModifiers) {
        const bool want = (mods & m.bit) != 0, held = (held_mods_ & m.bit) != 0;
        // Only differences are sent, so a run of Ctrl keys holds Ctrl down without a break while
        // each key moves the deadline.
        if (held && !want) keys.release(m.code);
        if (want && !held) keys.press(m.code, "");
    }
    held_mods_ = mods;
    if (mods != 0) hold_until_ = now + kModifierHold;
}

void TerminalKeyboard::mouse(const TerminalEvent& e, double now, KeyState& keys,
                             MouseQueue& queue) {
    // The inner max keeps the upper limit at 1 or more, since clamp requires a range that is not
    // reversed, even if the size is 0.
    const int64_t column = std::clamp<int64_t>(e.column, 1, std::max<int64_t>(columns_, 1));
    const int64_t row = std::clamp<int64_t>(e.row, 1, std::max<int64_t>(rows_, 1));
    const MouseEvent& latest = queue.latest();
    // The move goes first, so a button or wheel event happens at its own cell.
    if (latest.column != column || latest.row != row) queue.moved(column, row);
    switch (e.mouse) {
        case Event::MouseAction::Press:
            if (!events_) {
                hold_modifiers(e.mods, now, keys);
                if (e.mods != 0) ++buttons_with_mods_;
            }
            if (e.button >= 1 && e.button <= 3 && !latest.buttons[e.button - 1])
                queue.button(e.button, true);
            break;
        case Event::MouseAction::Release:
            // A release that names no button (X10) releases every button down.
            for (int b = 1; b <= 3; ++b) {
                if ((e.button == 0 || e.button == b) && queue.latest().buttons[b - 1]) {
                    queue.button(b, false);
                    if (buttons_with_mods_ > 0) --buttons_with_mods_;
                }
            }
            // Once no counted button remains, the modifiers stay a little longer, leaving the
            // program time to see them with the release.
            if (!events_ && buttons_with_mods_ == 0 && held_mods_ != 0)
                hold_until_ = std::max(hold_until_, now + kModifierHold);
            break;
        case Event::MouseAction::Wheel:
            queue.wheel(e.wheel);
            break;
        case Event::MouseAction::Move:
            break;
    }
}

void TerminalKeyboard::tick(double now, KeyState& keys) {
    if (held_mods_ != 0 && buttons_with_mods_ == 0 && now >= hold_until_)
        hold_modifiers(0, now, keys);
}

void TerminalKeyboard::focus_lost(KeyState& keys) {
    keys.release_all();
    pressed_.clear();
    // release_all has already let the modifiers go; a stale bit here would make hold_modifiers
    // skip their next press.
    held_mods_ = 0;
    buttons_with_mods_ = 0;
}

}  // namespace console
