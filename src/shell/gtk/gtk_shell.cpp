#include "gtk_shell.h"

#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "answer_parts.h"
#include "assets.h"
#include "context_menu.h"
#include "desktop_opener.h"
#include "dialogs.h"
#include "freed_memory.h"
#include "gobject_ptr.h"
#include "graphics.h"
#include "monitors.h"
#include "operations.h"
#include "product.h"
#include "protocol.h"
#include "request_scheme.h"
#include "shared_reply.h"
#include "single_instance.h"
#include "x11.h"

namespace frostpad::shell::gtk {
namespace {

constexpr const char* kAutomationBrowserName = "frostpad";

struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCValue* message;  // keeps the page's script context alive for the answer
};

void send_reply(PendingReply pending, const CommandAnswer& answer) {
    std::string envelope = reply_envelope(answer);
    JSCContext* context = jsc_value_get_context(pending.message);
    JSCValue* value = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(pending.reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.message);
    trim_freed_memory_after(envelope.size());
}

gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    PendingReply pending{webkit_script_message_reply_ref(reply),
                         static_cast<JSCValue*>(g_object_ref(value))};
    GtkShellWindow* caller = shell->window_for_content_manager(manager);
    if (!caller) {
        send_reply(pending, make_error("the calling window is gone"));
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        // Structured values are slow to cross the channel; the page script never sends them.
        send_reply(pending, make_error("requests must be sent as JSON text"));
        return TRUE;
    }
    GCharPtr text(jsc_value_to_string(value));
    trim_freed_memory_after(strlen(text.get()));
    handle_request(
        *shell, *caller, text.get(), shell->registrations().on_command,
        [pending](const CommandAnswer& answer) { send_reply(pending, answer); }, std::nullopt,
        shell->registrations().on_command_in_parts);
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // New windows come only from the host's own window operations.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        // The pages never leave the app's origin: a stray link or a dropped file must not
        // replace the notes page with something else.
        if (!uri || (!is_app_url(uri) && g_strcmp0(uri, "about:blank") != 0)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_STARTED) static_cast<GtkShellWindow*>(data)->mark_page_loading();
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                   gpointer) {
    // The page's own state is in the database and local storage; bring it back.
    webkit_web_view_reload(view);
    return TRUE;
}

// The pages' alert() and confirm() become the shell's own message and confirmation boxes,
// with their buttons in the interface's language.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    const char* parent_title = parent ? gtk_window_get_title(parent) : nullptr;
    const std::string title = parent_title ? parent_title : "";
    const std::string message = webkit_script_dialog_get_message(dialog);
    const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    WebKitScriptDialog* held = webkit_script_dialog_ref(dialog);
    auto answered = [held, confirm](bool ok) {
        if (confirm) webkit_script_dialog_confirm_set_confirmed(held, ok);
        webkit_script_dialog_close(held);
        webkit_script_dialog_unref(held);
    };
    if (confirm) {
        gtk::show_confirm_box(parent, title, message, answered);
    } else {
        gtk::show_message_box(parent, title, message, MessageKind::Info,
                              [answered] { answered(true); });
    }
    return TRUE;
}

void on_view_close(WebKitWebView* view, gpointer) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(toplevel)) gtk_widget_destroy(toplevel);
}

}  // namespace

// ---------------------------------------------------------------------------

