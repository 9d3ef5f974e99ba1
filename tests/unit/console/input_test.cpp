#include <gtest/gtest.h>

#include <vector>

#include "console/keys.h"
#include "console/mouse_queue.h"

namespace console {
namespace {

TEST(KeyState, PressAndReleaseQueueEventsAndHeldState) {
    KeyState k;
    k.press(key::LCtrl);
    k.press(17);  // Ctrl+Q arrives as its control code
    EXPECT_TRUE(k.held('Q'));
    EXPECT_FALSE(k.down('q'));  // shown at the next pass boundary
    k.advance(false);
    EXPECT_TRUE(k.down('Q'));
    EXPECT_TRUE(k.down(key::LCtrl));
    k.release('Q');  // released with the modifiers as they stand then
    EXPECT_FALSE(k.held('q'));
    k.advance(false);
    EXPECT_FALSE(k.down('q'));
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
    for (int i = 0; i < 4; ++i) k.advance(i % 2 == 0);
    EXPECT_EQ(k.next_event(), key::Down);
    EXPECT_EQ(k.next_event(), -key::Down);
    EXPECT_EQ(k.next_event(), 0);
    const std::string down("\0P", 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(k.next_typed(), down);
    EXPECT_EQ(k.next_typed(), "");
}

// A tap shorter than a pass is shown as held for one pass and released in a later one.
TEST(KeyState, TapsBetweenTwoPassesAreShownOnePassAtATime) {
    KeyState k;
    // Two whole taps arrive while the program sleeps.
    k.press(key::LShift);
    k.release(key::LShift);
    k.press(key::LShift);
    k.release(key::LShift);
    std::string seen;
    for (int pass = 0; pass < 6; ++pass) {
        k.advance(true);                          // the pass's sleep ends
        seen += k.down(key::LShift) ? 'D' : 'u';  // the pass reads the key
        k.advance(false);                         // the pass presents its frame
    }
    EXPECT_EQ(seen, "DuDuuu");
    // A key nobody reads moves on every second boundary; its events keep their order.
    k.press('a');
    k.release('a');
    k.advance(false);
    k.advance(false);
    k.advance(false);
    std::vector<int64_t> events;
    while (int64_t e = k.next_event()) events.push_back(e);
    EXPECT_EQ(events, (std::vector<int64_t>{key::LShift, -key::LShift, key::LShift, -key::LShift,
                                            'a', -'a'}));
    // A state shown by a frame late in a pass is held through that pass's end, so the next
    // pass reads it before the key changes again.
    k.press('z');
    k.release('z');
    k.advance(false);  // shown: down
    EXPECT_TRUE(k.down('z'));
    k.advance(true);   // the pass ends: held
    EXPECT_TRUE(k.down('z'));
    k.advance(false);
    EXPECT_FALSE(k.down('z'));
}

TEST(KeyState, ASenderThatOutrunsThePassesKeepsTheLatestChanges) {
    KeyState k;
    for (int i = 0; i < 1000; ++i) {
        k.press('x');
        k.release('x');
    }
    k.press('x');
    for (int i = 0; i < 200; ++i) k.advance(i % 2 == 0);
    EXPECT_TRUE(k.down('x'));
    int events = 0;
    while (k.next_event() != 0) ++events;
    EXPECT_LE(events, 65);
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
    k.advance(false);
    k.clear();
    EXPECT_EQ(k.next_event(), 0);
    EXPECT_EQ(k.next_typed(), "");
    EXPECT_TRUE(k.held('a'));
    EXPECT_TRUE(k.down('a'));
}

TEST(KeyState, TakingOneTypedKeyLeavesTheOthersInOrder) {
    KeyState k;
    for (int64_t code : {int64_t{'a'}, key::Esc, int64_t{'b'}, key::Esc}) k.press(code), k.release(code);
    EXPECT_TRUE(k.take_typed("\x1b"));
    EXPECT_FALSE(k.take_typed("z"));
    EXPECT_EQ(k.next_typed(), "a");
    EXPECT_EQ(k.next_typed(), "b");
    EXPECT_EQ(k.next_typed(), "\x1b");
    EXPECT_FALSE(k.take_typed("\x1b"));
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
