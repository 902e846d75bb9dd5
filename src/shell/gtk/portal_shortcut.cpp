/*
 * Obtains a system-wide shortcut from the desktop portal through a chain of asynchronous D-Bus
 * calls on the session bus. It reads the interface version, creates a session, binds the shortcut
 * in it, and then turns the portal's Activated and Deactivated signals into on_key calls.
 * CreateSession and BindShortcuts are each answered twice: the call's reply only names a request
 * object, and the Response signal from that object carries the result and moves the chain on.
 * step_ records which stage is under way, and the shared callbacks use it to decide what an answer
 * means. An absent portal leads to on_missing so that the caller can fall back, while other errors
 * lead to on_failure.
 */
#include "portal_shortcut.h"

#include <gtk/gtk.h>

#include <array>
#include <string_view>

#include "gobject_ptr.h"

namespace frostpad::shell::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr std::string_view kRequestPathPrefix = "/org/freedesktop/portal/desktop/request/";

// A finished call's result, or nullptr with the error; nullptr and no error when the
// call was cancelled (the PortalShortcut that made it may be gone: do not touch it).
GVariant* finish_call(GObject* source, GAsyncResult* result, GError** error) {
    // GIO sets either the reply or the error. The caller owns whichever it gets, and must start
    // with a null error because a cancelled call leaves it unwritten.
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
    if (failure && g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(failure);
        return nullptr;
    }
    *error = failure;
    return reply;
}

void on_version(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = finish_call(source, result, &error);
    if (reply || error) static_cast<PortalShortcut*>(self)->version_read(reply, error);
}

void on_request_made(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = finish_call(source, result, &error);
    if (reply || error) static_cast<PortalShortcut*>(self)->request_made(reply, error);
}

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer self) {
    static_cast<PortalShortcut*>(self)->request_answered(parameters);
}

void on_shortcut_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* signal, GVariant* parameters, gpointer self) {
    static_cast<PortalShortcut*>(self)->shortcut_signal(signal, parameters);
}

// Empty for an error raised on our side, such as a timeout, since only errors sent by the peer
// carry a D-Bus name.
std::string error_name(const GError* error) {
    GCharPtr name(g_dbus_error_get_remote_error(error));
    return name ? std::string(name.get()) : std::string();
}

}  // namespace

// A non-empty display name is enough by itself, whatever the session type says; the type is
// consulted only when that name is null or empty.
bool is_wayland_session(const char* wayland_display, const char* session_type) {
    if (wayland_display && *wayland_display) return true;
    return session_type && std::string_view(session_type) == "wayland";
}

// Rewrites a GTK accelerator in the portal's trigger syntax. Modifiers come out in table order,
// not in the order they were typed: Shift, Control and k give CTRL+SHIFT+k. An empty result means
// the accelerator could not be parsed, and start relies on that.
std::string portal_trigger(const std::string& accelerator) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
    if (key == 0) return {};
    const char* name = gdk_keyval_name(key);
    if (!name) return {};
    std::string trigger;
    const std::array<std::pair<GdkModifierType, const char*>, 4> names{{
        {GDK_CONTROL_MASK, "CTRL"},
        {GDK_MOD1_MASK, "ALT"},
        {GDK_SHIFT_MASK, "SHIFT"},
        {GDK_SUPER_MASK, "LOGO"},
    }};
    for (const auto& [mask, modifier] : names) {
        if (mods & mask) trigger.append(modifier).append("+");
    }
    return trigger + name;
}

// Works out the request's object path the way the portal does, so it can be watched before the
// call is made. The sender :1.42 with token frostpad7_1 gives a path ending in
// request/1_42/frostpad7_1.
std::string portal_request_path(const std::string& unique_name, const std::string& token) {
    std::string sender = unique_name;
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return std::string(kRequestPathPrefix) + sender + "/" + token;
}

// Separates "no portal here", which allows the X11 fallback, from a portal that is present but
// failed. An empty name matches nothing, so a local timeout counts as a failure.
bool portal_is_missing(const std::string& error_name, bool reading_version) {
    static constexpr std::array<std::string_view, 6> kMissing{
        "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.UnknownMethod",  "org.freedesktop.DBus.Error.UnknownInterface",
        "org.freedesktop.DBus.Error.UnknownObject",  "org.freedesktop.DBus.Error.UnknownProperty",
    };
    for (std::string_view missing : kMissing) {
        if (error_name == missing) return true;
    }
    // The portal is installed for activation but could not be started.
    if (error_name.rfind("org.freedesktop.DBus.Error.Spawn.", 0) == 0) return true;
    // Some services answer a property read on an unknown interface with InvalidArgs. After any
    // other call the same name would mean that our arguments were refused, so it counts only for
    // the version.
    return reading_version && error_name == "org.freedesktop.DBus.Error.InvalidArgs";
}