GtkShell::GtkShell(AppConfig config, Registrations registrations)
    : config_(std::move(config)),
      registrations_(std::move(registrations)),
      autostart_("frostpad", config_.product_name) {
    std::string data_root = g_get_user_data_dir();
    std::string cache_root = g_get_user_cache_dir();
    GCharPtr data_dir(
        g_build_filename(data_root.c_str(), config_.identifier.c_str(), "webview", nullptr));
    GCharPtr cache_dir(
        g_build_filename(cache_root.c_str(), config_.identifier.c_str(), "webview", nullptr));
    // One persistent data manager: the pages' local storage survives restarts, and
    // every view of this one context shares it.
    GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
        "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
    context_ = webkit_web_context_new_with_website_data_manager(data_manager.get());
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    load_pages_extension(context_);
    register_asset_scheme(
        context_,
        [](WebKitURISchemeRequest* request, void* self) {
            serve_request_address(*static_cast<GtkShell*>(self), request);
        },
        this);
    if (config_.automation) {
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    gdk_event_handler_set(on_display_event, this, nullptr);
}

GtkShell::~GtkShell() {
    gdk_event_handler_set(
        +[](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
    tray_.reset();
    windows_.clear();
    retired_.clear();
    if (context_) g_object_unref(context_);
}

WebKitWebView* GtkShell::create_web_view(WebKitUserContentManager* manager, bool composited) {
    // Software rendering by default: it spares the web process GL (about 50 MB). A
    // composited window gets WebKit's compositor, whose frames replace the old pixels
    // (see WindowOptions::composited).
    GObjectPtr<WebKitSettings> settings(webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "hardware-acceleration-policy",
        composited ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                   : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
        "enable-back-forward-navigation-gestures", FALSE, "javascript-can-access-clipboard", TRUE,
        "enable-webrtc", FALSE, "enable-webaudio", FALSE, "enable-media", FALSE, nullptr));
    // Later windows share the web process of the first plain one. A composited window
    // gets a process of its own instead: the GL stack its compositor loads (some 40 MB)
    // then leaves with the window rather than staying in the shared process for good.
    // Every process of this context shares one local storage, and the storage event
    // still reaches every page. Each view keeps its own content manager, so the host
    // knows which window sent a request.
    WebKitWebView* related = nullptr;
    if (!composited) {
        for (auto& window : windows_) {
            if (window->options().composited) continue;
            related = window->web_view();
            break;
        }
    }
    GObject* view =
        related ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                     "user-content-manager", manager, "settings",
                                                     settings.get(), "is-controlled-by-automation",
                                                     config_.automation ? TRUE : FALSE, nullptr))
                : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                     "user-content-manager", manager, "settings",
                                                     settings.get(), "is-controlled-by-automation",
                                                     config_.automation ? TRUE : FALSE, nullptr));
    return WEBKIT_WEB_VIEW(view);
}

Result<Window*> GtkShell::create_window(const WindowOptions& options) {
    if (options.label.empty()) return make_error("a window needs a label");
    if (find_window(options.label)) {
        return make_error("a window labelled \"" + options.label + "\" already exists");
    }
    GtkShellWindow* owner = nullptr;
    if (!options.parent.empty()) {
        owner = static_cast<GtkShellWindow*>(find_window(options.parent));
        if (!owner) return make_error("no window labelled \"" + options.parent + "\"");
    }
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, kMessageHandlerName, nullptr);
    std::string signal = std::string("script-message-with-reply-received::") + kMessageHandlerName;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_script_message), this);
    WindowOptions shown = options;
    if (options.translucent &&
        translucent_surface(translucency_setting(g_getenv(kTranslucentVariable)),
                            graphics_facts(gdk_screen_get_default()))) {
        shown.composited = true;
        shown.page += shown.page.find('?') == std::string::npos ? "?" : "&";
        shown.page += kTranslucentPageQuery;
    }
    WebKitWebView* view = create_web_view(manager, shown.composited);
    g_object_unref(manager);  // the view holds it now

    auto window = std::make_unique<GtkShellWindow>(*this, shown, view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window.get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     nullptr);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    serve_shared_requests(*this, view);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
    GtkShellWindow* raw = window.get();
    if (owner) gtk_window_set_transient_for(raw->gtk_window(), owner->gtk_window());
    windows_.push_back(std::move(window));
    raw->load_page();
    // Before the event loop runs, windows stay hidden until the set-up step is done
    // (start() shows them); later ones appear at once.
    if (running_ && options.visible) {
        // Neither fails but on a destroyed window, and this one was made just now.
        (void)raw->show();
        if (options.focused) (void)raw->set_focus();
    }
    return static_cast<Window*>(raw);
}

Window* GtkShell::find_window(std::string_view label) {
    for (auto& window : windows_) {
        if (window->label() == label) return window.get();
    }
    return nullptr;
}

