// The arguments of save_pasted_image, decoded without building a JSON document.
//
// A picture arrives as a JSON array with one number per byte: 8 MB of picture is about 28 MB of
// text, which a JSON document turns into hundreds of megabytes and well over a second. The
// scanner reads the page's usual form straight into bytes; anything else (errors included) goes
// to the general decoders, so what is accepted and every message stay exactly theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace frostpad {

struct SavePastedImageArgs {
    std::vector<uint8_t> bytes;
    std::optional<std::string> extension;
};

inline constexpr std::string_view kSavePastedImageCommand = "save_pasted_image";

// The fast reading: an object holding "bytes" (integers 0 to 255 written plainly) and maybe
// "extension" (null or a string of printable ASCII without escapes), each once, and nothing else.
// std::nullopt for any other text, which the fast reading does not judge.
std::optional<SavePastedImageArgs> scan_save_pasted_image_args(std::string_view args_json);

// The general reading: the JSON document and the per-key decoders (bytes, then extension).
Result<SavePastedImageArgs> decode_save_pasted_image_args_dom(std::string_view args_json);

// The fast reading when it applies, else the general one.
Result<SavePastedImageArgs> decode_save_pasted_image_args(std::string_view args_json);

}  // namespace frostpad
