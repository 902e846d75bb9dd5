#include "timestamp.h"

#include <time.h>

#include <array>

namespace frostpad {

namespace {

struct CivilDate {
    int64_t year;
    unsigned month;  // 1..12
    unsigned day;    // 1..31
};

// Howard Hinnant's civil_from_days: days since 1970-01-01 to a proleptic Gregorian date, with no
// dependence on the C library's time zone or locale.
CivilDate civil_from_days(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<uint64_t>(days - era * 146097);
    const uint64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const uint64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const uint64_t mp = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    const int64_t year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// Writes value as exactly `width` decimal digits ending just before `end`.
void put_digits(char* end, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

std::string timestamp_text(int64_t unix_seconds, uint32_t nanoseconds) {
    // Out-of-range nanoseconds carry into the seconds rather than spill into a tenth digit.
    unix_seconds += nanoseconds / 1000000000;
    nanoseconds %= 1000000000;

    // Floor division so that times before the epoch land on the right day.
    int64_t days = unix_seconds / 86400;
    int64_t second_of_day = unix_seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        days -= 1;
    }
    const CivilDate date = civil_from_days(days);

    // "YYYY-MM-DDTHH:MM:SS" + up to ".nnnnnnnnn" + "+00:00"
    std::array<char, 35> buf{};
    char* p = buf.data();
    put_digits(p + 4, static_cast<uint64_t>(date.year), 4);
    p[4] = '-';
    put_digits(p + 7, date.month, 2);
    p[7] = '-';
    put_digits(p + 10, date.day, 2);
    p[10] = 'T';
    put_digits(p + 13, static_cast<uint64_t>(second_of_day / 3600), 2);
    p[13] = ':';
    put_digits(p + 16, static_cast<uint64_t>(second_of_day / 60 % 60), 2);
    p[16] = ':';
    put_digits(p + 19, static_cast<uint64_t>(second_of_day % 60), 2);
    p += 19;

    if (nanoseconds != 0) {
        *p++ = '.';
        if (nanoseconds % 1000000 == 0) {
            put_digits(p + 3, nanoseconds / 1000000, 3);
            p += 3;
        } else if (nanoseconds % 1000 == 0) {
            put_digits(p + 6, nanoseconds / 1000, 6);
            p += 6;
        } else {
            put_digits(p + 9, nanoseconds, 9);
            p += 9;
        }
    }
    for (char c : {'+', '0', '0', ':', '0', '0'}) *p++ = c;
    return std::string(buf.data(), p);
}

std::string now_timestamp_text() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return timestamp_text(static_cast<int64_t>(now.tv_sec), static_cast<uint32_t>(now.tv_nsec));
}

}  // namespace frostpad
