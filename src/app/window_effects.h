// What a window frame would do for the frameless windows: rounded corners, the backdrop behind
// the transparent page, the preview window kept beside the main window, and the window
// commands of the title bar and the preview page.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "result.h"
#include "shell.h"

namespace frostpad {

// --- Rounded corners --------------------------------------------------------------------------

// Logical pixels.
inline constexpr double kMainCornerRadius = 28;
inline constexpr double kPreviewCornerRadius = 22;

double corner_radius(std::string_view window_label);

// The width and height of the corner ellipse in physical pixels: max(2, round(2 × radius ×
// scale)), at most the largest 32-bit signed value.
uint32_t corner_ellipse(double radius, double scale);

// Rounds the window's corners, or removes the shape while it is maximized.
Status apply_window_shape(shell::Window& window);

// --- Backdrop ---------------------------------------------------------------------------------

// A Windows version as RtlGetVersion reports it.
struct WindowsVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
};

// One call a Windows backend makes on the window for the backdrop.
enum class BackdropCall {
    DisableBlurBehind,         // DwmEnableBlurBehindWindow, DWM_BB_ENABLE, enable false
    ClearAccentPolicy,         // SetWindowCompositionAttribute 19, accent state 0, flags 2
    SystemBackdropNone,        // DWMWA_SYSTEMBACKDROP_TYPE (38) = DWMSBT_NONE (1)
    SystemBackdropMainWindow,  // DWMWA_SYSTEMBACKDROP_TYPE (38) = DWMSBT_MAINWINDOW (2)
    LightTheme,                // DWMWA_USE_IMMERSIVE_DARK_MODE (20) = 0
    MicaOn,                    // undocumented attribute 1029 = 1
    MicaOff,                   // undocumented attribute 1029 = 0
};

// DWMWA_WINDOW_CORNER_PREFERENCE (33): DWMWCP_DONOTROUND (1) while maximized, else
// DWMWCP_ROUND (2).
int corner_preference(bool maximized);

// The backdrop calls in order: remove blur, remove acrylic, then apply Mica where the corner
// preference could be set (Windows 11), else remove it. Each call's outcome is ignored.
std::vector<BackdropCall> backdrop_calls(WindowsVersion version, bool corner_preference_set);

// The backdrop (here: the window manager's blur behind the window, where it offers one), then
// apply_window_shape.
Status apply_window_effects(shell::Window& window);

// --- The preview window -----------------------------------------------------------------------

// Where the preview's outer top-left goes, physical pixels: right of the main window, else left
// of it, else pulled into the work area one gap from its right edge; its top 68 below the main
// window's, kept one gap inside the work area. When the work area is too small for the preview
// and two gaps, the top-left corner wins over the bottom-right: its left (or top) edge goes one
// gap inside the work area's left (or top) edge and the rest runs off the far side, so its
// title and controls stay on screen.
shell::PhysicalPosition preview_position(const shell::Monitor& monitor,
                                         shell::PhysicalPosition main_position, uint32_t main_width,
                                         shell::PhysicalSize preview_size);

// Moves the preview window beside the main window, if there is one. Fails with "找不到主窗口。"
// when there is no main window.
Status position_preview_window(shell::Shell& shell);

// Destroys the preview window if it exists; never fails.
void destroy_preview_window(shell::Shell& shell);

// Puts the main window out of the way when the user is done with it: hidden when the tray icon
// is on screen to bring it back from, minimized otherwise (it stays in the task list). Closing,
// the hide command and the toggle all go through here.
Status put_away_main_window(shell::Shell& shell, shell::Window& window);

// --- Window commands (each on the calling window) ---------------------------------------------

Status hide_main_window(shell::Shell& shell, shell::Window& caller);
Status minimize_main_window(shell::Window& caller);
Status toggle_maximize_main_window(shell::Window& caller);
Status restore_default_window(shell::Shell& shell, shell::Window& caller);

}  // namespace frostpad
