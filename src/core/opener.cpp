/*
 * Turns a link's text into a path that exists and passes it to an opener supplied by the caller,
 * with a second attempt for relative paths.
 */
#include "opener.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "unicode_trim.h"

namespace frostpad {

Result<std::string> local_path_to_open(std::string_view path) {
    const std::string_view trimmed = trim_unicode_space(path);
    if (trimmed.empty()) return make_error(std::string(kInvalidLocalPathMessage));
    std::string literal(trimmed);
    // stat follows symbolic links, so a link whose target is gone counts as missing.
    struct stat info;
    // A NUL would cut the path short at the system call: nothing can exist at such a path.
    const bool exists =
        literal.find('\0') == std::string::npos && ::stat(literal.c_str(), &info) == 0;
    if (!exists) return make_error(std::string(kMissingLocalPathMessage));
    return literal;
}

Status open_local_path(std::string_view path,
                       const std::function<Status(const std::string&)>& open) {
    auto target = local_path_to_open(path);
    if (!target) return make_error(target.error());
    Status opened = open(*target);
    if (opened || std::filesystem::path(*target).is_absolute()) return opened;
    std::error_code ec;
    // Resolved against the process's current directory: with /home/u as that directory, "a/b.txt"
    // becomes "/home/u/a/b.txt".
    const std::string absolute = std::filesystem::absolute(*target, ec).string();
    if (ec || !open(absolute)) return opened;
    return ok_status();
}

}  // namespace frostpad
