/*
 * Turns physical presses and releases into a held state that moves at most one step per key at
 * each boundary, along with queues of events and typed text. Changes wait in arrival order under a
 * normalised key until advance shows them and queues their events. Reading a key with down lets
 * its next change through sooner. Typed text skips the waiting and goes straight to its own queue.
 */
#include "console/keys.h"

#include <algorithm>

namespace console {

std::string key::typed_text(int64_t code) {
    if (is_extended(code)) return std::string(1, '\0') + static_cast<char>(code / 256);
    if (code >= 0 && code < 256) return std::string(1, static_cast<char>(code));
    return "";
}

int64_t key::of_typed(const std::string& typed) {
    if (typed.empty()) return 0;
    const auto first = static_cast<unsigned char>(typed[0]);
    // A zero byte alone gives 0; a zero byte followed by 0x48 gives 0x4800, the code of Up.
    if (first != 0 || typed.size() < 2) return first;
    return int64_t{static_cast<unsigned char>(typed[1])} * 256;
}

int64_t key::normalize(int64_t code) {
    // Ctrl+C arrives as 3 and becomes 'c'. Codes 8, 9 and 13 are left alone because they are keys
    // of their own.
    if (code >= 1 && code <= 26 && code != Backspace && code != Tab && code != Enter)
        return 'a' + code - 1;
    if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
    return code;
}

void KeyState::queue_change(int64_t id, bool down) {
    pending_.push_back({id, down});
    if (++shown_[id].pending <= kMaxPending) return;
    // The 65th waiting change drops the two oldest of this key. Its changes alternate between down
    // and up, so removing a pair keeps them alternating.
    for (int dropped = 0; dropped < 2;) {
        const auto it = std::find_if(pending_.begin(), pending_.end(),
                                     [id](const Change& c) { return c.id == id; });
        pending_.erase(it);
        --shown_[id].pending;
        ++dropped;
    }
}

void KeyState::press(int64_t code, const std::string& typed) {
    const int64_t id = key::normalize(code);
    if (held_.insert(id).second) queue_change(id, true);
    if (!typed.empty()) typed_.push_back(typed);
}

void KeyState::release(int64_t code) {
    const int64_t id = key::normalize(code);
    if (held_.erase(id) != 0) queue_change(id, false);
}

void KeyState::release_all() {
    for (int64_t id : held_) queue_change(id, false);
    held_.clear();
}

bool KeyState::held(int64_t code) const { return held_.count(key::normalize(code)) != 0; }

bool KeyState::down(int64_t code) {
    const auto it = shown_.find(key::normalize(code));
    if (it == shown_.end()) return false;
    it->second.read = true;
    return it->second.down;
}

void KeyState::advance(bool end_of_pass) {
    ++boundary_;
    // Each key shows at most its oldest pending change; a key held back keeps all of its
    // changes back, so every key's changes are shown in the order they came.
    std::unordered_set<int64_t> done;
    for (auto it = pending_.begin(); it != pending_.end();) {
        Shown& k = shown_[it->id];
        const bool may = (k.read || boundary_ - k.changed_at >= 2) &&
                         !(end_of_pass && k.in_this_pass);
        // insert runs even when the change may not be shown, so later changes of a key held back
        // are held back too.
        if (!done.insert(it->id).second || !may) {
            ++it;
            continue;
        }
        k.down = it->down;
        k.read = false;
        // A change shown at the end of a pass belongs to the next one, so it does not block that
        // pass's own end.
        k.in_this_pass = !end_of_pass;
        k.changed_at = boundary_;
        --k.pending;
        // A release is queued as the negative key code.
        events_.push_back(k.down ? it->id : -it->id);
        it = pending_.erase(it);
    }
    if (end_of_pass)
        for (auto& entry : shown_) entry.second.in_this_pass = false;
}

int64_t KeyState::next_event() {
    if (events_.empty()) return 0;
    const int64_t e = events_.front();
    events_.pop_front();
    return e;
}

std::string KeyState::next_typed() {
    if (typed_.empty()) return {};
    std::string t = std::move(typed_.front());
    typed_.pop_front();
    return t;
}

bool KeyState::take_typed(const std::string& text) {
    for (auto it = typed_.begin(); it != typed_.end(); ++it) {
        if (*it == text) {
            typed_.erase(it);
            return true;
        }
    }
    return false;
}

// The held state and waiting changes stay, so a change not yet shown still queues its event later.
void KeyState::clear() {
    events_.clear();
    typed_.clear();
}

}  // namespace console
