#include "surface.h"

#include <algorithm>
#include <array>

namespace frostpad::shell {
namespace {

// Whether the kernel driver behind a render node draws on a device ("": it could not be read).
bool renders_on_device(std::string_view driver) {
    static constexpr std::array<std::string_view, 2> kBufferOnly = {"vgem", "vkms"};
    if (driver.empty()) return false;
    return std::find(kBufferOnly.begin(), kBufferOnly.end(), driver) == kBufferOnly.end();
}

}  // namespace

TranslucencySetting translucency_setting(const char* value) {
    if (!value) return TranslucencySetting::Auto;
    std::string_view text = value;
    if (text == "1") return TranslucencySetting::On;
    if (text == "0") return TranslucencySetting::Off;
    return TranslucencySetting::Auto;
}

bool translucent_surface(TranslucencySetting setting, const GraphicsFacts& facts) {
    if (!facts.compositing_manager || !facts.rgba_visual) return false;
    switch (setting) {
        case TranslucencySetting::On:
            return true;
        case TranslucencySetting::Off:
            return false;
        case TranslucencySetting::Auto:
            break;
    }
    return facts.hardware_gl;
}

bool hardware_gl(const char* libgl_always_software, const std::vector<std::string>& node_drivers) {
    // Mesa reads the variable as a boolean: "1", "true", "y" or "yes" force its software
    // renderer; anything else does not.
    if (libgl_always_software) {
        static constexpr std::array<std::string_view, 4> kTrue = {"1", "true", "y", "yes"};
        std::string_view forced = libgl_always_software;
        if (std::find(kTrue.begin(), kTrue.end(), forced) != kTrue.end()) return false;
    }
    return std::any_of(node_drivers.begin(), node_drivers.end(),
                       [](const std::string& driver) { return renders_on_device(driver); });
}

}  // namespace frostpad::shell
