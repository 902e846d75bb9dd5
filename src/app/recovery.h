// The last word on a note whose saves kept failing: at quit its working copy goes to a recovery
// file wherever one can be written, and the next start puts it back into its note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db.h"
#include "result.h"

namespace frostpad {

struct RecoveredNote {
    int64_t id = 0;
    std::string title;
    std::string content;
};

// Where a recovery file may go, in order: the data folder, then the per-user state folder,
// then the runtime folder (each with the application's own folder inside, but the data
// folder). Empty entries are left out.
std::vector<std::string> recovery_folders(const std::string& data_folder,
                                          const std::string& state_root,
                                          const std::string& runtime_root);

// Writes the note's working copy to the first folder that takes it (made when missing), whole
// or not at all; answers the file's path, or the last folder's failure.
Result<std::string> write_recovery(const std::vector<std::string>& folders,
                                   const RecoveredNote& note);

// Removes note `id`'s recovery files: a save of it landed, carrying a working copy at least as
// new as any kept at a quit the user then called off. Left in place, the next start would put
// the older copy back over what was saved since.
void discard_recovery(const std::vector<std::string>& folders, int64_t id);

// What the recovery files in `folders` hold, restored: each goes back into its note (or a new
// note when that one is gone) and its file is removed once the store has it. Answers the
// notes restored; a file the store could not take stays for the next start.
std::vector<Note> restore_recoveries(const std::vector<std::string>& folders, NoteStore& store);

// "上次退出时未能保存的内容已恢复到笔记中：…", naming the notes by their titles.
std::string recovery_notice(const std::vector<Note>& restored);

}  // namespace frostpad
