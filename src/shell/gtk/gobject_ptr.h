// Owners for GLib handles, so no path through the shell leaks a reference or an error.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace frostpad::shell::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const {
        if (error) g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// The one place where a GError turns into the message string the host passes on.
inline std::string take_message(GError* error, const char* fallback = "unknown error") {
    GErrorPtr owned(error);
    return owned && owned->message ? std::string(owned->message) : std::string(fallback);
}

}  // namespace frostpad::shell::gtk
