// Which render nodes the GTK backend finds, on a small copy of the sysfs and /dev layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "graphics.h"
#include "temp_dir.h"

using namespace frostpad::shell::gtk;
namespace fs = std::filesystem;

TEST(Graphics, RenderNodesNameTheirDriversAndSkipNodesThatCannotBeOpened) {
    frostpad::testing::TempDir dir;
    const fs::path drm = dir.path() / "class/drm";
    const fs::path dev = dir.path() / "dev/dri";
    const fs::path drivers = dir.path() / "bus/pci/drivers";
    fs::create_directories(dev);
    fs::create_directories(drivers / "i915");
    // A node as sysfs has it: its device's driver is a link into the bus's drivers.
    const auto node = [&](const std::string& name, const char* driver, bool device_file) {
        fs::create_directories(drm / name / "device");
        if (driver) fs::create_directory_symlink(drivers / driver, drm / name / "device/driver");
        if (device_file) std::ofstream(dev / name).put('\0');
    };
    node("card0", "i915", true);  // not a render node
    node("renderD128", "i915", true);
    node("renderD129", "vgem", false);  // no device file to open
    node("renderD130", nullptr, true);  // no driver to read

    std::vector<std::string> found = render_node_drivers(drm.string(), dev.string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"", "i915"}));
    EXPECT_TRUE(render_node_drivers((dir.path() / "none").string(), dev.string()).empty());
}
