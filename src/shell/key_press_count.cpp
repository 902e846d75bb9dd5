/*
 * Keeps two rings: the last 256 presses, searched to spot repeats, and the key count at each of
 * the last 64 pointer presses, looked up by press number.
 */
#include "key_press_count.h"

namespace frostpad::shell {

bool KeyPressCount::note_press(uint32_t time, uint32_t keycode) {
    for (const Press& press : recent_) {
        if (press.used && press.time == time && press.keycode == keycode) return false;
    }
    recent_[next_] = Press{time, keycode, true};
    next_ = (next_ + 1) % recent_.size();
    ++count_;
    return true;
}

void KeyPressCount::note_pointer_press() {
    ++pointer_presses_;
    at_pointer_press_[pointer_presses_ % at_pointer_press_.size()] = count_;
}

std::optional<uint64_t> KeyPressCount::count_at_pointer_press(uint64_t press) const {
    // After 70 pointer presses, press 7 is still held but press 6 is overwritten.
    if (press == 0 || press > pointer_presses_ ||
        pointer_presses_ - press >= at_pointer_press_.size()) {
        return std::nullopt;
    }
    return at_pointer_press_[press % at_pointer_press_.size()];
}

}  // namespace frostpad::shell
