// The shell operations granted to the pages, in one table: each row names an operation, the
// window it may act on, and its handler. A page can ask for these and nothing else: it cannot
// hide, minimise, focus, move or resize a window through the shell. Answers are JSON text.
#include "operations.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "answer_parts.h"
#include "paths.h"
#include "protocol.h"

namespace frostpad::shell {
namespace {

using nlohmann::json;

// Text from outside may hold invalid UTF-8; the replace handler puts U+FFFD in its place, where
// the default would throw. The -1 keeps the output on one line, and false leaves non-ASCII
// characters unescaped.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json position_json(const PhysicalPosition& p) { return json{{"x", p.x}, {"y", p.y}}; }
json size_json(const PhysicalSize& s) { return json{{"width", s.width}, {"height", s.height}}; }

// No monitor becomes JSON null, which the callers pass on as a normal answer, not as an error.
json monitor_json(const std::optional<Monitor>& monitor) {
    if (!monitor) return nullptr;
    // The nested braces matter: nlohmann reads a list of string-first pairs as an object, and
    // workArea is such a list inside the outer one.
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
    Args(const std::string& operation, const json& args) : operation_(operation), args_(args) {}

    // The accessors come in two kinds: string(), number() and strings() fail with a message when
    // the value is missing or of another type, while the _or ones use the fallback in both cases.
    Result<std::string> string(const char* key) const {
        auto it = args_.find(key);
        if (it == args_.end() || !it->is_string()) return missing(key, "a string");
        return it->get<std::string>();
    }
    std::string string_or(const char* key, std::string fallback) const {
        auto it = args_.find(key);
        return it != args_.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
    }
    bool bool_or(const char* key, bool fallback) const {
        auto it = args_.find(key);
        // Only true and false count: 0, 1 or "false" as text give the fallback.
        return it != args_.end() && it->is_boolean() ? it->get<bool>() : fallback;
    }
    Result<double> number(const char* key) const {
        auto it = args_.find(key);
        if (it == args_.end() || !it->is_number()) return missing(key, "a number");
        return it->get<double>();
    }
    Result<std::vector<std::string>> strings(const char* key) const {
        auto it = args_.find(key);
        if (it == args_.end() || !it->is_array()) return missing(key, "an array of strings");
        std::vector<std::string> values;
        for (const json& item : *it) {
            // One element of another type fails the whole list, so no handler works on a shortened
            // one.
            if (!item.is_string()) return missing(key, "an array of strings");
            values.push_back(item.get<std::string>());
        }
        return values;
    }
    std::vector<FileFilter> filters() const {
        std::vector<FileFilter> result;
        auto it = args_.find("filters");
        // Filters are optional: a missing value or one that isn't an array means none.
        if (it == args_.end() || !it->is_array()) return result;
        for (const json& item : *it) {
            // Entries that aren't objects are left out, as are extensions that aren't strings; a
            // filter whose extensions all drop out is still added.
            if (!item.is_object()) continue;
            FileFilter filter;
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
    const json& raw(const char* key) const {
        // Static, so the returned reference outlives the call. A missing key and an explicit null
        // look the same to the caller.
        static const json null_value = nullptr;
        auto it = args_.find(key);
        return it == args_.end() ? null_value : *it;
    }

private:
    Error missing(const char* key, const char* expected) const {
        // A url missing from opener.openUrl, for example, is reported with both names and
        // "expected a string".
        return make_error("invalid argument `" + std::string(key) + "` for " + operation_ +
                          ": expected " + expected);
    }
    // References, not copies: the name belongs to the caller of run_shell_operation() and the JSON
    // to its stack, so an Args must not be kept past the handler.
    const std::string& operation_;
    const json& args_;
};

// One request for an operation, as its handler sees it.
struct Call {
    // A Call lives on the stack of run_shell_operation(). A handler that answers later must not
    // capture it; the dialog handlers copy the Reply, and whatever else they need, into their
    // callbacks.
    Shell& shell;
    Window& caller;
    // The window named by "label", or the caller (Target::Labelled); the caller otherwise.
    Window& target;
    const std::string& name;
    const Args& args;
};

// The text null, the JSON answer of an operation that succeeds without a value; a failure carries
// an Error instead.
CommandAnswer null_answer() { return std::string("null"); }

CommandAnswer answer_status(const Status& status) {
    if (!status) return make_error(status.error());
    return null_answer();
}

// to_json runs only on success, so it never sees a failed result; its return value must convert to
// json.
template <class T, class F>
CommandAnswer answer_result(const Result<T>& result, F&& to_json) {
    if (!result) return make_error(result.error());
    return dump(to_json(result.value()));
}

CommandAnswer answer_bool(const Result<bool>& result) {
    return answer_result(result, [](bool b) { return json(b); });
}

// New windows load the app's own pages only: a path under the app's origin, nothing else.
bool is_app_page_path(std::string_view page) {
    // notes.html passes; data:text and //host/a don't, since a colon can start a scheme and a
    // leading // names another host. The colon test covers the whole string, so a query with a
    // colon in it is refused as well.
    return !page.empty() && page.find("://") == std::string_view::npos &&
           page.rfind("//", 0) != 0 && page.find(':') == std::string_view::npos;
}

// The monitor that holds the physical point, if any.
std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, int32_t x, int32_t y) {
    for (const Monitor& monitor : monitors) {
        // The right and bottom edges are outside: a monitor at x 0 with width 1920 holds 0 to
        // 1919, and 1920 belongs to its neighbour. The sum is made in 64 bits, so a position near
        // the int32 limit doesn't overflow. Where monitors overlap, the first in the list wins.
        if (x >= monitor.position.x && y >= monitor.position.y &&
            x < monitor.position.x + static_cast<int64_t>(monitor.size.width) &&
            y < monitor.position.y + static_cast<int64_t>(monitor.size.height)) {
            return monitor;
        }
    }
    return std::nullopt;
}

// --- app ---------------------------------------------------------------------

CommandAnswer app_bundle_type(const Call&) { return null_answer(); }
CommandAnswer app_identifier(const Call& call) { return dump(call.shell.config().identifier); }
CommandAnswer app_shell_version(const Call& call) { return dump(call.shell.engine_version()); }
CommandAnswer app_version(const Call& call) { return dump(call.shell.config().version); }

// --- start at login ------------------------------------------------------------

CommandAnswer autostart_disable(const Call& call) {
    return answer_status(call.shell.autostart_disable());
}
CommandAnswer autostart_enable(const Call& call) {
    return answer_status(call.shell.autostart_enable());
}
CommandAnswer autostart_is_enabled(const Call& call) {
    return answer_bool(call.shell.autostart_is_enabled());
}

// --- dialogs (answered when the user closes them) ------------------------------

void dialog_message(const Call& call, const Reply& reply) {
    auto message = call.args.string("message");
    // Replying before any box is shown: a request gets one answer, either this error or the one
    // from the callback.
    if (!message) return reply(make_error(message.error()));
    std::string kind = call.args.string_or("kind", "info");
    // A kind that is neither error nor warning shows as information.
    MessageKind message_kind = kind == "error"     ? MessageKind::Error
                               : kind == "warning" ? MessageKind::Warning
                                                   : MessageKind::Info;
    call.shell.show_message_box(call.caller,
                                call.args.string_or("title", call.shell.config().product_name),
                                *message, message_kind, [reply] { reply(null_answer()); });
}

void dialog_confirm(const Call& call, const Reply& reply) {
    auto message = call.args.string("message");
    if (!message) return reply(make_error(message.error()));
    call.shell.show_confirm_box(
        call.caller, call.args.string_or("title", call.shell.config().product_name), *message,
        [reply](bool confirmed) { reply(std::string(confirmed ? "true" : "false")); });
}

void dialog_save(const Call& call, const Reply& reply) {
    SaveDialogOptions options;
    options.title = call.args.string_or("title", "");
    options.default_path = call.args.string_or("defaultPath", "");
    options.filters = call.args.filters();
    call.shell.show_save_dialog(call.caller, options,
                                [reply](const std::optional<std::string>& path) {
                                    // A dialog that gives no path is answered with null, not with
                                    // an error or an empty string.
                                    reply(dump(path ? json(*path) : json(nullptr)));
                                });
}

void dialog_open(const Call& call, const Reply& reply) {
    OpenDialogOptions options;
    options.title = call.args.string_or("title", "");
    options.directory = call.args.bool_or("directory", false);
    options.multiple = call.args.bool_or("multiple", false);
    options.filters = call.args.filters();
    // Copied to a local for the callback, which may run after options is gone.
    bool multiple = options.multiple;
    call.shell.show_open_dialog(
        call.caller, options,
        [reply, multiple](const std::optional<std::vector<std::string>>& paths) {
            json value = nullptr;
            // With /a and /b chosen, multiple gives both as an array and single gives "/a". One
            // file still comes as an array when multiple is set. An absent list gives null in both
            // cases; an empty one gives [] or null.
            if (paths && multiple) {
                value = *paths;
            } else if (paths && !paths->empty()) {
                value = paths->front();
            }
            reply(dump(value));
        });
}

// --- events ------------------------------------------------------------------

void event_emit_to(const Call& call, const Reply& reply, bool targeted) {
    // Arguments are checked and the payload serialised before the answer goes out, because after
    // it an error could no longer be reported.
    auto event = call.args.string("event");
    if (!event) return reply(make_error(event.error()));
    if (event->empty()) return reply(make_error("an event needs a name"));
    std::string target;
    if (targeted) {
        // Unlike a window's label elsewhere, the target is required and goes to emit_to() without
        // a lookup here.
        auto named = call.args.string("target");
        if (!named) return reply(make_error(named.error()));
        target = *named;
    }
    // A missing payload is sent as null.
    std::string payload = dump(call.args.raw("payload"));
    // Answer first: the sender's own listeners run after its emit resolves.
    reply(null_answer());
    if (targeted) {
        call.shell.emit_to(target, *event, payload);
    } else {
        call.shell.emit(*event, payload);
    }
}
void event_emit(const Call& call, const Reply& reply) { event_emit_to(call, reply, false); }
void event_emit_targeted(const Call& call, const Reply& reply) { event_emit_to(call, reply, true); }

CommandAnswer event_ready(const Call& call) {
    // The caller, not a window named by an argument: a page can report only itself as ready.
    call.caller.mark_page_ready();
    return null_answer();
}

// --- input -------------------------------------------------------------------

// How long a click waits for the input method's answers to the keys typed before it. Its
// answers take milliseconds on a quiet machine; on a loaded one it may trail the keys by
// seconds, answering all along. The wait goes on while it answers and ends a second after
// its last answer (an input method that hangs, or a key it keeps without answering), and
// after five seconds in all.
constexpr KeyAnswerLimits kInputMethodAnswerLimits{1000, 5000};

// Answered once the input method has answered the keys typed before the page's n-th
// pointer press ("pointerPress"), or so far, with what the page then waits for: the keys
// passed to it ("passed") and the input method's answers ("answers").
void input_keys_answered(const Call& call, const Reply& reply) {
    const json& press = call.args.raw("pointerPress");
    std::optional<uint64_t> at;
    // The parser stores a non-negative whole number as unsigned, so 3 is taken, while -1, 3.5 or a
    // missing value leaves at empty, and the wait then covers the keys typed so far.
    if (press.is_number_unsigned()) at = press.get<uint64_t>();
    call.caller.when_keys_answered(at, kInputMethodAnswerLimits, [reply](KeysAnswered keys) {
        // The answer has just the two counters, so the page isn't told whether the wait ended by
        // an answer or by a limit.
        reply(dump(json{{"passed", keys.passed}, {"answers", keys.answers}}));
    });
}

// --- opener ------------------------------------------------------------------

CommandAnswer opener_open_url(const Call& call) {
    auto url = call.args.string("url");
    if (!url) return make_error(url.error());
    return answer_status(call.shell.open_url(*url));
}
CommandAnswer opener_reveal_item_in_dir(const Call& call) {
    auto path = call.args.string("path");
    if (!path) return make_error(path.error());
    return answer_status(call.shell.reveal_path(*path));
}

// --- paths -------------------------------------------------------------------

CommandAnswer path_base_directory(const Call& call) {
    auto directory = call.args.string("directory");
    if (!directory) return make_error(directory.error());
    const std::string& d = *directory;
    SystemFolders folders = call.shell.system_folders();
    const std::string& identifier = call.shell.config().identifier;
    std::string base;
    // With a data folder of /d and the identifier app.id this gives /d/app.id; appData and
    // appLocalData are the same folder here.
    if (d == "appData" || d == "appLocalData") {
        base = folders.data + "/" + identifier;
    } else if (d == "appConfig") {
        base = folders.config + "/" + identifier;
    } else if (d == "appCache") {
        base = folders.cache + "/" + identifier;
    } else if (d == "home") {
        base = folders.home;
    } else if (d == "temp") {
        base = folders.temp;
    } else if (d == "data") {
        base = folders.data;
    } else if (d == "config") {
        base = folders.config;
    } else if (d == "cache") {
        base = folders.cache;
    } else {
        // An unknown name is an error, so a typing mistake in a page doesn't turn into an empty
        // path.
        return make_error("unknown base directory: " + d);
    }
    return dump(base);
}
CommandAnswer path_join(const Call& call) {
    auto parts = call.args.strings("paths");
    if (!parts) return make_error(parts.error());
    return dump(join_paths(*parts));
}
CommandAnswer path_resolve(const Call& call) {
    auto parts = call.args.strings("paths");
    if (!parts) return make_error(parts.error());
    return dump(resolve_paths(call.shell.system_folders().current, *parts));
}
// The page_ prefix keeps this handler apart from the path_basename() helper it calls; the same
// goes for the two after it.
CommandAnswer page_path_basename(const Call& call) {
    auto path = call.args.string("path");
    if (!path) return make_error(path.error());
    return dump(path_basename(*path, call.args.string_or("ext", "")));
}
CommandAnswer page_path_dirname(const Call& call) {
    auto path = call.args.string("path");
    if (!path) return make_error(path.error());
    return dump(path_dirname(*path));
}
CommandAnswer page_path_extname(const Call& call) {
    auto path = call.args.string("path");
    if (!path) return make_error(path.error());
    return dump(path_extname(*path));
}
CommandAnswer path_is_absolute(const Call& call) {
    auto path = call.args.string("path");
    if (!path) return make_error(path.error());
    // Decided by the first character alone: /a is absolute, a and ./a are not. The empty test must
    // come first, as front() on an empty string is undefined.
    return dump(!path->empty() && path->front() == '/');
}
CommandAnswer path_normalize(const Call& call) {
    auto path = call.args.string("path");
    if (!path) return make_error(path.error());
    return dump(normalize_path(*path));
}

// --- web views ---------------------------------------------------------------

CommandAnswer webview_create(const Call& call) {
    const Args& args = call.args;
    // Only label and page are required; each other setting falls back to a default when it is
    // missing or has the wrong type.
    auto label = args.string("label");
    if (!label) return make_error(label.error());
    auto page = args.string("page");
    if (!page) return make_error(page.error());
    // Checked before anything is built, so a refused page leaves no window behind.
    if (!is_app_page_path(*page)) {
        return make_error("a new window can only load the app's own pages");
    }
    WindowOptions options;
    options.label = *label;
    options.page = *page;
    options.title = args.string_or("title", "");
    auto width = args.number("width");
    auto height = args.number("height");
    // Size counts only as a pair of positive numbers. A width of 400 without a height, or with a
    // height of 0, leaves the default of WindowOptions.
    if (width && height && *width > 0 && *height > 0) options.inner_size = {*width, *height};
    auto x = args.number("x");
    auto y = args.number("y");
    // Zero and negative coordinates are allowed, since a monitor can lie left of or above the
    // origin; one coordinate alone is ignored.
    if (x && y) options.position = LogicalPosition{*x, *y};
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
    if (min_width && min_height && *min_width > 0 && *min_height > 0) {
        options.min_inner_size = LogicalSize{*min_width, *min_height};
    }
    options.parent = args.string_or("parent", "");
    auto created = call.shell.create_window(options);
    if (!created) return make_error(created.error());
    return null_answer();
}
CommandAnswer webview_list(const Call& call) {
    // Started as an array, so no windows gives [] and not null.
    json labels = json::array();
    for (Window* window : call.shell.windows()) labels.push_back(window->label());
    return dump(labels);
}
// A view is treated as filling its window: it sits at 0,0 and webview_size() below answers with
// the window's inner size.
CommandAnswer webview_position(const Call&) { return dump(json{{"x", 0}, {"y", 0}}); }
CommandAnswer webview_size(const Call& call) {
    return answer_result(call.target.inner_size(), size_json);
}

// --- windows -----------------------------------------------------------------

CommandAnswer window_available_monitors(const Call& call) {
    json monitors = json::array();
    for (const Monitor& monitor : call.shell.available_monitors()) {
        monitors.push_back(monitor_json(monitor));
    }
    return dump(monitors);
}
CommandAnswer window_current(const Call& call) {
    // A page learns its own label here, so a label argument has no effect.
    return dump(json{{"label", call.caller.label()}});
}
CommandAnswer window_current_monitor(const Call& call) {
    return dump(monitor_json(call.target.current_monitor()));
}
CommandAnswer window_cursor_position(const Call& call) {
    return dump(position_json(call.shell.cursor_position()));
}
// The target may be the caller itself, in which case the window whose page is waiting for this
// answer goes away.
CommandAnswer window_destroy(const Call& call) { return answer_status(call.target.destroy()); }
CommandAnswer window_inner_position(const Call& call) {
    return answer_result(call.target.inner_position(), position_json);
}
CommandAnswer window_inner_size(const Call& call) {
    return answer_result(call.target.inner_size(), size_json);
}
// Queries that return a plain value go straight to dump(); those that return a Result, such as
// is_focused(), go through answer_bool() so that an error reaches the page.
CommandAnswer window_is_always_on_top(const Call& call) {
    return dump(call.target.is_always_on_top());
}
CommandAnswer window_is_closable(const Call& call) { return dump(call.target.is_closable()); }
CommandAnswer window_is_decorated(const Call& call) { return dump(call.target.is_decorated()); }
CommandAnswer window_is_enabled(const Call& call) { return dump(call.target.is_enabled()); }
CommandAnswer window_is_focused(const Call& call) { return answer_bool(call.target.is_focused()); }
CommandAnswer window_is_fullscreen(const Call& call) { return dump(call.target.is_fullscreen()); }
CommandAnswer window_is_maximizable(const Call& call) { return dump(call.target.is_maximizable()); }
CommandAnswer window_is_maximized(const Call& call) {
    return answer_bool(call.target.is_maximized());
}
CommandAnswer window_is_minimizable(const Call& call) { return dump(call.target.is_minimizable()); }
CommandAnswer window_is_minimized(const Call& call) {
    return answer_bool(call.target.is_minimized());
}
CommandAnswer window_is_resizable(const Call& call) { return dump(call.target.is_resizable()); }
CommandAnswer window_is_visible(const Call& call) { return answer_bool(call.target.is_visible()); }
CommandAnswer window_list(const Call& call) {
    json windows = json::array();
    for (Window* window : call.shell.windows()) windows.push_back(json{{"label", window->label()}});
    return dump(windows);
}
CommandAnswer window_monitor_from_point(const Call& call) {
    auto x = call.args.number("x");
    if (!x) return make_error(x.error());
    auto y = call.args.number("y");
    if (!y) return make_error(y.error());
    // Fractions are cut off, so 1919.9 is looked up as 1919. A point on no monitor answers null.
    return dump(monitor_json(monitor_at(call.shell.available_monitors(), static_cast<int32_t>(*x),
                                        static_cast<int32_t>(*y))));
}
CommandAnswer window_outer_position(const Call& call) {
    return answer_result(call.target.outer_position(), position_json);
}
CommandAnswer window_outer_size(const Call& call) {
    return answer_result(call.target.outer_size(), size_json);
}
CommandAnswer window_primary_monitor(const Call& call) {
    return dump(monitor_json(call.shell.primary_monitor()));
}
CommandAnswer window_scale_factor(const Call& call) {
    return answer_result(call.target.scale_factor(), [](double s) { return json(s); });
}
CommandAnswer window_set_always_on_top(const Call& call) {
    // Pages may take a window off the top, never pin one there.
    if (call.args.bool_or("alwaysOnTop", true)) {
        return make_error("shell operation not permitted: window.setAlwaysOnTop(true)");
    }
    // Reached only with an explicit false: a missing or non-boolean argument falls back to true
    // and is refused above.
    return answer_status(call.target.set_always_on_top(false));
}
CommandAnswer window_set_title(const Call& call) {
    auto title = call.args.string("title");
    if (!title) return make_error(title.error());
    return answer_status(call.target.set_title(*title));
}
CommandAnswer window_show(const Call& call) { return answer_status(call.target.show()); }
// Dragging and the drag region's maximize toggle act on the page's own window only.
CommandAnswer window_start_dragging(const Call& call) {
    // The table still looks up a label here, so one that names no window is refused, though the
    // found window isn't used.
    return answer_status(call.caller.start_dragging());
}
CommandAnswer window_theme(const Call& call) { return dump(call.target.theme()); }
CommandAnswer window_title(const Call& call) { return dump(call.target.title()); }
CommandAnswer window_toggle_maximize(const Call& call) {
    return answer_status(call.caller.toggle_maximize());
}

// Which window an operation may name with "label".
enum class Target {
    // None: "label", if given, is not a window's (webview.create names the new one).
    None,
    // The window labelled "label", or the caller when there is none; a label that names no
    // window is refused.
    Labelled,
};

struct Operation {
    std::string_view name;
    Target target;
    // Exactly one of the two: answered at once, or later (dialogs; events, answered before
    // they are delivered).
    CommandAnswer (*answer)(const Call&);
    void (*answer_later)(const Call&, const Reply&);
};

// now() and later() fill one pointer and null the other, which is what run_shell_operation()
// relies on to choose the path. They are constexpr so that the table can be built and checked at
// compile time.
constexpr Operation now(std::string_view name, Target target, CommandAnswer (*run)(const Call&)) {
    return {name, target, run, nullptr};
}
constexpr Operation later(std::string_view name, Target target,
                          void (*run)(const Call&, const Reply&)) {
    return {name, target, nullptr, run};
}

constexpr Target kNone = Target::None;
constexpr Target kLabelled = Target::Labelled;

// Sorted by name, for a binary search.
constexpr std::array kOperations{
    now("app.bundleType", kNone, app_bundle_type),
    now("app.identifier", kNone, app_identifier),
    now("app.shellVersion", kNone, app_shell_version),
    now("app.version", kNone, app_version),
    now("autostart.disable", kNone, autostart_disable),
    now("autostart.enable", kNone, autostart_enable),
    now("autostart.isEnabled", kNone, autostart_is_enabled),
    later("dialog.confirm", kNone, dialog_confirm),
    later("dialog.message", kNone, dialog_message),
    later("dialog.open", kNone, dialog_open),
    later("dialog.save", kNone, dialog_save),
    later("event.emit", kNone, event_emit),
    later("event.emitTo", kNone, event_emit_targeted),
    now("event.ready", kNone, event_ready),
    later("input.keysAnswered", kNone, input_keys_answered),
    now("opener.openUrl", kNone, opener_open_url),
    now("opener.revealItemInDir", kNone, opener_reveal_item_in_dir),
    now("path.baseDirectory", kNone, path_base_directory),
    now("path.basename", kNone, page_path_basename),
    now("path.dirname", kNone, page_path_dirname),
    now("path.extname", kNone, page_path_extname),
    now("path.isAbsolute", kNone, path_is_absolute),
    now("path.join", kNone, path_join),
    now("path.normalize", kNone, path_normalize),
    now("path.resolve", kNone, path_resolve),
    now("webview.create", kNone, webview_create),
    now("webview.list", kNone, webview_list),
    now("webview.position", kNone, webview_position),
    now("webview.size", kLabelled, webview_size),
    now("window.availableMonitors", kLabelled, window_available_monitors),
    now("window.current", kNone, window_current),
    now("window.currentMonitor", kLabelled, window_current_monitor),
    now("window.cursorPosition", kLabelled, window_cursor_position),
    now("window.destroy", kLabelled, window_destroy),
    now("window.innerPosition", kLabelled, window_inner_position),
    now("window.innerSize", kLabelled, window_inner_size),
    now("window.isAlwaysOnTop", kLabelled, window_is_always_on_top),
    now("window.isClosable", kLabelled, window_is_closable),
    now("window.isDecorated", kLabelled, window_is_decorated),
    now("window.isEnabled", kLabelled, window_is_enabled),
    now("window.isFocused", kLabelled, window_is_focused),
    now("window.isFullscreen", kLabelled, window_is_fullscreen),
    now("window.isMaximizable", kLabelled, window_is_maximizable),
    now("window.isMaximized", kLabelled, window_is_maximized),
    now("window.isMinimizable", kLabelled, window_is_minimizable),
    now("window.isMinimized", kLabelled, window_is_minimized),
    now("window.isResizable", kLabelled, window_is_resizable),
    now("window.isVisible", kLabelled, window_is_visible),
    now("window.list", kNone, window_list),
    now("window.monitorFromPoint", kLabelled, window_monitor_from_point),
    now("window.outerPosition", kLabelled, window_outer_position),
    now("window.outerSize", kLabelled, window_outer_size),
    now("window.primaryMonitor", kLabelled, window_primary_monitor),
    now("window.scaleFactor", kLabelled, window_scale_factor),
    now("window.setAlwaysOnTop", kLabelled, window_set_always_on_top),
    now("window.setTitle", kLabelled, window_set_title),
    now("window.show", kLabelled, window_show),
    now("window.startDragging", kLabelled, window_start_dragging),
    now("window.theme", kLabelled, window_theme),
    now("window.title", kLabelled, window_title),
    now("window.toggleMaximize", kLabelled, window_toggle_maximize),
};

// A row in the wrong place would make the binary search miss operations, so the order is proved at
// compile time. Comparison is by character: event.emit comes before event.emitTo, and
// window.isMaximizable before window.isMaximized. Two rows with the same name would still pass,
// and the first would be found.
static_assert(std::is_sorted(kOperations.begin(), kOperations.end(),
                             [](const Operation& a, const Operation& b) {
                                 return a.name < b.name;
                             }),
              "kOperations must stay sorted by name");

const Operation* find_operation(std::string_view name) {
    auto it = std::lower_bound(
        kOperations.begin(), kOperations.end(), name,
        [](const Operation& operation, std::string_view key) { return operation.name < key; });
    // lower_bound gives the first row not below the name, which need not be the same: window.sho
    // lands on window.show and is refused here. Matching is exact, including case.
    if (it == kOperations.end() || it->name != name) return nullptr;
    return &*it;
}

}  // namespace

// Uses the same lookup as run_shell_operation(), so the two can't disagree about a name.
bool is_granted_shell_operation(std::string_view name) { return find_operation(name) != nullptr; }

void run_shell_operation(Shell& shell, Window& caller, const std::string& name,
                         std::string_view args_json, const Reply& reply) {
    // The name is settled before the arguments are parsed, so an unknown operation gets the same
    // refusal whatever comes with it.
    const Operation* operation = find_operation(name);
    if (operation == nullptr) return reply(make_error("shell operation not permitted: " + name));
    // The false turns exceptions off: bad JSON comes back as a discarded value, which the next
    // test catches. Arrays, strings and numbers are refused there too.
    json parsed = json::parse(args_json, nullptr, false);
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_null())) {
        return reply(make_error("invalid arguments for " + name + ": expected a JSON object"));
    }
    // Null stands for no arguments, so the handlers find an object in either case.
    if (parsed.is_null()) parsed = json::object();
    Args args(name, parsed);

