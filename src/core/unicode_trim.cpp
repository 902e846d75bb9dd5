#include "unicode_trim.h"

#include <cstdint>

namespace frostpad {

namespace {

bool is_white_space(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Every white-space character is at most three bytes long, so only those forms are decoded.
// Returns the length of the white-space character starting at `pos`, or 0.
size_t white_space_at(std::string_view s, size_t pos) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) return is_white_space(c) ? 1 : 0;
    if ((c & 0xE0) == 0xC0 && pos + 1 < s.size() &&
        is_continuation(static_cast<unsigned char>(s[pos + 1]))) {
        const uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[pos + 1]) & 0x3Fu);
        // An overlong form (below U+0080) is not well-formed: never white space.
        return cp >= 0x80 && is_white_space(cp) ? 2 : 0;
    }
    if ((c & 0xF0) == 0xE0 && pos + 2 < s.size() &&
        is_continuation(static_cast<unsigned char>(s[pos + 1])) &&
        is_continuation(static_cast<unsigned char>(s[pos + 2]))) {
        const uint32_t cp = ((c & 0x0Fu) << 12) |
                            ((static_cast<unsigned char>(s[pos + 1]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(s[pos + 2]) & 0x3Fu);
        return cp >= 0x800 && is_white_space(cp) ? 3 : 0;
    }
    return 0;
}

// The length of the white-space character that ends just before `end`, or 0.
size_t white_space_before(std::string_view s, size_t end) {
    for (size_t length = 1; length <= 3 && length <= end; ++length) {
        const size_t start = end - length;
        if (length < 3 && is_continuation(static_cast<unsigned char>(s[start]))) continue;
        return white_space_at(s, start) == length ? length : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t length = white_space_at(text, begin);
        if (length == 0) break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        const size_t length = white_space_before(text, end);
        if (length == 0 || end - length < begin) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

}  // namespace frostpad
