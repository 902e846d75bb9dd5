/*
 * Registers one key combination for the whole desktop and reports its presses and releases to a
 * handler. On X11 the accelerator becomes a keycode and a modifier mask, which are grabbed on the
 * root window, and a GDK event filter then picks the matching key events out of the raw X stream.
 * On a Wayland session the desktop portal is tried first, and the X11 grab is made only when it
 * reports itself missing. The filter holds a plain pointer to the grab object, so the filter must
 * be removed before that object goes away.
 */
#include "hotkey.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdlib>

#include "x11.h"

namespace frostpad::shell::gtk {
namespace {

// Num Lock is Mod2 and Scroll Lock usually Mod5 on X11 keymaps.
constexpr std::array<unsigned int, 8> kLockVariants{0,
                                                    LockMask,
                                                    Mod2Mask,
                                                    LockMask | Mod2Mask,
                                                    Mod5Mask,
                                                    LockMask | Mod5Mask,
                                                    Mod2Mask | Mod5Mask,
                                                    LockMask | Mod2Mask | Mod5Mask};
// The filter clears these bits from an event's state before comparing. With Control, Alt and Num
// Lock down the state is 4 + 8 + 16 = 28, and clearing the locks leaves 12, the mask that was
// grabbed.
constexpr unsigned int kLockMasks = LockMask | Mod2Mask | Mod5Mask;

// Modifiers other than these four are dropped without an error.
unsigned int x11_modifiers(GdkModifierType mods) {
    unsigned int result = 0;
    if (mods & GDK_CONTROL_MASK) result |= ControlMask;
    if (mods & GDK_SHIFT_MASK) result |= ShiftMask;
    if (mods & GDK_MOD1_MASK) result |= Mod1Mask;
    if (mods & GDK_SUPER_MASK) result |= Mod4Mask;
    return result;
}

}  // namespace

X11KeyGrab::~X11KeyGrab() { ungrab(); }

Status X11KeyGrab::grab(const std::string& accelerator, ShortcutHandler handler) {
    guint keyval = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(accelerator.c_str(), &keyval, &mods);
    if (keyval == 0) return make_error("not a key combination: " + accelerator);
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) return make_error("global shortcuts need an X11 display");
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    // Grabs work on keycodes, not key symbols. Zero must be refused here because X reads it as
    // AnyKey, which would grab the whole keyboard.
    KeyCode keycode = XKeysymToKeycode(xdisplay, keyval);
    if (keycode == 0) return make_error("the key of " + accelerator + " is not on this keyboard");
    ::Window root = DefaultRootWindow(xdisplay);
    unsigned int modifiers = x11_modifiers(mods);

    // XGrabKey reports a combination held by another client only as a later X error, which would
    // end the program without this trap.
    gdk_x11_display_error_trap_push(display);
    for (unsigned int variant : kLockVariants) {
        XGrabKey(xdisplay, keycode, modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
    }
    // Waits until the server has handled all eight requests, so that their errors arrive while the
    // trap is still in place.
    XSync(xdisplay, False);
    int error = gdk_x11_display_error_trap_pop(display);
    if (error != 0) {
        // Release whatever variants did get through before reporting.
        gdk_x11_display_error_trap_push(display);
        for (unsigned int variant : kLockVariants) {
            XUngrabKey(xdisplay, keycode, modifiers | variant, root);
        }
        gdk_x11_display_error_trap_pop_ignored(display);
        char text[256] = {};
        XGetErrorText(xdisplay, error, text, sizeof text);
        return make_error(text);
    }
    // Members are set only once every variant is held, so a failed grab leaves nothing for ungrab
    // to undo.
    keycode_ = keycode;
    modifiers_ = modifiers;
    handler_ = std::move(handler);
    grabbed_ = true;
    // A null window makes the filter see every event GDK receives; the grabbed keys arrive on the
    // root window, not on one of ours.
    gdk_window_add_filter(nullptr, filter, this);
    return ok_status();
}

void X11KeyGrab::ungrab() {
    if (!grabbed_) return;
    gdk_window_remove_filter(nullptr, filter, this);
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
        Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
        gdk_x11_display_error_trap_push(display);
        for (unsigned int variant : kLockVariants) {
            XUngrabKey(xdisplay, keycode_, modifiers_ | variant, DefaultRootWindow(xdisplay));
        }
        gdk_x11_display_error_trap_pop_ignored(display);
    }
    grabbed_ = false;
}

GdkFilterReturn X11KeyGrab::filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11KeyGrab*>(data);
    auto* event = static_cast<XEvent*>(xevent);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    if (static_cast<int>(event->xkey.keycode) != self->keycode_) return GDK_FILTER_CONTINUE;
    if (event->type == KeyPress) {
        // Modifiers count on the press only: the release may come after Ctrl and Alt went up.
        if ((event->xkey.state & ~kLockMasks) != self->modifiers_) return GDK_FILTER_CONTINUE;
        if (self->down_) return GDK_FILTER_REMOVE;  // auto-repeat of a held key
        self->down_ = true;
        if (self->handler_) self->handler_(true);
        return GDK_FILTER_REMOVE;
    }
    // A release without a press we took belongs to someone else and goes on to GTK.
    if (!self->down_) return GDK_FILTER_CONTINUE;
    self->down_ = false;
    if (self->handler_) self->handler_(false);
    return GDK_FILTER_REMOVE;
}

void GlobalShortcut::start(GlobalShortcutOptions options) {
    if (started_) {
        if (options.on_failure) options.on_failure("only one global shortcut is supported");
        return;
    }
    started_ = true;
    options_ = std::move(options);
    if (!is_wayland_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"))) {
        grab_x11();
        return;
    }
    portal_ = std::make_unique<PortalShortcut>();
    PortalShortcut::Callbacks callbacks;
    // Copied rather than moved, since grab_x11 still needs on_key and on_failure from options_ if
    // the portal turns out to be missing.
    callbacks.on_key = options_.on_key;
    callbacks.on_failure = options_.on_failure;
    callbacks.on_missing = [this] { grab_x11(); };
    portal_->start(options_.id, options_.description, options_.accelerator, std::move(callbacks));
}

void GlobalShortcut::grab_x11() {
    Status grabbed = grab_.grab(options_.accelerator, options_.on_key);
    if (!grabbed && options_.on_failure) options_.on_failure(grabbed.error());
}

}  // namespace frostpad::shell::gtk
