/*
 * Checks how the translucency decision is built up: a setting text becomes Auto, On or Off, a list
 * of driver names with a forced-software text becomes a yes or no on hardware GL, and the setting
 * with three graphics facts becomes opaque or translucent. Each step is tested by itself with
 * literal inputs, so the facts in the table are written by hand rather than taken from
 * hardware_gl.
 */
#include <gtest/gtest.h>

#include "surface.h"

using namespace frostpad::shell;

TEST(Surface, TheSettingIsOneOrZeroElseTheRuleDecides) {
    EXPECT_EQ(translucency_setting(nullptr), TranslucencySetting::Auto);
    EXPECT_EQ(translucency_setting(""), TranslucencySetting::Auto);
    EXPECT_EQ(translucency_setting("yes please"), TranslucencySetting::Auto);
    EXPECT_EQ(translucency_setting("1"), TranslucencySetting::On);
    EXPECT_EQ(translucency_setting("0"), TranslucencySetting::Off);
}

TEST(Surface, TranslucentOnlyWhereTheDesktopCanShowThroughAndItIsCheap) {
    struct Case {
        TranslucencySetting setting;
        GraphicsFacts facts;
        bool translucent;
    };
    using S = TranslucencySetting;
    const Case cases[] = {
        {S::Auto, {true, true, true}, true},
        {S::Auto, {true, true, false}, false},  // GL in software: opaque
        {S::On, {true, true, false}, true},     // asked for all the same
        {S::Off, {true, true, true}, false},
        {S::On, {false, true, true}, false},  // no compositing manager: nothing shows through
        {S::On, {true, false, true}, false},  // no alpha visual
        {S::Auto, {false, false, true}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translucent_surface(c.setting, c.facts), c.translucent)
            << static_cast<int>(c.setting) << " cm=" << c.facts.compositing_manager
            << " rgba=" << c.facts.rgba_visual << " gl=" << c.facts.hardware_gl;
    }
}

TEST(Surface, HardwareGlNeedsARenderNodeOnADeviceAndNoForcedSoftware) {
    const std::vector<std::string> intel = {"i915"};
    EXPECT_TRUE(hardware_gl(nullptr, intel));
    // One driver besides vgem and vkms is enough: vgem next to amdgpu passes, while vgem next to
    // vkms fails like an empty list.
    EXPECT_TRUE(hardware_gl(nullptr, {"vgem", "amdgpu"}));
    EXPECT_FALSE(hardware_gl(nullptr, {}));
    EXPECT_FALSE(hardware_gl(nullptr, {"vgem", "vkms"}));
    EXPECT_FALSE(hardware_gl(nullptr, {""}));  // a node whose driver could not be read
    for (const char* forced : {"1", "true", "y", "yes"}) {
        EXPECT_FALSE(hardware_gl(forced, intel)) << forced;
    }
    // The text counts by its value, not by being present: these four leave the driver list to
    // decide, as a null pointer does.
    for (const char* not_forced : {"", "0", "false", "no"}) {
        EXPECT_TRUE(hardware_gl(not_forced, intel)) << not_forced;
    }
}
