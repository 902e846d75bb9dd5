// Path operations offered to the pages. Pure string rules on POSIX paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace frostpad::shell {

// Collapses "//", "." and ".." ("a/../b" → "b"); ".." that would climb above the root
// of an absolute path is dropped. The empty path normalises to ".".
std::string normalize_path(std::string_view path);
std::string join_paths(const std::vector<std::string>& parts);
// Joins from the right until an absolute path is reached, based on cwd.
std::string resolve_paths(const std::string& cwd, const std::vector<std::string>& parts);
std::string path_dirname(std::string_view path);
// ext, when given and matching the end of the name, is removed.
std::string path_basename(std::string_view path, std::string_view ext = {});
// The extension without its dot ("" when there is none; ".bashrc" has none).
std::string path_extname(std::string_view path);

}  // namespace frostpad::shell
