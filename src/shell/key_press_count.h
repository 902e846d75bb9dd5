// Counts the key presses handed to a web view, once each.
//
// The engine passes keys to its page one at a time, each only after the page has
// handled the one before, while pointer events travel on their own: a click can reach
// the page before keys typed earlier. The page compares this count with the keys it
// has seen before it takes a note away from the editor.
//
// A key the page leaves unhandled is sent through the toolkit a second time; that
// second pass carries the same timestamp and key code and is not counted again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace frostpad::shell {

class KeyPressCount {
public:
    // Notes one key press; false when it is the second pass of a press already counted.
    bool note_press(uint32_t time, uint32_t keycode);

    uint64_t count() const { return count_; }

private:
    struct Press {
        uint32_t time = 0;
        uint32_t keycode = 0;
        bool used = false;
    };
    // The last presses, enough for a burst of keys the page is still working through.
    std::array<Press, 256> recent_{};
    std::size_t next_ = 0;
    uint64_t count_ = 0;
};

}  // namespace frostpad::shell
