/*
 * Turns pointer, button and wheel reports into queued snapshots of one running state and drops
 * pointer and button reports that change nothing.
 */
#include "console/mouse_queue.h"

namespace console {

void MouseQueue::moved(int64_t column, int64_t row) {
    if (column == latest_.column && row == latest_.row) return;
    latest_.column = column;
    latest_.row = row;
    push();
}

void MouseQueue::button(int button, bool down) {
    if (button < 1 || button > 3 || latest_.buttons[button - 1] == down) return;
    latest_.buttons[button - 1] = down;
    push();
}

// push() zeroes latest_.wheel after queuing, so the second push carries movement 0: wheel(-2)
// queues -1, 0, -1, 0.
void MouseQueue::wheel(int notches) {
    const int step = notches < 0 ? -1 : 1;
    for (int i = 0; i != notches; i += step) {
        latest_.wheel = step;
        push();
        push();  // movement 0
    }
}

bool MouseQueue::take() {
    if (events_.empty()) return false;
    current_ = events_.front();
    events_.pop_front();
    return true;
}

}  // namespace console
