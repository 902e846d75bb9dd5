// What the user is told when the notes file will not open at start: a box that names the file
// and says what is wrong in plain words, before the program ends.
#pragma once

#include <cstdint>
#include <string>

#include "result.h"

namespace frostpad {

inline constexpr const char* kStoreOpenFailureTitle = "Frostpad 无法启动";

// The box's text for the file at `path` that NoteStore::open refused with `error` (its kind
// names the cause, store_failure.h; SQLite's own message is added as the detail).
std::string store_open_failure_message(const std::string& path, const Error& error);

// Whether a backup may stand in for a file that would not open so: a damaged file, or one that
// failed in a way nobody named. A file another program holds, or one the user may not read,
// is whole: it waits for them, not for an older copy.
bool restore_may_help(const Error& error);

// The box that offers the newest sound backup, taken at `backup_time` (UTC seconds) with
// `notes` notes, in place of the file at `path`, which goes aside as `aside_name`.
std::string store_restore_offer_message(const std::string& path, const Error& error,
                                        int64_t backup_time, int64_t notes,
                                        const std::string& aside_name);
inline constexpr const char* kRestoreOfferQuit = "退出";
inline constexpr const char* kRestoreOfferRestore = "从备份恢复";

// What the main window tells once a backup stood in: where the damaged file went.
std::string restored_at_start_notice(int64_t backup_time, int64_t notes,
                                     const std::string& aside_path);

// A UTC second in the local time of the machine, as the interface shows it:
// "2026-12-18 15:30".
std::string local_time_text(int64_t unix_seconds);

}  // namespace frostpad