std::string portal_response_reason(const std::string& call, uint32_t response) {
    const char* meaning = response == 1   ? "the user cancelled"
                          : response == 2 ? "ended without an answer"
                                          : "unknown response";
    return "the desktop portal answered " + call + " with response " + std::to_string(response) +
           " (" + meaning + ")";
}

// ---------------------------------------------------------------------------

PortalShortcut::~PortalShortcut() {
    if (cancellable_) {
        // Pending calls still complete after this, but with a cancelled error, and finish_call
        // then keeps their callbacks from using the destroyed object.
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    if (bus_) {
        // These subscriptions hold a raw pointer to this object as well, so they must end with it;
        // zero marks one that was never made.
        for (guint subscription :
             {response_subscription_, activated_subscription_, deactivated_subscription_}) {
            if (subscription) g_dbus_connection_signal_unsubscribe(bus_, subscription);
        }
        if (!session_handle_.empty()) {
            // Sent without a callback, because nobody is left to receive the answer. The
            // no-auto-start flag avoids launching a portal merely to close a session.
            g_dbus_connection_call(bus_, kPortalName, session_handle_.c_str(), kSessionInterface,
                                   "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                                   nullptr, nullptr, nullptr);
        }
        g_object_unref(bus_);
    }
}

void PortalShortcut::start(const std::string& id, const std::string& description,
                           const std::string& accelerator, Callbacks callbacks) {
    id_ = id;
    description_ = description;
    callbacks_ = std::move(callbacks);
    trigger_ = portal_trigger(accelerator);
    // A bad accelerator is reported before the bus is touched, and from inside start itself, so
    // callers must expect on_failure before start returns.
    if (trigger_.empty()) {
        fail("not a key combination: " + accelerator);
        return;
    }
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) {
        // No session bus, so no portal either.
        g_error_free(error);
        step_ = Step::Ended;
        if (callbacks_.on_missing) callbacks_.on_missing();
        return;
    }
    cancellable_ = g_cancellable_new();
    step_ = Step::Version;
    // The version read doubles as a test for the portal and its interface: without either, it
    // fails with an error that portal_is_missing recognises.
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kShortcutsInterface, "version"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                           on_version, this);
}

// Takes over both the reply and the error, of which one is null.
void PortalShortcut::version_read(GVariant* reply, GError* error) {
    if (!reply) {
        call_failed(error);
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // A value of an unexpected type counts as version 0 and so takes the same route as a missing
    // interface.
    guint32 version =
        g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : 0;
    g_variant_unref(value);
    g_variant_unref(reply);
    if (version < 1) {
        step_ = Step::Ended;
        if (callbacks_.on_missing) callbacks_.on_missing();
        return;
    }
    create_session();
}

void PortalShortcut::create_session() {
    step_ = Step::CreateSession;
    // The first token names the request object and must be the one given to call_with_request; the
    // second names the session.
    std::string token = new_token();
    std::string session_token = new_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(session_token.c_str()));
    call_with_request("CreateSession", g_variant_new("(a{sv})", &options), token);
}

void PortalShortcut::bind_shortcuts() {
    // Set before the call goes out, so that whatever arrives next is taken as an answer to this
    // stage.
    step_ = Step::BindShortcuts;
    std::string token = new_token();
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&shortcut, "{sv}", "description",
                          g_variant_new_string(description_.c_str()));
    g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger",
                          g_variant_new_string(trigger_.c_str()));
    // The portal takes a list of shortcuts, each an id with its properties; this list has a single
    // entry. Adding a builder to its parent ends it, so none needs freeing.
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", id_.c_str(), &shortcut);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // No parent window: ours is an X11 one, which a Wayland portal cannot place a dialog over.
    call_with_request(
        "BindShortcuts",
        g_variant_new("(oa(sa{sv})sa{sv})", session_handle_.c_str(), &shortcuts, "", &options),
        token);
}

// The token must equal the handle_token inside the parameters, because the watched path is derived
// from it. The parameters arrive as a floating variant, which the call consumes.
void PortalShortcut::call_with_request(const char* method, GVariant* parameters,
                                       const std::string& token) {
    // Listen before calling: the answer may come before the call's own reply.
    watch_request(portal_request_path(g_dbus_connection_get_unique_name(bus_), token));
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, kShortcutsInterface, method, parameters,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                           on_request_made, this);
}

void PortalShortcut::watch_request(const std::string& path) {
    // One request is awaited at a time. Overwriting the id without unsubscribing would leave a
    // subscription that the destructor can no longer end.
    if (response_subscription_) g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
    request_path_ = path;
    response_subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kPortalName, kRequestInterface, "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, this, nullptr);
}

void PortalShortcut::request_made(GVariant* reply, GError* error) {
    if (!reply) {
        call_failed(error);
        return;
    }
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // Portals older than the handle_token option made up their own path.
    if (step_ != Step::Ended && request_path_ != handle) watch_request(handle);
    // The handle points into the reply, so the reply is released only after its last use.
    g_variant_unref(reply);
}

