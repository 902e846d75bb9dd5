// When backups are taken and which are kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "backup_rules.h"

namespace frostpad {
namespace {

constexpr int64_t kDay = 86400;
// 2026-12-18T07:30:00Z, a Friday.
constexpr int64_t kNow = 1797579000;

TEST(BackupRules, NamesAreUtcSecondsAndOnlyTheirOwnFormReadsBack) {
    EXPECT_EQ(backup_file_name(kNow), "frostpad-20261218T073000Z.db");
    EXPECT_EQ(backup_file_time("frostpad-20261218T073000Z.db"), kNow);
    EXPECT_EQ(damaged_file_name("frostpad.db", kNow), "frostpad.db.damaged-20261218T073000Z");
    EXPECT_EQ(backup_file_time(damaged_file_name("frostpad.db", kNow)), std::nullopt);
    for (const char* other :
         {"frostpad-20261218T073000Z.db.part", ".frostpad-20261218T073000Z.db.part",
          "frostpad-20261318T073000Z.db", "frostpad-20260230T000000Z.db",
          "frostpad-2026121aT073000Z.db", "frostpad-20261218 073000Z.db", "frostpad.db", ""}) {
        EXPECT_EQ(backup_file_time(other), std::nullopt) << other;
    }
}

TEST(BackupRules, DueWithNoneADayAfterTheNewestOrWhenTheClockWentBack) {
    EXPECT_TRUE(backup_due(std::nullopt, kNow));
    EXPECT_FALSE(backup_due(kNow - kDay + 1, kNow));
    EXPECT_TRUE(backup_due(kNow - kDay, kNow));
    EXPECT_FALSE(backup_due(kNow + 60, kNow));
    EXPECT_TRUE(backup_due(kNow + kDay + 1, kNow));
}

TEST(BackupRules, KeepsTheNewestOfSevenDaysFourWeeksAndSixMonths) {
    // A backup every day for a year, two on the newest day (the rule for the last day's
    // backups is not counted here: see below).
    std::vector<int64_t> times{kNow - 3600};
    for (int day = 0; day < 365; day++) times.push_back(kNow - day * kDay);
    const std::vector<int64_t> keep = backups_to_keep(times, BackupRetention{7, 4, 6, 0});
    ASSERT_FALSE(keep.empty());
    EXPECT_EQ(keep.front(), kNow);
    EXPECT_TRUE(std::is_sorted(keep.rbegin(), keep.rend()));
    auto day = [](int64_t t) { return t / kDay; };
    int days = 0;
    for (int64_t t : keep) days += (day(kNow) - day(t) < 7) ? 1 : 0;
    EXPECT_EQ(days, 7);
    // Seven days (18 to 12 December); the week ends 6 Dec and 29 Nov (this week's newest is
    // today, last week's the 13th); the month ends 30 Nov, 31 Oct, 30 Sep, 31 Aug, 31 Jul.
    EXPECT_EQ(keep.size(), 7u + 2u + 5u) << ::testing::PrintToString(keep);
    EXPECT_NE(std::find(keep.begin(), keep.end(), kNow - 12 * kDay), keep.end());
    EXPECT_NE(std::find(keep.begin(), keep.end(), kNow - 19 * kDay), keep.end());
    const int64_t nov30 = kNow - 18 * kDay;
    const int64_t jul31 = kNow - 140 * kDay;
    EXPECT_NE(std::find(keep.begin(), keep.end(), nov30), keep.end());
    EXPECT_NE(std::find(keep.begin(), keep.end(), jul31), keep.end());
    EXPECT_EQ(std::find(keep.begin(), keep.end(), jul31 - kDay), keep.end());
}

TEST(BackupRules, ACopyFromLongAgoStaysWhileThereAreFewOthers) {
    // A computer left off for half a year: its old copies are all it has.
    const std::vector<int64_t> times{kNow, kNow - 200 * kDay, kNow - 201 * kDay};
    EXPECT_EQ(backups_to_keep(times),
              (std::vector<int64_t>{kNow, kNow - 200 * kDay, kNow - 201 * kDay}));
    EXPECT_EQ(backups_to_keep({}), std::vector<int64_t>{});
    EXPECT_EQ(backups_to_keep({kNow}, BackupRetention{0, 0, 0}), std::vector<int64_t>{kNow});
}

TEST(BackupRules, EveryBackupOfTheLastDayStaysUpToTheRecentCount) {
    constexpr int64_t kHour = 3600;
    // Twelve backups an hour apart today (立即备份, restores), one two days ago, one last week.
    std::vector<int64_t> times{kNow - 2 * kDay, kNow - 8 * kDay};
    for (int64_t hour = 0; hour < 12; ++hour) times.push_back(kNow - hour * kHour);
    // The newest ten; the eleventh and twelfth go (the seventeenth's newest, 8 hours back, is
    // among the ten); the older two stay as days.
    std::vector<int64_t> expected;
    expected.reserve(12);
    for (int64_t hour = 0; hour < 10; ++hour) expected.push_back(kNow - hour * kHour);
    expected.push_back(kNow - 2 * kDay);
    expected.push_back(kNow - 8 * kDay);
    EXPECT_EQ(backups_to_keep(times), expected);
    // With none kept as recent, the newest of each UTC day (07:30 less 8 hours is the 17th).
    EXPECT_EQ(backups_to_keep(times, BackupRetention{7, 4, 6, 0}),
              (std::vector<int64_t>{kNow, kNow - 8 * kHour, kNow - 2 * kDay, kNow - 8 * kDay}));
}

TEST(BackupRules, PictureNamesComeFromTheMarkupsPictureAddresses) {
    std::vector<std::string> names;
    add_picture_names(
        R"(<p>a</p><img src="frostpad-image://img-1.png" data-image-name="img-1.png">)"
        R"(<img src='frostpad-image://img-2.jpg'><a href="frostpad-image://../etc/passwd">x</a>)"
        R"(frostpad-image://)",
        names);
    EXPECT_EQ(names, (std::vector<std::string>{"img-1.png", "img-2.jpg"}));
}

}  // namespace
}  // namespace frostpad
