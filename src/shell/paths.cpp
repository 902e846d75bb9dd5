/*
 * Works on path text alone and never asks the file system, so a ".." cancels the segment before it
 * even where that segment is a symlink on disk. Joining and resolving build one raw string and
 * leave its cleanup to normalize_path. The dirname, basename and extname functions trim trailing
 * slashes but do not normalise.
 */
#include "paths.h"

namespace frostpad::shell {
namespace {

// Stops at one character, so "/" and "//" both end as "/" and the root never turns into an empty
// path.
std::string_view trim_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

std::string normalize_path(std::string_view path) {
    bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    size_t pos = 0;
    // The bound is inclusive because pos equals the size after a trailing slash; that last empty
    // segment is skipped below, and the next step to size + 1 ends the loop.
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        std::string_view segment = path.substr(pos, next - pos);
        if (segment == "..") {
            // A kept ".." must not be cancelled by the next one: "../a/../../b" gives "../../b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(segment);
            }
        } else if (!segment.empty() && segment != ".") {
            parts.push_back(segment);
        }
        pos = next + 1;
    }
    if (parts.empty()) return absolute ? "/" : ".";
    // Built up from empty: GCC 12 takes assigning or appending to a string made from a
    // literal for an overlapping copy (-Wrestrict).
    std::string result;
    for (const std::string_view part : parts) {
        if (absolute || !result.empty()) result += '/';
        result += part;
    }
    return result;
}

std::string join_paths(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        // Skipped so that an empty first part cannot put a slash in front and make the result
        // absolute.
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return normalize_path(joined);
}

std::string resolve_paths(const std::string& cwd, const std::vector<std::string>& parts) {
    std::string resolved;
    // Backwards by hand: clang-tidy's clang cannot read libstdc++ 12's std::views::reverse.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {  // NOLINT(modernize-loop-convert)
        if (it->empty()) continue;
        resolved = resolved.empty() ? *it : *it + "/" + resolved;
        // Parts to the left of an absolute one are ignored: "a", "/b", "c" resolve to "/b/c"
        // whatever cwd is.
        if (it->front() == '/') return normalize_path(resolved);
    }
    return normalize_path(resolved.empty() ? cwd : cwd + "/" + resolved);
}

std::string path_dirname(std::string_view path) {
    path = trim_trailing_slashes(path);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(trim_trailing_slashes(path.substr(0, slash)));
}

std::string path_basename(std::string_view path, std::string_view ext) {
    path = trim_trailing_slashes(path);
    if (path == "/") return "";
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The name must be longer than ext, so ".txt" with ext ".txt" stays whole instead of becoming
    // empty.
    if (!ext.empty() && name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) {
        name.remove_suffix(ext.size());
    }
    return std::string(name);
}

std::string path_extname(std::string_view path) {
    std::string name = path_basename(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot + 1);
}

}  // namespace frostpad::shell
