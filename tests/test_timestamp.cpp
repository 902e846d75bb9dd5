/*
 * Pins the text form of timestamps: UTC with an explicit +00:00 and a fraction of 0, 3, 6 or 9
 * digits. The conversion is tested on fixed instants, then on pairs of instants to show that
 * comparing two texts as plain strings orders them by time, and last through now_timestamp_text
 * against the system clock.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <regex>
#include <tuple>
#include <utility>
#include <vector>

#include "timestamp.h"

namespace frostpad {
namespace {

TEST(TimestampText, Epoch) { EXPECT_EQ(timestamp_text(0, 0), "1970-01-01T00:00:00+00:00"); }

// The fraction grows in groups of three digits and stops at the shortest that loses nothing:
// 250000000 ns gives .250, 123456000 gives .123456, and 123456700 needs all nine because 700 ns
// remain after the microseconds. Zero drops the point as well.
TEST(TimestampText, FractionUsesTheFewestExactDigits) {
    const int64_t t = 1797258512;  // 2026-12-14T14:28:32Z
    EXPECT_EQ(timestamp_text(t, 0), "2026-12-14T14:28:32+00:00");
    EXPECT_EQ(timestamp_text(t, 250000000), "2026-12-14T14:28:32.250+00:00");
    EXPECT_EQ(timestamp_text(t, 1000000), "2026-12-14T14:28:32.001+00:00");
    EXPECT_EQ(timestamp_text(t, 123456000), "2026-12-14T14:28:32.123456+00:00");
    EXPECT_EQ(timestamp_text(t, 1000), "2026-12-14T14:28:32.000001+00:00");
    EXPECT_EQ(timestamp_text(t, 123456700), "2026-12-14T14:28:32.123456700+00:00");
    EXPECT_EQ(timestamp_text(t, 1), "2026-12-14T14:28:32.000000001+00:00");
    EXPECT_EQ(timestamp_text(t, 999999999), "2026-12-14T14:28:32.999999999+00:00");
}

TEST(TimestampText, CalendarBoundaries) {
    EXPECT_EQ(timestamp_text(946684799, 999999999), "1999-12-31T23:59:59.999999999+00:00");
    EXPECT_EQ(timestamp_text(946684800, 0), "2000-01-01T00:00:00+00:00");
    EXPECT_EQ(timestamp_text(951782400, 0), "2000-02-29T00:00:00+00:00");  // leap: 400-year rule
    EXPECT_EQ(timestamp_text(1709164800, 0), "2024-02-29T00:00:00+00:00");
    EXPECT_EQ(timestamp_text(4107542400, 0), "2100-03-01T00:00:00+00:00");  // 2100: no Feb 29
    EXPECT_EQ(timestamp_text(1234567890, 0), "2009-02-13T23:31:30+00:00");
    EXPECT_EQ(timestamp_text(253402300799, 0), "9999-12-31T23:59:59+00:00");
}

// Nanoseconds count forward even from a negative second: -1 s with 500000000 ns is half a second
// before the epoch, 23:59:59.500. Year 1 is padded to four digits, which string order depends on.
TEST(TimestampText, BeforeTheEpoch) {
    EXPECT_EQ(timestamp_text(-1, 0), "1969-12-31T23:59:59+00:00");
    EXPECT_EQ(timestamp_text(-1, 500000000), "1969-12-31T23:59:59.500+00:00");
    EXPECT_EQ(timestamp_text(-11670955200, 0), "1600-02-29T12:00:00+00:00");
    EXPECT_EQ(timestamp_text(-62135596800, 0), "0001-01-01T00:00:00+00:00");
}

TEST(TimestampText, NanosecondsOfAWholeSecondOrMoreCarry) {
    EXPECT_EQ(timestamp_text(0, 1000000000), "1970-01-01T00:00:01+00:00");
    // One whole second carries, 59 + 1 = 60, which rolls over into the next minute; the other
    // 500000000 ns stay as .500.
    EXPECT_EQ(timestamp_text(59, 1500000000), "1970-01-01T00:01:00.500+00:00");
}

// The list order relies on this: for every pair of instants, comparing the texts gives the same
// answer as comparing the times.
TEST(TimestampText, TextOrderEqualsTimeOrder) {
    // Neighbours on both sides of the epoch and of minute, day and year changes, where a wrong
    // carry would break the string order.
    const std::vector<int64_t> seconds = {-1,         0,          1,          59,
                                          60,         86399,      86400,      946684799,
                                          946684800,  1709164799, 1709164800, 1797258511,
                                          1797258512, 1797258513, 4102444799, 4102444800};
    // These need fractions of 0, 3, 6 and 9 digits, so texts of different lengths meet in the
    // comparison.
    const std::vector<uint32_t> nanos = {0,         1,         999,       1000,      1001,
                                         999999,    1000000,   1000001,   1999000,   10000000,
                                         100000000, 123456700, 123456000, 123000000, 250000000,
                                         999000000, 999999000, 999999999};
    std::vector<std::pair<int64_t, uint32_t>> instants;
    for (int64_t s : seconds) {
        for (uint32_t n : nanos) instants.emplace_back(s, n);
    }
    // 16 seconds by 18 nanosecond values make 288 instants, each compared with each, itself
    // included: 82944 pairs. The nanoseconds stay below one second, so the order of std::pair is
    // the order in time.
    for (const auto& a : instants) {
        const std::string ta = timestamp_text(a.first, a.second);
        for (const auto& b : instants) {
            const std::string tb = timestamp_text(b.first, b.second);
            ASSERT_EQ(ta < tb, a < b) << ta << " vs " << tb;
            ASSERT_EQ(ta == tb, a == b) << ta << " vs " << tb;
        }
    }
}

TEST(TimestampText, NoFractionSortsBeforeOneMillisecondLater) {
    // The texts agree up to the seconds; then '+' (0x2B) meets '.' (0x2E), so the one without a
    // fraction sorts first.
    EXPECT_LT(timestamp_text(1797258512, 0), timestamp_text(1797258512, 1000000));
    EXPECT_LT(std::string("2026-12-14T14:28:32+00:00"),
              std::string("2026-12-14T14:28:32.001+00:00"));
}

// The same clock as the stored texts: time() reads a coarser one that can lag a second behind
// just after a second begins.
std::string realtime_text() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return timestamp_text(now.tv_sec, static_cast<uint32_t>(now.tv_nsec));
}

TEST(NowTimestampText, IsTheCurrentUtcTimeInTheStoredForm) {
    const std::string before = realtime_text();
    const std::string now = now_timestamp_text();
    const std::string after = realtime_text();
    static const std::regex form(
        R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
    EXPECT_TRUE(std::regex_match(now, form)) << now;
    // The texts sort in time order.
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

}  // namespace
}  // namespace frostpad
