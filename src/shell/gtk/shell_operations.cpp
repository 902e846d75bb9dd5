// The shell operations granted to the pages (the table in capabilities.cpp), answered
// as JSON text. Window operations act on the window named by "label", or on the
// calling window when the page gives none.
#include <nlohmann/json.hpp>

#include "desktop_opener.h"
#include "dialogs.h"
#include "gobject_ptr.h"
#include "gtk_shell.h"
#include "paths.h"
#include "x11.h"

namespace frostpad::shell::gtk {
namespace {

using nlohmann::json;

// Writes compact JSON text. The replace handler turns invalid UTF-8, which a file name on Linux
// may contain, into U+FFFD; the default handler would throw instead.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json position_json(const PhysicalPosition& p) { return json{{"x", p.x}, {"y", p.y}}; }
json size_json(const PhysicalSize& s) { return json{{"width", s.width}, {"height", s.height}}; }

// No monitor becomes JSON null, so a page can tell "none" from a monitor without getting an error.
json monitor_json(const std::optional<Monitor>& monitor) {
    if (!monitor) return nullptr;
    return json{{"name", monitor->name},
                {"position", position_json(monitor->position)},
                {"size", size_json(monitor->size)},
                {"workArea",
                 {{"position", position_json(monitor->work_area.position)},
                  {"size", size_json(monitor->work_area.size)}}},
                {"scaleFactor", monitor->scale_factor}};
}

// Reads an argument of the expected type; a clear message names the operation and key.
class Args {
public:
    // Keeps references, not copies: the operation name and the parsed arguments must outlive this
    // object. The arguments should already be a JSON object, as the lookups search by key.
    Args(const std::string& operation, const json& args) : operation_(operation), args_(args) {}

