// A shell and windows that live in memory, for testing the window glue without a display.
// Each window keeps its geometry in physical pixels, logs every change it is asked for, and
// can be told to fail any operation with a given message.
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "key_press_count.h"
#include "shell.h"

namespace frostpad::testing {

// Stands in for a real window: operations that change something run through act, which logs and
// may fail, and most queries through read, which may fail but leaves no log entry. Tests may also
// set the public fields directly, which skips both the log and the failures. Each flag stands
// alone, so minimizing leaves visible and maximized as they were.
class FakeWindow final : public shell::Window {
public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}

    // Geometry and state, physical pixels.
    shell::PhysicalPosition position{0, 0};
    shell::PhysicalSize size{540, 720};
    bool maximized = false;
    bool minimized = false;
    bool visible = true;
    bool destroyed = false;
    double scale = 1.0;
    uint64_t handle = 0x2a00001;
    std::optional<shell::Monitor> monitor;
    // Two layers: the outer optional tells whether set_rounded_shape ever succeeded, the inner one
    // holds what it was given. A call with nullopt therefore leaves shape set but holding an empty
    // value, which differs from never shaped.
    std::optional<std::optional<uint32_t>> shape;  // unset: never shaped
    std::string title_text;
    bool always_on_top = false;
    bool page_ready = false;
    shell::KeyPressCount keys;

    // Operation name -> the message it fails with.
    std::map<std::string, std::string> failures;
    // Holds attempts, not successes: a call that fails, even on a destroyed window, is still
    // listed.
    std::vector<std::string> log;

    const std::string& label() const override { return label_; }

    Status show() override {
        return act("show", [&] { visible = true; });
    }
    Status hide() override {
        return act("hide", [&] { visible = false; });
    }
    Status minimize() override {
        return act("minimize", [&] { minimized = true; });
    }
    Status unminimize() override {
        return act("unminimize", [&] { minimized = false; });
    }
    // Only the flag changes; size and position stay, so a test that needs the maximized geometry
    // must set it itself.
    Status maximize() override {
        return act("maximize", [&] { maximized = true; });
    }
    Status unmaximize() override {
        return act("unmaximize", [&] { maximized = false; });
    }
    Status set_focus() override {
        return act("set_focus", [] {});
    }
    // The object outlives this call and only the flag marks it as gone. A second destroy is logged
    // but fails, because act checks the flag before it runs the change.
    Status destroy() override {
        return act("destroy", [&] { destroyed = true; });
    }

    // The log keeps the logical numbers while size gets physical pixels: at scale 1.5, 540x720 is
    // logged as "set_size 540x720" and stored as 810x1080. The scale is read at the time of the
    // call, so changing it later does not resize the window.
    Status set_size(shell::LogicalSize s) override {
        return act("set_size", "set_size " + number(s.width) + "x" + number(s.height), [&] {
            size = {static_cast<uint32_t>(std::lround(s.width * scale)),
                    static_cast<uint32_t>(std::lround(s.height * scale))};
        });
    }
    Status set_size(shell::PhysicalSize s) override {
        return act("set_size",
                   "set_size_physical " + std::to_string(s.width) + "x" + std::to_string(s.height),
                   [&] { size = s; });
    }
    // Converts with the current scale as set_size does. lround rounds halves away from zero, also
    // for negative positions: x = -7 at scale 1.5 is -10.5 and becomes -11.
    Status set_position(shell::LogicalPosition p) override {
        return act("set_position", "set_position " + number(p.x) + "," + number(p.y), [&] {
            position = {static_cast<int32_t>(std::lround(p.x * scale)),
                        static_cast<int32_t>(std::lround(p.y * scale))};
        });
    }
    Status set_position(shell::PhysicalPosition p) override {
        return act("set_position",
                   "set_position_physical " + std::to_string(p.x) + "," + std::to_string(p.y),
                   [&] { position = p; });
    }
    Status set_title(const std::string& title) override {
        return act("set_title", [&] { title_text = title; });
    }
    Status set_icon(const shell::Icon&) override {
        return act("set_icon", [] {});
    }
    Status set_always_on_top(bool on_top) override {
        return act("set_always_on_top", [&] { always_on_top = on_top; });
    }
    Status set_rounded_shape(std::optional<uint32_t> ellipse) override {
        return act("set_rounded_shape",
                   ellipse ? "shape " + std::to_string(*ellipse) : "shape none",
                   [&] { shape = ellipse; });
    }
    // act returns a plain Status and this result carries a bool, so the log and failure steps are
    // written out here. A call that does not fail answers false for on and off alike.
    Result<bool> set_blur_behind(bool enabled) override {
        log.emplace_back(enabled ? "blur on" : "blur off");
        if (auto it = failures.find("set_blur_behind"); it != failures.end()) {
            return make_error(it->second);
        }
        return false;
    }

