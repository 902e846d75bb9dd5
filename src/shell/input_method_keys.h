// The keys an input method still owes an answer for.
//
// An input method's toolkit module (fcitx5, IBus) takes every key before any widget sees
// it and answers each one later, over its own connection and in the order typed: it gives
// the key back (the toolkit sends it on to the view, with the same time and key code), or
// it changes its preedit or commits text, or, for a key it only swallows, nothing. A page
// that takes a note away on a click must wait for the answers to the keys typed before
// the click, or the text they make lands after it, in the next note.
//
// Answers carry no key, so they are matched to keys by order: a key given back answers
// itself and every key before it; an answer on its own answers the oldest key waiting. A
// commit and the preedit change that clears it are one answer. A key that is never
// answered is let go when a wait for it gives up.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

namespace frostpad::shell {

class InputMethodKeys {
public:
    enum class Answer {
        // The preedit changed (or was cancelled).
        PreeditChanged,
        // Text was committed.
        Committed,
        // The preedit started or finished: it comes beside one of the two above.
        PreeditBoundary,
    };

    // A key press from the display, before the input method sees it; the dispatch of
    // that press begins. False when it is a key the input method gives back.
    bool begin_press(uint32_t time, uint32_t keycode);
    // The dispatch of the press ends: when the key reached the view or the input method
    // answered while it was being dispatched, it is answered.
    void end_press();
    // Another event from the display is dispatched (a click, a change of focus): what
    // the input method does meanwhile (a reset) answers no key.
    void begin_other_event();
    void end_other_event();
    // The key being dispatched reached the view, the `passed`-th key to do so.
    void note_reached_view(uint64_t passed);
    // The input method changed its preedit or committed text.
    void note_answer(Answer answer);
    void note_pointer_press();

    uint64_t pointer_presses() const { return pointer_presses_; }
    // The input method's answers that came on their own so far. The engine passes each
    // to the page as a key event of its own (key code 229, "Process").
    uint64_t answers() const { return answers_; }
    // Whether a key typed before pointer press `press` (or before now, without one)
    // still waits for its answer.
    bool waiting_at(std::optional<uint64_t> press) const;
    // Lets go of the keys typed before pointer press `press` (or before now): a wait
    // for them gave up.
    void give_up(std::optional<uint64_t> press);
    // How many keys had reached the view when the last of the keys typed before pointer
    // press `press` (or before now) that reached it did; none when it is too long ago.
    std::optional<uint64_t> passed_before(std::optional<uint64_t> press) const;

private:
    struct Key {
        uint64_t number = 0;
        uint32_t time = 0;
        uint32_t keycode = 0;
    };
    // Keys typed before `press`, by number; all keys typed so far without one.
    uint64_t typed_before(std::optional<uint64_t> press) const;
    void answer_oldest();

    struct Passed {
        uint64_t number = 0;
        uint64_t passed = 0;
    };
    std::deque<Key> waiting_;
    // The last keys that reached the view, oldest first.
    std::deque<Passed> passed_;
    uint64_t typed_ = 0;
    // Whether a press is being dispatched; the key it typed, when it is not one given back;
    // and whether that key has been answered during the dispatch.
    bool in_dispatch_ = false;
    std::optional<uint64_t> dispatching_;
    // The number of the key being dispatched, new or given back.
    uint64_t current_ = 0;
    bool answered_in_dispatch_ = false;
    // A commit's own preedit change is not a second answer.
    bool after_commit_ = false;
    uint64_t answers_ = 0;
    std::array<uint64_t, 64> typed_at_pointer_press_{};
    uint64_t pointer_presses_ = 0;
};

}  // namespace frostpad::shell
