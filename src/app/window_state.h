// The main window's saved geometry: the file window-state.json in the data folder, the rules
// that fit a saved rectangle onto today's monitors, the default geometry, and applying both to
// the real window. Everything is in logical pixels unless a name says physical.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "shell.h"

namespace frostpad {

inline constexpr const char* kWindowStateFileName = "window-state.json";

// Geometry limits, logical pixels.
inline constexpr double kMinWindowWidth = 420;
inline constexpr double kMinRestoredHeight = 680;
inline constexpr double kMaxRestoredHeight = 1200;

struct SavedWindowState {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool maximized = false;

    bool operator==(const SavedWindowState&) const = default;
};

struct LogicalRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const LogicalRect&) const = default;
};

// --- The file ---------------------------------------------------------------------------------

// A JSON number in the shortest form that reads back to the same double; whole values keep
// ".0" (540 -> "540.0"); very large or small ones use an exponent ("1e16", "1.5e-7");
// non-finite values become null.
void append_json_number(std::string& out, double value);

// The file's text: a pretty-printed object with the five keys in field order, two-space indent,
// no newline after the closing brace.
std::string window_state_json(const SavedWindowState& state);

// Reads an object holding the five keys (any order, extra keys ignored) or an array of exactly
// five values in field order. Coordinates may be integers or floats; `maximized` must be a
// boolean. std::nullopt for anything else, including trailing non-space text and bytes that are
// not UTF-8.
std::optional<SavedWindowState> parse_window_state(std::string_view text);

// --- Geometry rules (pure) --------------------------------------------------------------------

// The monitor's work area divided by its own scale factor.
LogicalRect logical_work_area(const shell::Monitor& monitor);

// The saved record of a window read in physical pixels on a monitor of scale `scale` (no
// rounding).
SavedWindowState window_state_from_physical(shell::PhysicalPosition position,
                                            shell::PhysicalSize size, bool maximized, double scale);

// The first monitor, in the given order, whose logical work area holds the saved rectangle's
// centre, edges included.
std::optional<shell::Monitor> monitor_holding_centre(const std::vector<shell::Monitor>& monitors,
                                                     const SavedWindowState& saved);

// The saved rectangle fitted into the target monitor's work area: at least 420 wide, 680 to
// 1200 high (never more than the work area allows above those minimums), and moved inside it.
// Without a monitor the saved values are used unchanged.
LogicalRect fit_saved_rect(const SavedWindowState& saved,
                           const std::optional<shell::Monitor>& target);

// Half the work area's width (at least 420), 82 % of its height (680 to 1200), centred in it;
// 420 x 720 at (120, 120) without any monitor.
LogicalRect default_window_rect(const std::optional<shell::Monitor>& monitor);

// --- Applied to the real window ---------------------------------------------------------------

// The monitor the window is on, else the primary monitor, else none.
std::optional<shell::Monitor> window_monitor(shell::Shell& shell, const shell::Window& window);

// Writes the window's geometry to window-state.json, whole, on every call while the window is
// shown. A hidden window's call writes nothing: the file keeps the state it had when last shown.
Status save_window_state(shell::Shell& shell, shell::Window& window);
// The same for the window labelled `main`; fails with "找不到主窗口。" when there is none.
Status save_window_state(shell::Shell& shell);

// Reads window-state.json once at start and applies it, fitted; without a usable file applies
// the default geometry. An unparsable file is deleted. Fails only when an existing file cannot
// be read, or when the window refuses a change.
Status restore_window_state(shell::Shell& shell, shell::Window& window);

// Sizes and centres the window by default_window_rect on its monitor.
Status apply_default_geometry(shell::Shell& shell, shell::Window& window);

}  // namespace frostpad
