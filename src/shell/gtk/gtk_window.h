// One top-level window with its web view, on GTK 3 + WebKitGTK under X11.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>

#include "input_method_keys.h"
#include "key_press_count.h"
#include "resize_band.h"
#include "shell.h"

namespace frostpad::shell::gtk {

class GtkShell;

class GtkShellWindow final : public Window {
public:
    GtkShellWindow(GtkShell& shell, const WindowOptions& options, WebKitWebView* view);
    ~GtkShellWindow() override;

    GtkShellWindow(const GtkShellWindow&) = delete;
    GtkShellWindow& operator=(const GtkShellWindow&) = delete;

    const std::string& label() const override { return label_; }

    Status show() override;
    Status hide() override;
    Status minimize() override;
    Status unminimize() override;
    Status maximize() override;
    Status unmaximize() override;
    Status set_focus() override;
    Status destroy() override;

    Status set_size(LogicalSize size) override;
    Status set_size(PhysicalSize size) override;
    Status set_position(LogicalPosition position) override;
    Status set_position(PhysicalPosition position) override;
    Status set_title(const std::string& title) override;
    Status set_icon(const Icon& icon) override;
    Status set_always_on_top(bool on_top) override;
    Status set_rounded_shape(std::optional<uint32_t> ellipse) override;
    Result<bool> set_blur_behind(bool enabled) override;

    Result<PhysicalPosition> outer_position() const override;
    Result<PhysicalPosition> inner_position() const override;
    Result<PhysicalSize> outer_size() const override;
    Result<PhysicalSize> inner_size() const override;
    Result<bool> is_visible() const override;
    Result<bool> is_minimized() const override;
    Result<bool> is_maximized() const override;
    Result<bool> is_focused() const override;
    Result<double> scale_factor() const override;
    uint64_t native_handle() const override;
    std::optional<Monitor> current_monitor() const override;

    std::string title() const override;
    std::string theme() const override;
    bool is_always_on_top() const override { return always_on_top_; }
    bool is_fullscreen() const override;
    bool is_decorated() const override;
    bool is_resizable() const override;
    bool is_maximizable() const override { return options_.maximizable; }
    bool is_minimizable() const override { return options_.minimizable; }
    bool is_closable() const override;
    bool is_enabled() const override;
    Status start_dragging() override;
    Status toggle_maximize() override;

    void mark_page_ready() override;
    void when_keys_answered(std::optional<uint64_t> press, KeyAnswerLimits limits,
                            std::function<void(KeysAnswered)> done) override;

    // A key press from the display, before the input method sees it, dispatched by `dispatch`.
    void dispatch_key_press(GdkEventKey* event, const std::function<void()>& dispatch);
    // Another event for this window (a click, a change of focus), dispatched by `dispatch`.
    void dispatch_other_event(const std::function<void()>& dispatch);
    // The input method's answers that came on their own, each a key event for the page.
    uint64_t input_method_answers() const { return input_method_keys_.answers(); }

    // Shell-internal.
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }
    const WindowOptions& options() const { return options_; }
    void load_page();

    // The event channel: scripts for the page, held until it says it is ready.
    void deliver_script(std::string script);
    // A new page counts its keys from its own start.
    void mark_page_loading() {
        page_ready_ = false;
        key_presses_ = KeyPressCount{};
        input_method_keys_ = InputMethodKeys{};
    }

private:
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_view_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean on_view_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    void connect_input_method();
    void note_input_method_answer(InputMethodKeys::Answer answer);
    // Calls the waits whose keys are all answered.
    void settle_key_waits();

    void dispatch(WindowEvent& event);
    void evaluate(const std::string& script);

    GtkShell& shell_;
    WindowOptions options_;
    std::string label_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool destroyed_ = false;
    bool always_on_top_ = false;
    GdkWindowState state_ = static_cast<GdkWindowState>(0);
    PhysicalPosition last_position_{INT32_MIN, INT32_MIN};
    PhysicalSize last_size_{0, 0};
    int last_scale_ = 0;
    bool page_ready_ = false;
    std::deque<std::string> pending_scripts_;
    KeyPressCount key_presses_;
    InputMethodKeys input_method_keys_;
    struct KeyWait {
        GtkShellWindow* owner = nullptr;
        std::optional<uint64_t> press;
        KeyAnswerLimits limits;
        int64_t started_us = 0;
        std::function<void(KeysAnswered)> done;
        guint timeout = 0;
    };
    std::vector<std::unique_ptr<KeyWait>> key_waits_;
    // When the input method last answered a key (monotonic time).
    int64_t last_answer_us_ = 0;
    static gboolean on_key_wait_check(gpointer wait);
    void schedule_key_wait_check(KeyWait& wait, int64_t now_us);
    // Set for frameless windows that resize from their edges (WindowOptions::resize_band).
    std::unique_ptr<ResizeBand> resize_band_;
};

}  // namespace frostpad::shell::gtk
