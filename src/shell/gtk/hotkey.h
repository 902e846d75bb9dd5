// A system-wide hot key: a raw X11 key grab on the root window, or on Wayland sessions
// the desktop portal's GlobalShortcuts (there an X11 grab through XWayland only sees
// keys while one of our own windows has the keyboard).
#pragma once

#include <gdk/gdk.h>

#include <memory>
#include <string>

#include "portal_shortcut.h"
#include "shell.h"

namespace frostpad::shell::gtk {

class X11KeyGrab {
public:
    X11KeyGrab() = default;
    ~X11KeyGrab();
    X11KeyGrab(const X11KeyGrab&) = delete;
    X11KeyGrab& operator=(const X11KeyGrab&) = delete;

    // Grabs the combination with every lock-key variant (Caps Lock, Num Lock, Scroll Lock),
    // so it works whatever locks are on. Fails with the X error's text when taken.
    Status grab(const std::string& accelerator, ShortcutHandler handler);

private:
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
    void ungrab();

    ShortcutHandler handler_;
    int keycode_ = 0;
    unsigned int modifiers_ = 0;
    bool grabbed_ = false;
    // GTK turns on detectable auto-repeat: a held key repeats KeyPress without KeyRelease.
    bool down_ = false;
};

// Picks the route for the session: the portal on Wayland, falling back to the X11 grab
// where no portal or no GlobalShortcuts interface answers; the X11 grab elsewhere.
class GlobalShortcut {
public:
    void start(GlobalShortcutOptions options);

private:
    void grab_x11();

    GlobalShortcutOptions options_;
    X11KeyGrab grab_;
    std::unique_ptr<PortalShortcut> portal_;
    bool started_ = false;
};

}  // namespace frostpad::shell::gtk
