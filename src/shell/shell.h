// What the host needs of the web-view shell: windows, monitors, window events, the
// message and event channels, dialogs, the opener, start at login and exit.
//
// This header is portable: it names no toolkit. A backend implements these primitives and
// nothing else; the page–host protocol on top of them (operations.h) is shared. The only
// backend today is GTK 3 + WebKitGTK (src/shell/gtk/); a Windows one would sit beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace frostpad::shell {

// Physical pixels are device pixels; logical pixels are physical divided by the scale factor.
struct PhysicalPosition {
    int32_t x = 0;
    int32_t y = 0;
};
struct PhysicalSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
struct LogicalPosition {
    double x = 0;
    double y = 0;
};
struct LogicalSize {
    double width = 0;
    double height = 0;
};
struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
};

struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    PhysicalRect work_area;
    double scale_factor = 1.0;
};

// The application icon: straight (non-premultiplied) RGBA rows, top to bottom.
struct Icon {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct WindowOptions {
    std::string label;
    std::string page;  // path under the app origin, e.g. "index.html"
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalPosition> position;  // none: centred on the screen
    bool visible = true;
    bool focused = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool resizable = true;
    // A frameless window that resizes from a band along its edges (src/shell/window_edges.h),
    // where a frame's borders would be.
    bool resize_band = false;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool maximized = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    // Draw the page through WebKit's compositor rather than its software backing store.
    // A transparent page that repaints parts of itself while shown needs it: the
    // software store (WebKitGTK 2.50) blends each repainted part over its old pixels,
    // so translucent areas grow more opaque with every change. Such a window has a web
    // process of its own, with GL in it (some 75 MB while it is open, nothing after),
    // and takes about a third of a second longer to open.
    bool composited = false;
    // A transparent window whose page has a translucent surface where the desktop can show
    // through it at little cost (src/shell/surface.h): there the window is composited and the
    // page's address carries "surface=translucent"; elsewhere the page draws itself opaque.
    bool translucent = false;
    // The label of the window that owns this one (kept above it); empty for none.
    std::string parent;
};

// How long a wait for an input method's answers goes on: while it answers, up to a total.
struct KeyAnswerLimits {
    int quiet_ms = 0;
    int total_ms = 0;
};

// What a page waits for once the input method has answered the keys typed before a click:
// the keys handed to it by the time the last of them that reached it did, and the input
// method's answers so far, which reach it as key events of their own.
struct KeysAnswered {
    uint64_t passed = 0;
    uint64_t answers = 0;
};

class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Status minimize() = 0;
    virtual Status unminimize() = 0;
    virtual Status maximize() = 0;
    virtual Status unmaximize() = 0;
    virtual Status set_focus() = 0;
    // Closes the window at once, without a close-requested event.
    virtual Status destroy() = 0;

    virtual Status set_size(LogicalSize size) = 0;
    virtual Status set_size(PhysicalSize size) = 0;
    virtual Status set_position(LogicalPosition position) = 0;
    virtual Status set_position(PhysicalPosition position) = 0;
    virtual Status set_title(const std::string& title) = 0;
    virtual Status set_icon(const Icon& icon) = 0;
    virtual Status set_always_on_top(bool on_top) = 0;
    // Cuts the window to a rounded rectangle whose corner ellipse is `ellipse` physical
    // pixels wide and high (as a Windows round-rect region); std::nullopt removes the shape.
    virtual Status set_rounded_shape(std::optional<uint32_t> ellipse) = 0;
    // Asks the window manager to blur what lies behind the window, where it offers that.
    // Answers whether the window manager was asked (false: nothing here can blur).
    virtual Result<bool> set_blur_behind(bool enabled) = 0;

    virtual Result<PhysicalPosition> outer_position() const = 0;
    virtual Result<PhysicalPosition> inner_position() const = 0;
    virtual Result<PhysicalSize> outer_size() const = 0;
    virtual Result<PhysicalSize> inner_size() const = 0;
    virtual Result<bool> is_visible() const = 0;
    virtual Result<bool> is_minimized() const = 0;
    virtual Result<bool> is_maximized() const = 0;
    virtual Result<bool> is_focused() const = 0;
    virtual Result<double> scale_factor() const = 0;
    // The native window id (an X11 window on Linux); 0 before the window is realised.
    virtual uint64_t native_handle() const = 0;

    virtual std::optional<Monitor> current_monitor() const = 0;

    // The title the window system shows.
    virtual std::string title() const = 0;
    // "dark" or "light": the colour scheme the window is drawn in.
    virtual std::string theme() const = 0;
    virtual bool is_always_on_top() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_decorated() const = 0;
    virtual bool is_resizable() const = 0;
    virtual bool is_maximizable() const = 0;
    virtual bool is_minimizable() const = 0;
    virtual bool is_closable() const = 0;
    // Whether the window takes input.
    virtual bool is_enabled() const = 0;
    // Starts moving the window with the pointer, if the primary button is still down.
    virtual Status start_dragging() = 0;
    // Maximizes the window, or restores it when maximized; nothing for one that may not be.
    virtual Status toggle_maximize() = 0;

