/*
 * Calls take_when_due in a loop on its own thread, sleeping for the seconds it answers but at
 * least 60, until destruction requests a stop.
 */
#include "backup_schedule.h"

#include <algorithm>
#include <chrono>

namespace frostpad {

BackupSchedule::BackupSchedule(Backups& backups)
    : backups_(backups), thread_([this](const std::stop_token& stop) { run(stop); }) {}

BackupSchedule::~BackupSchedule() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void BackupSchedule::run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        const int64_t wait = std::max<int64_t>(backups_.take_when_due(), 60);
        std::unique_lock lock(mutex_);
        // The predicate stays false, so only the timeout or a stop ends the wait.
        wake_.wait_for(lock, stop, std::chrono::seconds(wait), [] { return false; });
    }
}

}  // namespace frostpad
