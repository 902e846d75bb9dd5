#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "unicode_trim.h"

namespace frostpad {
namespace {

using namespace std::string_view_literals;

TEST(TrimUnicodeSpace, TrimsWhiteSpaceAtBothEndsOnly) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"  a b  ", "a b"},
        {"\u3000图片.png\u2029", "图片.png"},
        {"\u0085\u00a0\u1680x\u2000\u200a\u2028\u202f\u205f", "x"},
        // Not White_Space: the zero-width space, the BOM, the Mongolian vowel separator.
        {"\u200bx\ufeff", "\u200bx\ufeff"},
        {"\u180ex", "\u180ex"},
        // Ill-formed bytes stay, including overlong forms of a space and a tab.
        {"\xC0\xA0x\xE0\x80\xA0", "\xC0\xA0x\xE0\x80\xA0"},
        {"\xC0\x89x", "\xC0\x89x"},
        {" \x80 ", "\x80"},
        {"\xE3\x80 ", "\xE3\x80"},
        {"a\x00 "sv, "a\x00"sv},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_unicode_space(text), trimmed) << text;
}

}  // namespace
}  // namespace frostpad
