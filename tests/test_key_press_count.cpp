#include <gtest/gtest.h>

#include "shell/key_press_count.h"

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