    // The fake has no frame: outer and inner position are the same field, and so are outer and
    // inner size. They still fail separately, each under its own name.
    Result<shell::PhysicalPosition> outer_position() const override {
        return read("outer_position", position);
    }
    Result<shell::PhysicalPosition> inner_position() const override {
        return read("inner_position", position);
    }
    Result<shell::PhysicalSize> outer_size() const override { return read("outer_size", size); }
    Result<shell::PhysicalSize> inner_size() const override { return read("inner_size", size); }
    Result<bool> is_visible() const override { return read("is_visible", visible); }
    Result<bool> is_minimized() const override { return read("is_minimized", minimized); }
    Result<bool> is_maximized() const override { return read("is_maximized", maximized); }
    // Stays true whether or not set_focus was called; only a failure entry or destroy changes the
    // answer.
    Result<bool> is_focused() const override { return read("is_focused", true); }
    Result<double> scale_factor() const override { return read("scale_factor", scale); }
    uint64_t native_handle() const override { return destroyed ? 0 : handle; }
    std::optional<shell::Monitor> current_monitor() const override { return monitor; }

    std::string title() const override { return title_text; }
    std::string theme() const override { return "light"; }
    bool is_always_on_top() const override { return always_on_top; }
    bool is_fullscreen() const override { return false; }
    bool is_decorated() const override { return false; }
    bool is_resizable() const override { return true; }
    bool is_maximizable() const override { return true; }
    bool is_minimizable() const override { return true; }
    bool is_closable() const override { return true; }
    bool is_enabled() const override { return true; }
    Status start_dragging() override {
        return act("start_dragging", [] {});
    }
    // Logs "toggle_maximize" alone, with no "maximize" or "unmaximize" entry, and a failure set
    // for those two does not affect it.
    Status toggle_maximize() override {
        return act("toggle_maximize", [&] { maximized = !maximized; });
    }
    void mark_page_ready() override { page_ready = true; }
    // No input method here: every key has its answer.
    void when_keys_answered(std::optional<uint64_t> press, shell::KeyAnswerLimits,
                            std::function<void(shell::KeysAnswered)> done) override {
        // Calls done before returning. The count is the one recorded for the given pointer press;
        // without a press, or when keys has no count for it, the current count is used.
        done({(press ? keys.count_at_pointer_press(*press) : std::nullopt).value_or(keys.count()),
              0});
    }

    // "540" for whole values, else the shortest form.
    static std::string number(double value) {
        // to_string writes six decimals, so there is always a point that stops the trimming of
        // zeros: 540 goes "540.000000", "540.", "540", and 1.5 ends as "1.5". Digits past the
        // sixth are rounded away.
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }

private:
    // For operations whose log entry is just their name.
    template <class F>
    Status act(const std::string& name, F&& change) {
        return act(name, name, std::forward<F>(change));
    }
    // Logs `entry`; fails when the operation `name` is told to.
    template <class F>
    Status act(const std::string& name, const std::string& entry, F&& change) {
        // The order matters: logging first records failed attempts too, a destroyed window reports
        // that before any failure set by the test, and change runs last, so a failed operation
        // leaves the state untouched.
        log.push_back(entry);
        if (destroyed) return make_error("the window no longer exists");
        if (auto it = failures.find(name); it != failures.end()) return make_error(it->second);
        change();
        return ok_status();
    }

