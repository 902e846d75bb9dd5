// When the notes are backed up and which backups are kept: pure rules over UTC times. A
// backup is one file in the backups folder named by the UTC second it was taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frostpad {

// How many of the newest days, weeks and months with a backup keep their newest one; and how
// many of the backups taken within a day of the newest are all kept (立即备份 before a risky
// change, and the backup each restore takes first, which undoes it: two of them on one day
// must not leave only the later).
struct BackupRetention {
    int daily = 7;
    int weekly = 4;
    int monthly = 6;
    int recent = 10;
};

inline constexpr int64_t kBackupIntervalSeconds = int64_t{24} * 60 * 60;

// "20261218T073000Z" for that UTC second.
std::string utc_stamp(int64_t unix_seconds);

// "frostpad-20261218T073000Z.db" for that UTC second.
std::string backup_file_name(int64_t unix_seconds);

// Where a notes file that would not open is kept: "frostpad.db.damaged-20261218T073000Z".
std::string damaged_file_name(std::string_view store_file_name, int64_t unix_seconds);

// The UTC second in a name backup_file_name writes, or nullopt for any other name.
std::optional<int64_t> backup_file_time(std::string_view name);

// A backup is due when there is none, when the newest is a day old, or when it claims a time
// more than a day ahead (the clock was set back since: waiting for it would mean no backups).
bool backup_due(std::optional<int64_t> newest, int64_t now);

// Of the backups taken at `times`, those to keep: the newest of each of the `daily` newest UTC
// days that have one, of the `weekly` newest ISO weeks, and of the `monthly` newest months; the
// `recent` newest taken less than a day before the newest; the newest backup always. Counted over
// days that have backups, not the calendar, so a computer left off for a month still keeps its
// older copies. Sorted newest first.
std::vector<int64_t> backups_to_keep(std::vector<int64_t> times,
                                     const BackupRetention& retention = {});

// The picture names a note's stored markup refers to ("frostpad-image://<name>"), added to
// `names`; anything that is not a bare file name is skipped.
void add_picture_names(std::string_view html, std::vector<std::string>& names);

}  // namespace frostpad
