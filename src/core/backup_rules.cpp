/*
 * Turns backup times into UTC file names and back, decides when a backup is due and which ones
 * stay, and collects picture names from note markup. backup_file_time parses a name, then rebuilds
 * it with backup_file_name and compares the two. backups_to_keep sorts the times newest first and
 * lets several passes add to one set, so a backup chosen by two rules appears once. The time rules
 * read no clock or folder: callers pass the times in.
 */
#include "backup_rules.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <set>

#include "pictures.h"

namespace frostpad {

namespace {

constexpr std::string_view kPrefix = "frostpad-";
constexpr std::string_view kSuffix = "Z.db";

std::tm utc_of(int64_t unix_seconds) {
    std::tm parts{};
    const auto seconds = static_cast<std::time_t>(unix_seconds);
    gmtime_r(&seconds, &parts);
    return parts;
}

int64_t day_of(int64_t unix_seconds) {
    // Rounds down, also before 1970: -1 gives day -1, where plain division would give 0 and merge
    // two days.
    return unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
}

// Monday-based weeks: the Unix epoch was a Thursday.
int64_t week_of(int64_t unix_seconds) {
    // Adding 3 starts week 0 on Monday, 29 December 1969; day 4, the next Monday, gives 7 / 7 = 1.
    const int64_t day = day_of(unix_seconds) + 3;
    return day >= 0 ? day / 7 : (day - 6) / 7;
}

int64_t month_of(int64_t unix_seconds) {
    const std::tm parts = utc_of(unix_seconds);
    return static_cast<int64_t>(parts.tm_year) * 12 + parts.tm_mon;
}

bool read_digits(std::string_view text, size_t at, size_t count, int& out) {
    if (at + count > text.size()) return false;
    const char* begin = text.data() + at;
    const char* end = begin + count;
    // from_chars alone would accept a minus sign and stop quietly at a later non-digit, reading
    // "1x" as 1.
    if (!std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; })) return false;
    return std::from_chars(begin, end, out).ec == std::errc{};
}

// The newest time in each of the `count` newest periods (by `period_of`) among `newest_first`.
void keep_newest_per_period(const std::vector<int64_t>& newest_first, int count,
                            int64_t (*period_of)(int64_t), std::set<int64_t>& keep) {
    std::optional<int64_t> last_period;
    int periods = 0;
    for (int64_t time : newest_first) {
        const int64_t period = period_of(time);
        // Relies on descending order: times of one period are adjacent, and the first seen is its
        // newest.
        if (last_period == period) continue;
        // Only a new period is counted, so with a count of 2 the third one ends the loop; a count
        // of 0 keeps nothing.
        if (periods++ >= count) break;
        last_period = period;
        keep.insert(time);
    }
}

}  // namespace

std::string utc_stamp(int64_t unix_seconds) {
    const std::tm t = utc_of(unix_seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string backup_file_name(int64_t unix_seconds) {
    return std::string(kPrefix) + utc_stamp(unix_seconds) + ".db";
}

std::string damaged_file_name(std::string_view store_file_name, int64_t unix_seconds) {
    return std::string(store_file_name) + ".damaged-" + utc_stamp(unix_seconds);
}

std::optional<int64_t> backup_file_time(std::string_view name) {
    // frostpad-YYYYMMDDTHHMMSSZ.db
    if (name.size() != kPrefix.size() + 15 + kSuffix.size()) return std::nullopt;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    const size_t at = kPrefix.size();
    if (name[at + 8] != 'T') return std::nullopt;
    std::tm t{};
    int year = 0;
    int month = 0;
    if (!read_digits(name, at, 4, year) || !read_digits(name, at + 4, 2, month) ||
        !read_digits(name, at + 6, 2, t.tm_mday) || !read_digits(name, at + 9, 2, t.tm_hour) ||
        !read_digits(name, at + 11, 2, t.tm_min) || !read_digits(name, at + 13, 2, t.tm_sec)) {
        return std::nullopt;
    }
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    // 30 February 2026 becomes 2 March here, so the rebuilt name differs and is refused.
    const int64_t seconds = timegm(&t);
    // timegm carries out-of-range fields over: only a name it writes back the same is one.
    if (backup_file_name(seconds) != name) return std::nullopt;
    return seconds;
}

bool backup_due(std::optional<int64_t> newest, int64_t now) {
    if (!newest) return true;
    return now - *newest >= kBackupIntervalSeconds || *newest - now > kBackupIntervalSeconds;
}

std::vector<int64_t> backups_to_keep(std::vector<int64_t> times, const BackupRetention& retention) {
    std::sort(times.begin(), times.end(), std::greater<>());
    // Duplicates would otherwise use up places among the recent ones; unique needs the sort before
    // it.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    std::set<int64_t> keep;
    if (!times.empty()) keep.insert(times.front());
    for (size_t i = 0; i < times.size() && static_cast<int>(i) < retention.recent; ++i) {
        // The times descend, so all later ones are too old as well; exactly 24 hours is already
        // out.
        if (times.front() - times[i] >= kBackupIntervalSeconds) break;
        keep.insert(times[i]);
    }
    keep_newest_per_period(times, retention.daily, day_of, keep);
    keep_newest_per_period(times, retention.weekly, week_of, keep);
    keep_newest_per_period(times, retention.monthly, month_of, keep);
    return {keep.rbegin(), keep.rend()};
}

void add_picture_names(std::string_view html, std::vector<std::string>& names) {
    constexpr std::string_view kScheme = "frostpad-image://";
    for (size_t at = html.find(kScheme); at != std::string_view::npos;
         at = html.find(kScheme, at)) {
        // Moving past the scheme makes each search start further on, so the loop ends.
        at += kScheme.size();
        const size_t end = html.find_first_of("\"' <>\t\n\r", at);
        const std::string_view name =
            html.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // A name that the check rejects or alters is dropped; repeated references are added again.
        if (auto checked = check_picture_name(name); checked && *checked == name) {
            names.emplace_back(name);
        }
    }
}

}  // namespace frostpad