    // The checks of act in the same order, but without logging, so queries never disturb a test
    // that compares the log.
    template <class T>
    Result<T> read(const std::string& name, T value) const {
        if (destroyed) return make_error("the window no longer exists");
        if (auto it = failures.find(name); it != failures.end()) return make_error(it->second);
        return value;
    }

    std::string label_;
};

// Answers from fields the test fills in beforehand. Callbacks for dialogs and page functions run
// before the call returns, so code under test must be ready for its answer at once; only
// run_on_main defers work. Its log is separate from the logs of the windows.
class FakeShell final : public shell::Shell {
public:
    // The test adds the windows itself and must keep them alive while the shell is in use.
    // Destroyed ones may stay in the list, as the lookups skip them.
    std::vector<FakeWindow*> window_list;  // not owned
    std::vector<shell::Monitor> monitors;
    // Independent of monitors: a test that needs both must set both.
    std::optional<shell::Monitor> primary;
    std::string data_dir;
    bool tray = true;  // a notification area shows the tray icon
    shell::SystemFolders folders;
    shell::PhysicalPosition cursor;
    bool autostart = false;
    // What was asked of the shell, in order: "emit …", "open_url …", "create_window …",
    // "confirm …" and the like.
    std::vector<std::string> log;
    // The dialog answers: the confirm box's, and the paths a file dialog chooses (nullopt:
    // cancelled).
    bool confirm_answer = false;
    // Index of the button that show_choice_and_wait reports; -1 for none.
    int choice_answer = -1;
    std::optional<std::vector<std::string>> chosen_paths;
    shell::AppConfig app_config;

