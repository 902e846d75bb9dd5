/*
 * Keeps a queue of numbered key presses that have no answer yet. The caller brackets each dispatch
 * with begin_press() and end_press(), or with the pair for other events, and an answer noted in
 * between leaves the older keys alone; one noted outside can take the oldest key off the queue.
 * Pointer presses store the key number reached, so the waits can ask about the keys before a
 * click.
 */
#include "input_method_keys.h"

#include <algorithm>

namespace frostpad::shell {

namespace {
constexpr std::size_t kPassedKept = 256;
}

bool InputMethodKeys::begin_press(uint32_t time, uint32_t keycode) {
    in_dispatch_ = true;
    answered_in_dispatch_ = false;
    auto given_back = std::find_if(waiting_.begin(), waiting_.end(), [&](const Key& key) {
        return key.time == time && key.keycode == keycode;
    });
    if (given_back != waiting_.end()) {
        // Answers come in the order the keys were typed: the ones before it are done too.
        current_ = given_back->number;
        // With 3, 4 and 5 waiting, 4 given back leaves only 5.
        waiting_.erase(waiting_.begin(), given_back + 1);
        dispatching_.reset();
        return false;
    }
    waiting_.push_back(Key{++typed_, time, keycode});
    dispatching_ = typed_;
    current_ = typed_;
    after_commit_ = false;
    return true;
}

void InputMethodKeys::end_press() {
    // Only the key pushed by this press is removed, from the back: with keys 3 and 4 waiting and 4
    // answered at once, 3 stays.
    if (dispatching_ && answered_in_dispatch_ && !waiting_.empty() &&
        waiting_.back().number == *dispatching_) {
        waiting_.pop_back();
    }
    in_dispatch_ = false;
    dispatching_.reset();
    answered_in_dispatch_ = false;
}

void InputMethodKeys::note_reached_view(uint64_t passed) {
    if (!in_dispatch_) return;
    answered_in_dispatch_ = true;
    passed_.push_back(Passed{current_, passed});
    if (passed_.size() > kPassedKept) passed_.pop_front();
}

void InputMethodKeys::note_answer(Answer answer) {
    if (in_dispatch_) {
        // Answered at once, while its key is dispatched (or the answer to a key given back).
        answered_in_dispatch_ = true;
        return;
    }
    if (answer == Answer::PreeditBoundary) return;
    // The flag covers one change only: commit, change, change counts as two answers.
    if (answer == Answer::PreeditChanged && after_commit_) {
        after_commit_ = false;
        return;
    }
    after_commit_ = answer == Answer::Committed;
    ++answers_;
    answer_oldest();
}

void InputMethodKeys::begin_other_event() {
    in_dispatch_ = true;
    dispatching_.reset();
}

void InputMethodKeys::end_other_event() { in_dispatch_ = false; }

void InputMethodKeys::note_pointer_press() {
    ++pointer_presses_;
    typed_at_pointer_press_[pointer_presses_ % typed_at_pointer_press_.size()] = typed_;
}

uint64_t InputMethodKeys::typed_before(std::optional<uint64_t> press) const {
    // The ring holds 64 presses: after 70, press 7 is still there and press 6 is not. An unknown
    // or overwritten press is treated as now, so each key typed so far counts.
    if (!press || *press == 0 || *press > pointer_presses_ ||
        pointer_presses_ - *press >= typed_at_pointer_press_.size()) {
        return typed_;
    }
    return typed_at_pointer_press_[*press % typed_at_pointer_press_.size()];
}

bool InputMethodKeys::waiting_at(std::optional<uint64_t> press) const {
    return !waiting_.empty() && waiting_.front().number <= typed_before(press);
}

void InputMethodKeys::give_up(std::optional<uint64_t> press) {
    uint64_t last = typed_before(press);
    while (!waiting_.empty() && waiting_.front().number <= last) waiting_.pop_front();
}

std::optional<uint64_t> InputMethodKeys::passed_before(std::optional<uint64_t> press) const {
    uint64_t last = typed_before(press);
    auto latest = std::find_if(passed_.rbegin(), passed_.rend(),
                               [last](const Passed& key) { return key.number <= last; });
    // With keys 3, 5 and 8 recorded, a last of 6 gives the entry of key 5.
    if (latest != passed_.rend()) return latest->passed;
    // No key typed before it reached the view among those kept: none did, when the
    // record goes back far enough.
    if (passed_.size() < kPassedKept) return 0;
    return std::nullopt;
}

void InputMethodKeys::answer_oldest() {
    if (!waiting_.empty()) waiting_.pop_front();
}

}  // namespace frostpad::shell
