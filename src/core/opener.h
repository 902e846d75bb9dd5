// Opening a local file or folder that a note links to, with the desktop's default handler.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "result.h"

namespace frostpad {

inline constexpr std::string_view kInvalidLocalPathMessage = "文件路径无效";
inline constexpr std::string_view kMissingLocalPathMessage = "文件或文件夹不存在。";

// The path to open: `path` trimmed of Unicode white space and otherwise taken literally (no
// unquoting, no file addresses, no variables). Fails when it is empty or nothing exists there.
Result<std::string> local_path_to_open(std::string_view path);

// Checks the path, then hands it to `open` (the system opener). A relative path that the opener
// refuses is tried once more made absolute; if that fails too, the first failure is reported.
Status open_local_path(std::string_view path,
                       const std::function<Status(const std::string&)>& open);

}  // namespace frostpad
