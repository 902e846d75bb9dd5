/*
 * Saving reads the window's physical geometry, divides it by the monitor's scale and overwrites
 * one small JSON file. Restoring goes the other way: bytes are parsed into a saved state, fitted
 * to a monitor and applied to the window. The geometry rules between the two take plain values and
 * touch neither the window nor the disk. Nothing is remembered between calls except the file, so a
 * save made before the restore would replace the geometry the restore is meant to read. A missing
 * or unparsable file leads to the default geometry.
 */
#include "window_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "db.h"
#include "product.h"

namespace frostpad {

namespace {

// Replaces the file's content with `text` in one write() where the system allows it (only a
// short write, after a signal or on a full disk, needs another). The file is overwritten in place
// and then cut to length rather than opened with O_TRUNC: on ext4 a truncate-to-zero followed by
// a write makes close() start writeback, ~3 ms instead of ~10 µs, and this runs on every move
// event of a drag.
Status write_whole_file(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno_error(errno);
    // The error number arrives as an argument, taken before close() runs, so close() cannot
    // overwrite the errno being reported.
    const auto fail = [fd](int error) {
        ::close(fd);
        return errno_error(error);
    };
    size_t written = 0;
    while (written < text.size()) {
        // The explicit offset makes a short write resumable: if 100 of 130 bytes were taken, the
        // next call writes 30 bytes at offset 100.
        const ssize_t n =
            ::pwrite(fd, text.data() + written, text.size() - written, static_cast<off_t>(written));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        written += static_cast<size_t>(n);
    }
    // Removes the tail of a longer earlier text. Writing 130 bytes over 140 would leave 10 stale
    // ones, which the strict parser refuses as trailing text.
    if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0) return fail(errno);
    // EINTR counts as success because Linux has released the descriptor by then; a second close()
    // could hit one that another thread has just opened.
    if (::close(fd) != 0 && errno != EINTR) return errno_error(errno);
    return ok_status();
}

Result<std::string> read_whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno_error(errno);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, since close() may change errno.
            const int error = errno;
            ::close(fd);
            return errno_error(error);
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

Result<std::string> window_state_path(shell::Shell& shell) {
    auto base = shell.user_data_dir();
    if (!base) return make_error(base.error());
    auto folder = ensure_data_folder(*base);
    if (!folder) return make_error(folder.error());
    return *folder + "/" + kWindowStateFileName;
}

// A refused size returns before the move is tried, so the window keeps its old position.
Status apply_rect(shell::Window& window, const LogicalRect& rect) {
    if (Status sized = window.set_size(shell::LogicalSize{rect.width, rect.height}); !sized) {
        return sized;
    }
    return window.set_position(shell::LogicalPosition{rect.x, rect.y});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The file

void append_json_number(std::string& out, double value) {
    // JSON has no spelling for infinity or NaN. The null is not a number to parse_window_state, so
    // a file holding one is later treated as unusable.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest round-trip digits come from to_chars; only their layout is ours.
    char buffer[40];
    // Scientific form gives one fixed shape to take apart: 540 becomes "5.4e+02". The longest
    // double needs 24 characters, so the buffer suffices.
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc()) {
        out += "null";
        return;
    }
    const std::string_view text(buffer, static_cast<size_t>(end - buffer));  // -d.ddde±XX
    const size_t e = text.find('e');
    std::string digits;
    // Drops the sign and the point: "-5.4" leaves "54".
    for (char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    int exponent = 0;
    std::string_view exponent_text = text.substr(e + 1);
    const bool negative_exponent = exponent_text.front() == '-';
    exponent_text.remove_prefix(1);  // the sign is always written
    // from_chars does not accept a leading plus, which is why the sign was taken off and is
    // applied by hand.
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (negative_exponent) exponent = -exponent;

    // value = 0.digits × 10^point
    const int length = static_cast<int>(digits.size());
    // Scientific form has one digit before its point, hence the extra one: 5.4e2 gives digits "54"
    // and point 3. Zero gives "0" and point 1, which prints as "0.0".
    const int point = exponent + 1;
    // Taken from the text and not from a comparison with zero, so negative zero keeps its sign.
    if (text.front() == '-') out.push_back('-');
    // Whole values: for 540, point 3 exceeds the two digits by one, so one zero is added before
    // ".0". 1e16 has point 17 and goes to the exponent form instead.
    if (point >= length && point <= 16) {
        out += digits;
        out.append(static_cast<size_t>(point - length), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        // The point falls inside the digits: 12.5 has digits "125" and point 2, giving "12", "."
        // and "5".
        out.append(digits, 0, static_cast<size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<size_t>(point));
    } else if (point > -5 && point <= 0) {
        // Small fractions: 0.00012 is 1.2e-4, so point is -3 and three zeros go between "0." and
        // "12".
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else {
        // Back to one digit before the point, so the exponent is point - 1: 1.5e-7 has point -6
        // and prints -7. A single digit gets no point, as in "1e16".
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out += std::to_string(point - 1);
    }
}

std::string window_state_json(const SavedWindowState& state) {
    std::string out;
    out.reserve(128);
    // The comma needs no condition because `maximized` follows the four numbers and closes the
    // object without one.
    const auto field = [&](const char* key, double value) {
        out += "  \"";
        out += key;
        out += "\": ";
        append_json_number(out, value);
        out += ",\n";
    };
    out += "{\n";
    field("x", state.x);
    field("y", state.y);
    field("width", state.width);
    field("height", state.height);
    out += "  \"maximized\": ";
    out += state.maximized ? "true" : "false";
    out += "\n}";
    return out;
}

// Empty text is a parse error too, so an empty file counts as no saved state.
std::optional<SavedWindowState> parse_window_state(std::string_view text) {
    nlohmann::json value;
    try {
        // Strict: trailing text and ill-formed UTF-8 inside strings are errors.
        value = nlohmann::json::parse(text.begin(), text.end(), nullptr, true);
    } catch (const nlohmann::json::exception&) {
        // The base class is caught because a number too large for a double raises out_of_range,
        // not parse_error.
        return std::nullopt;
    }
    // Both accepted shapes are reduced to five pointers in struct order, so the type checks below
    // are written once. They point into `value` and are read before it goes away.
    const nlohmann::json* fields[5] = {};
    static constexpr const char* kKeys[5] = {"x", "y", "width", "height", "maximized"};
    if (value.is_object()) {
        for (int i = 0; i < 5; ++i) {
            const auto it = value.find(kKeys[i]);
            if (it == value.end()) return std::nullopt;
            fields[i] = &*it;
        }
    } else if (value.is_array() && value.size() == 5) {
        for (int i = 0; i < 5; ++i) fields[i] = &value[static_cast<size_t>(i)];
    } else {
        return std::nullopt;
    }
    // Only types are judged here. A width of 100 passes, and fit_saved_rect raises it to 420 when
    // there is a monitor.
    for (int i = 0; i < 4; ++i) {
        if (!fields[i]->is_number()) return std::nullopt;
    }
    if (!fields[4]->is_boolean()) return std::nullopt;
    return SavedWindowState{fields[0]->get<double>(), fields[1]->get<double>(),
                            fields[2]->get<double>(), fields[3]->get<double>(),
                            fields[4]->get<bool>()};
}

// ---------------------------------------------------------------------------------------------
// Geometry rules

LogicalRect logical_work_area(const shell::Monitor& monitor) {
    // The origin is scaled as well as the size: an area at x 3840, 3840 wide, at scale 2 becomes x
    // 1920, width 1920. The scale must not be zero.
    const double s = monitor.scale_factor;
    const shell::PhysicalRect& area = monitor.work_area;
    return LogicalRect{area.position.x / s, area.position.y / s, area.size.width / s,
                       area.size.height / s};
}

SavedWindowState window_state_from_physical(shell::PhysicalPosition position,
                                            shell::PhysicalSize size, bool maximized,
                                            double scale) {
    // `scale` must belong to the monitor the window was read on. An odd size keeps its fraction:
    // 1001 at scale 2 is stored as 500.5.
    return SavedWindowState{position.x / scale, position.y / scale, size.width / scale,
                            size.height / scale, maximized};
}

std::optional<shell::Monitor> monitor_holding_centre(const std::vector<shell::Monitor>& monitors,
                                                     const SavedWindowState& saved) {
    const double cx = saved.x + saved.width / 2;
    const double cy = saved.y + saved.height / 2;
    for (const shell::Monitor& monitor : monitors) {
        // Areas scaled by different factors can leave gaps. A 3840-pixel monitor at scale 2 covers
        // 0 to 1920, while its right neighbour at scale 1 starts at 3840; a centre between them
        // matches neither, and the caller must choose.
        const LogicalRect area = logical_work_area(monitor);
        if (area.x <= cx && cx <= area.x + area.width && area.y <= cy &&
            cy <= area.y + area.height) {
            return monitor;
        }
    }
    return std::nullopt;
}

LogicalRect fit_saved_rect(const SavedWindowState& saved,
                           const std::optional<shell::Monitor>& target) {
    if (!target) return LogicalRect{saved.x, saved.y, saved.width, saved.height};
    const LogicalRect area = logical_work_area(*target);
    LogicalRect fitted;
    // The upper limit is itself raised to the minimum, so the minimum wins on a narrow area: 400
    // wide still gives 420. A saved 2000 on a 1920 area gives 1920.
    fitted.width =
        std::min(std::max(saved.width, kMinWindowWidth), std::max(area.width, kMinWindowWidth));
    // The upper limit is the area's height, held between 680 and 1200: an area of 1400 allows
    // 1200, one of 600 still gives 680.
    fitted.height =
        std::min(std::max(saved.height, kMinRestoredHeight),
                 std::max(std::min(area.height, kMaxRestoredHeight), kMinRestoredHeight));
    // The window's top-left wins when it cannot fit: its title bar stays reachable.
    fitted.x =
        std::min(std::max(saved.x, area.x), std::max(area.x, area.x + area.width - fitted.width));
    // Uses the fitted height, so the size must be settled first. In an area from 0 to 1050, a
    // height of 680 allows y up to 370, and a saved 900 becomes 370.
    fitted.y =
        std::min(std::max(saved.y, area.y), std::max(area.y, area.y + area.height - fitted.height));
    return fitted;
}

LogicalRect default_window_rect(const std::optional<shell::Monitor>& monitor) {
    if (!monitor) return LogicalRect{120, 120, 420, 720};
    const LogicalRect area = logical_work_area(*monitor);
    // std::round rounds halves away from zero.
    LogicalRect rect;
    rect.width = std::max(std::round(0.5 * area.width), kMinWindowWidth);
    // An area 1050 high gives 861; one of 1600 would give 1312 and is held to 1200; one of 700
    // would give 574 and is raised to 680.
    rect.height =
        std::min(kMaxRestoredHeight, std::max(kMinRestoredHeight, std::round(0.82 * area.height)));
    // The offset is rounded before the area's origin is added, so a fractional origin stays in the
    // result. For a 1920 area and a width of 960 the offset is 480.
    rect.x = std::round((area.width - rect.width) / 2) + area.x;
    rect.y = std::round((area.height - rect.height) / 2) + area.y;
    return rect;
}

// ---------------------------------------------------------------------------------------------
// The real window

std::optional<shell::Monitor> window_monitor(shell::Shell& shell, const shell::Window& window) {
    if (auto current = window.current_monitor()) return current;
    // An empty result is usable: saving then takes scale 1.0, and the geometry rules do without a
    // work area.
    return shell.primary_monitor();
}

Status save_window_state(shell::Shell& shell, shell::Window& window) {
    // A hidden window keeps the state it had when last shown, which the file holds already:
    // every hide saves first. Once hidden, the window manager may change the geometry (a hidden
    // maximized window gets its normal rectangle and loses the flag), and neither the events of
    // that change nor a quit while hidden may write it.
    auto visible = window.is_visible();
    if (!visible) return make_error(visible.error());
    if (!*visible) return ok_status();

    const auto monitor = window_monitor(shell, window);
    const double scale = monitor ? monitor->scale_factor : 1.0;
    // Every reading is finished before the file is touched, so a failed one leaves the last saved
    // state as it was.
    auto position = window.outer_position();
    if (!position) return make_error(position.error());
    auto size = window.outer_size();
    if (!size) return make_error(size.error());
    auto maximized = window.is_maximized();
    if (!maximized) return make_error(maximized.error());
    const SavedWindowState state = window_state_from_physical(*position, *size, *maximized, scale);

    auto path = window_state_path(shell);
    if (!path) return make_error(path.error());
    return write_whole_file(*path, window_state_json(state));
}

Status save_window_state(shell::Shell& shell) {
    shell::Window* main = shell.find_window(kMainWindowLabel);
    if (main == nullptr) return make_error(kNoMainWindowMessage);
    return save_window_state(shell, *main);
}

Status restore_window_state(shell::Shell& shell, shell::Window& window) {
    auto path = window_state_path(shell);
    if (!path) return make_error(path.error());

    struct stat info {};
    if (::stat(path->c_str(), &info) != 0) return apply_default_geometry(shell, window);
    // The file exists here, so a failed read is returned as an error and the file stays; only text
    // that was read and refused is deleted.
    auto bytes = read_whole_file(*path);
    if (!bytes) return make_error(bytes.error());
    const auto saved = parse_window_state(*bytes);
    if (!saved) {
        // The next save writes it anew.
        (void)::unlink(path->c_str());
        return apply_default_geometry(shell, window);
    }

    auto target = monitor_holding_centre(shell.available_monitors(), *saved);
    // A monitor that was unplugged: bring the window onto the one it is on now.
    if (!target) target = window_monitor(shell, window);
    const LogicalRect rect = fit_saved_rect(*saved, target);

    auto maximized_now = window.is_maximized();
    if (!maximized_now) return make_error(maximized_now.error());
    // Taken out of the maximized state first, so that the rectangle below sets the normal
    // geometry.
    if (*maximized_now) {
        if (Status restored = window.unmaximize(); !restored) return restored;
    }
    // The normal rectangle first, so that un-maximizing later returns to it.
    if (Status applied = apply_rect(window, rect); !applied) return applied;
    if (saved->maximized) return window.maximize();
    return ok_status();
}

// Writes no file, so the default geometry becomes a saved state only with the next save.
Status apply_default_geometry(shell::Shell& shell, shell::Window& window) {
    return apply_rect(window, default_window_rect(window_monitor(shell, window)));
}

}  // namespace frostpad
