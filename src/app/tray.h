// Frostpad in the notification area: the show/hide toggle, quitting, the global
// shortcut and the tray icon with its menu.
#pragma once

#include "shell.h"

namespace frostpad {

inline constexpr const char* kGlobalShortcut = "<Control><Alt>g";
// The name desktops that ask the user about shortcuts keep Ctrl+Alt+G's binding under.
inline constexpr const char* kGlobalShortcutId = "toggle-main-window";
inline constexpr const char* kTrayToggleId = "toggle";
inline constexpr const char* kTrayQuitId = "quit";
// How long quitting waits for the main page to save what it has pending.
inline constexpr int kExitFlushTimeoutMs = 3000;

// Puts the main window away (put_away_main_window: hidden, or minimized without a tray
// icon) when it is shown and not minimized; otherwise restores, shows and focuses it.
// Visibility is the only test.
Status toggle_main_window(shell::Shell& shell);

// What a second start of Frostpad asks of the running one: restores, shows and focuses the
// main window, as the toggle does for a hidden one. A shown window stays shown.
Status bring_main_window_forward(shell::Shell& shell);

// Lets the main page save its pending edits (bounded wait; a note it cannot save goes to a
// recovery file), saves the window state and exits with status 0. Used by the tray's quit
// entry, which with `ask` first asks the user in a native box when a note could not be
// saved, and when the session ends us (no asking: the session is going).
void quit_app(shell::Shell& shell, bool ask = true);

inline constexpr const char* kUnsavedAtQuitQuestion =
    "有笔记未能保存到笔记文件。它的内容已尽量写入恢复文件，下次启动时会放回笔记中。\n\n"
    "仍要退出吗？";

// Registers Ctrl+Alt+G (through the desktop portal on Wayland sessions). A combination
// held by another program, or refused by the desktop, is reported on stderr, whenever
// that is known; start-up goes on without it.
void register_toggle_shortcut(shell::Shell& shell);

Status create_tray_icon(shell::Shell& shell);

}  // namespace frostpad
