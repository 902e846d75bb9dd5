// The automatic backups: on a thread of their own, so that no key or save waits for one. At
// start when the newest backup is a day old (or there is none), then a day after the newest,
// for as long as Frostpad runs; a failed attempt is tried again an hour later.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace frostpad {

// Left free on the disk after a backup: below it, the backup is skipped with a warning.
inline constexpr uint64_t kBackupKeepFreeBytes = 256ull * 1024 * 1024;
inline constexpr int64_t kBackupRetrySeconds = int64_t{60} * 60;

class BackupSchedule {
public:
    // `store_path` names the store's file at the moment of each backup (it may move to a copy
    // beside a file that replaced it).
    BackupSchedule(std::function<std::string()> store_path, std::string data_folder);
    // Waits for a backup under way to end.
    ~BackupSchedule();
    BackupSchedule(const BackupSchedule&) = delete;
    BackupSchedule& operator=(const BackupSchedule&) = delete;

private:
    // Takes a backup when one is due; the seconds until the next is due.
    int64_t run_once();
    void run(const std::stop_token& stop);

    std::function<std::string()> store_path_;
    std::string data_folder_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

}  // namespace frostpad
