// The automatic backups: on a thread of their own, so that no key or save waits for one. At
// start when the newest backup is a day old (or there is none), then a day after the newest,
// for as long as Frostpad runs; a failed attempt is tried again an hour later.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "backups.h"

namespace frostpad {

class BackupSchedule {
public:
    explicit BackupSchedule(Backups& backups);
    // Waits for a backup under way to end.
    ~BackupSchedule();
    BackupSchedule(const BackupSchedule&) = delete;
    BackupSchedule& operator=(const BackupSchedule&) = delete;

private:
    void run(const std::stop_token& stop);

    Backups& backups_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

}  // namespace frostpad
