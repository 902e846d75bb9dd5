#include "shell/key_press_count.h"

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

}  // namespace frostpad::shell