std::vector<Window*> GtkShell::windows() {
    std::vector<Window*> result;
    for (auto& window : windows_) result.push_back(window.get());
    return result;
}

GtkShellWindow* GtkShell::window_for_content_manager(WebKitUserContentManager* manager) {
    for (auto& window : windows_) {
        if (webkit_web_view_get_user_content_manager(window->web_view()) == manager) {
            return window.get();
        }
    }
    return nullptr;
}

GtkShellWindow* GtkShell::window_for_surface(GdkWindow* surface) {
    if (!surface) return nullptr;
    GdkWindow* toplevel = gdk_window_get_toplevel(surface);
    for (auto& window : windows_) {
        if (gtk_widget_get_window(GTK_WIDGET(window->gtk_window())) == toplevel) {
            return window.get();
        }
    }
    return nullptr;
}

// Every event from the display comes here first and goes on as the toolkit's own handler
// would take it. An input method's module takes key presses before any widget sees them,
// so this is where a window learns of every key typed in it.
void GtkShell::on_display_event(GdkEvent* event, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    auto dispatch = [event] { gtk_main_do_event(event); };
    if (event->type == GDK_KEY_PRESS && !event->key.is_modifier) {
        if (GtkShellWindow* window = shell->window_for_surface(event->key.window)) {
            return window->dispatch_key_press(&event->key, dispatch);
        }
    } else if (event->type == GDK_BUTTON_PRESS || event->type == GDK_FOCUS_CHANGE) {
        // The engine resets the input method when a click or a focus change comes.
        if (GtkShellWindow* window = shell->window_for_surface(event->any.window)) {
            return window->dispatch_other_event(dispatch);
        }
    }
    dispatch();
}

GtkShellWindow* GtkShell::window_for_own_page(WebKitWebView* view) {
    if (!view) return nullptr;
    GtkShellWindow* window =
        window_for_content_manager(webkit_web_view_get_user_content_manager(view));
    if (!window || window->web_view() != view) return nullptr;
    const char* page = webkit_web_view_get_uri(view);
    return page && is_app_url(page) ? window : nullptr;
}

void GtkShell::window_destroyed(GtkShellWindow* window) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [window](const auto& owned) { return owned.get() == window; });
    if (it == windows_.end()) return;
    // Freed once the current signal emission is over.
    retired_.push_back(std::move(*it));
    windows_.erase(it);
    g_idle_add(
        [](gpointer data) -> gboolean {
            static_cast<GtkShell*>(data)->retired_.clear();
            return G_SOURCE_REMOVE;
        },
        this);
}

std::vector<Monitor> GtkShell::available_monitors() const {
    std::vector<Monitor> result;
    GdkDisplay* display = gdk_display_get_default();
    int count = gdk_display_get_n_monitors(display);
    result.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        result.push_back(monitor_from_gdk(gdk_display_get_monitor(display, i)));
    }
    return result;
}

std::optional<Monitor> GtkShell::primary_monitor() const {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (!monitor) return std::nullopt;
    return monitor_from_gdk(monitor);
}

void GtkShell::emit(std::string_view event, std::string_view payload_json) {
    emit_to({}, event, payload_json);
}

void GtkShell::emit_to(std::string_view target, std::string_view event,
                       std::string_view payload_json) {
    std::string script = event_script(event, payload_json);
    for (auto& window : windows_) {
        if (target.empty() || window->label() == target) window->deliver_script(script);
    }
}

void GtkShell::show_message_box(Window& parent, const std::string& title,
                                const std::string& message, MessageKind kind,
                                std::function<void()> closed) {
    gtk::show_message_box(static_cast<GtkShellWindow&>(parent).gtk_window(), title, message, kind,
                          std::move(closed));
}

void GtkShell::show_confirm_box(Window& parent, const std::string& title,
                                const std::string& message,
                                std::function<void(bool confirmed)> answered) {
    gtk::show_confirm_box(static_cast<GtkShellWindow&>(parent).gtk_window(), title, message,
                          std::move(answered));
}

void GtkShell::show_error_and_wait(const std::string& title, const std::string& message) {
    gtk::show_error_and_wait(title, message);
}

