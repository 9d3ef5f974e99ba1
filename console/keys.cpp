#include "console/keys.h"

namespace console {

std::string key::typed_text(int64_t code) {
    if (is_extended(code)) return std::string(1, '\0') + static_cast<char>(code / 256);
    if (code >= 0 && code < 256) return std::string(1, static_cast<char>(code));
    return "";
}

int64_t key::normalize(int64_t code) {
    if (code >= 1 && code <= 26 && code != Backspace && code != Tab && code != Enter)
        return 'a' + code - 1;
    if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
    return code;
}

void KeyState::press(int64_t code, const std::string& typed) {
    const int64_t id = key::normalize(code);
    if (held_.insert(id).second) events_.push_back(id);
    if (!typed.empty()) typed_.push_back(typed);
}

void KeyState::release(int64_t code) {
    const int64_t id = key::normalize(code);
    if (held_.erase(id) != 0) events_.push_back(-id);
}

void KeyState::release_all() {
    for (int64_t id : held_) events_.push_back(-id);
    held_.clear();
}

bool KeyState::held(int64_t code) const { return held_.count(key::normalize(code)) != 0; }

int64_t KeyState::next_event() {
    if (events_.empty()) return 0;
    const int64_t e = events_.front();
    events_.pop_front();
    return e;
}

std::string KeyState::next_typed() {
    if (typed_.empty()) return "";
    std::string t = std::move(typed_.front());
    typed_.pop_front();
    return t;
}

void KeyState::clear() {
    events_.clear();
    typed_.clear();
}

}  // namespace console
