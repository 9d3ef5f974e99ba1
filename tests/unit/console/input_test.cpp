#include <gtest/gtest.h>

#include "console/keys.h"
#include "console/mouse_queue.h"

namespace console {
namespace {

TEST(KeyState, PressAndReleaseQueueEventsAndHeldState) {
    KeyState k;
    k.press(key::LCtrl);
    k.press(17);  // Ctrl+Q arrives as its control code
    EXPECT_TRUE(k.held('Q'));
    EXPECT_TRUE(k.held('q'));
    k.release('Q');  // released with the modifiers as they stand then
    EXPECT_FALSE(k.held('q'));
    EXPECT_EQ(k.next_event(), key::LCtrl);
    EXPECT_EQ(k.next_event(), 'q');
    EXPECT_EQ(k.next_event(), -'q');
    EXPECT_EQ(k.next_event(), 0);
}

TEST(KeyState, AutoRepeatFeedsTypedKeysOnly) {
    KeyState k;
    k.press(key::Down);
    k.press(key::Down);
    k.press(key::Down);
    k.release(key::Down);
    k.release(key::Down);  // a second release of a key not held is dropped
    EXPECT_EQ(k.next_event(), key::Down);
    EXPECT_EQ(k.next_event(), -key::Down);
    EXPECT_EQ(k.next_event(), 0);
    const std::string down("\0P", 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(k.next_typed(), down);
    EXPECT_EQ(k.next_typed(), "");
}

TEST(KeyState, TypedTextOfKeys) {
    EXPECT_EQ(key::typed_text(key::F12), std::string("\0\x86", 2));
    EXPECT_EQ(key::typed_text(key::Home), std::string("\0G", 2));
    EXPECT_EQ(key::typed_text(key::Enter), "\r");
    EXPECT_EQ(key::typed_text(key::LShift), "");
}

TEST(KeyState, ClearDropsQueuesButKeepsHeldKeys) {
    KeyState k;
    k.press('a');
    k.clear();
    EXPECT_EQ(k.next_event(), 0);
    EXPECT_EQ(k.next_typed(), "");
    EXPECT_TRUE(k.held('a'));
}

TEST(MouseQueue, EachWheelNotchIsFollowedByAZeroEvent) {
    MouseQueue m;
    m.wheel(-2);
    std::vector<int64_t> wheels;
    while (m.take()) wheels.push_back(m.current().wheel);
    EXPECT_EQ(wheels, (std::vector<int64_t>{-1, 0, -1, 0}));
}

TEST(MouseQueue, EventsCarryThePointerAndButtons) {
    MouseQueue m;
    m.moved(5, 7);
    m.button(2, true);
    m.button(2, true);  // no change, no event
    m.button(2, false);
    ASSERT_TRUE(m.take());
    EXPECT_EQ(m.current().column, 5);
    ASSERT_TRUE(m.take());
    EXPECT_TRUE(m.current().buttons[1]);
    EXPECT_EQ(m.current().row, 7);
    ASSERT_TRUE(m.take());
    EXPECT_FALSE(m.current().buttons[1]);
    EXPECT_FALSE(m.take());
    EXPECT_EQ(m.current().column, 5);  // the last event stays in force
}

}  // namespace
}  // namespace console
