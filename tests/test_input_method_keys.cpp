#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "input_method_keys.h"

using frostpad::shell::InputMethodKeys;
using Answer = InputMethodKeys::Answer;

namespace {

// A key the input method takes: nothing reaches the view while it is dispatched.
void type_taken(InputMethodKeys& keys, uint32_t time, uint32_t keycode = 38) {
    EXPECT_TRUE(keys.begin_press(time, keycode));
    keys.end_press();
}

// A key that reaches the view at once (no input method, or one that lets it pass).
void type_passed(InputMethodKeys& keys, uint64_t& passed, uint32_t time, uint32_t keycode = 38) {
    EXPECT_TRUE(keys.begin_press(time, keycode));
    keys.note_reached_view(++passed);
    keys.end_press();
}

}  // namespace

TEST(InputMethodKeys, KeysThatReachTheViewAtOnceOweNothing) {
    InputMethodKeys keys;
    uint64_t passed = 0;
    EXPECT_EQ(keys.passed_before(std::nullopt), 0u);
    type_passed(keys, passed, 1);
    type_passed(keys, passed, 2);
    keys.note_pointer_press();
    type_passed(keys, passed, 3);
    EXPECT_FALSE(keys.waiting_at(1));
    EXPECT_FALSE(keys.waiting_at(std::nullopt));
    EXPECT_EQ(keys.passed_before(1), 2u);
    EXPECT_EQ(keys.passed_before(std::nullopt), 3u);
}

TEST(InputMethodKeys, AnAnswerWhileTheKeyIsDispatchedIsItsOwn) {
    // An input method that answers at once (IBus in its synchronous mode, dead keys).
    InputMethodKeys keys;
    type_taken(keys, 1);
    EXPECT_TRUE(keys.waiting_at(std::nullopt));
    ASSERT_TRUE(keys.begin_press(2, 38));
    keys.note_answer(Answer::PreeditChanged);
    keys.end_press();
    // The key typed first is still owed; the second was answered in its own dispatch.
    keys.note_answer(Answer::PreeditChanged);
    EXPECT_FALSE(keys.waiting_at(std::nullopt));
}

TEST(InputMethodKeys, LateAnswersSettleTheKeysInTheOrderTyped) {
    // "nihao" and Space, then a click; then "shijie" and Space and another click: the
    // answers of fcitx5 and IBus as they arrive, one or more signals a key.
    InputMethodKeys keys;
    for (uint32_t t = 1; t <= 6; ++t) type_taken(keys, t);
    keys.note_pointer_press();  // 1
    for (uint32_t t = 7; t <= 13; ++t) type_taken(keys, t);
    keys.note_pointer_press();  // 2
    const std::string nihao[] = {"start", "change", "change", "change", "change", "change"};
    for (const std::string& signal : nihao) {
        EXPECT_TRUE(keys.waiting_at(1)) << signal;
        keys.note_answer(signal == "start" ? Answer::PreeditBoundary : Answer::PreeditChanged);
    }
    EXPECT_TRUE(keys.waiting_at(1));
    // Space: the commit, the preedit cleared, the preedit finished.
    keys.note_answer(Answer::Committed);
    keys.note_answer(Answer::PreeditChanged);
    keys.note_answer(Answer::PreeditBoundary);
    EXPECT_FALSE(keys.waiting_at(1));
    EXPECT_TRUE(keys.waiting_at(2));
    keys.note_answer(Answer::PreeditBoundary);
    for (int i = 0; i < 6; ++i) keys.note_answer(Answer::PreeditChanged);
    // The commit's own preedit change is not the answer to the last key.
    EXPECT_TRUE(keys.waiting_at(2));
    keys.note_answer(Answer::Committed);
    keys.note_answer(Answer::PreeditChanged);
    EXPECT_FALSE(keys.waiting_at(2));
}

TEST(InputMethodKeys, AKeyGivenBackAnswersItselfAndTheKeysBeforeIt) {
    InputMethodKeys keys;
    type_taken(keys, 1, 38);
    type_taken(keys, 2, 65);  // Space with nothing to commit: given back
    type_taken(keys, 3, 36);
    keys.note_pointer_press();
    type_taken(keys, 4, 38);  // typed after the click
    EXPECT_EQ(keys.passed_before(1), 0u);
    // The toolkit sends the given-back key on: same time and key code, to the view.
    EXPECT_FALSE(keys.begin_press(2, 65));
    keys.note_reached_view(1);
    // The simple context commits its character while the key is dispatched: not an
    // answer to the key still waiting.
    keys.note_answer(Answer::Committed);
    keys.end_press();
    EXPECT_TRUE(keys.waiting_at(1));
    EXPECT_FALSE(keys.begin_press(3, 36));
    keys.note_reached_view(2);
    keys.end_press();
    EXPECT_FALSE(keys.waiting_at(1));
    // The page waits for the two keys typed before the click that reached it after it.
    EXPECT_EQ(keys.passed_before(1), 2u);
    EXPECT_FALSE(keys.begin_press(4, 38));
    keys.note_reached_view(3);
    keys.end_press();
    EXPECT_EQ(keys.passed_before(1), 2u);
    EXPECT_EQ(keys.passed_before(std::nullopt), 3u);
}

TEST(InputMethodKeys, AWaitThatGivesUpLetsGoOfItsKeysOnly) {
    // A key swallowed without an answer (a candidate page turned) must not hold up every
    // later click.
    InputMethodKeys keys;
    type_taken(keys, 1);
    keys.note_pointer_press();  // 1
    type_taken(keys, 2);
    keys.note_pointer_press();  // 2
    EXPECT_TRUE(keys.waiting_at(1));
    keys.give_up(1);
    EXPECT_FALSE(keys.waiting_at(1));
    EXPECT_TRUE(keys.waiting_at(2));
    keys.note_answer(Answer::PreeditChanged);
    EXPECT_FALSE(keys.waiting_at(2));
    // Presses too old to be known, or not yet made, mean "before now".
    type_taken(keys, 3);
    EXPECT_TRUE(keys.waiting_at(99));
    EXPECT_TRUE(keys.waiting_at(0));
}

TEST(InputMethodKeys, CountsTheAnswersThePageGetsAsKeysOfTheirOwn) {
    // Each answer on its own reaches the page as one key event: a commit with the preedit
    // change and end that come with it is one. A reset the engine asks for while it
    // handles a click is not passed to the page as a key.
    InputMethodKeys keys;
    type_taken(keys, 1);
    type_taken(keys, 2);
    keys.note_answer(Answer::PreeditBoundary);
    keys.note_answer(Answer::PreeditChanged);
    keys.note_answer(Answer::Committed);
    keys.note_answer(Answer::PreeditChanged);
    keys.note_answer(Answer::PreeditBoundary);
    EXPECT_EQ(keys.answers(), 2u);
    type_taken(keys, 3);
    keys.note_answer(Answer::PreeditChanged);
    keys.begin_other_event();
    keys.note_answer(Answer::PreeditChanged);
    keys.note_answer(Answer::PreeditBoundary);
    keys.end_other_event();
    EXPECT_EQ(keys.answers(), 3u);
    EXPECT_FALSE(keys.waiting_at(std::nullopt));
    // Answers while a key is dispatched are that key's own; the page sees the key itself.
    ASSERT_TRUE(keys.begin_press(4, 38));
    keys.note_answer(Answer::Committed);
    keys.end_press();
    EXPECT_EQ(keys.answers(), 3u);
}
