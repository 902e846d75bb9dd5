// Whether a window that asks for a translucent surface gets one: the page drawn through
// WebKit's compositor, over a desktop the compositing manager shows through it.
//
// Only the compositor replaces a repainted part's old pixels (the software backing store lays
// the new ones over them, so a translucent page turns opaque patch by patch). On a GL stack
// that renders in software, that compositor costs more than a person would accept (seconds
// per key with the window's backdrop filters and blend modes), so such a window stays opaque
// there unless FROSTPAD_TRANSLUCENT=1 asks for it anyway.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace frostpad::shell {

// The environment variable that overrides the rule: "1" or "0"; anything else (or nothing)
// leaves the choice to it.
inline constexpr const char* kTranslucentVariable = "FROSTPAD_TRANSLUCENT";
enum class TranslucencySetting { Auto, On, Off };
TranslucencySetting translucency_setting(const char* value);

struct GraphicsFacts {
    // A compositing manager owns the screen's _NET_WM_CM selection.
    bool compositing_manager = false;
    // The screen offers a visual with an alpha channel.
    bool rgba_visual = false;
    // GL renders on a graphics device here, not in software.
    bool hardware_gl = false;
};

// Nothing can show through without a compositing manager and an alpha visual; with them, the
// setting decides, and left alone, hardware GL does.
bool translucent_surface(TranslucencySetting setting, const GraphicsFacts& facts);

// Whether Mesa will render on a device: LIBGL_ALWAYS_SOFTWARE unset or false, and one of the
// render nodes this user may open (their drivers, as /sys/class/drm names them) draws on one;
// the virtual ones that only hand out buffers (vgem, vkms) leave rendering to the CPU.
bool hardware_gl(const char* libgl_always_software, const std::vector<std::string>& node_drivers);

// The query that tells a page it is drawn translucent ("surface=translucent").
inline constexpr std::string_view kTranslucentPageQuery = "surface=translucent";

}  // namespace frostpad::shell
