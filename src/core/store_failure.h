// Why a store operation failed, in the few causes a user can act on: the disk is full, another
// program holds the notes file, or the file is gone or cannot be written. The page words them;
// SQLite's own message still travels beside the cause.
#pragma once

#include <string>

namespace frostpad {

inline constexpr const char* kStoreFull = "full";
inline constexpr const char* kStoreBusy = "busy";
inline constexpr const char* kStoreUnreachable = "unreachable";
// Another file took the notes file's path while the program ran; the notes went to a copy
// beside it, which the message names.
inline constexpr const char* kStoreReplaced = "replaced";

// Why the file would not open at start, beside the causes above.
inline constexpr const char* kStoreFolder = "folder";    // a folder stands where the file should
inline constexpr const char* kStoreDenied = "denied";    // no permission to read or write it
inline constexpr const char* kStoreCorrupt = "corrupt";  // not a database, or a damaged one

// The cause of a failure that SQLite answered with `extended_code` after the system call that
// failed last set `system_errno`; empty for a cause with no plain words (a corrupt file, a
// statement error, no memory).
std::string store_failure_kind(int extended_code, int system_errno);

// The same for a file that would not open, where the finer causes help the user most;
// `is_folder` tells whether a folder stands at the file's path.
std::string store_open_failure_kind(int extended_code, int system_errno, bool is_folder);

}  // namespace frostpad
