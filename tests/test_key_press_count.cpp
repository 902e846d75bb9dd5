#include <gtest/gtest.h>

#include "key_press_count.h"

using frostpad::shell::KeyPressCount;

TEST(KeyPressCount, CountsEachPressOnceAndSkipsItsSecondPass) {
    KeyPressCount keys;
    EXPECT_TRUE(keys.note_press(1000, 38));   // a
    EXPECT_TRUE(keys.note_press(1000, 50));   // Shift in the same millisecond
    EXPECT_TRUE(keys.note_press(1010, 38));   // a again, later
    EXPECT_FALSE(keys.note_press(1000, 50));  // Shift left unhandled, passed on again
    EXPECT_TRUE(keys.note_press(1020, 50));
    EXPECT_EQ(keys.count(), 4u);
}

TEST(KeyPressCount, ABurstLongerThanItsMemoryIsStillCountedWhole) {
    KeyPressCount keys;
    for (uint32_t i = 0; i < 1000; ++i) EXPECT_TRUE(keys.note_press(5000 + i, 38));
    EXPECT_EQ(keys.count(), 1000u);
    // The latest presses are still known.
    EXPECT_FALSE(keys.note_press(5999, 38));
    EXPECT_EQ(keys.count(), 1000u);
}

TEST(KeyPressCount, KeepsTheKeyCountAtEachRecentPointerPress) {
    KeyPressCount keys;
    EXPECT_EQ(keys.count_at_pointer_press(1), std::nullopt);
    keys.note_press(1, 38);
    keys.note_pointer_press();  // 1: one key before it
    keys.note_press(2, 38);
    keys.note_press(3, 38);
    keys.note_pointer_press();  // 2: three keys before it
    keys.note_press(4, 38);
    EXPECT_EQ(keys.count_at_pointer_press(1), 1u);
    EXPECT_EQ(keys.count_at_pointer_press(2), 3u);
    EXPECT_EQ(keys.count_at_pointer_press(0), std::nullopt);
    EXPECT_EQ(keys.count_at_pointer_press(3), std::nullopt);
    for (int i = 0; i < 100; ++i) keys.note_pointer_press();
    EXPECT_EQ(keys.pointer_presses(), 102u);
    EXPECT_EQ(keys.count_at_pointer_press(2), std::nullopt);  // too old to be known
    EXPECT_EQ(keys.count_at_pointer_press(102), 4u);
}