void PortalShortcut::request_answered(GVariant* parameters) {
    // Moves the chain on from CreateSession to BindShortcuts to Bound; a response in another stage
    // is ignored.
    if (step_ != Step::CreateSession && step_ != Step::BindShortcuts) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    // Must happen before bind_shortcuts runs below, which stores the next request's subscription
    // in the same member.
    if (response_subscription_) {
        g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
        response_subscription_ = 0;
    }
    guint32 response = 0;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    // Kept as a copy because fail and bind_shortcuts change step_ while this answer is still being
    // handled.
    const Step step = step_;
    if (response != 0) {
        fail(portal_response_reason(step == Step::CreateSession ? "CreateSession" : "BindShortcuts",
                                    response));
    } else if (step == Step::CreateSession) {
        GVariant* handle = g_variant_lookup_value(results, "session_handle", nullptr);
        // The portal documents a string; some send an object path.
        if (handle && (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                       g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH))) {
            session_handle_ = g_variant_get_string(handle, nullptr);
        }
        if (handle) g_variant_unref(handle);
        // The handle is later sent as a D-Bus object path, so a malformed one is refused here.
        // Clearing it also keeps the destructor from trying to close a session that has no usable
        // path.
        if (session_handle_.empty() || !g_variant_is_object_path(session_handle_.c_str())) {
            session_handle_.clear();
            fail("the desktop portal's CreateSession gave no session handle");
        } else {
            // Subscribed before binding, so that a key pressed as soon as the portal has bound the
            // shortcut is not lost.
            for (auto [signal, subscription] :
                 {std::pair{"Activated", &activated_subscription_},
                  std::pair{"Deactivated", &deactivated_subscription_}}) {
                *subscription = g_dbus_connection_signal_subscribe(
                    bus_, kPortalName, kShortcutsInterface, signal, kPortalPath, nullptr,
                    G_DBUS_SIGNAL_FLAGS_NONE, on_shortcut_signal, this, nullptr);
            }
            bind_shortcuts();
        }
    } else if (step == Step::BindShortcuts) {
        // The bound list leaves out a shortcut the user declined to give a trigger.
        bool bound = true;
        // With no list in the answer the shortcut is taken as bound; with a list, our id must be
        // in it, and an empty list therefore means failure.
        GVariant* shortcuts =
            g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
        if (shortcuts) {
            bound = false;
            GVariantIter iter;
            g_variant_iter_init(&iter, shortcuts);
            const gchar* id = nullptr;
            while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, nullptr)) {
                if (id_ == id) bound = true;
            }
            g_variant_unref(shortcuts);
        }
        if (bound) {
            step_ = Step::Bound;
        } else {
            // The session handle is kept, so the destructor still closes the session.
            fail("the desktop portal bound no trigger to " + id_);
        }
    }
    g_variant_unref(results);
}

void PortalShortcut::shortcut_signal(const char* signal, GVariant* parameters) {
    // BindShortcuts is accepted too, since a key signal may overtake the Response that would set
    // Bound.
    if (step_ != Step::Bound && step_ != Step::BindShortcuts) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    // The subscription covers the whole portal object, not one session, so signals for other
    // sessions or ids are dropped here.
    if (session_handle_ != session || id_ != id) return;
    // Every Activated is one press: portals do not repeat it while the key is held, and
    // some never send Deactivated.
    if (callbacks_.on_key) callbacks_.on_key(std::string_view(signal) == "Activated");
}

void PortalShortcut::call_failed(GError* error) {
    // Must be read before the strip call below, which removes the D-Bus name from the message.
    const std::string name = error_name(error);
    // Taken before step_ becomes Ended, as both the fallback test and the wording depend on it.
    const bool reading_version = step_ == Step::Version;
    if (response_subscription_) {
        g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
        response_subscription_ = 0;
    }
    if (portal_is_missing(name, reading_version)) {
        g_error_free(error);
        step_ = Step::Ended;
        if (callbacks_.on_missing) callbacks_.on_missing();
        return;
    }
    g_dbus_error_strip_remote_error(error);
    const char* call = reading_version                ? "the GlobalShortcuts version"
                       : step_ == Step::CreateSession ? "CreateSession"
                                                      : "BindShortcuts";
    // The D-Bus name follows in parentheses when there is one; a local error ends with its message
    // alone.
    std::string reason = std::string("the desktop portal failed ") + call + ": " +
                         take_message(error) + (name.empty() ? "" : " (" + name + ")");
    fail(reason);
}

void PortalShortcut::fail(const std::string& reason) {
    // Set before the callback, so that later responses and key signals are ignored.
    step_ = Step::Ended;
    if (callbacks_.on_failure) callbacks_.on_failure(reason);
}

std::string PortalShortcut::new_token() {
    // The counter keeps tokens of one object apart, and the random number those of different
    // objects on the same connection. Only letters, digits and an underscore are used, because the
    // token becomes part of an object path.
    return "frostpad" + std::to_string(g_random_int()) + "_" + std::to_string(++tokens_);
}

}  // namespace frostpad::shell::gtk
