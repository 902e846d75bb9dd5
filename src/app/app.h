// Frostpad's configuration, its set-up step and its window-event listener.
#pragma once

#include <memory>

#include "db.h"
#include "shell.h"

namespace frostpad {

inline constexpr const char* kProductName = "Frostpad";
inline constexpr const char* kVersion = "1.0.0";
inline constexpr const char* kIdentifier = "com.frostpad.app";
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kPreviewWindowLabel = "note-preview";
inline constexpr const char* kDatabaseFileName = "frostpad.db";
// What the operations that need the main window answer when there is none.
inline constexpr const char* kNoMainWindowMessage = "找不到主窗口。";

// What the running program holds: the managed state the commands reach.
struct AppState {
    std::string data_folder;
    std::unique_ptr<DatabaseState> database;
};

// The fixed configuration: product, version, identifier and the main window.
shell::AppConfig app_config(bool automation);

// The set-up step, the window-event listener and the command handler, bound to state.
shell::Registrations app_registrations(AppState& state);

Status run_setup(shell::Shell& shell, AppState& state);
void handle_window_event(shell::Shell& shell, shell::Window& window, shell::WindowEvent& event,
                         AppState& state);

}  // namespace frostpad