    // The page's end of the event channel: its listeners are in place, so the events held
    // for it are delivered now, in order.
    virtual void mark_page_ready() = 0;
    // Calls `done` once the input method has answered every key typed before pointer press
    // `press` (before now, without one), or when it has not but answered nothing for
    // `limits.quiet_ms` or took `limits.total_ms` in all.
    virtual void when_keys_answered(std::optional<uint64_t> press, KeyAnswerLimits limits,
                                    std::function<void(KeysAnswered)> done) = 0;
};

enum class WindowEventKind {
    Resized,         // size: the new inner size
    Moved,           // position: the new outer position
    CloseRequested,  // cancellable through WindowEvent::prevent_close
    Focused,
    Unfocused,
    ScaleFactorChanged,  // scale_factor: the new factor
    Destroyed,
};

struct WindowEvent {
    WindowEventKind kind;
    PhysicalSize size;
    PhysicalPosition position;
    double scale_factor = 1.0;
    // Set by the listener on CloseRequested to keep the window open.
    bool prevent_close = false;
};

// How one command request ends: the JSON text of the result, or a failure message.
using CommandAnswer = Result<std::string>;

class Shell;

// Bytes a request carries beside its JSON arguments: a pasted picture travels as itself rather
// than as a JSON array of numbers. They stand for the command's "bytes" argument.
using RawBytes = std::optional<std::span<const uint8_t>>;

// Answers a program command; std::nullopt when the name is not one of the program's
// commands (the shell then rejects the request with its own message).
using CommandHandler =
    std::function<std::optional<CommandAnswer>(Shell& shell, Window& caller, std::string_view name,
                                               std::string_view args_json, RawBytes raw_bytes)>;

// Where a command writes an array answer that a page asked for in parts, element by element,
// on a worker thread: the page takes in the first parts while the rest is still being written.
class ArrayParts {
public:
    virtual ~ArrayParts() = default;
    // The text to append the next element to (the separator before it is there already).
    virtual std::string& next_element() = 0;
    // Called after each element: cuts a part off for the page when one is due.
    virtual void element_done() = 0;
    // The page no longer waits for the answer: the rest need not be written.
    virtual bool abandoned() const = 0;
};
// A command's work for an answer in parts. It runs on a worker thread, so it may touch only
// what is safe there (the database through its lock), and returns how it ended.
using PartsJob = std::function<Status(ArrayParts& parts)>;
// The job for a command that writes its answer in parts; std::nullopt for any other (its
// answer is then split once it is whole).
using PartedCommandHandler = std::function<std::optional<PartsJob>(
    Shell& shell, Window& caller, std::string_view name, std::string_view args_json)>;
using WindowEventListener = std::function<void(Shell& shell, Window& window, WindowEvent& event)>;
using SetupStep = std::function<Status(Shell& shell)>;

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowOptions> windows;  // created before the set-up step runs
    bool automation = false;             // let WebDriver in (end-to-end test build only)
};

// A named set of file name extensions ("png", or "*" for any file) a file dialog offers.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct SaveDialogOptions {
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
};

struct OpenDialogOptions {
    std::string title;
    bool directory = false;
    bool multiple = false;
    std::vector<FileFilter> filters;
};

enum class MessageKind { Info, Warning, Error };

// The per-user and process folders the pages may ask for.
struct SystemFolders {
    std::string data;    // $XDG_DATA_HOME
    std::string config;  // $XDG_CONFIG_HOME
    std::string cache;   // $XDG_CACHE_HOME
    std::string home;
    std::string temp;
    std::string current;  // the working directory
    std::string state;    // $XDG_STATE_HOME
    std::string runtime;  // $XDG_RUNTIME_DIR (the session's own, often in memory)
};

// A system-wide key combination's handler: true when pressed, false when released.
using ShortcutHandler = std::function<void(bool pressed)>;

// A system-wide key combination. The desktop may answer later (a Wayland desktop may ask
// the user first), so a failure arrives through on_failure, now or later, with the reason.
struct GlobalShortcutOptions {
    std::string id;           // a stable name the desktop keeps the user's choice under
    std::string description;  // shown where the desktop lists or asks about shortcuts
    std::string accelerator;  // GTK's notation, e.g. "<Control><Alt>g"
    ShortcutHandler on_key;
    std::function<void(const std::string& reason)> on_failure;
};

struct TrayMenuItem {
    std::string id;
    std::string label;
};