    // The caller is the default, also when "label" is present but not a string.
    Window* target = &caller;
    if (operation->target == Target::Labelled) {
        if (auto label = parsed.find("label"); label != parsed.end() && label->is_string()) {
            target = shell.find_window(label->get<std::string>());
            // A wrong label must not fall back to the caller, or window.destroy would close the
            // wrong window.
            if (target == nullptr) {
                return reply(
                    make_error("no window labelled \"" + label->get<std::string>() + "\""));
            }
        }
    }
    Call call{shell, caller, *target, name, args};
    // These handlers reply themselves, so control must not reach the line below, which would call
    // a null pointer.
    if (operation->answer_later) return operation->answer_later(call, reply);
    reply(operation->answer(call));
}

void handle_request(Shell& shell, Window& caller, std::string_view text,
                    const CommandHandler& on_command, const Reply& reply, RawBytes raw_bytes,
                    const PartedCommandHandler& on_command_in_parts) {
    // Each path from here ends by replying or by handing the Reply on to the function that will.
    auto request = parse_request(text);
    if (!request) return reply(make_error(request.error()));
    if (request->kind == "command") {
        // The handler that produces parts is tried first, but only when the page asked for parts
        // and sent no raw bytes, which that handler has no parameter for.
        if (request->first_part > 0 && !raw_bytes && on_command_in_parts) {
            auto job = on_command_in_parts(shell, caller, request->name, request->args_json);
            // An empty job means the command isn't one of those; it then goes on to on_command as
            // usual.
            if (job) return reply_in_parts_from(shell, std::move(*job), request->first_part, reply);
        }
        std::optional<CommandAnswer> answer;
        if (on_command) {
            answer = on_command(shell, caller, request->name, request->args_json, raw_bytes);
        }
        // An empty optional means the command isn't known, which differs from an answer that holds
        // an error. The same message covers a missing handler.
        if (!answer) return reply(make_error("command " + request->name + " not found"));
        // The command ran in one go; only its finished answer is split.
        if (request->first_part > 0) {
            return reply_in_parts(std::move(*answer), request->first_part, reply);
        }
        return reply(*answer);
    }
    // answer.rest isn't in kOperations, so run_shell_operation() would refuse it; it has to be
    // caught before the general shell branch.
    if (request->kind == "shell" && request->name == "answer.rest") {
        return reply_rest(request->args_json, reply);
    }
    if (request->kind == "shell") {
        // No row's handler has a way to receive them, so they are refused instead of being dropped
        // silently.
        if (raw_bytes) return reply(make_error("shell operations take no raw bytes"));
        return run_shell_operation(shell, caller, request->name, request->args_json, reply);
    }
    reply(make_error("unknown request kind: " + request->kind));
}

}  // namespace frostpad::shell
