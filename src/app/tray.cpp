#include "tray.h"

#include <cstdio>

#include "app_icon.h"
#include "product.h"
#include "window_effects.h"
#include "window_state.h"

namespace frostpad {
namespace {

// The page registers its flush through the shell script; pages without one have nothing
// to save.
constexpr const char* kFlushPendingSave =
    "const flush = window.__frostpadBeforeExit;"
    "if (typeof flush === 'function') await flush();"
    "return true;";

// Restores a minimized window, then shows and focuses it.
Status bring_forward(shell::Window& main, bool minimized) {
    if (minimized) {
        if (Status restored = main.unminimize(); !restored) return restored;
    }
    if (Status shown = main.show(); !shown) return shown;
    return main.set_focus();
}

}  // namespace

Status toggle_main_window(shell::Shell& shell) {
    shell::Window* main = shell.find_window(kMainWindowLabel);
    if (!main) return make_error(kNoMainWindowMessage);
    auto visible = main->is_visible();
    if (!visible) return make_error(visible.error());
    auto minimized = main->is_minimized();
    if (!minimized) return make_error(minimized.error());
    if (*visible && !*minimized) {
        destroy_preview_window(shell);
        if (Status saved = save_window_state(shell, *main); !saved) return saved;
        return put_away_main_window(shell, *main);
    }
    return bring_forward(*main, *minimized);
}

Status bring_main_window_forward(shell::Shell& shell) {
    shell::Window* main = shell.find_window(kMainWindowLabel);
    if (!main) return make_error(kNoMainWindowMessage);
    auto minimized = main->is_minimized();
    if (!minimized) return make_error(minimized.error());
    return bring_forward(*main, *minimized);
}

void quit_app(shell::Shell& shell) {
    static bool quitting = false;
    if (quitting) return;
    quitting = true;
    shell.call_page_function(kMainWindowLabel, kFlushPendingSave, kExitFlushTimeoutMs,
                             [&shell](bool) {
                                 if (shell.find_window(kMainWindowLabel)) {
                                     // Quitting goes on whatever: the last saved state stands.
                                     (void)save_window_state(shell);
                                 }
                                 shell.exit(0);
                             });
}

void register_toggle_shortcut(shell::Shell& shell) {
    shell::GlobalShortcutOptions options;
    options.id = kGlobalShortcutId;
    options.description = "显示或隐藏 Frostpad";
    options.accelerator = kGlobalShortcut;
    // A key press or a click has nobody to tell of a failed toggle.
    options.on_key = [&shell](bool pressed) {
        if (pressed) (void)toggle_main_window(shell);
    };
    options.on_failure = [](const std::string& reason) {
        std::fprintf(stderr, "failed to register global shortcut: %s\n", reason.c_str());
        std::fflush(stderr);
    };
    shell.register_global_shortcut(std::move(options));
}

Status create_tray_icon(shell::Shell& shell) {
    shell::TrayOptions options;
    options.icon = application_icon();
    options.tooltip = kProductName;
    options.menu = {{kTrayToggleId, "显示或隐藏"}, {kTrayQuitId, "退出 Frostpad"}};
    options.on_activate = [&shell] { (void)toggle_main_window(shell); };
    options.on_menu_item = [&shell](const std::string& id) {
        if (id == kTrayToggleId) (void)toggle_main_window(shell);
        if (id == kTrayQuitId) quit_app(shell);
    };
    return shell.create_tray(std::move(options));
}

}  // namespace frostpad
