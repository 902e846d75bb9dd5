// A system-wide hot key through the XDG desktop portal's GlobalShortcuts interface
// (org.freedesktop.portal.Desktop on the session bus): a session, one bound shortcut with
// its preferred trigger, and the Activated / Deactivated signals. Every call is
// asynchronous: the desktop may ask the user before it answers.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>

#include "shell.h"

namespace frostpad::shell::gtk {

// Whether the desktop session is a Wayland one, from WAYLAND_DISPLAY and
// XDG_SESSION_TYPE (either may be null).
bool is_wayland_session(const char* wayland_display, const char* session_type);

// The trigger in the XDG shortcuts notation for a GTK accelerator:
// "<Control><Alt>g" gives "CTRL+ALT+g". Empty when it is not a key combination.
std::string portal_trigger(const std::string& accelerator);

// The object path of the Request that a portal call made with `token` as its
// handle_token creates for the caller with the unique bus name `unique_name` (":1.42").
std::string portal_request_path(const std::string& unique_name, const std::string& token);

// Whether a D-Bus error (by its name) says there is no portal, or no GlobalShortcuts
// in it, rather than a portal that failed. Reading the interface's version also fails
// with InvalidArgs where the portal lacks the interface.
bool portal_is_missing(const std::string& error_name, bool reading_version);

// The reason given when a portal Request ends with a response other than 0 (success).
std::string portal_response_reason(const std::string& call, uint32_t response);

class PortalShortcut {
public:
    struct Callbacks {
        ShortcutHandler on_key;  // on every Activated / Deactivated
        std::function<void(const std::string& reason)> on_failure;  // the portal refused or failed
        std::function<void()> on_missing;  // no portal or no GlobalShortcuts answered
    };

    PortalShortcut() = default;
    ~PortalShortcut();
    PortalShortcut(const PortalShortcut&) = delete;
    PortalShortcut& operator=(const PortalShortcut&) = delete;

    // Begins the registration and returns at once; exactly one of on_failure and
    // on_missing runs when it does not work out.
    void start(const std::string& id, const std::string& description,
               const std::string& accelerator, Callbacks callbacks);

    // Shell-internal: D-Bus callbacks.
    // A finished call: its reply, or its error (owned by the callee).
    void version_read(GVariant* reply, GError* error);
    void request_made(GVariant* reply, GError* error);
    void request_answered(GVariant* parameters);
    void shortcut_signal(const char* signal, GVariant* parameters);

private:
    enum class Step { Version, CreateSession, BindShortcuts, Bound, Ended };

    void create_session();
    void bind_shortcuts();
    // Calls a portal method that answers through a Request's Response signal.
    void call_with_request(const char* method, GVariant* parameters, const std::string& token);
    void watch_request(const std::string& path);
    void call_failed(GError* error);
    void fail(const std::string& reason);
    std::string new_token();

    std::string id_;
    std::string description_;
    std::string trigger_;
    Callbacks callbacks_;
    GDBusConnection* bus_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    Step step_ = Step::Version;
    std::string request_path_;
    std::string session_handle_;
    guint response_subscription_ = 0;
    guint activated_subscription_ = 0;
    guint deactivated_subscription_ = 0;
    unsigned tokens_ = 0;
};

}  // namespace frostpad::shell::gtk
