/*
 * Builds the main window's configuration and the three callbacks through which the shell drives
 * the program. Setup fills AppState in order: the data folder, then the store opened inside it;
 * the window's icon comes last, and the first failure skips the rest. Commands reach the store
 * through a context made afresh for each call, while window events touch only windows.
 */
#include "app.h"

#include "app_icon.h"
#include "commands.h"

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
    main.shadow = false;
    main.resizable = main.maximizable = main.minimizable = main.closable = true;
    main.skip_taskbar = false;

    shell::AppConfig config;
    config.product_name = kProductName;
    config.version = kVersion;
    config.identifier = kIdentifier;
    config.windows.push_back(main);
    config.automation = automation;
    return config;
}

Status run_setup(shell::Shell& shell, AppState& state) {
    auto base = shell.user_data_dir();
    if (!base) return make_error(base.error());
    auto folder = ensure_data_folder(*base);
    if (!folder) return make_error(folder.error());
    state.data_folder = *folder;

    auto store = NoteStore::open(state.data_folder + "/" + kDatabaseFileName);
    if (!store) return make_error(store.error());
    // Assigned only once the store has opened, so a failure above leaves the pointer as it was.
    state.database = std::make_unique<DatabaseState>(std::move(store).value());

    // Start at login, dialogs and the opener are part of the shell itself here; they
    // need no registration of their own.

    shell::Window* main = shell.find_window(kMainWindowLabel);
    if (!main) return make_error("找不到主窗口。");
    if (Status icon = main->set_icon(application_icon()); !icon) return icon;
    return ok_status();
}

void handle_window_event(shell::Shell& shell, shell::Window& window, shell::WindowEvent& event,
                         AppState&) {
    // Events of other windows, the preview included, go back to the shell unchanged.
    if (window.label() != kMainWindowLabel) return;
    if (event.kind == shell::WindowEventKind::CloseRequested) {
        // Closing never ends Frostpad: the window goes to the notification area.
        event.prevent_close = true;
        // Both results below are dropped: a preview that cannot be destroyed does not keep the
        // main window from being hidden.
        if (shell::Window* preview = shell.find_window(kPreviewWindowLabel)) {
            (void)preview->destroy();
        }
        (void)window.hide();
    }
}

// The callbacks hold state by reference, so it must outlive them and their copies.
shell::Registrations app_registrations(AppState& state) {
    shell::Registrations registrations;
    registrations.setup = [&state](shell::Shell& shell) { return run_setup(shell, state); };
    registrations.on_window_event = [&state](shell::Shell& shell, shell::Window& window,
                                             shell::WindowEvent& event) {
        handle_window_event(shell, window, event, state);
    };
    registrations.on_command = [&state](shell::Shell& shell, shell::Window& caller,
                                        std::string_view name, std::string_view args_json) {
        // The database pointer is read at call time: it is null for a command that arrives before
        // setup has stored the database.
        CommandContext context{state.database.get(), &shell, &caller};
        return dispatch_command(context, name, args_json);
    };
    return registrations;
}

}  // namespace frostpad