    const shell::AppConfig& config() const override { return app_config; }
    // Logs the request and then fails, adding nothing to window_list. A test that needs a window
    // to be found must put it there first.
    Result<shell::Window*> create_window(const shell::WindowOptions& options) override {
        log.push_back("create_window " + options.label + " " + options.page);
        return make_error("not in this fake");
    }
    // The first living window with the label wins, so a new window can reuse the label of a
    // destroyed one.
    shell::Window* find_window(std::string_view label) override {
        for (FakeWindow* window : window_list) {
            if (!window->destroyed && window->label() == label) return window;
        }
        return nullptr;
    }
    std::vector<shell::Window*> windows() override {
        std::vector<shell::Window*> result;
        for (FakeWindow* window : window_list) {
            if (!window->destroyed) result.push_back(window);
        }
        return result;
    }
    std::vector<shell::Monitor> available_monitors() const override { return monitors; }
    std::optional<shell::Monitor> primary_monitor() const override { return primary; }
    // Events are only logged; no listener is called.
    void emit(std::string_view event, std::string_view payload) override {
        log.push_back("emit " + std::string(event) + " " + std::string(payload));
    }
    void emit_to(std::string_view target, std::string_view event,
                 std::string_view payload) override {
        log.push_back("emit_to " + std::string(target) + " " + std::string(event) + " " +
                      std::string(payload));
    }
    // The entry is logged before closed runs, so whatever the callback logs comes after it. The
    // callback must not be empty, since calling an empty std::function throws.
    void show_message_box(shell::Window& parent, const std::string& title,
                          const std::string& message, shell::MessageKind,
                          std::function<void()> closed) override {
        log.push_back("message " + parent.label() + " " + title + ": " + message);
        closed();
    }
    void show_error_and_wait(const std::string& title, const std::string& message) override {
        log.push_back("error " + title + ": " + message);
    }
    int show_choice_and_wait(const std::string& title, const std::string& message,
                             const std::vector<std::string>& buttons, size_t) override {
        log.push_back("choice " + title + ": " + message);
        // An answer past the last button turns into -1: with two buttons, 1 is returned as it is
        // and 2 becomes -1.
        return choice_answer < static_cast<int>(buttons.size()) ? choice_answer : -1;
    }
    void show_confirm_box(shell::Window& parent, const std::string& title,
                          const std::string& message, std::function<void(bool)> answered) override {
        log.push_back("confirm " + parent.label() + " " + title + ": " + message);
        answered(confirm_answer);
    }
    void show_save_dialog(shell::Window& parent, const shell::SaveDialogOptions& options,
                          std::function<void(const std::optional<std::string>&)> chosen) override {
        log.push_back("save " + parent.label() + " " + options.default_path);
        std::optional<std::string> path;
        // A save dialog yields one path, so only the first of chosen_paths counts. An empty list
        // acts like nullopt here: cancelled.
        if (chosen_paths && !chosen_paths->empty()) path = chosen_paths->front();
        chosen(path);
    }
    void show_open_dialog(
        shell::Window& parent, const shell::OpenDialogOptions& options,
        std::function<void(const std::optional<std::vector<std::string>>&)> chosen) override {
        log.push_back("open " + parent.label() + (options.multiple ? " multiple" : ""));
        // The list is passed on whole, whatever options.multiple says, so a test of a single
        // choice should set one path. Unlike in the save dialog, an empty list arrives as an empty
        // list, not as cancelled.
        chosen(chosen_paths);
    }
    Status open_url(const std::string& url) override {
        log.push_back("open_url " + url);
        return ok_status();
    }
    Status open_path(const std::string&) override { return ok_status(); }
    Status reveal_path(const std::string& path) override {
        log.push_back("reveal " + path);
        return ok_status();
    }
    Result<bool> autostart_is_enabled() override { return autostart; }
    Status autostart_enable() override {
        autostart = true;
        return ok_status();
    }
    Status autostart_disable() override {
        autostart = false;
        return ok_status();
    }
    void register_global_shortcut(shell::GlobalShortcutOptions) override {}
    // Succeeds without touching tray, so tray_shown reports what the test chose, not whether a
    // tray was created.
    Status create_tray(shell::TrayOptions) override { return ok_status(); }
    bool tray_shown() const override { return tray; }
    // What the page's function answers: finished (true), or failed or too late (false).
    bool page_finishes = false;
    void call_page_function(std::string_view, const std::string&, int,
                            std::function<void(bool)> done) override {
        done(page_finishes);
    }
    // With data_dir left empty this fails, which lets a test try the path without a data folder;
    // others must set it first.
    Result<std::string> user_data_dir() const override {
        if (data_dir.empty()) return make_error("no data folder in this test");
        return data_dir;
    }
    shell::SystemFolders system_folders() const override { return folders; }
    shell::PhysicalPosition cursor_position() const override { return cursor; }
    std::string engine_version() const override { return "fake-1.0.0"; }
    // Tasks from other threads wait here until the test runs them (run_main_tasks).
    void run_on_main(std::function<void()> task) override {
        std::lock_guard lock(main_tasks_mutex);
        main_tasks.push_back(std::move(task));
    }
    // Runs the waiting tasks, and those they add; how many ran.
    size_t run_main_tasks() {
        size_t ran = 0;
        for (;;) {
            std::function<void()> task;
            {
                // The lock covers only taking the task out. It must be released before task()
                // runs, because std::mutex is not recursive and a task that calls run_on_main
                // would block on it.
                std::lock_guard lock(main_tasks_mutex);
                if (main_tasks.empty()) return ran;
                task = std::move(main_tasks.front());
                main_tasks.erase(main_tasks.begin());
            }
            task();
            ++ran;
        }
    }
    // Exit only records the status and returns, so the code after the call goes on running. Unset
    // means exit was never called; a later call overwrites an earlier one.
    std::optional<int> exit_status;
    void exit(int status) override { exit_status = status; }

    // Guards main_tasks alone. The log and the other fields have no lock, so code on other threads
    // should reach the shell through run_on_main.
    std::mutex main_tasks_mutex;
    std::vector<std::function<void()>> main_tasks;
};

// A monitor whose work area is the given physical rectangle.
inline shell::Monitor monitor_with_work_area(int32_t x, int32_t y, uint32_t width, uint32_t height,
                                             double scale = 1.0) {
    // The full area equals the work area, as if no panel took up space. The scale is stored
    // without converting anything: 1920x1080 at scale 1.5 stays 1920x1080 physical pixels. x and y
    // may be negative, for a monitor left of or above the origin.
    shell::Monitor monitor;
    monitor.name = "test";
    monitor.position = {x, y};
    monitor.size = {width, height};
    monitor.work_area = {{x, y}, {width, height}};
    monitor.scale_factor = scale;
    return monitor;
}

}  // namespace frostpad::testing
