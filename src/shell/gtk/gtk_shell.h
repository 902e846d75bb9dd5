// The GTK 3 + WebKitGTK shell: one web context, the windows, the message and event
// channels, dialogs, the opener and start at login.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <vector>

#include "autostart.h"
#include "gtk_window.h"
#include "hotkey.h"
#include "shell.h"
#include "tray_icon.h"

namespace frostpad::shell::gtk {

// Builds the shell, creates the configured windows, runs the set-up step and the
// event loop. Returns the process's exit status. When Frostpad already runs in this
// session, asks it to come forward instead and returns 0 at once.
int run(AppConfig config, Registrations registrations);

class GtkShell final : public Shell {
public:
    GtkShell(AppConfig config, Registrations registrations);
    ~GtkShell() override;

    const AppConfig& config() const override { return config_; }

    Result<Window*> create_window(const WindowOptions& options) override;
    Window* find_window(std::string_view label) override;
    std::vector<Window*> windows() override;

    std::vector<Monitor> available_monitors() const override;
    std::optional<Monitor> primary_monitor() const override;

    void emit(std::string_view event, std::string_view payload_json) override;
    void emit_to(std::string_view target, std::string_view event,
                 std::string_view payload_json) override;

    void show_message_box(Window& parent, const std::string& title, const std::string& message,
                          MessageKind kind, std::function<void()> closed) override;
    void show_confirm_box(Window& parent, const std::string& title, const std::string& message,
                          std::function<void(bool confirmed)> answered) override;
    void show_error_and_wait(const std::string& title, const std::string& message) override;
    int show_choice_and_wait(const std::string& title, const std::string& message,
                             const std::vector<std::string>& buttons,
                             size_t default_button) override;
    void show_save_dialog(
        Window& parent, const SaveDialogOptions& options,
        std::function<void(const std::optional<std::string>& path)> chosen) override;
    void show_open_dialog(
        Window& parent, const OpenDialogOptions& options,
        std::function<void(const std::optional<std::vector<std::string>>& paths)> chosen) override;

    Status open_url(const std::string& url) override;
    Status open_path(const std::string& path) override;
    Status reveal_path(const std::string& path) override;

    Result<bool> autostart_is_enabled() override;
    Status autostart_enable() override;
    Status autostart_disable() override;

    void register_global_shortcut(GlobalShortcutOptions options) override;
    Status create_tray(TrayOptions options) override;
    bool tray_shown() const override;
    void call_page_function(std::string_view label, const std::string& body, int timeout_ms,
                            std::function<void(bool finished)> done) override;

    Result<std::string> user_data_dir() const override;
    SystemFolders system_folders() const override;
    PhysicalPosition cursor_position() const override;
    std::string engine_version() const override;

    void run_on_main(std::function<void()> task) override;
    void exit(int status) override;

    // Shell-internal.
    int run_loop();
    Status start();
    const Registrations& registrations() const { return registrations_; }
    void window_destroyed(GtkShellWindow* window);
    GtkShellWindow* window_for_content_manager(WebKitUserContentManager* manager);
    // The window whose view `view` is, when that view shows one of the app's own pages: the
    // check every way a page talks to the host makes of its caller.
    GtkShellWindow* window_for_own_page(WebKitWebView* view);
    // The window a display surface belongs to.
    GtkShellWindow* window_for_surface(GdkWindow* surface);

private:
    WebKitWebView* create_web_view(WebKitUserContentManager* manager, bool composited);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
    static void on_display_event(GdkEvent* event, gpointer self);

    AppConfig config_;
    Registrations registrations_;
    WebKitWebContext* context_ = nullptr;
    std::vector<std::unique_ptr<GtkShellWindow>> windows_;
    std::vector<std::unique_ptr<GtkShellWindow>> retired_;
    Autostart autostart_;
    GlobalShortcut shortcut_;
    std::unique_ptr<Tray> tray_;
    int exit_status_ = 0;
    bool running_ = false;
    bool main_view_handed_out_ = false;
};

}  // namespace frostpad::shell::gtk
