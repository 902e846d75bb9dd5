/*
 * Shows, puts away and quits the application from outside its main window. The tray icon, its menu
 * and the global shortcut all lead to toggle_main_window, and the menu's other entry to quit_app.
 * Showing the window goes through bring_forward, shared with bring_main_window_forward. Quitting
 * runs in callbacks: the page saves first, then the user may be asked, and only then does the
 * shell exit. The callbacks hold the shell by reference, so it must outlive them.
 */
#include "tray.h"

#include <cstdio>

#include "app_icon.h"
#include "product.h"
#include "window_effects.h"
#include "window_state.h"

namespace frostpad {
namespace {

// The page registers its flush through the shell script; pages without one have nothing
// to save. A flush that answers false could not save a note: the call then fails.
constexpr const char* kFlushPendingSave =
    "const flush = window.__frostpadBeforeExit;"
    "if (typeof flush === 'function' && (await flush()) === false)"
    "  throw new Error('a note could not be saved');"
    "return true;";

// Restores a minimized window, then shows and focuses it.
Status bring_forward(shell::Window& main, bool minimized) {
    // Each step runs only when the one before it succeeded, and the first failure is what the
    // caller gets.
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
    // A minimized window can still report itself visible, so both answers count: visible and
    // minimized leads to bring_forward, not to putting it away.
    if (*visible && !*minimized) {
        destroy_preview_window(shell);
        // Saved while the window is still in view. A failure returns here and leaves it shown,
        // though the preview is already gone.
        if (Status saved = save_window_state(shell, *main); !saved) return saved;
        return put_away_main_window(shell, *main);
    }
    return bring_forward(*main, *minimized);
}

// Does not ask whether the window is visible, so unlike the toggle it has no path that hides it.
Status bring_main_window_forward(shell::Shell& shell) {
    shell::Window* main = shell.find_window(kMainWindowLabel);
    if (!main) return make_error(kNoMainWindowMessage);
    auto minimized = main->is_minimized();
    if (!minimized) return make_error(minimized.error());
    return bring_forward(*main, *minimized);
}

void quit_app(shell::Shell& shell, bool ask) {
    static bool quitting = false;
    // Drops a second request while the first still waits for the page or for the user's answer, so
    // there is one flush and one box at a time.
    if (quitting) return;
    quitting = true;
    // Copied into the callbacks below, since they may run after quit_app has returned; `quitting`
    // is static and needs no capture.
    const auto finish = [&shell] {
        if (shell.find_window(kMainWindowLabel)) {
            // Quitting goes on whatever: the last saved state stands.
            (void)save_window_state(shell);
        }
        shell.exit(0);
        quitting = false;  // the event loop ends now; nothing runs after it
    };
    shell.call_page_function(kMainWindowLabel, kFlushPendingSave, kExitFlushTimeoutMs,
                             [&shell, ask, finish](bool saved) {
                                 // Looked up again because the window may have gone during the
                                 // wait. Without it there is nothing to put the box over, so
                                 // quitting goes on; the same happens when `ask` is false, even if
                                 // a note was not saved.
                                 shell::Window* main = shell.find_window(kMainWindowLabel);
                                 if (saved || !ask || main == nullptr) {
                                     finish();
                                     return;
                                 }
                                 shell.show_confirm_box(*main, kProductName, kUnsavedAtQuitQuestion,
                                                        [finish](bool confirmed) {
                                                            if (confirmed) {
                                                                finish();
                                                            } else {
                                                                // Staying clears the guard; otherwise each later
                                                                // quit would return at once and the application
                                                                // could not be left this way.
                                                                quitting = false;
                                                            }
                                                        });
                             });
}

void register_toggle_shortcut(shell::Shell& shell) {
    shell::GlobalShortcutOptions options;
    options.id = kGlobalShortcutId;
    options.description = "显示或隐藏 Frostpad";
    options.accelerator = kGlobalShortcut;
    // A key press or a click has nobody to tell of a failed toggle.
    options.on_key = [&shell](bool pressed) {
        // Acts on the press alone: toggling again when `pressed` is false would undo what the
        // press just did.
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
    // The ids given to the menu entries come back here, and an id that matches neither does
    // nothing.
    options.on_menu_item = [&shell](const std::string& id) {
        if (id == kTrayToggleId) (void)toggle_main_window(shell);
        if (id == kTrayQuitId) quit_app(shell, true);
    };
    return shell.create_tray(std::move(options));
}

}  // namespace frostpad