// A notification-area icon. A primary click calls on_activate; the menu (opened by the
// desktop on a secondary click) calls on_menu_item with the entry's id.
struct TrayOptions {
    Icon icon;
    std::string tooltip;
    std::vector<TrayMenuItem> menu;
    std::function<void()> on_activate;
    std::function<void(const std::string& id)> on_menu_item;
};

// Handed to the set-up step and every handler; lives for the whole event loop.
class Shell {
public:
    virtual ~Shell() = default;

    virtual const AppConfig& config() const = 0;

    virtual Result<Window*> create_window(const WindowOptions& options) = 0;
    virtual Window* find_window(std::string_view label) = 0;
    virtual std::vector<Window*> windows() = 0;

    virtual std::vector<Monitor> available_monitors() const = 0;
    virtual std::optional<Monitor> primary_monitor() const = 0;

    // Delivers an event to every page that listens for it. payload_json is JSON text.
    virtual void emit(std::string_view event, std::string_view payload_json) = 0;
    // The same, to the page of the window labelled `target` only.
    virtual void emit_to(std::string_view target, std::string_view event,
                         std::string_view payload_json) = 0;

    // Dialogs over `parent`, which answer when the user closes them; the event loop runs on
    // meanwhile.
    virtual void show_message_box(Window& parent, const std::string& title,
                                  const std::string& message, MessageKind kind,
                                  std::function<void()> closed) = 0;
    virtual void show_confirm_box(Window& parent, const std::string& title,
                                  const std::string& message,
                                  std::function<void(bool confirmed)> answered) = 0;
    // An error box of its own (no window needed) that returns once the user has closed it:
    // for a failure before the event loop runs, after which the program ends.
    virtual void show_error_and_wait(const std::string& title, const std::string& message) = 0;
    // The same with a choice: the buttons' labels, left to right, and the one Return presses.
    // Answers the index of the button pressed, or -1 when the box was closed otherwise.
    virtual int show_choice_and_wait(const std::string& title, const std::string& message,
                                     const std::vector<std::string>& buttons,
                                     size_t default_button) = 0;
    // The chosen path, or std::nullopt when the user cancelled.
    virtual void show_save_dialog(
        Window& parent, const SaveDialogOptions& options,
        std::function<void(const std::optional<std::string>& path)> chosen) = 0;
    // The chosen paths (one at most unless options.multiple), or std::nullopt when the user
    // cancelled.
    virtual void show_open_dialog(
        Window& parent, const OpenDialogOptions& options,
        std::function<void(const std::optional<std::vector<std::string>>& paths)> chosen) = 0;

    // Web addresses go to the desktop's default handler, for the allowed schemes only.
    virtual Status open_url(const std::string& url) = 0;
    // A local file or folder goes to its default application.
    virtual Status open_path(const std::string& path) = 0;
    // Shows a file or folder in the desktop's file manager.
    virtual Status reveal_path(const std::string& path) = 0;

    virtual Result<bool> autostart_is_enabled() = 0;
    virtual Status autostart_enable() = 0;
    virtual Status autostart_disable() = 0;

    // Fails (through on_failure) with the window system's or the desktop's reason, e.g.
    // when another program holds the combination.
    virtual void register_global_shortcut(GlobalShortcutOptions options) = 0;
    virtual Status create_tray(TrayOptions options) = 0;
    // Whether the tray icon is on screen now (a notification area took it), so that a
    // hidden window can be brought back from it. Changes while running, as panels come
    // and go.
    virtual bool tray_shown() const = 0;

    // Runs an async function body in a window's page and reports whether it finished
    // (true) or failed or took longer than timeout_ms (false).
    virtual void call_page_function(std::string_view label, const std::string& body, int timeout_ms,
                                    std::function<void(bool finished)> done) = 0;

    // The per-user data folder root ($XDG_DATA_HOME); the app appends its identifier.
    virtual Result<std::string> user_data_dir() const = 0;
    virtual SystemFolders system_folders() const = 0;
    // The pointer's position on the screen.
    virtual PhysicalPosition cursor_position() const = 0;
    // The web engine and its version, e.g. "webkitgtk-2.50.1".
    virtual std::string engine_version() const = 0;

    // Runs `task` on the event loop's thread, soon; may be called from any thread.
    virtual void run_on_main(std::function<void()> task) = 0;

    // Ends the event loop; run() then returns this status.
    virtual void exit(int status) = 0;
};

struct Registrations {
    SetupStep setup;
    WindowEventListener on_window_event;
    CommandHandler on_command;
    // Commands that write their answer in parts when a page asks for it so.
    PartedCommandHandler on_command_in_parts;
    // The session or the system asks the process to end (SIGTERM, SIGHUP, SIGINT).
    std::function<void(Shell& shell)> on_terminate;
    // The program was started again in the same session; that start ended at once and
    // asks this process to come forward instead.
    std::function<void(Shell& shell)> on_activate;
};

}  // namespace frostpad::shell
