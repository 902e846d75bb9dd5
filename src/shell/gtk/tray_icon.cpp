/*
 * Publishes one tray icon over D-Bus and falls back to GTK's status icon while no host can show
 * it. Tray::create() exports the item and a dbusmenu server, then watches the bus for the
 * StatusNotifier watcher. From there the state moves by callbacks: the watcher appears, the item
 * is registered, the answer leads to a question about hosts, and set_host_present() drops or makes
 * the status icon accordingly. The free functions in front are C callbacks that cast their data
 * pointer back to the Tray. Clicks and menu choices from either icon end in the same activate()
 * and menu_item().
 */
#include "tray_icon.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include "gobject_ptr.h"
#include "x11.h"

namespace frostpad::shell::gtk {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls and property reads against this XML, so a property added here also
// needs a branch in Tray::property().
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The icon as StatusNotifierItem wants it: ARGB32 in network byte order.
std::vector<uint8_t> argb32_network_order(const Icon& icon) {
    std::vector<uint8_t> argb(icon.rgba.size());
    for (size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
        // RGBA bytes 10 20 30 FF become FF 10 20 30: alpha moves to the front and the colours keep
        // their order. Written byte by byte, the result doesn't depend on the machine's
        // endianness.
        argb[i] = icon.rgba[i + 3];
        argb[i + 1] = icon.rgba[i];
        argb[i + 2] = icon.rgba[i + 1];
        argb[i + 3] = icon.rgba[i + 2];
    }
    return argb;
}

// Returns a floating reference, which the caller hands on to GDBus or to an enclosing variant. An
// icon without width or height gives an empty array, still of the right type.
GVariant* pixmap_variant(const Icon& icon) {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    if (icon.width && icon.height) {
        std::vector<uint8_t> argb = argb32_network_order(icon);
        // g_variant_new_fixed_array copies the bytes, so argb may go out of scope afterwards; the
        // @ in the format below takes the finished array as it is.
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<int>(icon.width),
                              static_cast<int>(icon.height), bytes);
    }
    return g_variant_builder_end(&pixmaps);
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* tray = static_cast<Tray*>(data);
    // Each method is answered with an empty result, even those that do nothing here, so the panel
    // isn't left waiting; replying before activate() keeps it from waiting on the callback as
    // well.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Only the primary click toggles; the menu is the panel's business.
    if (g_strcmp0(method, "Activate") == 0) tray->activate();
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* name, GError**, gpointer data) {
    return static_cast<Tray*>(data)->property(name);
}

void on_menu_activated(DbusmenuMenuitem* item, guint, gpointer data) {
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "frostpad-id"));
    if (id) static_cast<Tray*>(data)->menu_item(id);
}

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    static_cast<Tray*>(data)->register_with_watcher();
}

void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Tray*>(data)->watcher_vanished();
}

// A host registering or leaving: ask the watcher again.
void on_host_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant*, gpointer data) {
    static_cast<Tray*>(data)->check_host();
}

// The reply to a watcher call, or nullptr when it failed; false when the tray is gone (the
// call was cancelled) and data must not be touched.
bool finish_call(GObject* source, GAsyncResult* result, GVariant** reply) {
    GError* error = nullptr;
    *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (*reply) return true;
    // ~Tray() cancels these calls, but their callbacks still run afterwards, with data pointing at
    // a destroyed object. Any other error, such as a missing watcher or a timeout, means the Tray
    // still exists, so the caller goes on with a null reply.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    return !cancelled;
}

void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    GVariant* reply = nullptr;
    if (!finish_call(source, result, &reply)) return;
    // Only success matters: the content of the reply isn't read, and the pointer is compared below
    // but not followed after this unref.
    if (reply) g_variant_unref(reply);
    static_cast<Tray*>(data)->registration_answered(reply != nullptr);
}

void on_host_answer(GObject* source, GAsyncResult* result, gpointer data) {
    GVariant* reply = nullptr;
    if (!finish_call(source, result, &reply)) return;
    bool present = false;
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // The property's type is up to another process, so it is tested first: anything but a
        // boolean counts as no host.
        present =
            g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    static_cast<Tray*>(data)->host_answered(present);
}

// The primary click counts when the button comes up, as in the StatusNotifierItem panels.
gboolean on_status_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    if (event->button == GDK_BUTTON_PRIMARY) static_cast<Tray*>(data)->activate();
    return FALSE;
}

