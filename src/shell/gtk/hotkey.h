// A system-wide hot key as a raw X11 key grab on the root window.
#pragma once

#include <gdk/gdk.h>

#include <string>

#include "shell/shell.h"

namespace frostpad::shell::gtk {

class GlobalShortcut {
public:
    GlobalShortcut() = default;
    ~GlobalShortcut();
    GlobalShortcut(const GlobalShortcut&) = delete;
    GlobalShortcut& operator=(const GlobalShortcut&) = delete;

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

}  // namespace frostpad::shell::gtk
