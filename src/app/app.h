// Frostpad's configuration, its set-up step and its window-event listener.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backup_schedule.h"
#include "db.h"
#include "product.h"
#include "shell.h"

namespace frostpad {

// What the running program holds: the managed state the commands reach.
struct AppState {
    std::string data_folder;
    std::unique_ptr<DatabaseState> database;
    // Where the working copy of a note that could not be saved goes at quit (recovery.h).
    std::vector<std::string> recovery_folders;
    // After the store: the backups end before it closes.
    std::unique_ptr<Backups> backups;
    std::unique_ptr<BackupSchedule> backup_schedule;
};

// The fixed configuration: product, version, identifier and the main window.
shell::AppConfig app_config(bool automation);

// The set-up step, the window-event listener and the command handler, bound to state.
shell::Registrations app_registrations(AppState& state);

Status run_setup(shell::Shell& shell, AppState& state);
void handle_window_event(shell::Shell& shell, shell::Window& window, shell::WindowEvent& event,
                         AppState& state);

}  // namespace frostpad
