#include "backup_schedule.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "backup.h"

namespace frostpad {

BackupSchedule::BackupSchedule(std::function<std::string()> store_path, std::string data_folder)
    : store_path_(std::move(store_path)),
      data_folder_(std::move(data_folder)),
      thread_([this](const std::stop_token& stop) { run(stop); }) {}

BackupSchedule::~BackupSchedule() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

int64_t BackupSchedule::run_once() {
    const int64_t now = std::time(nullptr);
    const std::vector<int64_t> times = backup_times(data_folder_);
    const std::optional<int64_t> newest =
        times.empty() ? std::nullopt : std::optional<int64_t>(times.front());
    if (!backup_due(newest, now)) return *newest + kBackupIntervalSeconds - now;

    auto copy = take_backup(store_path_(), data_folder_, now, kBackupKeepFreeBytes);
    if (!copy) {
        std::fprintf(stderr, "frostpad: no backup of the notes this time: %s\n",
                     copy.error().c_str());
        prune_backups(data_folder_);
        return kBackupRetrySeconds;
    }
    std::fprintf(stderr, "frostpad: backed up %lld notes to %s\n",
                 static_cast<long long>(copy->notes), copy->path.c_str());
    prune_backups(data_folder_);
    return kBackupIntervalSeconds;
}

void BackupSchedule::run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        const int64_t wait = std::max<int64_t>(run_once(), 60);
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, stop, std::chrono::seconds(wait), [] { return false; });
    }
}

}  // namespace frostpad
