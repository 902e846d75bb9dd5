/*
 * Runs window shaping, the backdrop choice, the placement of the preview window, the window
 * commands and the window-event listener against fake windows and a fake shell. A test sets fields
 * on the fakes, calls the code, then reads back the fakes' fields, their log of calls and the
 * saved window-state file. An entry in a fake's failures map makes the call of that name fail with
 * the given message, which is how the order of steps and the handling of errors are checked.
 * WindowCommandsTest builds the shared scene, and WindowEventsTest adds the application state the
 * listener needs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "app.h"
#include "commands.h"
#include "temp_dir.h"
#include "tray.h"
#include "window_effects.h"
#include "window_fakes.h"
#include "window_state.h"

namespace frostpad {
namespace {

using testing::FakeShell;
using testing::FakeWindow;
using testing::monitor_with_work_area;
using testing::TempDir;
using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Rounded corners

TEST(WindowShape, TheEllipseIsTwiceTheRadiusScaled) {
    // The radius is doubled and scaled before rounding: 22 × 2 × 1.25 = 55, where rounding 27.5
    // first would give 56. The result is held between 2 and 2147483647, the largest signed 32-bit
    // value, so a huge scale cannot overflow.
    const struct {
        double radius;
        double scale;
        uint32_t ellipse;
    } cases[] = {
        {28, 1, 56},      {22, 1, 44},
        {28, 1.5, 84},    {22, 1.5, 66},
        {28, 1.25, 70},   {22, 1.25, 55},
        {22, 1.0625, 47},  // 46.75
        {0.625, 1, 2},     // 1.25 rounds to 1, never below 2
        {0, 3, 2},        {28, 1e12, 2147483647},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corner_ellipse(c.radius, c.scale), c.ellipse) << c.radius << " × " << c.scale;
    }
    EXPECT_EQ(corner_radius("main"), 28);
    EXPECT_EQ(corner_radius("note-preview"), 22);
    EXPECT_EQ(corner_radius("anything else"), 28);
}

// The label picks the radius and the window gives the scale: 28 × 2 × 1.5 = 84 for the main window
// and 22 × 2 × 1.5 = 66 for the preview. Maximizing removes the shape, so it has to be applied
// again after a restore.
TEST(WindowShape, IsAppliedByLabelAndScaleAndRemovedWhileMaximized) {
    FakeWindow main("main");
    main.scale = 1.5;
    ASSERT_TRUE(apply_window_shape(main).ok());
    EXPECT_EQ(main.shape, std::optional<uint32_t>(84));

    FakeWindow preview("note-preview");
    preview.scale = 1.5;
    ASSERT_TRUE(apply_window_shape(preview).ok());
    EXPECT_EQ(preview.shape, std::optional<uint32_t>(66));

    main.maximized = true;
    ASSERT_TRUE(apply_window_shape(main).ok());
    EXPECT_EQ(main.log.back(), "shape none");
    main.maximized = false;
    ASSERT_TRUE(apply_window_shape(main).ok());
    EXPECT_EQ(main.shape, std::optional<uint32_t>(84)) << "restored brings the corners back";
}

// All three reads come before the shape is set, so a failure in one of them returns its message
// and leaves the window as it was. A window whose handle is 0 fails as well, without being shaped.
TEST(WindowShape, StopsAtTheFirstFailedRead) {
    for (const char* failing : {"inner_size", "is_maximized", "scale_factor"}) {
        FakeWindow window("main");
        window.failures[failing] = std::string(failing) + " failed";
        EXPECT_EQ(apply_window_shape(window).error(), std::string(failing) + " failed");
        EXPECT_FALSE(window.shape) << failing;
    }
    FakeWindow unrealised("main");
    unrealised.handle = 0;
    EXPECT_FALSE(apply_window_shape(unrealised).ok());
    EXPECT_FALSE(unrealised.shape);
}

TEST(WindowEffects, AskForBlurThenShapeAndReportOnlyTheShape) {
    FakeWindow window("main");
    // The fake logs a call even when it is told to fail, so "blur on" appears although the blur
    // was refused. Blur is a request whose failure is dropped; only a failed shape reaches the
    // caller.
    window.failures["set_blur_behind"] = "BadAtom";
    ASSERT_TRUE(apply_window_effects(window).ok());
    EXPECT_EQ(window.log, (Strings{"blur on", "shape 56"}));

    window.failures = {{"set_rounded_shape", "BadMatch"}};
    EXPECT_EQ(apply_window_effects(window).error(), "BadMatch");
}

// ---------------------------------------------------------------------------------------------
// The backdrop decision by Windows version

TEST(Backdrop, CallsFollowTheWindowsVersion) {
    using C = BackdropCall;
    // Each list first clears the old effects and then applies the new one. With the corner
    // preference set, the light theme follows and, on Windows 11, the backdrop is turned on;
    // without it a Windows 11 list ends by turning the backdrop off. Builds 22522 and 22523 pin
    // the exact switch from the Mica attribute to the system backdrop.
    const struct {
        const char* what;
        WindowsVersion version;
        bool corners_set;
        std::vector<BackdropCall> calls;
    } cases[] = {
        {"Windows 7", {6, 1, 7601}, false, {C::DisableBlurBehind}},
        {"Windows 8.1", {6, 3, 9600}, false, {}},
        {"Windows 10 1803", {10, 0, 17134}, false, {}},
        {"Windows 10 1809", {10, 0, 17763}, false, {C::ClearAccentPolicy, C::ClearAccentPolicy}},
        {"Windows 10 22H2", {10, 0, 19045}, false, {C::ClearAccentPolicy, C::ClearAccentPolicy}},
        {"Windows 11 21H2",
         {10, 0, 22000},
         true,
         {C::ClearAccentPolicy, C::ClearAccentPolicy, C::LightTheme, C::MicaOn}},
        {"last build with the undocumented attribute",
         {10, 0, 22522},
         true,
         {C::ClearAccentPolicy, C::ClearAccentPolicy, C::LightTheme, C::MicaOn}},
        {"first build with the system backdrop",
         {10, 0, 22523},
         true,
         {C::ClearAccentPolicy, C::SystemBackdropNone, C::LightTheme, C::SystemBackdropMainWindow}},
        {"Windows 11 23H2",
         {10, 0, 22631},
         true,
         {C::ClearAccentPolicy, C::SystemBackdropNone, C::LightTheme, C::SystemBackdropMainWindow}},
        {"Windows 11 without the corner preference",
         {10, 0, 22631},
         false,
         {C::ClearAccentPolicy, C::SystemBackdropNone, C::SystemBackdropNone}},
        {"Windows 11 21H2 without the corner preference",
         {10, 0, 22000},
         false,
         {C::ClearAccentPolicy, C::ClearAccentPolicy, C::MicaOff}},
        {"corner preference on Windows 10: the light theme, nothing to apply",
         {10, 0, 19045},
         true,
         {C::ClearAccentPolicy, C::ClearAccentPolicy, C::LightTheme}},
    };
    for (const auto& c : cases) {
        // Comparing the vectors checks order and repeats too, so the second ClearAccentPolicy of
        // the older builds is part of what is expected.
        EXPECT_EQ(backdrop_calls(c.version, c.corners_set), c.calls) << c.what;
    }
    EXPECT_EQ(corner_preference(false), 2);
    EXPECT_EQ(corner_preference(true), 1);
}

// ---------------------------------------------------------------------------------------------
// The preview window's place

TEST(PreviewPlacement, BesideTheMainWindowInsideTheWorkArea) {
    const auto screen = monitor_with_work_area(0, 0, 1920, 1040);
    // At scale 1 the gap is 8 and the offset down is 68. First choice is the right side: 600 + 400
    // + 8 = 1008, and a preview of 912 ends exactly at 1920 and still fits. Otherwise the left:
    // 1400 - 8 - 256 = 1136. If neither side has room, x is 1920 - 400 - 8 = 1512. The lowest y is
    // 1040 - 480 - 8 = 552. When the work area is too small, the left and top limits win, as in
    // 100 + 8 = 108. In the last case 2147483000 + 1000 + 8 exceeds 32 bits, so the sum needs a
    // wider type.
    const struct {
        const char* what;
        shell::Monitor monitor;
        shell::PhysicalPosition main;
        uint32_t main_width;
        shell::PhysicalSize preview;
        shell::PhysicalPosition expected;
    } cases[] = {
        {"to the right", screen, {600, 100}, 400, {360, 480}, {1008, 168}},
        {"exactly fits on the right", screen, {600, 100}, 400, {912, 480}, {1008, 168}},
        {"at the right edge: to the left", screen, {1400, 100}, 512, {256, 480}, {1136, 168}},
        {"no room either side: one gap from the right edge, over the main window",
         screen,
         {200, 100},
         1500,
         {400, 480},
         {1512, 168}},
        {"near the bottom: pulled up one gap above it",
         screen,
         {100, 900},
         400,
         {360, 480},
         {508, 552}},
        {"near the top", screen, {100, -500}, 400, {360, 480}, {508, 8}},
        {"150 %: gap 12, offset 102",
         monitor_with_work_area(0, 0, 2880, 1560, 1.5),
         {300, 150},
         600,
         {540, 720},
         {912, 252}},
        {"halves away from zero: gap 8.5 → 9, offset 72.25 → 72",
         monitor_with_work_area(0, 0, 1920, 1040, 1.0625),
         {0, 0},
         100,
         {100, 100},
         {109, 72}},
        {"a monitor on the left of the primary",
         monitor_with_work_area(-1920, 0, 1920, 1040),
         {-700, 0},
         600,
         {360, 480},
         {-1068, 68}},
        {"work area narrower than the preview: its left edge one gap in",
         monitor_with_work_area(100, 0, 600, 1040),
         {100, 0},
         420,
         {700, 480},
         {108, 68}},
        {"work area lower than the preview: its top edge one gap in",
         monitor_with_work_area(0, 50, 1920, 400),
         {100, 300},
         400,
         {360, 480},
         {508, 58}},
        {"beyond 32 bits", screen, {2147483000, 0}, 1000, {360, 480}, {2147482632, 68}},
    };
    for (const auto& c : cases) {
        const auto at = preview_position(c.monitor, c.main, c.main_width, c.preview);
        EXPECT_EQ(at.x, c.expected.x) << c.what;
        EXPECT_EQ(at.y, c.expected.y) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// On windows: placement, destruction and the commands

class WindowCommandsTest : public ::testing::Test {
protected:
    // The scene most tests start from: a 400 × 700 main window at (600, 100) on a 1920 × 1040 work
    // area, with a 360 × 480 preview. The shell and the context hold plain pointers to the members
    // below, so a test changes what the code sees by changing a member or replacing window_list.
    WindowCommandsTest() {
        shell_.data_dir = dir_.path().string();
        shell_.monitors = {monitor_with_work_area(0, 0, 1920, 1040)};
        shell_.primary = shell_.monitors[0];
        main_.monitor = shell_.monitors[0];
        main_.position = {600, 100};
        main_.size = {400, 700};
        preview_.size = {360, 480};
        shell_.window_list = {&main_, &preview_};
        ctx_.shell = &shell_;
        ctx_.caller = &main_;
    }

    std::string state_file() const {
        return (dir_.path() / kIdentifier / "window-state.json").string();
    }
    // Gives an empty string when the file does not exist, because the stream then has nothing to
    // read.
    std::string read_file_text() const {
        std::ifstream in(state_file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The command's answer: "null" or the failure message.
    std::string call(std::string_view name, shell::Window& caller) {
        // The caller stays set in the context after the call; the overload with only a name sets
        // it back to the main window. An empty answer from dispatch_command means no command took
        // the name, which is kept apart from a command that failed.
        ctx_.caller = &caller;
        auto answer = dispatch_command(ctx_, name, "{}");
        if (!answer) return "not answered";
        return answer->ok() ? answer->value() : answer->error();
    }
    std::string call(std::string_view name) { return call(name, main_); }

    TempDir dir_;
    FakeShell shell_;
    FakeWindow main_{"main"};
    FakeWindow preview_{"note-preview"};
    CommandContext ctx_;
};

TEST_F(WindowCommandsTest, ThePreviewIsMovedBesideTheMainWindow) {
    ASSERT_TRUE(position_preview_window(shell_).ok());
    // 600 + 400 + 8 = 1008 and 100 + 68 = 168. The log also shows that the preview is only moved,
    // not shown or resized.
    EXPECT_EQ(preview_.log, (Strings{"set_position_physical 1008,168"}));

    preview_.failures["outer_size"] = "BadDrawable";
    EXPECT_EQ(position_preview_window(shell_).error(), "BadDrawable");
}

TEST_F(WindowCommandsTest, PlacementNeedsTheMainWindowButNotThePreview) {
    shell_.window_list = {&main_};
    // A missing preview is a success with nothing to do, while a missing main window is an error,
    // since there is nothing to place the preview beside.
    EXPECT_TRUE(position_preview_window(shell_).ok());
    EXPECT_TRUE(main_.log.empty());

    shell_.window_list = {&preview_};
    EXPECT_EQ(position_preview_window(shell_).error(), "找不到主窗口。");
    EXPECT_TRUE(preview_.log.empty());

    // No monitor at all: nothing to place it in.
    shell_.window_list = {&main_, &preview_};
    // The window's own monitor and the primary one are both taken away, so neither can supply a
    // work area. The result is still a success.
    main_.monitor.reset();
    shell_.primary.reset();
    EXPECT_TRUE(position_preview_window(shell_).ok());
    EXPECT_TRUE(preview_.log.empty());
}

// The saved state holds the position, the size and the maximized flag of the main window. The
// preview needs no saving and is gone afterwards, so a later dismiss still answers null.
TEST_F(WindowCommandsTest, HideDestroysThePreviewSavesAndHides) {
    EXPECT_EQ(call("hide_main_window"), "null");
    EXPECT_TRUE(preview_.destroyed);
    EXPECT_FALSE(main_.visible);
    EXPECT_EQ(parse_window_state(read_file_text()), (SavedWindowState{600, 100, 400, 700, false}));
    EXPECT_EQ(call("dismiss_note_preview_window"), "null") << "nothing left to dismiss";
}

TEST_F(WindowCommandsTest, HideKeepsTheWindowShownWhenSavingFails) {
    // No directory can be created under /proc, so saving fails even for a privileged user. The
    // command stops there, after destroying the preview and before hiding. The close event
    // differs: it hides the window even when saving fails.
    shell_.data_dir = "/proc/frostpad-cannot-be-here";
    const std::string answer = call("hide_main_window");
    EXPECT_NE(answer, "null");
    EXPECT_FALSE(answer.empty());
    EXPECT_TRUE(main_.visible);
    EXPECT_TRUE(preview_.destroyed) << "the preview goes first";

    // Saving works again, so the message below can only come from the hide step that follows it.
    shell_.data_dir = dir_.path().string();
    main_.failures["hide"] = "BadWindow";
    EXPECT_EQ(call("hide_main_window"), "BadWindow");
}

TEST_F(WindowCommandsTest, MinimizeAndToggleMaximizeActOnTheCaller) {
    EXPECT_EQ(call("minimize_main_window"), "null");
    EXPECT_TRUE(main_.minimized);
    EXPECT_TRUE(preview_.log.empty()) << "minimizing leaves the preview alone";
    EXPECT_FALSE(std::filesystem::exists(state_file())) << "and saves nothing";

    EXPECT_EQ(call("toggle_maximize_main_window"), "null");
    EXPECT_TRUE(main_.maximized);
    // The command reads the current state first and then does the opposite, so the second call
    // undoes the first.
    EXPECT_EQ(call("toggle_maximize_main_window"), "null");
    EXPECT_FALSE(main_.maximized);
    EXPECT_EQ(main_.log, (Strings{"minimize", "maximize", "unmaximize"}));

    main_.failures["is_maximized"] = "BadWindow";
    EXPECT_EQ(call("toggle_maximize_main_window"), "BadWindow");
    // Assigning the whole map also drops the is_maximized failure set above, leaving minimize as
    // the one failing call.
    main_.failures = {{"minimize", "BadMatch"}};
    EXPECT_EQ(call("minimize_main_window"), "BadMatch");
}

TEST_F(WindowCommandsTest, RestoreDefaultUnmaximizesAppliesSavesAndPlacesThePreview) {
    main_.maximized = true;
    EXPECT_EQ(call("restore_default_window"), "null");
    // Unmaximizing comes first, then the size, then the position. The position centres the window
    // in the work area: (1920 - 960) / 2 = 480 and (1040 - 853) / 2 = 93.5, rounded to 94.
    EXPECT_EQ(main_.log, (Strings{"unmaximize", "set_size 960x853", "set_position 480,94"}));
    EXPECT_EQ(parse_window_state(read_file_text()), (SavedWindowState{480, 94, 960, 853, false}));
    // The preview is placed from the new geometry, not the old: 480 + 960 + 8 = 1448 and 94 + 68 =
    // 162.
    EXPECT_EQ(preview_.log, (Strings{"set_position_physical 1448,162"}));

    // The caller is not the main window and there is none: the placement's message.
    FakeWindow other("other");
    other.monitor = shell_.monitors[0];
    shell_.window_list = {&other};
    EXPECT_EQ(call("restore_default_window", other), "找不到主窗口。");

    // The main window is listed again, so the placement could succeed; the message shows that the
    // failed resize is returned instead.
    main_.failures["set_size"] = "BadValue";
    shell_.window_list = {&main_};
    EXPECT_EQ(call("restore_default_window"), "BadValue");
}

TEST_F(WindowCommandsTest, EffectsAndDismissAlwaysAnswerNull) {
    // The shape is attempted, as the log shows, but its failure does not reach the answer. The
    // ellipse of 44 is that of the preview, so the command acts on the window that called it.
    preview_.failures["set_rounded_shape"] = "BadMatch";
    EXPECT_EQ(call("apply_current_window_effects", preview_), "null");
    EXPECT_EQ(preview_.log, (Strings{"blur on", "shape 44"}));

    EXPECT_EQ(call("dismiss_note_preview_window", preview_), "null");
    EXPECT_TRUE(preview_.destroyed);
    EXPECT_FALSE(main_.destroyed);
    EXPECT_TRUE(main_.log.empty()) << "the main window is not touched";
    EXPECT_EQ(call("dismiss_note_preview_window"), "null");
}

// A context made without a shell must lead to an error or a null answer, not a crash. The four
// commands that act on the main window report a failure, while the effects and dismiss commands
// answer null even with empty argument text.
TEST(WindowCommands, WithoutAShellTheWindowCommandsFailAndTheOthersStillAnswer) {
    CommandContext ctx;
    for (const char* name : {"hide_main_window", "minimize_main_window",
                             "toggle_maximize_main_window", "restore_default_window"}) {
        auto answer = dispatch_command(ctx, name, "{}");
        ASSERT_TRUE(answer) << name;
        EXPECT_FALSE(answer->ok()) << name;
    }
    for (const char* name : {"apply_current_window_effects", "dismiss_note_preview_window"}) {
        auto answer = dispatch_command(ctx, name, "");
        ASSERT_TRUE(answer && answer->ok()) << name;
        EXPECT_EQ(answer->value(), "null");
    }
}

// ---------------------------------------------------------------------------------------------
// The window-event listener

class WindowEventsTest : public WindowCommandsTest {
protected:
    // The listener takes the event by reference and writes prevent_close into it, so the event is
    // returned for the test to read.
    shell::WindowEvent send(shell::Window& window, shell::WindowEventKind kind) {
        shell::WindowEvent event{kind, {}, {}, 1.0};
        handle_window_event(shell_, window, event, state_);
        return event;
    }
    void clear_logs() {
        main_.log.clear();
        preview_.log.clear();
    }

    AppState state_;
};

// A resize does three things: it saves the state, reshapes the window, here to 28 × 2 = 56, and
// moves the preview beside the new right edge.
TEST_F(WindowEventsTest, MainWindowResizedSavesShapesAndPlaces) {
    send(main_, shell::WindowEventKind::Resized);
    EXPECT_EQ(parse_window_state(read_file_text()), (SavedWindowState{600, 100, 400, 700, false}));
    EXPECT_EQ(main_.shape, std::optional<uint32_t>(56));
    EXPECT_EQ(preview_.log, (Strings{"set_position_physical 1008,168"}));
}

TEST_F(WindowEventsTest, MainWindowMovedSavesAndPlacesOnly) {
    main_.position = {1400, 300};
    main_.size = {512, 700};
    send(main_, shell::WindowEventKind::Moved);
    EXPECT_EQ(parse_window_state(read_file_text()), (SavedWindowState{1400, 300, 512, 700, false}));
    EXPECT_FALSE(main_.shape);
    // The right side would start at 1400 + 512 + 8 = 1920, where nothing fits, so the preview goes
    // left: 1400 - 8 - 360 = 1032, with y = 300 + 68 = 368.
    EXPECT_EQ(preview_.log, (Strings{"set_position_physical 1032,368"}));
}

// The listener has no caller to hand an error to, so each step runs whatever the one before
// returned: the shape and the placement happen although nothing was saved.
TEST_F(WindowEventsTest, AFailingStepDoesNotStopTheNextOnes) {
    shell_.data_dir.clear();  // saving fails
    send(main_, shell::WindowEventKind::Resized);
    EXPECT_FALSE(std::filesystem::exists(state_file()));
    EXPECT_EQ(main_.shape, std::optional<uint32_t>(56));
    EXPECT_EQ(preview_.log, (Strings{"set_position_physical 1008,168"}));
}

// prevent_close keeps the window from being destroyed, so it can be shown again later. The preview
// is really destroyed.
TEST_F(WindowEventsTest, ClosingHidesInsteadAfterDestroyingThePreviewAndSaving) {
    const auto event = send(main_, shell::WindowEventKind::CloseRequested);
    EXPECT_TRUE(event.prevent_close);
    EXPECT_TRUE(preview_.destroyed);
    EXPECT_FALSE(main_.visible);
    EXPECT_FALSE(main_.destroyed);
    EXPECT_TRUE(std::filesystem::exists(state_file()));

    // Saving fails: the window still hides.
    std::filesystem::remove(state_file());
    main_.visible = true;
    // Saving has to read the position, so this failure stops the save. The file was removed above,
    // so its absence below proves that nothing was written.
    main_.failures["outer_position"] = "BadWindow";
    EXPECT_TRUE(send(main_, shell::WindowEventKind::CloseRequested).prevent_close);
    EXPECT_FALSE(main_.visible);
    EXPECT_FALSE(std::filesystem::exists(state_file()));
}

// Closing, the hide command and the toggle put the window away the same way: hidden while the
// tray icon is on screen, minimized (still in the task list) while it is not.
TEST_F(WindowEventsTest, WithoutATrayIconEveryWayOfPuttingAwayMinimizes) {
    // Each way is a callable with a name for the failure trace, so the same checks run on all
    // three for both tray states, six passes in all.
    const std::vector<std::pair<std::string, std::function<void()>>> ways = {
        {"close",
         [&] { EXPECT_TRUE(send(main_, shell::WindowEventKind::CloseRequested).prevent_close); }},
        {"hide_main_window", [&] { EXPECT_EQ(call("hide_main_window"), "null"); }},
        {"toggle", [&] { EXPECT_TRUE(toggle_main_window(shell_)); }},
    };
    for (bool tray : {false, true}) {
        for (const auto& [name, put_away] : ways) {
            SCOPED_TRACE(name + (tray ? " with a tray icon" : " without a tray icon"));
            shell_.tray = tray;
            // The fakes are assigned in place, so the pointers in window_list and in the context
            // still refer to them. This clears the flags and logs of the pass before, and the main
            // window's monitor, which is therefore set again.
            main_ = FakeWindow("main");
            main_.monitor = shell_.monitors[0];
            preview_ = FakeWindow("note-preview");
            // Removed before each pass, so the file found afterwards was written by this way of
            // putting the window away.
            std::filesystem::remove(state_file());

            put_away();
            EXPECT_EQ(main_.visible, !tray);
            EXPECT_EQ(main_.minimized, !tray);
            EXPECT_TRUE(preview_.destroyed);
            EXPECT_TRUE(std::filesystem::exists(state_file()));
        }
    }

    // Minimized for want of a tray, the toggle brings it back.
    shell_.tray = false;
    main_ = FakeWindow("main");
    ASSERT_TRUE(toggle_main_window(shell_));
    ASSERT_TRUE(main_.minimized);
    main_.log.clear();
    ASSERT_TRUE(toggle_main_window(shell_));
    // A minimized window counts as put away, so the second toggle brings it back: it is
    // unminimized, then shown, then given the focus.
    EXPECT_EQ(main_.log, (Strings{"unminimize", "show", "set_focus"}));
    EXPECT_FALSE(main_.minimized);
}

TEST_F(WindowEventsTest, FocusAndScaleChangesReshapeTheMainWindow) {
    main_.scale = 2;
    send(main_, shell::WindowEventKind::Focused);
    // 28 × 2 × 2 = 112: the scale is read from the window, since the event made by send carries
    // 1.0.
    EXPECT_EQ(main_.log, (Strings{"shape 112"}));
    main_.maximized = true;
    send(main_, shell::WindowEventKind::ScaleFactorChanged);
    EXPECT_EQ(main_.log, (Strings{"shape 112", "shape none"}));
    // Neither event moves or resizes the window, so nothing is saved and the preview stays where
    // it is.
    EXPECT_FALSE(std::filesystem::exists(state_file()));
    EXPECT_TRUE(preview_.log.empty());
}

// For the preview the listener only reshapes on a resize, to 22 × 2 = 44. It never saves, since
// the state file belongs to the main window, and its close request goes through.
TEST_F(WindowEventsTest, ThePreviewOnlyReshapesOnResizeAndClosesNormally) {
    send(preview_, shell::WindowEventKind::Resized);
    EXPECT_EQ(preview_.log, (Strings{"shape 44"}));
    clear_logs();
    for (auto kind : {shell::WindowEventKind::Moved, shell::WindowEventKind::Focused,
                      shell::WindowEventKind::ScaleFactorChanged}) {
        send(preview_, kind);
    }
    EXPECT_FALSE(send(preview_, shell::WindowEventKind::CloseRequested).prevent_close);
    EXPECT_TRUE(preview_.log.empty());
    EXPECT_TRUE(main_.log.empty());
    EXPECT_FALSE(std::filesystem::exists(state_file()));
}

// Losing the focus and being destroyed fall through the listener: no call reaches either window
// and no state is saved.
TEST_F(WindowEventsTest, OtherEventsOfTheMainWindowDoNothing) {
    send(main_, shell::WindowEventKind::Unfocused);
    send(main_, shell::WindowEventKind::Destroyed);
    EXPECT_TRUE(main_.log.empty());
    EXPECT_TRUE(preview_.log.empty());
    EXPECT_FALSE(std::filesystem::exists(state_file()));
}

}  // namespace
}  // namespace frostpad