int GtkShell::show_choice_and_wait(const std::string& title, const std::string& message,
                                   const std::vector<std::string>& buttons, size_t default_button) {
    return gtk::show_choice_and_wait(title, message, buttons, default_button);
}

void GtkShell::show_save_dialog(
    Window& parent, const SaveDialogOptions& options,
    std::function<void(const std::optional<std::string>& path)> chosen) {
    gtk::show_save_dialog(static_cast<GtkShellWindow&>(parent).gtk_window(), options,
                          [chosen = std::move(chosen)](const auto& paths) {
                              std::optional<std::string> path;
                              if (paths && !paths->empty()) path = paths->front();
                              chosen(path);
                          });
}

void GtkShell::show_open_dialog(
    Window& parent, const OpenDialogOptions& options,
    std::function<void(const std::optional<std::vector<std::string>>& paths)> chosen) {
    gtk::show_open_dialog(static_cast<GtkShellWindow&>(parent).gtk_window(), options,
                          std::move(chosen));
}

Status GtkShell::open_url(const std::string& url) { return open_web_url(url); }

Status GtkShell::open_path(const std::string& path) { return open_local_path(path); }

Status GtkShell::reveal_path(const std::string& path) { return reveal_in_file_manager(path); }

Result<bool> GtkShell::autostart_is_enabled() { return autostart_.is_enabled(); }
Status GtkShell::autostart_enable() { return autostart_.enable(); }
Status GtkShell::autostart_disable() { return autostart_.disable(); }

void GtkShell::register_global_shortcut(GlobalShortcutOptions options) {
    shortcut_.start(std::move(options));
}

Status GtkShell::create_tray(TrayOptions options) {
    if (tray_) return make_error("the tray icon exists already");
    auto tray = std::make_unique<Tray>();
    Status created = tray->create(std::move(options));
    if (!created) return created;
    tray_ = std::move(tray);
    return ok_status();
}

bool GtkShell::tray_shown() const { return tray_ && tray_->shown(); }

namespace {

struct PageCall {
    std::function<void(bool)> done;
    guint timeout = 0;
    bool answered = false;

    void finish(bool finished) {
        if (answered) return;
        answered = true;
        if (timeout) g_source_remove(timeout);
        timeout = 0;
        done(finished);
    }
};

}  // namespace

void GtkShell::call_page_function(std::string_view label, const std::string& body, int timeout_ms,
                                  std::function<void(bool finished)> done) {
    auto* window = static_cast<GtkShellWindow*>(find_window(label));
    if (!window) {
        done(false);
        return;
    }
    // Shared by the answer and the timer; whichever comes second frees it.
    auto* call = new std::shared_ptr<PageCall>(std::make_shared<PageCall>());
    (*call)->done = std::move(done);
    auto* for_timer = new std::shared_ptr<PageCall>(*call);
    (*call)->timeout = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(timeout_ms),
        [](gpointer data) -> gboolean {
            auto& shared = *static_cast<std::shared_ptr<PageCall>*>(data);
            shared->timeout = 0;
            shared->finish(false);
            return G_SOURCE_REMOVE;
        },
        for_timer, [](gpointer data) { delete static_cast<std::shared_ptr<PageCall>*>(data); });
    webkit_web_view_call_async_javascript_function(
        window->web_view(), body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr,
        nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<PageCall>> shared(
                static_cast<std::shared_ptr<PageCall>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value) g_object_unref(value);
            if (error) g_error_free(error);
            (*shared)->finish(value != nullptr);
        },
        call);
}

Result<std::string> GtkShell::user_data_dir() const {
    const char* dir = g_get_user_data_dir();
    if (!dir || !*dir) return make_error("the per-user data folder cannot be resolved");
    return std::string(dir);
}

SystemFolders GtkShell::system_folders() const {
    SystemFolders folders;
    folders.data = g_get_user_data_dir();
    folders.config = g_get_user_config_dir();
    folders.cache = g_get_user_cache_dir();
    folders.home = g_get_home_dir();
    folders.temp = g_get_tmp_dir();
    GCharPtr cwd(g_get_current_dir());
    folders.current = cwd.get();
    folders.state = g_get_user_state_dir();
    folders.runtime = g_get_user_runtime_dir();
    return folders;
}

