// The notification-area icon: a StatusNotifierItem of our own over D-Bus, with a
// dbusmenu menu. Panels that speak it (KDE, GNOME's AppIndicator extension, most
// others) show it; the primary click arrives as Activate.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "shell/shell.h"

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

    // Shell-internal: D-Bus callbacks.
    GVariant* property(const char* name) const;
    void activate();
    void menu_item(const std::string& id);
    void register_with_watcher();

private:
    TrayOptions options_;
    GDBusConnection* bus_ = nullptr;
    std::string bus_name_;
    guint object_id_ = 0;
    guint name_id_ = 0;
    guint watch_id_ = 0;
    DbusmenuServer* menu_ = nullptr;
};

}  // namespace frostpad::shell::gtk