void on_status_popup(GtkStatusIcon*, guint, guint, gpointer data) {
    static_cast<Tray*>(data)->popup_menu();
}

void on_status_menu_item(GtkMenuItem* item, gpointer data) {
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "frostpad-id"));
    if (id) static_cast<Tray*>(data)->menu_item(id);
}

}  // namespace

Tray::~Tray() {
    // Cancelling comes first: the calls in flight then finish as cancelled, and finish_call()
    // keeps their callbacks away from this object. Without a session bus there is no cancellable.
    if (cancellable_) {
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    // Before the menu is destroyed, because dropping the icon closes that menu.
    drop_status_icon();
    if (status_menu_) {
        gtk_widget_destroy(status_menu_);
        g_object_unref(status_menu_);
    }
    // The ids belong to bus_, so they are given back before its reference is released at the end;
    // zero means never acquired.
    if (host_signal_id_) g_dbus_connection_signal_unsubscribe(bus_, host_signal_id_);
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (name_id_) g_bus_unown_name(name_id_);
    if (bus_ && object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
    if (menu_) g_object_unref(menu_);
    if (bus_) g_object_unref(bus_);
}

Status Tray::create(TrayOptions options) {
    options_ = std::move(options);
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) {
        // No session bus, so no StatusNotifierItem host can ever show the icon: the XEmbed
        // tray is the only place for it (and without one, the task list).
        g_clear_error(&error);
        // The menu must exist before the icon: show_status_icon() does nothing without one.
        create_status_menu();
        show_status_icon();
        return ok_status();
    }

    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    if (!node) return make_error(take_message(error));
    static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, nullptr, {}};
    object_id_ = g_dbus_connection_register_object(bus_, kItemPath, node->interfaces[0], &vtable,
                                                   this, nullptr, &error);
    // The registration keeps its own reference to the interface description.
    g_dbus_node_info_unref(node);
    if (!object_id_) return make_error(take_message(error));

    menu_ = dbusmenu_server_new(kMenuPath);
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const TrayMenuItem& entry : options_.menu) {
        DbusmenuMenuitem* item = dbusmenu_menuitem_new();
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.label.c_str());
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
        // The item owns this copy of the id and frees it with itself; on_menu_activated() reads it
        // back.
        g_object_set_data_full(G_OBJECT(item), "frostpad-id", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                         G_CALLBACK(on_menu_activated), this);
        dbusmenu_menuitem_child_append(root, item);
        g_object_unref(item);
    }
    dbusmenu_server_set_root(menu_, root);
    g_object_unref(root);

    create_status_menu();
    cancellable_ = g_cancellable_new();
    // Process 4242 asks for org.kde.StatusNotifierItem-4242-1, the name that
    // register_with_watcher() passes on.
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    name_id_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                            nullptr, nullptr, nullptr, nullptr);
    // With no member named, each signal of the watcher's interface gets here, also those about
    // items; the cost is one more property read.
    host_signal_id_ = g_dbus_connection_signal_subscribe(
        bus_, kWatcherName, kWatcherName, nullptr, "/StatusNotifierWatcher", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_host_signal, this, nullptr);
    // Called at once with the watcher's state, so the icon shows somewhere from the start.
    watch_id_ =
        g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher_appeared, on_watcher_vanished, this, nullptr);
    return ok_status();
}

// Without an X11 display status_menu_ stays null, and that alone keeps show_status_icon() from
// making an icon there.
void Tray::create_status_menu() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    status_menu_ = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
    for (const TrayMenuItem& entry : options_.menu) {
        GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
        g_object_set_data_full(G_OBJECT(item), "frostpad-id", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(on_status_menu_item), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(status_menu_), item);
        gtk_widget_show(item);
    }
}

