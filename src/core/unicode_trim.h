// Trimming of Unicode white space, as the picture and path commands do with what the page sends.
#pragma once

#include <string_view>

namespace frostpad {

// `text` without the Unicode White_Space characters at either end (ASCII space, tab and line
// breaks, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
// Bytes that are not well-formed UTF-8 are never trimmed.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace frostpad
