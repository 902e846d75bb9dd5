// Counts the key presses handed to a web view, once each, and how many there had
// been at each pointer press.
//
// The engine passes keys to its page one at a time, each only after the page has
// handled the one before, while pointer events travel on their own: a click can reach
// the page before keys typed earlier. A page that acts on a click compares the count
// at that click's press with the keys it has seen.
//
// A key the page leaves unhandled is sent through the toolkit a second time; that
// second pass carries the same timestamp and key code and is not counted again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace frostpad::shell {

class KeyPressCount {
public:
    // Notes one key press; false when it is the second pass of a press already counted.
    bool note_press(uint32_t time, uint32_t keycode);
    // Notes a pointer button press, numbered from 1.
    void note_pointer_press();

    uint64_t count() const { return count_; }
    uint64_t pointer_presses() const { return pointer_presses_; }
    // The key count at pointer press `press`, while it is among the recent ones.
    std::optional<uint64_t> count_at_pointer_press(uint64_t press) const;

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
    // The key count at each of the last pointer presses, by press number modulo the size.
    std::array<uint64_t, 64> at_pointer_press_{};
    uint64_t pointer_presses_ = 0;
};

}  // namespace frostpad::shell