// The icon is made shown and dropped rather than hidden and shown again, and it keeps the
// program's window class: showing it later, or renaming it once shown, sometimes trips GDK's
// update freezing as it embeds.
void Tray::show_status_icon() {
    if (status_icon_ || !status_menu_) return;
    const Icon& icon = options_.icon;
    GObjectPtr<GdkPixbuf> pixbuf;
    // The product is computed as size_t, the type of rgba.size(). A 32x32 icon needs 4096 bytes;
    // with fewer, pixbuf stays null and the icon is made without an image.
    if (icon.width && icon.height && icon.rgba.size() >= size_t{icon.width} * icon.height * 4) {
        // g_bytes_new copies the pixels and the pixbuf keeps a reference to the copy, so neither
        // depends on options_ afterwards.
        GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
        pixbuf.reset(gdk_pixbuf_new_from_bytes(
            bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
            static_cast<int>(icon.height), static_cast<int>(icon.width) * 4));
        g_bytes_unref(bytes);
    }
    // It follows the system-tray selection itself: embedded when a tray manager appears,
    // at any time, and again after one restarts.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // XEmbed
    status_icon_ = GTK_STATUS_ICON(g_object_new(
        GTK_TYPE_STATUS_ICON, "pixbuf", pixbuf.get(), "title", options_.tooltip.c_str(),
        "tooltip-text", options_.tooltip.c_str(), "visible", TRUE, nullptr));
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(status_icon_, "button-release-event", G_CALLBACK(on_status_button_release),
                     this);
    g_signal_connect(status_icon_, "popup-menu", G_CALLBACK(on_status_popup), this);
}

void Tray::drop_status_icon() {
    if (!status_icon_) return;
    // An icon exists only when show_status_icon() found a menu, so status_menu_ is set here.
    gtk_menu_popdown(GTK_MENU(status_menu_));
    // The object may outlive our reference, so the handlers pointing at this Tray go first.
    g_signal_handlers_disconnect_by_data(status_icon_, this);
    g_object_unref(status_icon_);
    status_icon_ = nullptr;
}

void Tray::register_with_watcher() {
    // Cleared until the answer arrives, so a host signal in between makes check_host() return at
    // once.
    registered_ = false;
    g_dbus_connection_call(bus_, kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, on_registered, this);
}

// A refusal or failure counts as no host, so the status icon takes over.
void Tray::registration_answered(bool accepted) {
    registered_ = accepted;
    if (accepted) {
        check_host();
    } else {
        set_host_present(false);
    }
}

void Tray::check_host() {
    // A host on the bus is no use while the watcher doesn't know this item.
    if (!registered_) return;
    g_dbus_connection_call(
        bus_, kWatcherName, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, on_host_answer, this);
}

// The watcher may have vanished since the question was sent; a late yes must not remove the status
// icon then.
void Tray::host_answered(bool present) { set_host_present(registered_ && present); }

void Tray::watcher_vanished() {
    registered_ = false;
    set_host_present(false);
}

void Tray::set_host_present(bool present) {
    // Both branches do nothing when the icon is already in the wanted state, so the same answer
    // may come repeatedly.
    host_present_ = present;
    if (present) {
        drop_status_icon();
    } else {
        show_status_icon();
    }
}

bool Tray::shown() const {
    if (host_present_) return true;
    if (!status_icon_) return false;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // XEmbed
    return gtk_status_icon_is_embedded(status_icon_);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void Tray::popup_menu() {
    // At the pointer, from the click that asked for it.
    gtk_menu_popup_at_pointer(GTK_MENU(status_menu_), nullptr);
}

GVariant* Tray::property(const char* name) const {
    std::string_view key = name;
    if (key == "Category") return g_variant_new_string("ApplicationStatus");
    if (key == "Id") return g_variant_new_string("frostpad");
    if (key == "Title") return g_variant_new_string(options_.tooltip.c_str());
    if (key == "Status") return g_variant_new_string("Active");
    if (key == "WindowId") return g_variant_new_int32(0);
    if (key == "IconName") return g_variant_new_string("");
    if (key == "IconPixmap") return pixmap_variant(options_.icon);
    if (key == "ToolTip") {
        // The tooltip text goes in the third field, the title, with icon name and description left
        // empty.
        return g_variant_new("(s@a(iiay)ss)", "", pixmap_variant(Icon{}), options_.tooltip.c_str(),
                             "");
    }
    if (key == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (key == "Menu") return g_variant_new_object_path(kMenuPath);
    // Not reached for the names in the XML, which each have a branch above.
    return nullptr;
}

void Tray::activate() {
    if (options_.on_activate) options_.on_activate();
}

void Tray::menu_item(const std::string& id) {
    if (options_.on_menu_item) options_.on_menu_item(id);
}

}  // namespace frostpad::shell::gtk
