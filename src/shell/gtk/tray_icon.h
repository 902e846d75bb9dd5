// The notification-area icon: a StatusNotifierItem of our own over D-Bus, with a
// dbusmenu menu. Panels that speak it (KDE, GNOME's AppIndicator extension, most
// others) show it; the primary click arrives as Activate.
//
// Where no StatusNotifierItem host is on the bus, the same icon and menu go to the
// X11 system tray (XEmbed, through GtkStatusIcon), which bare window managers' trays
// and many panels offer. Never both: the icon moves between them as hosts come and go.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "shell.h"

typedef struct _DbusmenuServer DbusmenuServer;

namespace frostpad::shell::gtk {

class Tray {
public:
    Tray() = default;
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // Fails only when there is no session bus; a panel that appears later is found
    // then (and again whenever one restarts).
    Status create(TrayOptions options);

    // Whether the icon is on screen: a StatusNotifierItem host took it, or a system
    // tray embedded it.
    bool shown() const;

    // Shell-internal: D-Bus and GTK callbacks.
    GVariant* property(const char* name) const;
    void activate();
    void menu_item(const std::string& id);
    void register_with_watcher();
    void registration_answered(bool accepted);
    void check_host();
    void host_answered(bool present);
    void watcher_vanished();
    void popup_menu();

private:
    void create_status_menu();
    void show_status_icon();
    void drop_status_icon();
    void set_host_present(bool present);

    TrayOptions options_;
    GDBusConnection* bus_ = nullptr;
    std::string bus_name_;
    guint object_id_ = 0;
    guint name_id_ = 0;
    guint watch_id_ = 0;
    guint host_signal_id_ = 0;
    DbusmenuServer* menu_ = nullptr;
    // Ends the watcher calls still under way when the tray goes.
    GCancellable* cancellable_ = nullptr;
    // The watcher on the bus took our registration.
    bool registered_ = false;
    // A StatusNotifierItem host shows the icon: the watcher is on the bus, took our
    // registration and says a host is registered.
    bool host_present_ = false;
    // The XEmbed icon, there only while no host is present, and its menu (null off X11).
    GtkStatusIcon* status_icon_ = nullptr;
    GtkWidget* status_menu_ = nullptr;
};

}  // namespace frostpad::shell::gtk
