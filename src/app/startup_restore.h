// Opening the notes file at start, and what the user is offered when it will not open: the
// newest backup that passes its check, in its place, with the file moved aside.
#pragma once

#include <string>

#include "db.h"
#include "result.h"
#include "shell.h"

namespace frostpad {

struct OpenedAtStart {
    NoteStore store;
    // Set when a backup stood in for the file: what the main window tells about it.
    std::string notice;
};

// The store at `store_path` (in `data_folder`). When it will not open, the user is told in a
// box that waits for them, offered a backup where one may help (Return restores it), and the
// failure answered is the one already told.
Result<OpenedAtStart> open_store_at_start(shell::Shell& shell, const std::string& data_folder,
                                          const std::string& store_path);

}  // namespace frostpad
