/*
 * Answers whether a shell operation may be requested by name, from a fixed list built at compile
 * time. The lookup keeps no state, and a name missing from the list is refused, so a new operation
 * stays closed to pages until it is added here.
 */
#include "capabilities.h"

#include <algorithm>
#include <array>

namespace frostpad::shell::gtk {
namespace {

// Sorted, for a binary search.
constexpr std::array<std::string_view, 61> kGranted{
    "app.bundleType",
    "app.identifier",
    "app.shellVersion",
    "app.version",
    "autostart.disable",
    "autostart.enable",
    "autostart.isEnabled",
    "dialog.confirm",
    "dialog.message",
    "dialog.open",
    "dialog.save",
    "event.emit",
    "event.emitTo",
    "event.ready",
    "input.keyCount",
    "opener.openUrl",
    "opener.revealItemInDir",
    "path.baseDirectory",
    "path.basename",
    "path.dirname",
    "path.extname",
    "path.isAbsolute",
    "path.join",
    "path.normalize",
    "path.resolve",
    "webview.create",
    "webview.list",
    "webview.position",
    "webview.size",
    "window.availableMonitors",
    "window.current",
    "window.currentMonitor",
    "window.cursorPosition",
    "window.destroy",
    "window.innerPosition",
    "window.innerSize",
    "window.isAlwaysOnTop",
    "window.isClosable",
    "window.isDecorated",
    "window.isEnabled",
    "window.isFocused",
    "window.isFullscreen",
    "window.isMaximizable",
    "window.isMaximized",
    "window.isMinimizable",
    "window.isMinimized",
    "window.isResizable",
    "window.isVisible",
    "window.list",
    "window.monitorFromPoint",
    "window.outerPosition",
    "window.outerSize",
    "window.primaryMonitor",
    "window.scaleFactor",
    "window.setAlwaysOnTop",
    "window.setTitle",
    "window.show",
    "window.startDragging",
    "window.theme",
    "window.title",
    "window.toggleMaximize",
};

}  // namespace

bool is_granted_shell_operation(std::string_view name) {
    // Names must match in full and in case: "window.show" is found, "window.hide" is not. The
    // search compares bytes, so capitals sort before small letters and "path.baseDirectory" must
    // stand before "path.basename". An entry out of order could be missed although it is listed.
    return std::binary_search(kGranted.begin(), kGranted.end(), name);
}

}  // namespace frostpad::shell::gtk
