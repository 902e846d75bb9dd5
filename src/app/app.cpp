#include "app.h"

#include <cstdio>
#include <ctime>

#include "app_icon.h"
#include "backup.h"
#include "backup_schedule.h"
#include "commands.h"
#include "pictures.h"
#include "recovery.h"
#include "startup_restore.h"
#include "tray.h"
#include "window_effects.h"
#include "window_state.h"

namespace frostpad {

shell::AppConfig app_config(bool automation) {
    shell::WindowOptions main;
    main.label = kMainWindowLabel;
    main.page = "index.html";
    main.title = kProductName;
    main.inner_size = {540, 720};
    main.min_inner_size = shell::LogicalSize{420, 420};
    main.visible = true;
    main.focused = true;
    main.decorations = false;
    main.transparent = true;
    main.translucent = true;
    main.shadow = false;
    main.resizable = main.maximizable = main.minimizable = main.closable = true;
    main.resize_band = true;
    main.skip_taskbar = false;

    shell::AppConfig config;
    config.product_name = kProductName;
    config.version = kVersion;
    config.identifier = kIdentifier;
    config.windows.push_back(main);
    config.automation = automation;
    return config;
}

namespace {

// A box over the main window once the event loop runs: the window is shown and focused after
// the set-up step, and would cover a box shown during it.
void tell_once_shown(shell::Shell& shell, std::string message) {
    shell.run_on_main([&shell, message = std::move(message)] {
        if (shell::Window* main = shell.find_window(kMainWindowLabel)) {
            shell.show_message_box(*main, kProductName, message, shell::MessageKind::Info, [] {});
        }
    });
}

}  // namespace

Status run_setup(shell::Shell& shell, AppState& state) {
    auto base = shell.user_data_dir();
    if (!base) return make_error(base.error());
    auto folder = ensure_data_folder(*base);
    if (!folder) return make_error(folder.error());
    state.data_folder = *folder;
    remove_stale_picture_temporaries(state.data_folder);

    const std::string store_path = state.data_folder + "/" + kDatabaseFileName;
    // A file an earlier Frostpad wrote is copied before its layout changes.
    if (auto pending = schema_steps_pending(store_path); pending && *pending) {
        auto copy =
            take_backup(store_path, state.data_folder, std::time(nullptr), kBackupKeepFreeBytes);
        if (!copy) {
            std::fprintf(stderr, "frostpad: no backup before updating the notes file: %s\n",
                         copy.error().c_str());
        }
    }
    auto opened = open_store_at_start(shell, state.data_folder, store_path);
    if (!opened) return opened.failure();
    state.database = std::make_unique<DatabaseState>(std::move(opened->store));
    const shell::SystemFolders folders = shell.system_folders();
    state.recovery_folders = recovery_folders(state.data_folder, folders.state, folders.runtime);
    // What the last run could not save goes back into its notes before the page lists them.
    std::vector<Note> recovered;
    (void)state.database->with_store([&](NoteStore& notes) {
        recovered = restore_recoveries(state.recovery_folders, notes);
        return ok_status();
    });

    state.backups = std::make_unique<Backups>(*state.database, state.data_folder);
    state.backup_schedule = std::make_unique<BackupSchedule>(*state.backups);

    // Start at login, dialogs and the opener are part of the shell itself here; they
    // need no registration of their own.

    shell::Window* main = shell.find_window(kMainWindowLabel);
    if (!main) return make_error(kNoMainWindowMessage);
    if (Status icon = main->set_icon(application_icon()); !icon) return icon;
    if (Status restored = restore_window_state(shell, *main); !restored) return restored;
    (void)apply_window_effects(*main);  // a best effort: the window works without them
    register_toggle_shortcut(shell);
    if (Status tray = create_tray_icon(shell); !tray) return tray;
    if (!opened->notice.empty()) tell_once_shown(shell, opened->notice);
    if (!recovered.empty()) tell_once_shown(shell, recovery_notice(recovered));
    return ok_status();
}

// Nobody waits for these handlers: each step's failure is dropped and the next step still runs.
void handle_window_event(shell::Shell& shell, shell::Window& window, shell::WindowEvent& event,
                         AppState&) {
    using Kind = shell::WindowEventKind;
    if (window.label() == kPreviewWindowLabel) {
        if (event.kind == Kind::Resized) (void)apply_window_shape(window);
        return;
    }
    if (window.label() != kMainWindowLabel) return;
    switch (event.kind) {
        case Kind::Resized:
            (void)save_window_state(shell, window);
            (void)apply_window_shape(window);
            (void)position_preview_window(shell);
            break;
        case Kind::Moved:
            (void)save_window_state(shell, window);
            (void)position_preview_window(shell);
            break;
        case Kind::CloseRequested:
            // Closing never ends Frostpad: the window goes to the notification area, or to
            // the task list when there is none.
            event.prevent_close = true;
            destroy_preview_window(shell);
            (void)save_window_state(shell);
            (void)put_away_main_window(shell, window);
            break;
        case Kind::Focused:
        case Kind::ScaleFactorChanged:
            (void)apply_window_shape(window);
            break;
        default:
            break;
    }
}

shell::Registrations app_registrations(AppState& state) {
    shell::Registrations registrations;
    registrations.setup = [&state](shell::Shell& shell) { return run_setup(shell, state); };
    registrations.on_window_event = [&state](shell::Shell& shell, shell::Window& window,
                                             shell::WindowEvent& event) {
        handle_window_event(shell, window, event, state);
    };
    // Logging out or being stopped ends Frostpad the way its quit entry does.
    registrations.on_terminate = [](shell::Shell& shell) { quit_app(shell, false); };
    // Starting Frostpad again while it runs shows the running one instead; the second start
    // has ended already, so there is nobody to tell of a failure. While the box about a notes
    // file that would not open is up, there is no window to bring.
    registrations.on_activate = [&state](shell::Shell& shell) {
        if (state.database) (void)bring_main_window_forward(shell);
    };
    registrations.on_command = [&state](shell::Shell& shell, shell::Window& caller,
                                        std::string_view name, std::string_view args_json,
                                        shell::RawBytes raw_bytes) {
        CommandContext context{state.database.get(), &shell, &caller, &state.recovery_folders,
                               state.backups.get()};
        return dispatch_command(context, name, args_json, raw_bytes);
    };
    registrations.on_command_in_parts = [&state](shell::Shell& shell, shell::Window& caller,
                                                 std::string_view name,
                                                 std::string_view args_json) {
        return command_in_parts(
            CommandContext{state.database.get(), &shell, &caller, nullptr, state.backups.get()},
            name, args_json);
    };
    return registrations;
}

}  // namespace frostpad
