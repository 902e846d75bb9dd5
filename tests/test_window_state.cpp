/*
 * Checks how a window's position, size and maximized flag are turned into JSON, read back, fitted
 * to the monitors present and put on a window again. The first tests call the text and geometry
 * functions directly with tables of inputs. The later ones use a fixture whose fake shell and fake
 * window stand in for the desktop, while the state file is a real one in a temporary directory.
 * There a test sets up fields of the fakes, makes a call, then compares the file, the returned
 * error or the log of window changes, where order matters as much as content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "app.h"
#include "temp_dir.h"
#include "tray.h"
#include "window_fakes.h"
#include "window_state.h"

namespace frostpad {
namespace {

using testing::FakeShell;
using testing::FakeWindow;
using testing::monitor_with_work_area;
using testing::TempDir;

// A file that cannot be opened gives an empty string, just as an empty file does, so tests that
// care about the difference ask the filesystem instead. Binary mode keeps line endings as they
// were written.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Existing content is replaced. The stream is a temporary, destroyed at the end of the statement,
// so the text is flushed and closed before a test goes on to read the file. A failed open is not
// reported, and parent directories must already exist.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The writer appends to the string it is given, so starting from an empty one leaves exactly the
// text of this number.
std::string number(double value) {
    std::string out;
    append_json_number(out, value);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The file's text

TEST(WindowStateFile, NumbersAreShortestAndWholeValuesKeepAFraction) {
    // The rows sit on both sides of each change of notation: 1e15 is still written out with its
    // ".0" while 1e16 takes an exponent, and 0.00001 is written out while 0.000001 becomes 1e-6.
    // Negative zero keeps its sign, and NaN and the infinities, which JSON cannot express, become
    // null.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {540, "540.0"},
        {541.25, "541.25"},
        {-12.5, "-12.5"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {1280 / 1.5, "853.3333333333334"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {123456789012345680000.0, "1.2345678901234568e20"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    // Comparing text rather than values is what tells -0.0 from 0.0 and 540.0 from 540.
    for (const auto& c : cases) EXPECT_EQ(number(c.value), c.text) << c.text;
}

TEST(WindowStateFile, EveryWrittenNumberReadsBackToTheSameValue) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<uint64_t> bits;
    int checked = 0;
    // Random bit patterns reach tiny, huge and subnormal values that a uniform range of doubles
    // would hardly ever produce. Patterns for NaN and infinity are skipped before the count goes
    // up, so 20000 finite values really are checked.
    while (checked < 20000) {
        const uint64_t pattern = bits(random);
        double value;
        // Copying the bytes reinterprets the integer as a double without breaking the aliasing
        // rules, as a pointer cast would.
        std::memcpy(&value, &pattern, sizeof value);
        if (!std::isfinite(value)) continue;
        ++checked;
        const std::string text = number(value);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        // The equality above treats -0.0 and 0.0 as the same, so a lost minus sign would show only
        // here.
        ASSERT_EQ(std::signbit(std::strtod(text.c_str(), nullptr)), std::signbit(value)) << text;
    }
}

TEST(WindowStateFile, IsWrittenPrettyInFieldOrderWithoutATrailingNewline) {
    // The height is 1280 physical pixels at 150 %, that is 853.33…, which has to be written in
    // full and not rounded to a pixel.
    EXPECT_EQ(window_state_json({540, 94, 960, 1280 / 1.5, false}),
              "{\n"
              "  \"x\": 540.0,\n"
              "  \"y\": 94.0,\n"
              "  \"width\": 960.0,\n"
              "  \"height\": 853.3333333333334,\n"
              "  \"maximized\": false\n"
              "}");
    EXPECT_EQ(window_state_json({-1920.5, 0, 420, 680, true}),
              "{\n  \"x\": -1920.5,\n  \"y\": 0.0,\n  \"width\": 420.0,\n  \"height\": 680.0,\n"
              "  \"maximized\": true\n}");
}

TEST(WindowStateFile, ReadingAcceptsObjectsInAnyOrderAndFiveValueArrays) {
    // Each accepted text spells these same five values, whether as integers, with fractions or
    // with exponents: -2.05E1 is -20.5 and 8e2 is 800.
    const SavedWindowState expected{10, -20.5, 800, 600, true};
    const char* accepted[] = {
        R"({"x": 10.0, "y": -20.5, "width": 800.0, "height": 600.0, "maximized": true})",
        R"({"maximized":true,"height":600,"width":800,"y":-20.5,"x":10})",
        R"({"x": 10, "y": -20.5, "width": 800, "height": 600, "maximized": true,
            "monitor": "HDMI-1", "extra": [1, {"deep": null}]})",
        "[10, -20.5, 800, 600, true]",
        " \n\t{\"x\":1e1,\"y\":-2.05E1,\"width\":8e2,\"height\":600,\"maximized\":true}\r\n ",
        // What the writer writes.
        R"({
  "x": 10.0,
  "y": -20.5,
  "width": 800.0,
  "height": 600.0,
  "maximized": true
})",
    };
    for (const char* text : accepted) {
        // The assertion has to stop the test on a refusal, because the next line dereferences the
        // optional.
        const auto parsed = parse_window_state(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
    // Integers beyond 64 bits still read as numbers.
    EXPECT_EQ(parse_window_state(
                  R"({"x": 18446744073709551615, "y": 0, "width": 1, "height": 1,
                      "maximized": false})")
                  ->x,
              18446744073709551615.0);
}

TEST(WindowStateFile, ReadingRefusesEverythingElse) {
    // A text is refused as a whole; no row yields a partly filled state. The last two rows hold
    // bytes that are not valid UTF-8, one inside a member the reader would otherwise ignore and
    // one after the closing brace, so the encoding counts even where the content does not.
    const char* refused[] = {
        "",
        "   ",
        "null",
        "540",
        "{}",
        R"({"x": 1, "y": 2, "width": 3, "height": 4})",                          // key missing
        R"({"x": 1, "y": 2, "width": 3, "height": 4, "maximized": 1})",          // not a boolean
        R"({"x": 1, "y": 2, "width": 3, "height": 4, "maximized": "true"})",     // not a boolean
        R"({"x": "1", "y": 2, "width": 3, "height": 4, "maximized": false})",    // not a number
        R"({"x": null, "y": 2, "width": 3, "height": 4, "maximized": false})",   // not a number
        R"({"X": 1, "y": 2, "width": 3, "height": 4, "maximized": false})",      // keys are exact
        R"({"x": 1, "y": 2, "width": 3, "height": 4, "maximized": false} x)",    // trailing text
        R"({"x": 1, "y": 2, "width": 3, "height": 4, "maximized": false}{})",    // a second value
        R"({"x": 1, "y": 2, "width": 3, "height": 4, "maximized": false,})",     // not JSON
        R"({"x": 1e400, "y": 2, "width": 3, "height": 4, "maximized": false})",  // out of range
        "[1, 2, 3, 4]",
        "[1, 2, 3, 4, false, 6]",
        "[1, 2, 3, 4, 0]",
        "{\"x\": 1, \"y\": 2, \"width\": 3, \"height\": 4, \"maximized\": false, \"n\": \"\xff\"}",
        "{\"x\": 1, \"y\": 2, \"width\": 3, \"height\": 4, \"maximized\": false}\xc3",
    };
    for (const char* text : refused) EXPECT_FALSE(parse_window_state(text)) << text;
}

// ---------------------------------------------------------------------------------------------
// Geometry rules

TEST(WindowGeometry, DefaultIsHalfTheWidthAndMostOfTheHeightCentred) {
    // Width is half the work area but at least 420; height is 0.82 of it, held between 680 and
    // 1200. For 1280 × 680 at (100, 50), half is 640 and 0.82 × 680 = 557.6 rises to 680, so x =
    // 100 + (1280 − 640) / 2 = 420 and y = 50. For a height of 1600, 1312 is capped at 1200.
    // Physical sizes are divided by the scale first, which is why 2880 × 1560 at 150 % gives the
    // same result as 1920 × 1040.
    const struct {
        const char* what;
        std::optional<shell::Monitor> monitor;
        LogicalRect expected;
    } cases[] = {
        // 0.82 × 1040 = 852.8, rounded to 853.
        {"1920 × 1040", monitor_with_work_area(0, 0, 1920, 1040), {480, 94, 960, 853}},
        {"the same at 150 %", monitor_with_work_area(0, 0, 2880, 1560, 1.5), {480, 94, 960, 853}},
        {"1280 × 680 away from the origin",
         monitor_with_work_area(100, 50, 1280, 680),
         {420, 50, 640, 680}},
        {"3000 × 1600: height capped",
         monitor_with_work_area(0, 0, 3000, 1600),
         {750, 200, 1500, 1200}},
        {"a second monitor on the left",
         monitor_with_work_area(-1280, 0, 1280, 760),
         {-960, 40, 640, 680}},
        // (401 − 420) / 2 = −9.5 and (761 − 680) / 2 = 40.5: halves away from zero.
        {"halves", monitor_with_work_area(0, 0, 401, 761), {-10, 41, 420, 680}},
        {"odd width", monitor_with_work_area(0, 0, 1281, 1000), {320, 90, 641, 820}},
        {"no monitor at all", std::nullopt, {120, 120, 420, 720}},
    };
    for (const auto& c : cases) EXPECT_EQ(default_window_rect(c.monitor), c.expected) << c.what;
}

TEST(WindowGeometry, SavedRectanglesAreFittedIntoTheWorkArea) {
    const auto screen = monitor_with_work_area(0, 0, 1920, 1040);
    // Size is settled before position, since the room left for the position depends on the final
    // size. The minimum of 420 × 680 beats the work area, and the top-left corner beats the
    // bottom-right one. In the 150 % row the area starts at logical x = 1280 and is 1920 wide, so
    // a window 500 wide can start no further right than 2700. Unlike the default rectangle,
    // fractions such as 100.5 survive.
    const struct {
        const char* what;
        SavedWindowState saved;
        std::optional<shell::Monitor> target;
        LogicalRect expected;
    } cases[] = {
        {"fits already", {100.5, 200.25, 800, 700, false}, screen, {100.5, 200.25, 800, 700}},
        {"height 500 becomes 680", {100, 100, 800, 500, false}, screen, {100, 100, 800, 680}},
        {"height 1500 on a 2000-high area becomes 1200",
         {0, 0, 800, 1500, false},
         monitor_with_work_area(0, 0, 2500, 2000),
         {0, 0, 800, 1200}},
        {"width 300 becomes 420", {100, 100, 300, 700, false}, screen, {100, 100, 420, 700}},
        {"too big for a small area: shrunk and at its top-left corner",
         {-50, -50, 2000, 1000, false},
         monitor_with_work_area(0, 0, 1280, 760),
         {0, 0, 1280, 760}},
        {"never below 420 × 680, top-left wins",
         {50, 50, 900, 900, false},
         monitor_with_work_area(10, 20, 300, 400),
         {10, 20, 420, 680}},
        {"hanging off the right and bottom",
         {1700, 900, 800, 700, false},
         screen,
         {1120, 340, 800, 700}},
        {"work area at 150 %",
         {3000, 3000, 500, 500, false},
         monitor_with_work_area(1920, 0, 2880, 1560, 1.5),
         {1280 + 1920 - 500, 1040 - 680, 500, 680}},
        {"no monitor: unchanged", {-5000, 7, 10, 10, true}, std::nullopt, {-5000, 7, 10, 10}},
    };
    // Only the rectangle is returned; the saved maximized flag has no part in it. Without a
    // monitor even 10 × 10 passes, as there is no area to fit it to.
    for (const auto& c : cases) EXPECT_EQ(fit_saved_rect(c.saved, c.target), c.expected) << c.what;
}

TEST(WindowGeometry, TheTargetIsTheFirstMonitorHoldingTheCentre) {
    const auto left = monitor_with_work_area(0, 0, 1920, 1040);
    // 2560 × 1400 physical at 200 %: logical (1920, 0) 1280 × 700.
    const auto right = monitor_with_work_area(3840, 0, 2560, 1400, 2.0);
    const std::vector<shell::Monitor> monitors{left, right};
    // The saved rectangle is built around the point, 200 to each side and 100 up and down, so its
    // centre is exactly (cx, cy).
    const auto target = [&](double cx, double cy) -> std::string {
        const auto found = monitor_holding_centre(monitors, {cx - 200, cy - 100, 400, 200, false});
        if (!found) return "none";
        // The two work areas are told apart by their physical x, 0 against 3840, while the points
        // passed in are logical.
        return found->work_area.position.x == 0 ? "left" : "right";
    };
    EXPECT_EQ(target(960, 520), "left");
    EXPECT_EQ(target(2500, 300), "right");
    // x = 1920 is both the right edge of the left area and the left edge of the right one, so list
    // order decides.
    EXPECT_EQ(target(1920, 300), "left") << "edges count; the first monitor wins";
    EXPECT_EQ(target(3200, 700), "right") << "bottom-right corner of the right work area";
    EXPECT_EQ(target(2500, 800), "none") << "below the right monitor's work area";
    EXPECT_EQ(target(-1, 500), "none");
    EXPECT_EQ(monitor_holding_centre({}, {0, 0, 10, 10, false}), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// On a window

class WindowStateTest : public ::testing::Test {
protected:
    // By default there is one 1920 × 1040 monitor, and it is also the primary one and the window's
    // own. These are separate fields, so a test that takes the monitors away has to clear them one
    // by one. The window list holds a pointer to main_, so changes a test makes to main_ are seen
    // by calls that look the window up through the shell.
    WindowStateTest() {
        shell_.data_dir = dir_.path().string();
        shell_.window_list = {&main_};
        shell_.monitors = {monitor_with_work_area(0, 0, 1920, 1040)};
        shell_.primary = shell_.monitors[0];
        main_.monitor = shell_.monitors[0];
    }

    // The path is spelled out here on its own, so the tests also pin down where the code under
    // test keeps its file.
    std::string state_file() const {
        return (dir_.path() / kIdentifier / "window-state.json").string();
    }
    // The directory is created first because a test may place a file before anything has been
    // saved, and write_file would otherwise fail without a word.
    void write_state(const std::string& text) {
        std::filesystem::create_directories(dir_.path() / kIdentifier);
        write_file(state_file(), text);
    }

    // Members are destroyed in reverse order, so the directory object outlives the fakes that use
    // its path.
    TempDir dir_;
    FakeShell shell_;
    FakeWindow main_{"main"};
};

TEST_F(WindowStateTest, SavingWritesTheLogicalGeometryWhole) {
    // 150 %: physical (720, 141) 1440 × 1280.
    main_.monitor = monitor_with_work_area(0, 0, 2880, 1560, 1.5);
    // Dividing by 1.5 gives 720 → 480, 141 → 94, 1440 → 960 and 1280 → 853.33….
    main_.scale = 1.5;
    main_.position = {720, 141};
    main_.size = {1440, 1280};
    // The old content is longer than the new, so a save that merely wrote over its beginning would
    // leave a tail behind and fail the exact comparison.
    write_state(std::string(500, ' ') + "left over from a longer file");

    ASSERT_TRUE(save_window_state(shell_, main_).ok());
    EXPECT_EQ(read_file(state_file()),
              "{\n  \"x\": 480.0,\n  \"y\": 94.0,\n  \"width\": 960.0,\n"
              "  \"height\": 853.3333333333334,\n  \"maximized\": false\n}");

    main_.maximized = true;
    // -3 / 1.5 = -2: positions left of the origin are converted the same way.
    main_.position = {-3, 0};
    ASSERT_TRUE(save_window_state(shell_).ok()) << "the window labelled main";
    EXPECT_EQ(parse_window_state(read_file(state_file())),
              (SavedWindowState{-2, 0, 960, 1280 / 1.5, true}));
}

TEST_F(WindowStateTest, SavingWithoutAnyMonitorUsesScaleOne) {
    main_.monitor.reset();
    shell_.primary.reset();
    // This scale must have no effect. Had it been used, the saved values would be 5, 10, 300 and
    // 350.
    main_.scale = 2;
    main_.position = {10, 20};
    main_.size = {600, 700};
    ASSERT_TRUE(save_window_state(shell_, main_).ok());
    EXPECT_EQ(parse_window_state(read_file(state_file())),
              (SavedWindowState{10, 20, 600, 700, false}));
}

TEST_F(WindowStateTest, SavingFailuresPassTheirMessageOn) {
    // The fake's failures are keyed by the name of the operation, and the text given here has to
    // come back unchanged.
    main_.failures["outer_size"] = "the window no longer exists";
    EXPECT_EQ(save_window_state(shell_, main_).error(), "the window no longer exists");
    // Cleared so that the next error can only come from the filesystem.
    main_.failures.clear();

    // The data folder's place is taken by a file.
    write_file((dir_.path() / "blocker").string(), "");
    shell_.data_dir = (dir_.path() / "blocker").string();
    const Status saved = save_window_state(shell_, main_);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Not a directory");

    // The data folder is still blocked at this point, so this message also shows that the missing
    // window is reported ahead of the file problem.
    shell_.window_list.clear();
    EXPECT_EQ(save_window_state(shell_).error(), "找不到主窗口。");
}

TEST_F(WindowStateTest, WithoutAFileTheDefaultGeometryIsApplied) {
    ASSERT_TRUE(restore_window_state(shell_, main_).ok());
    // On the 1920 × 1040 monitor the default is 960 × 853 at (480, 94). The size is set before the
    // position, and the log comparison fixes that order.
    EXPECT_EQ(main_.log, (std::vector<std::string>{"set_size 960x853", "set_position 480,94"}));
    EXPECT_FALSE(std::filesystem::exists(state_file())) << "restoring writes nothing";
}

TEST_F(WindowStateTest, AnUnparsableFileIsDeletedAndTheDefaultApplied) {
    // One wrong type, one text with invalid UTF-8 in an ignored member, an empty file and a file
    // cut short: all four count as unparsable, not as missing.
    const char* broken[] = {
        R"({"x": 1, "y": 2, "width": 800, "height": 700, "maximized": 1})",
        ("{\"x\": 1, \"y\": 2, \"width\": 800, \"height\": 700, \"maximized\": false, "
         "\"name\": \"\xc0\xaf\"}"),
        "",
        "{\"x\": 1,",
    };
    for (const char* text : broken) {
        write_state(text);
        // The same fake serves each round, so without this the log would still hold the previous
        // round's changes.
        main_.log.clear();
        ASSERT_TRUE(restore_window_state(shell_, main_).ok()) << text;
        EXPECT_FALSE(std::filesystem::exists(state_file())) << text;
        EXPECT_EQ(main_.log, (std::vector<std::string>{"set_size 960x853", "set_position 480,94"}))
            << text;
    }
}

TEST_F(WindowStateTest, AFileThatExistsButCannotBeReadFailsAndIsKept) {
    // A directory in the file's place exists but cannot be read as a file. Unlike bad content,
    // this is returned as an error, and neither the path nor the window is touched.
    std::filesystem::create_directories(state_file());
    const Status restored = restore_window_state(shell_, main_);
    ASSERT_FALSE(restored.ok());
    EXPECT_EQ(restored.error(), "Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(state_file()));
    EXPECT_TRUE(main_.log.empty());
}

TEST_F(WindowStateTest, ASavedMaximizedWindowGetsItsNormalRectangleFirst) {
    main_.maximized = true;
    write_state(R"({"x": 300, "y": 200, "width": 1000, "height": 500, "maximized": true})");
    ASSERT_TRUE(restore_window_state(shell_, main_).ok());
    // The window starts out maximized, so that is undone before the rectangle is set, and
    // maximizing comes last. The saved height of 500 rises to 680; the bottom edge is then at 880,
    // inside 1040, so y stays at 200.
    EXPECT_EQ(main_.log, (std::vector<std::string>{"unmaximize", "set_size 1000x680",
                                                   "set_position 300,200", "maximize"}));
    EXPECT_TRUE(std::filesystem::exists(state_file()));
}

TEST_F(WindowStateTest, ACentreOnNoMonitorIsBroughtOntoTheWindowsMonitor) {
    // Saved on a monitor that has since been unplugged.
    write_state(R"({"x": 2500, "y": 100, "width": 800, "height": 700, "maximized": false})");
    // The saved centre is (2900, 450), outside the shell's only monitor, which ends at 1920. The
    // window's own monitor then decides: x = 1280 − 800 = 480 and y = 760 − 700 = 60. It differs
    // from the shell's monitor on purpose, as that one would give x = 1120.
    main_.monitor = monitor_with_work_area(0, 0, 1280, 760);
    ASSERT_TRUE(restore_window_state(shell_, main_).ok());
    EXPECT_EQ(main_.log, (std::vector<std::string>{"set_size 800x700", "set_position 480,60"}));
}

TEST_F(WindowStateTest, TheMonitorHoldingTheCentreWinsOverTheWindowsOwn) {
    // The saved centre (2250, 200) lies on this second monitor, so x = 2000 stays and only y is
    // raised to 0. Fitting to the window's own monitor would have pulled x back to 1420.
    shell_.monitors.push_back(monitor_with_work_area(1920, 0, 1280, 1024));
    write_state(R"([2000, -50, 500, 500, false])");
    ASSERT_TRUE(restore_window_state(shell_, main_).ok());
    EXPECT_EQ(main_.log, (std::vector<std::string>{"set_size 500x680", "set_position 2000,0"}));
}

TEST_F(WindowStateTest, WithoutAnyMonitorTheSavedValuesAreUsedAsTheyAre) {
    shell_.monitors.clear();
    shell_.primary.reset();
    main_.monitor.reset();
    write_state(R"({"x": -40.5, "y": 9000, "width": 100, "height": 100, "maximized": false})");
    ASSERT_TRUE(restore_window_state(shell_, main_).ok());
    // Neither the minimum size nor the position is enforced here, and the fraction in -40.5
    // reaches the window.
    EXPECT_EQ(main_.log, (std::vector<std::string>{"set_size 100x100", "set_position -40.5,9000"}));

    // With neither file nor monitor, the fixed fallback rectangle is used.
    std::filesystem::remove(state_file());
    main_.log.clear();
    ASSERT_TRUE(restore_window_state(shell_, main_).ok());
    EXPECT_EQ(main_.log, (std::vector<std::string>{"set_size 420x720", "set_position 120,120"}));
}

TEST_F(WindowStateTest, TheFirstRefusedWindowChangeEndsTheRestore) {
    write_state(R"({"x": 10, "y": 10, "width": 800, "height": 700, "maximized": true})");
    main_.failures["set_size"] = "BadValue";
    EXPECT_EQ(restore_window_state(shell_, main_).error(), "BadValue");
    // The fake logs a change even when it refuses it, so the lone set_size entry shows that
    // neither the position nor the maximizing was tried.
    EXPECT_EQ(main_.log, (std::vector<std::string>{"set_size 800x700"}));

    // Assigning a new map also drops the set_size failure, so the default geometry gets as far as
    // its second step.
    main_.failures = {{"set_position", "BadWindow"}};
    EXPECT_EQ(apply_default_geometry(shell_, main_).error(), "BadWindow");
}

TEST_F(WindowStateTest, AHiddenWindowKeepsTheStateItHadWhenLastShown) {
    main_.maximized = true;
    main_.size = {1920, 1040};
    // The window is visible, so the toggle hides it, and the state has to reach the file before
    // the window is hidden.
    ASSERT_TRUE(toggle_main_window(shell_));
    ASSERT_FALSE(main_.visible);
    const auto shown = parse_window_state(read_file(state_file()));
    EXPECT_EQ(shown, (SavedWindowState{0, 0, 1920, 1040, true}));

    // The window manager gives the hidden window its normal rectangle and clears the flag; the
    // events of that change and the quit find the window hidden.
    main_.maximized = false;
    main_.position = {300, 200};
    main_.size = {800, 700};
    AppState state;
    // Had either event or the quit below saved the hidden window, the file would hold 300, 200,
    // 800, 700 and false.
    for (auto kind : {shell::WindowEventKind::Moved, shell::WindowEventKind::Resized}) {
        shell::WindowEvent event{kind, main_.size, main_.position, 1.0};
        handle_window_event(shell_, main_, event, state);
    }
    quit_app(shell_, false);
    EXPECT_EQ(parse_window_state(read_file(state_file())), shown);

    // Shown again, its geometry is saved as it is.
    main_.visible = true;
    // Being visible is enough to make the same call write again; only the hidden state held it
    // back.
    ASSERT_TRUE(save_window_state(shell_, main_));
    EXPECT_EQ(parse_window_state(read_file(state_file())),
              (SavedWindowState{300, 200, 800, 700, false}));
}

// Quitting from the tray while a note could not be saved (the page's flush answers false)
// asks first; declining keeps Frostpad running, and it can be asked again. The session
// ending it never asks.
TEST_F(WindowStateTest, QuittingWithAnUnsavedNoteAsksFromTheTrayButNotWhenTheSessionEnds) {
    shell_.page_finishes = false;
    shell_.confirm_answer = false;
    quit_app(shell_, true);
    // This must stop the test on an empty log, because the next line reads the first entry.
    ASSERT_EQ(shell_.log.size(), 1u);
    EXPECT_EQ(shell_.log[0], std::string("confirm main Frostpad: ") + kUnsavedAtQuitQuestion);
    // An unset status means that no exit was requested.
    EXPECT_FALSE(shell_.exit_status);

    shell_.confirm_answer = true;
    quit_app(shell_, true);
    // The log was not cleared, so two entries mean that the second quit asked again instead of
    // remembering the first answer.
    EXPECT_EQ(shell_.log.size(), 2u);
    EXPECT_EQ(shell_.exit_status, 0);

    shell_.log.clear();
    // Without the reset, the 0 from the previous quit would satisfy the check below. The page
    // still fails to finish here, so the missing question is due to the argument alone.
    shell_.exit_status.reset();
    quit_app(shell_, false);
    EXPECT_TRUE(shell_.log.empty());
    EXPECT_EQ(shell_.exit_status, 0);

    // Everything saved: no question either.
    shell_.exit_status.reset();
    shell_.page_finishes = true;
    quit_app(shell_, true);
    EXPECT_TRUE(shell_.log.empty());
    EXPECT_EQ(shell_.exit_status, 0);
}

// The toggle hides a window the user sees; bringing forward (a second start) never does.
TEST_F(WindowStateTest, BringingForwardRestoresShowsAndFocusesWhereTheToggleWouldHide) {
    using Log = std::vector<std::string>;
    // A minimized window counts as not seen even when its visible flag is set, so the toggle
    // brings it back instead of hiding it.
    const struct {
        bool visible;
        bool minimized;
        Log toggle;
        Log forward;
    } cases[] = {
        {true, false, {"hide"}, {"show", "set_focus"}},
        {false, false, {"show", "set_focus"}, {"show", "set_focus"}},
        {true, true, {"unminimize", "show", "set_focus"}, {"unminimize", "show", "set_focus"}},
        {false, true, {"unminimize", "show", "set_focus"}, {"unminimize", "show", "set_focus"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.visible ? "shown" : "hidden") +
                     (c.minimized ? ", minimized" : ""));
        // Both operations start from the same state, which is set again each time because the
        // previous call changed it.
        for (bool toggle : {true, false}) {
            main_.visible = c.visible;
            main_.minimized = c.minimized;
            main_.log.clear();
            ASSERT_TRUE(toggle ? toggle_main_window(shell_) : bring_main_window_forward(shell_));
            EXPECT_EQ(main_.log, toggle ? c.toggle : c.forward);
            // Bringing forward always ends visible. The toggle ends hidden in one case only, when
            // the window was visible and not minimized.
            EXPECT_EQ(main_.visible, !toggle || !c.visible || c.minimized);
            EXPECT_FALSE(main_.minimized);
        }
    }

    // A failing step is the answer; the steps after it do not run.
    main_.minimized = true;
    main_.log.clear();
    main_.failures["unminimize"] = "no window manager";
    auto failed = bring_main_window_forward(shell_);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no window manager");
    // The refused step is logged, but show and set_focus are not.
    EXPECT_EQ(main_.log, Log{"unminimize"});

    shell_.window_list = {};
    auto missing = bring_main_window_forward(shell_);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), kNoMainWindowMessage);
}

TEST_F(WindowStateTest, WhatIsSavedIsRestoredInTheSamePlace) {
    // At scale 1 this rectangle ends at (900, 933), inside the work area, and 888 lies between 680
    // and 1200, so fitting leaves it alone and the round trip must be exact.
    main_.position = {123, 45};
    main_.size = {777, 888};
    ASSERT_TRUE(save_window_state(shell_, main_).ok());
    // A fresh window has none of these values set on it, so they can only have come from the file.
    FakeWindow reopened("main");
    reopened.monitor = shell_.monitors[0];
    shell_.window_list = {&reopened};
    ASSERT_TRUE(restore_window_state(shell_, reopened).ok());
    EXPECT_EQ(reopened.position.x, 123);
    EXPECT_EQ(reopened.position.y, 45);
    EXPECT_EQ(reopened.size.width, 777u);
    EXPECT_EQ(reopened.size.height, 888u);
}

}  // namespace
}  // namespace frostpad
