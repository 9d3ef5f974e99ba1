// The mouse event queue shared by both back ends. A back end reports what happened (the
// pointer moved to a cell, a button went up or down, the wheel turned); each becomes one event
// carrying the full pointer state, and MouseInput takes them one at a time.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <deque>

namespace console {

struct MouseEvent {
    int64_t column = 1, row = 1;             // pointer cell, 1-based
    std::array<bool, 3> buttons{};           // 1 left, 2 right, 3 middle (index 0..2)
    int64_t wheel = 0;                       // -1 a notch up (away from the user), +1 down, 0
};

class MouseQueue {
public:
    void moved(int64_t column, int64_t row);
    void button(int button, bool down);  // button 1..3
    // Each notch is a notch event followed by an event with movement 0, so that the last
    // event's wheel value does not stay in force.
    void wheel(int notches);             // negative: up
    // Takes the next event into current(); false when none is queued.
    bool take();
    const MouseEvent& current() const { return current_; }
    const MouseEvent& latest() const { return latest_; }
    void clear() { events_.clear(); }
    bool empty() const { return events_.empty(); }
    std::size_t size() const { return events_.size(); }

private:
    void push() { events_.push_back(latest_); latest_.wheel = 0; }
    MouseEvent latest_;   // the state as the last reported event left it
    MouseEvent current_;  // the event MouseInput took last
    std::deque<MouseEvent> events_;
};

}  // namespace console
