/*
 * Opens web addresses and local paths in the desktop's default programs through GIO. Web addresses
 * must pass a scheme check, while local paths become file: URIs and go straight to launch_uri.
 * Each launch there gets a context stripped of the variable names set_webkit_environment has
 * recorded so far, so those must be set first. Revealing a file asks the file manager over D-Bus
 * and falls back to opening the folder.
 */
#include "desktop_opener.h"

#include <gio/gio.h>

#include <array>
#include <vector>

#include "gobject_ptr.h"

namespace frostpad::shell::gtk {
namespace {

// Lower case and with the colon: only the address's side is lowered for the comparison, and the
// colon keeps "httpx:" from matching.
constexpr std::array<std::string_view, 4> kWebSchemes{"http:", "https:", "mailto:", "tel:"};

std::vector<std::string>& webkit_variables() {
    static std::vector<std::string> names;
    return names;
}

Status launch_uri(const char* uri) {
    GObjectPtr<GAppLaunchContext> context(new_launch_context());
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, context.get(), &error)) {
        return make_error(take_message(error, "could not open the address"));
    }
    return ok_status();
}

}  // namespace

void set_webkit_environment(const char* name, const char* value) {
    // A variable that exists already, even with an empty value, is neither changed nor recorded,
    // so opened programs still inherit it.
    if (g_getenv(name)) return;
    g_setenv(name, value, TRUE);
    webkit_variables().emplace_back(name);
}

GAppLaunchContext* new_launch_context() {
    GAppLaunchContext* context = g_app_launch_context_new();
    // Unsets the names for the launched program only; this process keeps them. The caller owns the
    // returned context.
    for (const std::string& name : webkit_variables()) {
        g_app_launch_context_unsetenv(context, name.c_str());
    }
    return context;
}

bool is_openable_web_url(std::string_view url) {
    // Leading whitespace would make the system parse a different scheme than we checked.
    if (url.empty() || g_ascii_isspace(url.front())) return false;
    for (std::string_view scheme : kWebSchemes) {
        if (url.size() < scheme.size()) continue;
        bool match = true;
        for (size_t i = 0; i < scheme.size(); ++i) {
            if (g_ascii_tolower(url[i]) != scheme[i]) {
                match = false;
                break;
            }
        }
        if (match) return true;
    }
    return false;
}

Status open_web_url(const std::string& url) {
    if (!is_openable_web_url(url)) {
        return make_error("refusing to open \"" + url +
                          "\": only http:, https:, mailto: and tel: addresses are opened");
    }
    return launch_uri(url.c_str());
}

Status open_local_path(const std::string& path) {
    GError* error = nullptr;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &error));
    if (!uri) return make_error(take_message(error, "invalid path"));
    return launch_uri(uri.get());
}

Status reveal_in_file_manager(const std::string& path) {
    // The file manager's ShowItems selects the item; without one, open the folder.
    GError* error = nullptr;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &error));
    if (!uri) return make_error(take_message(error, "invalid path"));
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (bus) {
        const gchar* uris[] = {uri.get(), nullptr};
        // With no error pointer, a missing file manager or a timeout after 2000 ms just gives a
        // null reply and leads to the folder.
        GVariant* reply = g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
        if (reply) {
            g_variant_unref(reply);
            return ok_status();
        }
    }
    GCharPtr parent(g_path_get_dirname(path.c_str()));
    return open_local_path(parent.get());
}

}  // namespace frostpad::shell::gtk