PhysicalPosition GtkShell::cursor_position() const {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    int scale = gdk_monitor_get_scale_factor(gdk_display_get_monitor_at_point(display, x, y));
    return {x * scale, y * scale};
}

std::string GtkShell::engine_version() const {
    return "webkitgtk-" + std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

void GtkShell::run_on_main(std::function<void()> task) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkShell::exit(int status) {
    exit_status_ = status;
    if (running_) {
        running_ = false;
        gtk_main_quit();
    }
}

Status GtkShell::start() {
    for (const WindowOptions& options : config_.windows) {
        auto created = create_window(options);
        if (!created) return make_error(created.error());
    }
    if (registrations_.setup) {
        Status status = registrations_.setup(*this);
        if (!status) return status;
    }
    for (auto& window : windows_) {
        if (!window->options().visible) continue;
        // windows_ holds live windows only, and those are shown and focused without fail.
        (void)window->show();
        if (window->options().focused) (void)window->set_focus();
    }
    return ok_status();
}

int GtkShell::run_loop() {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        g_unix_signal_add(
            signal,
            [](gpointer data) -> gboolean {
                auto* shell = static_cast<GtkShell*>(data);
                if (shell->registrations_.on_terminate) {
                    shell->registrations_.on_terminate(*shell);
                } else {
                    shell->exit(0);
                }
                return G_SOURCE_CONTINUE;
            },
            this);
    }
    running_ = true;
    gtk_main();
    running_ = false;
    // Answers still being written use the database, which goes when run() returns.
    finish_answer_workers();
    return exit_status_;
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kAutomationBrowserName);
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), shell);
}

WebKitWebView* GtkShell::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* shell = static_cast<GtkShell*>(data);
    // The session drives the app's own main window; it never gets a blank browser tab.
    if (shell->main_view_handed_out_ || shell->windows_.empty()) return nullptr;
    shell->main_view_handed_out_ = true;
    return shell->windows_.front()->web_view();
}

// ---------------------------------------------------------------------------

int run(AppConfig config, Registrations registrations) {
    if (!config.automation) {
        // A remote inspector port would hand the notes to anyone who can reach it.
        g_unsetenv("WEBKIT_INSPECTOR_SERVER");
        g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    }
    // Composited windows paint their layers on the CPU as the others do. Skia's GL
    // painting would add about 45 MB more to the web process where GL is Mesa's software
    // renderer, and buys nothing for pages this small. Set before any web process starts.
    set_webkit_environment("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
    gdk_set_allowed_backends("x11");
    // The window class is ("frostpad", "Frostpad") whatever the executable is called; the
    // desktop entry's StartupWMClass names it.
    g_set_prgname("frostpad");
    // Opening the display takes the launcher's start-up id out of the environment; a
    // second start hands it on to the running copy.
    std::optional<std::string> startup_id;
    if (const char* id = g_getenv("DESKTOP_STARTUP_ID"); id && *id) startup_id = id;
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "error while running %s: cannot open the X11 display%s\n",
                     config.product_name.c_str(),
                     g_getenv("DISPLAY") ? "" : " (DISPLAY is not set)");
        return 101;
    }
    g_set_application_name(config.product_name.c_str());

    // Two copies would each autosave their own view of the same notes: a second start
    // only brings the running copy forward, before it opens anything of its own.
    SingleInstance instance(config.identifier);
    if (instance.claim() == SingleInstance::Role::Second) {
        instance.ask_first_to_activate(startup_id);
        return 0;
    }
    GtkShell shell(std::move(config), std::move(registrations));
    instance.on_activate([&shell] {
        if (shell.registrations().on_activate) shell.registrations().on_activate(shell);
    });
    Status started = shell.start();
    if (!started) {
        std::fprintf(stderr, "error while running %s: %s\n", shell.config().product_name.c_str(),
                     started.error().c_str());
        std::fflush(stderr);
        return 101;
    }
    return shell.run_loop();
}

}  // namespace frostpad::shell::gtk
