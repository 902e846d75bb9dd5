#include "window_effects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "product.h"
#include "window_state.h"

namespace frostpad {

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();

// Preview placement, logical pixels.
constexpr double kPreviewGap = 8;
constexpr double kPreviewTopOffset = 68;

constexpr uint32_t kWindows11Build = 22000;
constexpr uint32_t kSystemBackdropBuild = 22523;
constexpr uint32_t kAccentPolicyBuild = 17763;

int64_t saturate_int32(int64_t value) { return std::clamp(value, kInt32Min, kInt32Max); }

int64_t scaled_int32(double logical, double scale) {
    const double value = std::round(logical * scale);
    if (!(value > static_cast<double>(kInt32Min))) return kInt32Min;
    if (value >= static_cast<double>(kInt32Max)) return kInt32Max;
    return static_cast<int64_t>(value);
}

// At most `high`, then at least `low`: when the range is empty the low end wins, so a preview
// larger than the work area keeps its title and controls on screen. The page places a new
// preview the same way, so the host never moves a fresh preview elsewhere.
int64_t clamp_low_wins(int64_t value, int64_t low, int64_t high) {
    return std::max(std::min(value, high), low);
}

Error no_native_window() { return make_error("the window has no native surface yet"); }

bool is_windows_7(WindowsVersion version) { return version.major == 6 && version.minor == 1; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rounded corners

double corner_radius(std::string_view window_label) {
    return window_label == kPreviewWindowLabel ? kPreviewCornerRadius : kMainCornerRadius;
}

uint32_t corner_ellipse(double radius, double scale) {
    const double ellipse = std::max(2.0, std::round(2 * radius * scale));
    if (!(ellipse < static_cast<double>(kInt32Max))) return static_cast<uint32_t>(kInt32Max);
    return static_cast<uint32_t>(ellipse);
}

Status apply_window_shape(shell::Window& window) {
    if (auto size = window.inner_size(); !size) return make_error(size.error());
    if (window.native_handle() == 0) return no_native_window();
    auto maximized = window.is_maximized();
    if (!maximized) return make_error(maximized.error());
    // Windows would set its corner preference here; X11 has none, the shape is the corners.
    auto scale = window.scale_factor();
    if (!scale) return make_error(scale.error());
    // A maximized window fills the work area: square corners, no gaps at the screen's edges.
    if (*maximized) return window.set_rounded_shape(std::nullopt);
    return window.set_rounded_shape(corner_ellipse(corner_radius(window.label()), *scale));
}

// ---------------------------------------------------------------------------------------------
// Backdrop

int corner_preference(bool maximized) { return maximized ? 1 : 2; }

std::vector<BackdropCall> backdrop_calls(WindowsVersion version, bool corner_preference_set) {
    std::vector<BackdropCall> calls;
    const uint32_t build = version.build;

    // Remove blur.
    if (is_windows_7(version)) {
        calls.push_back(BackdropCall::DisableBlurBehind);
    } else if (build >= kAccentPolicyBuild) {
        calls.push_back(BackdropCall::ClearAccentPolicy);
    }
    // Remove acrylic.
    if (build >= kSystemBackdropBuild) {
        calls.push_back(BackdropCall::SystemBackdropNone);
    } else if (build >= kAccentPolicyBuild) {
        calls.push_back(BackdropCall::ClearAccentPolicy);
    }
    if (corner_preference_set) {
        // Apply Mica, always the light variant.
        calls.push_back(BackdropCall::LightTheme);
        if (build >= kSystemBackdropBuild) {
            calls.push_back(BackdropCall::SystemBackdropMainWindow);
        } else if (build >= kWindows11Build) {
            calls.push_back(BackdropCall::MicaOn);
        }
    } else {
        // Remove Mica.
        if (build >= kSystemBackdropBuild) {
            calls.push_back(BackdropCall::SystemBackdropNone);
        } else if (build >= kWindows11Build) {
            calls.push_back(BackdropCall::MicaOff);
        }
    }
    return calls;
}

Status apply_window_effects(shell::Window& window) {
    // Where Windows puts Mica behind the page, an X11 desktop can at most blur; a window
    // manager that does not offer it ignores the request.
    if (window.native_handle() != 0) (void)window.set_blur_behind(true);
    return apply_window_shape(window);
}

// ---------------------------------------------------------------------------------------------
// The preview window

shell::PhysicalPosition preview_position(const shell::Monitor& monitor,
                                         shell::PhysicalPosition main_position, uint32_t main_width,
                                         shell::PhysicalSize preview_size) {
    const double s = monitor.scale_factor;
    const int64_t gap = scaled_int32(kPreviewGap, s);
    const int64_t offset = scaled_int32(kPreviewTopOffset, s);
    const int64_t wx = monitor.work_area.position.x;
    const int64_t wy = monitor.work_area.position.y;
    const int64_t ww = monitor.work_area.size.width;
    const int64_t wh = monitor.work_area.size.height;
    const int64_t pw = preview_size.width;
    const int64_t ph = preview_size.height;

    const int64_t right = int64_t{main_position.x} + main_width + gap;
    const int64_t left = int64_t{main_position.x} - pw - gap;
    int64_t x;
    if (right + pw <= wx + ww) {
        x = right;
    } else if (left >= wx + gap) {
        x = left;
    } else {
        x = clamp_low_wins(right, wx + gap, wx + ww - pw - gap);
    }
    const int64_t y =
        clamp_low_wins(int64_t{main_position.y} + offset, wy + gap, wy + wh - gap - ph);
    return shell::PhysicalPosition{static_cast<int32_t>(saturate_int32(x)),
                                   static_cast<int32_t>(saturate_int32(y))};
}

Status position_preview_window(shell::Shell& shell) {
    shell::Window* main = shell.find_window(kMainWindowLabel);
    if (main == nullptr) return make_error(kNoMainWindowMessage);
    shell::Window* preview = shell.find_window(kPreviewWindowLabel);
    if (preview == nullptr) return ok_status();
    const auto monitor = window_monitor(shell, *main);
    if (!monitor) return ok_status();

    auto main_position = main->outer_position();
    if (!main_position) return make_error(main_position.error());
    auto main_size = main->outer_size();
    if (!main_size) return make_error(main_size.error());
    auto preview_size = preview->outer_size();
    if (!preview_size) return make_error(preview_size.error());
    return preview->set_position(
        preview_position(*monitor, *main_position, main_size->width, *preview_size));
}

void destroy_preview_window(shell::Shell& shell) {
    // Found just now, so it is there to destroy; a preview that went meanwhile is gone anyway.
    if (shell::Window* preview = shell.find_window(kPreviewWindowLabel)) (void)preview->destroy();
}

Status put_away_main_window(shell::Shell& shell, shell::Window& window) {
    return shell.tray_shown() ? window.hide() : window.minimize();
}

// ---------------------------------------------------------------------------------------------
// Window commands

Status hide_main_window(shell::Shell& shell, shell::Window& caller) {
    destroy_preview_window(shell);
    // A window that could not be saved stays shown, so the user sees something went wrong.
    if (Status saved = save_window_state(shell, caller); !saved) return saved;
    return put_away_main_window(shell, caller);
}

Status minimize_main_window(shell::Window& caller) { return caller.minimize(); }

Status toggle_maximize_main_window(shell::Window& caller) {
    auto maximized = caller.is_maximized();
    if (!maximized) return make_error(maximized.error());
    return *maximized ? caller.unmaximize() : caller.maximize();
}

Status restore_default_window(shell::Shell& shell, shell::Window& caller) {
    auto maximized = caller.is_maximized();
    if (!maximized) return make_error(maximized.error());
    if (*maximized) {
        if (Status restored = caller.unmaximize(); !restored) return restored;
    }
    if (Status applied = apply_default_geometry(shell, caller); !applied) return applied;
    if (Status saved = save_window_state(shell, caller); !saved) return saved;
    return position_preview_window(shell);
}

}  // namespace frostpad