    Result<std::string> string(const char* key) const {
        auto it = args_.find(key);
        if (it == args_.end() || !it->is_string()) return missing(key, "a string");
        return it->get<std::string>();
    }
    // Unlike string(), treats a value of the wrong type like a missing one: a "title" of 5 gives
    // the fallback, not an error. bool_or does the same, so "visible": "no" leaves the default in
    // place.
    std::string string_or(const char* key, std::string fallback) const {
        auto it = args_.find(key);
        return it != args_.end() && it->is_string() ? it->get<std::string>() : fallback;
    }
    bool bool_or(const char* key, bool fallback) const {
        auto it = args_.find(key);
        return it != args_.end() && it->is_boolean() ? it->get<bool>() : fallback;
    }
    // Accepts whole and fractional JSON numbers alike, so 800 comes back as 800.0. Text such as
    // "800" is refused.
    Result<double> number(const char* key) const {
        auto it = args_.find(key);
        if (it == args_.end() || !it->is_number()) return missing(key, "a number");
        return it->get<double>();
    }
    // One item that is not a string fails the whole list, so no shortened path list is passed on.
    // An empty array is valid and gives an empty vector.
    Result<std::vector<std::string>> strings(const char* key) const {
        auto it = args_.find(key);
        if (it == args_.end() || !it->is_array()) return missing(key, "an array of strings");
        std::vector<std::string> values;
        for (const json& item : *it) {
            if (!item.is_string()) return missing(key, "an array of strings");
            values.push_back(item.get<std::string>());
        }
        return values;
    }
    // Reads dialog filters leniently: a missing or non-array "filters" gives an empty list, and
    // items that are not objects are skipped. For example, [{"name": "Text", "extensions": ["txt",
    // 7]}, 3] gives one filter, "Text", with the single extension "txt".
    std::vector<SaveDialogOptions::Filter> filters() const {
        std::vector<SaveDialogOptions::Filter> result;
        auto it = args_.find("filters");
        if (it == args_.end() || !it->is_array()) return result;
        for (const json& item : *it) {
            if (!item.is_object()) continue;
            SaveDialogOptions::Filter filter;
            filter.name = item.value("name", std::string());
            if (auto ext = item.find("extensions"); ext != item.end() && ext->is_array()) {
                for (const json& e : *ext) {
                    if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
                }
            }
            result.push_back(std::move(filter));
        }
        return result;
    }
    // Returns a reference, so a missing key needs an object that outlives the call: the static
    // null. A found value lives as long as the arguments do.
    const json& raw(const char* key) const {
        static const json null_value = nullptr;
        auto it = args_.find(key);
        return it == args_.end() ? null_value : *it;
    }

private:
    Error missing(const char* key, const char* expected) const {
        return make_error("invalid argument `" + std::string(key) + "` for " + operation_ +
                          ": expected " + expected);
    }
    const std::string& operation_;
    const json& args_;
};

// Success without a value is the JSON text null, already in its final form, so it does not pass
// through dump().
CommandAnswer answer_status(const Status& status) {
    if (!status) return make_error(status.error());
    return std::string("null");
}

// Calls to_json on success alone; a failed result has no value to convert and passes its error
// text on.
template <class T, class F>
CommandAnswer answer_result(const Result<T>& result, F&& to_json) {
    if (!result) return make_error(result.error());
    return dump(to_json(result.value()));
}

// The window is not consulted: the answer comes from the default GtkSettings, so windows share one
// theme. Either sign of dark is enough: the preference flag, or a theme name ending in "-dark", as
// in "Adwaita-dark".
std::string theme_of(GtkShellWindow&) {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    // g_object_get hands out a copy of the string, which the caller has to free; theme_name stays
    // usable below while this owner lives.
    GCharPtr owned(theme_name);
    bool dark = prefer_dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
    return dark ? "dark" : "light";
}

// Refuses an empty page, a leading "//" and a colon anywhere. "notes.html?id=3" passes, while
// "data:text", "//host/page" and even "notes.html?t=10:30" do not, so a colon in a query has to be
// percent-encoded.
bool is_page_path(const std::string& page) {
    // New windows load the app's own pages only.
    return !page.empty() && page.find("://") == std::string::npos && page.rfind("//", 0) != 0 &&
           page.find(':') == std::string::npos;
}

}  // namespace

// Walks a chain of name comparisons in which a matching branch answers through reply and returns,
// or hands reply to a dialog function that takes over the answering. A name that matches nothing
// reaches the error at the end. Keep to one answer per path: the shared-message callback releases
// its message when it runs, so a second answer would touch a released object.
void GtkShell::handle_shell_operation(GtkShellWindow& caller, const std::string& name,
                                      const std::string& args_json, Reply reply) {
    // With exceptions off, malformed text, the empty string included, comes back as a discarded
    // value and is refused below. JSON null is accepted as "no arguments"; arrays, numbers and
    // strings are not.
    json parsed = json::parse(args_json, nullptr, false);
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_null())) {
        reply(make_error("invalid arguments for " + name + ": expected a JSON object"));
        return;
    }
    // Has to come before the lookups below, which expect an object: null becomes {}, and a missing
    // argument is then reported by its key.
    if (parsed.is_null()) parsed = json::object();
    Args args(name, parsed);

    // Operations on a window: the named one, or the caller.
    GtkShellWindow* target = &caller;
    // find_window may return null. For window operations that ends here with an error, before a
    // branch below uses target; window.list and window.current do not use it and are let through.
    // webview.create takes the label of the new window under the same key, so finding no window is
    // no error there.
    if (auto label = parsed.find("label"); label != parsed.end() && label->is_string()) {
        target = static_cast<GtkShellWindow*>(find_window(label->get<std::string>()));
        if (!target && name.rfind("window.", 0) == 0 && name != "window.list" &&
            name != "window.current") {
            reply(make_error("no window labelled \"" + label->get<std::string>() + "\""));
            return;
        }
    }
    // Wraps a window query that may fail, so that its error reaches the page instead of a plain
    // false.
    auto window_bool = [&](auto getter) {
        return answer_result(getter, [](bool b) { return json(b); });
    };

    // --- app -------------------------------------------------------------------
    if (name == "app.version") return reply(dump(config_.version));
    if (name == "app.identifier") return reply(dump(config_.identifier));
    if (name == "app.shellVersion") {
        // These functions report the WebKitGTK library loaded at run time, which can differ from
        // the headers used to build the program.
        return reply(dump("webkitgtk-" + std::to_string(webkit_get_major_version()) + "." +
                          std::to_string(webkit_get_minor_version()) + "." +
                          std::to_string(webkit_get_micro_version())));
    }
    if (name == "app.bundleType") return reply(std::string("null"));

    // --- events ----------------------------------------------------------------
    if (name == "event.ready") {
        // Applies to the calling window even when the arguments carry a "label".
        caller.mark_page_ready();
        return reply(std::string("null"));
    }
    if (name == "event.emit" || name == "event.emitTo") {
        auto event = args.string("event");
        if (!event) return reply(make_error(event.error()));
        if (event->empty()) return reply(make_error("an event needs a name"));
        // Stays empty for event.emit. An event.emitTo with an empty "target" therefore ends in the
        // same emit_to call as a plain emit. The receiver is read from "target", not from "label",
        // which selects a window for other operations.
        std::string target_label;
        if (name == "event.emitTo") {
            auto target_arg = args.string("target");
            if (!target_arg) return reply(make_error(target_arg.error()));
            target_label = *target_arg;
        }
        // A missing payload is sent as the text null, so listeners get valid JSON either way.
        std::string payload = dump(args.raw("payload"));
        // Answer first: the sender's own listeners run after its emit resolves.
        reply(std::string("null"));
        emit_to(target_label, *event, payload);
        return;
    }

    // --- input -----------------------------------------------------------------
    if (name == "input.keyCount") {
        // With "pointerPress": the count when the page's n-th pointer press happened.
        const KeyPressCount& keys = caller.key_presses();
        auto press = parsed.find("pointerPress");
        // A press number of 3 is looked up. A negative or fractional number, or a press for which
        // there is no stored count, falls through to the current count instead of failing.
        if (press != parsed.end() && press->is_number_unsigned()) {
            if (auto at = keys.count_at_pointer_press(press->get<uint64_t>())) {
                return reply(dump(*at));
            }
        }
        return reply(dump(keys.count()));
    }

    // --- paths -----------------------------------------------------------------
    if (name == "path.baseDirectory") {
        auto directory = args.string("directory");
        if (!directory) return reply(make_error(directory.error()));
        const std::string& d = *directory;
        std::string base;
        // The app forms append the identifier to the user directory: with data directory
        // "/home/u/.local/share" and identifier "org.example.notes", "appData" gives
        // "/home/u/.local/share/org.example.notes". The plain forms further down return the
        // directory as it is. Nothing here creates the directory.
        if (d == "appData" || d == "appLocalData") {
            base = std::string(g_get_user_data_dir()) + "/" + config_.identifier;
        } else if (d == "appConfig") {
            base = std::string(g_get_user_config_dir()) + "/" + config_.identifier;
        } else if (d == "appCache") {
            base = std::string(g_get_user_cache_dir()) + "/" + config_.identifier;
        } else if (d == "home") {
            base = g_get_home_dir();
        } else if (d == "temp") {
            base = g_get_tmp_dir();
        } else if (d == "data") {
            base = g_get_user_data_dir();
        } else if (d == "config") {
            base = g_get_user_config_dir();
        } else if (d == "cache") {
            base = g_get_user_cache_dir();
        } else {
            return reply(make_error("unknown base directory: " + d));
        }
        return reply(dump(base));
    }
    // Must stay ahead of the general path branch: these two take an array under "paths", while
    // that branch insists on a single string under "path" and would refuse them.
    if (name == "path.join" || name == "path.resolve") {
        auto parts = args.strings("paths");
        if (!parts) return reply(make_error(parts.error()));
        if (name == "path.join") return reply(dump(join_paths(*parts)));
        // A relative result is resolved against the working directory of this process, read anew
        // for the call.
        GCharPtr cwd(g_get_current_dir());
        return reply(dump(resolve_paths(cwd.get(), *parts)));
    }
    // Reads the shared "path" argument once for the operations below. An unknown name with this
    // prefix leaves the block and gets the "not available" error at the end, but without a "path"
    // string it gets the argument error first.
    if (name.rfind("path.", 0) == 0) {
        auto path = args.string("path");
        if (!path) return reply(make_error(path.error()));
        if (name == "path.normalize") return reply(dump(normalize_path(*path)));
        if (name == "path.dirname") return reply(dump(path_dirname(*path)));
        if (name == "path.basename")
            return reply(dump(path_basename(*path, args.string_or("ext", ""))));
        if (name == "path.extname") return reply(dump(path_extname(*path)));
        // The empty check guards front(), which must not be called on an empty string; an empty
        // path counts as relative.
        if (name == "path.isAbsolute") return reply(dump(!path->empty() && path->front() == '/'));
    }

    // --- web views -------------------------------------------------------------
    if (name == "webview.create") {
        auto label = args.string("label");
        if (!label) return reply(make_error(label.error()));
        auto page = args.string("page");
        if (!page) return reply(make_error(page.error()));
        // Checked before the options are filled in, so a refused page leaves no window behind.
        if (!is_page_path(*page)) {
            return reply(make_error("a new window can only load the app's own pages"));
        }
        WindowOptions options;
        options.label = *label;
        options.page = *page;
        options.title = args.string_or("title", "");
        auto width = args.number("width");
        auto height = args.number("height");
        // The size counts as a pair: a width of 800 without a height, or with a height of 0, is
        // dropped and the default in WindowOptions stays. The failed reads are not reported,
        // because both values are optional.
        if (width && height && *width > 0 && *height > 0) options.inner_size = {*width, *height};
        auto x = args.number("x");
        auto y = args.number("y");
        // Also needs both values, but zero and negative coordinates are accepted, since a monitor
        // can lie left of or above the origin.
        if (x && y) options.position = LogicalPosition{*x, *y};
        // The fallbacks from here on are what a page gets when it leaves a flag out or sends
        // something other than true or false. The page's key can differ from the field, as "focus"
        // does from focused.
        options.visible = args.bool_or("visible", true);
        options.focused = args.bool_or("focus", true);
        options.decorations = args.bool_or("decorations", true);
        options.transparent = args.bool_or("transparent", false);
        options.resizable = args.bool_or("resizable", true);
        options.always_on_top = args.bool_or("alwaysOnTop", false);
        options.skip_taskbar = args.bool_or("skipTaskbar", false);
        options.composited = args.bool_or("composited", false);
        options.shadow = args.bool_or("shadow", true);
        options.maximizable = args.bool_or("maximizable", true);
        options.minimizable = args.bool_or("minimizable", true);
        auto min_width = args.number("minWidth");
        auto min_height = args.number("minHeight");
        // Follows the same rule as the inner size: both values present and above zero, or no
        // minimum is set here.
        if (min_width && min_height && *min_width > 0 && *min_height > 0) {
            options.min_inner_size = LogicalSize{*min_width, *min_height};
        }
        options.parent = args.string_or("parent", "");
        auto created = create_window(options);
        if (!created) return reply(make_error(created.error()));
        return reply(std::string("null"));
    }
    // Gives bare labels, such as ["main"], where window.list gives objects, such as [{"label":
    // "main"}]. Pages depend on the shape, so the two are not interchangeable.
    if (name == "webview.list") {
        json labels = json::array();
        for (auto& window : windows_) labels.push_back(window->label());
        return reply(dump(labels));
    }
    if (name == "window.list") {
        json windows = json::array();
        for (auto& window : windows_) windows.push_back(json{{"label", window->label()}});
        return reply(dump(windows));
    }
    // The web view is reported as filling the window's inner area: its origin is fixed at 0,0 and
    // its size, in the next operation, is the window's inner size.
    if (name == "webview.position") return reply(dump(json{{"x", 0}, {"y", 0}}));
    if (name == "webview.size") return reply(answer_result(target->inner_size(), size_json));

    // --- windows ---------------------------------------------------------------
    if (name == "window.current") return reply(dump(json{{"label", caller.label()}}));
    if (name == "window.innerPosition") {
        return reply(answer_result(target->inner_position(), position_json));
    }
    if (name == "window.outerPosition") {
        return reply(answer_result(target->outer_position(), position_json));
    }
    if (name == "window.innerSize") return reply(answer_result(target->inner_size(), size_json));
    if (name == "window.outerSize") return reply(answer_result(target->outer_size(), size_json));
    if (name == "window.scaleFactor") {
        return reply(answer_result(target->scale_factor(), [](double s) { return json(s); }));
    }
    if (name == "window.title") return reply(dump(target->title()));
    if (name == "window.theme") return reply(dump(theme_of(*target)));
    if (name == "window.isMinimized") return reply(window_bool(target->is_minimized()));
    if (name == "window.isMaximized") return reply(window_bool(target->is_maximized()));
    if (name == "window.isFocused") return reply(window_bool(target->is_focused()));
    if (name == "window.isVisible") return reply(window_bool(target->is_visible()));
    if (name == "window.isFullscreen") {
        // The GdkWindow is null until the GTK window is realized; a window in that state is
        // reported as not fullscreen. The state is a set of bits, so the flag is masked out rather
        // than compared.
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(target->gtk_window()));
        bool fullscreen = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
        return reply(dump(fullscreen));
    }
    if (name == "window.isDecorated") {
        // gboolean is an int, so without the comparison the page would receive 1 or 0 instead of
        // true or false. The same holds for the other GTK getters below.
        return reply(dump(gtk_window_get_decorated(target->gtk_window()) != FALSE));
    }
    if (name == "window.isResizable") {
        return reply(dump(gtk_window_get_resizable(target->gtk_window()) != FALSE));
    }
    // Read from the window's stored options, as is minimizable below, while the decorated and
    // resizable queries above ask GTK.
    if (name == "window.isMaximizable") return reply(dump(target->options().maximizable));
    if (name == "window.isMinimizable") return reply(dump(target->options().minimizable));
    if (name == "window.isClosable") {
        return reply(dump(gtk_window_get_deletable(target->gtk_window()) != FALSE));
    }
    if (name == "window.isEnabled") {
        return reply(dump(gtk_widget_get_sensitive(GTK_WIDGET(target->gtk_window())) != FALSE));
    }
    if (name == "window.isAlwaysOnTop") return reply(dump(target->always_on_top()));
    if (name == "window.currentMonitor")
        return reply(dump(monitor_json(target->current_monitor())));
    // Monitors belong to the display, not to a window, so this query and the next two do not use
    // target.
    if (name == "window.primaryMonitor") return reply(dump(monitor_json(primary_monitor())));
    if (name == "window.availableMonitors") {
        json monitors = json::array();
        for (const Monitor& monitor : available_monitors())
            monitors.push_back(monitor_json(monitor));
        return reply(dump(monitors));
    }
    if (name == "window.monitorFromPoint") {
        auto x = args.number("x");
        if (!x) return reply(make_error(x.error()));
        auto y = args.number("y");
        if (!y) return reply(make_error(y.error()));
        // The casts cut fractions toward zero: 10.9 becomes 10 and -0.5 becomes 0.
        return reply(
            dump(monitor_json(monitor_at(static_cast<int32_t>(*x), static_cast<int32_t>(*y)))));
    }
    if (name == "window.cursorPosition") {
        GdkDisplay* display = gdk_display_get_default();
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        // GDK reports the pointer in application pixels, so the position is multiplied by the
        // scale of the monitor under it: 100,50 on a monitor with scale 2 is answered as 200,100.
        int scale = gdk_monitor_get_scale_factor(gdk_display_get_monitor_at_point(display, x, y));
        return reply(dump(json{{"x", x * scale}, {"y", y * scale}}));
    }
    if (name == "window.show") return reply(answer_status(target->show()));
    if (name == "window.setTitle") {
        auto title = args.string("title");
        if (!title) return reply(make_error(title.error()));
        return reply(answer_status(target->set_title(*title)));
    }
    if (name == "window.setAlwaysOnTop") {
        // Pages may take a window off the top, never pin one there.
        if (args.bool_or("alwaysOnTop", true)) {
            return reply(make_error("shell operation not permitted: window.setAlwaysOnTop(true)"));
        }
        return reply(answer_status(target->set_always_on_top(false)));
    }
    if (name == "window.destroy") return reply(answer_status(target->destroy()));
    // Dragging and the drag region's maximize toggle act on the page's own window only.
    if (name == "window.startDragging") return reply(answer_status(caller.start_dragging()));
    if (name == "window.toggleMaximize") return reply(answer_status(caller.toggle_maximize()));

    // --- start at login --------------------------------------------------------
    if (name == "autostart.isEnabled") {
        return reply(answer_result(autostart_.is_enabled(), [](bool b) { return json(b); }));
    }
    if (name == "autostart.enable") return reply(answer_status(autostart_.enable()));
    if (name == "autostart.disable") return reply(answer_status(autostart_.disable()));

    // --- dialogs ---------------------------------------------------------------
    GtkWindow* parent = caller.gtk_window();
    if (name == "dialog.message" || name == "dialog.confirm") {
        auto message = args.string("message");
        if (!message) return reply(make_error(message.error()));
        std::string title = args.string_or("title", config_.product_name);
        // The dialog functions receive reply and give the answer themselves, so these branches
        // return without calling it. A save or open dialog below works the same way.
        if (name == "dialog.confirm") return show_confirm_box(parent, title, *message, reply);
        return show_message_box(parent, title, *message, args.string_or("kind", "info"), reply);
    }
    if (name == "dialog.save") {
        SaveDialogOptions options;
        options.title = args.string_or("title", "");
        // A missing default path or title is passed on as an empty string, not as an error.
        options.default_path = args.string_or("defaultPath", "");
        options.filters = args.filters();
        return show_save_dialog(parent, options, reply);
    }
    if (name == "dialog.open") {
        OpenDialogOptions options;
        options.title = args.string_or("title", "");
        // Without these flags the dialog is asked for a single file rather than a directory or
        // several items.
        options.directory = args.bool_or("directory", false);
        options.multiple = args.bool_or("multiple", false);
        options.filters = args.filters();
        return show_open_dialog(parent, options, reply);
    }

    // --- opener ----------------------------------------------------------------
    if (name == "opener.openUrl") {
        auto url = args.string("url");
        if (!url) return reply(make_error(url.error()));
        return reply(answer_status(open_url(*url)));
    }
    if (name == "opener.revealItemInDir") {
        auto path = args.string("path");
        if (!path) return reply(make_error(path.error()));
        return reply(answer_status(reveal_in_file_manager(*path)));
    }

    // Reached by unknown names, including those that share a known prefix. The page still gets an
    // answer, so its request does not stay open.
    reply(make_error("shell operation not available: " + name));
}

}  // namespace frostpad::shell::gtk
