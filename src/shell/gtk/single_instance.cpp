#include "single_instance.h"

namespace frostpad::shell::gtk {

SingleInstance::SingleInstance(const std::string& identifier)
    : application_(gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS)) {
    g_signal_connect(application_, "activate", G_CALLBACK(activated), this);
}

SingleInstance::~SingleInstance() {
    g_signal_handlers_disconnect_by_data(application_, this);
    // A second start ends right after handing over; finalizing its registered application
    // outside g_application_run() only earns a GLib warning on the way out.
    if (role_ != Role::Second) g_object_unref(application_);
}

SingleInstance::Role SingleInstance::claim() {
    GError* error = nullptr;
    // Without a session bus GApplication registers as the only copy; a bus that refuses
    // the name or drops the connection fails here, and the program runs on its own too.
    if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
        g_clear_error(&error);
        role_ = Role::Alone;
    } else if (g_application_get_is_remote(G_APPLICATION(application_))) {
        role_ = Role::Second;
    } else {
        role_ = g_application_get_dbus_connection(G_APPLICATION(application_)) ? Role::First
                                                                               : Role::Alone;
    }
    return role_;
}

void SingleInstance::ask_first_to_activate(const std::optional<std::string>& startup_id) {
    if (role_ != Role::Second) return;
    // GtkApplication sends the start-up id it finds in the environment with the request.
    if (startup_id) g_setenv("DESKTOP_STARTUP_ID", startup_id->c_str(), TRUE);
    g_application_activate(G_APPLICATION(application_));
    g_unsetenv("DESKTOP_STARTUP_ID");
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_));
    if (bus) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void SingleInstance::on_activate(std::function<void()> handler) {
    on_activate_ = std::move(handler);
}

void SingleInstance::activated(GApplication*, gpointer self) {
    auto* instance = static_cast<SingleInstance*>(self);
    if (instance->on_activate_) instance->on_activate_();
}

}  // namespace frostpad::shell::gtk
