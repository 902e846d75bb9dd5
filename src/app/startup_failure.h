// What the user is told when the notes file will not open at start: a box that names the file
// and says what is wrong in plain words, before the program ends.
#pragma once

#include <string>

#include "result.h"

namespace frostpad {

inline constexpr const char* kStoreOpenFailureTitle = "Frostpad 无法启动";

// The box's text for the file at `path` that NoteStore::open refused with `error` (its kind
// names the cause, store_failure.h; SQLite's own message is added as the detail).
std::string store_open_failure_message(const std::string& path, const Error& error);

}  // namespace frostpad
