// Backups of the store: a verified copy with its pictures, nothing left by one that fails,
// and the retention rules applied to the folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "backup.h"
#include "db.h"
#include "sqlite_exec.h"
#include "temp_dir.h"

namespace frostpad {
namespace {

using frostpad::testing::TempDir;
namespace fs = std::filesystem;

// Seconds in a day. kNow minus a multiple of it falls at 07:30 UTC on an earlier date, so each
// backup made that way gets a file name of its own.
constexpr int64_t kDay = 86400;
constexpr int64_t kNow = 1797579000;  // 2026-12-18T07:30:00Z

std::string picture_markup(const std::string& name) {
    return "<p>x</p><img src=\"frostpad-image://" + name + "\" data-image-name=\"" + name + "\">";
}

// Member order matters: dir must exist before data and store_path are derived from it and before
// the store opens there. Destruction runs backwards, so the store goes before its folder is
// deleted.
struct Folder {
    TempDir dir;
    std::string data = dir.path().string();
    std::string store_path = dir.file("frostpad.db");
    NoteStore store = std::move(NoteStore::open(store_path)).value();

    // An ofstream does not create missing folders, so images must be there before picture() writes
    // into it.
    Folder() { fs::create_directories(dir.path() / "images"); }

    void picture(const std::string& name) {
        std::ofstream(dir.path() / "images" / name) << "picture bytes";
    }
    // Uses EXPECT because googletest's ASSERT macros return void and cannot stand in a function
    // with a result.
    int64_t note(const std::string& content) {
        auto made = store.create();
        EXPECT_TRUE(made);
        EXPECT_TRUE(store.update(made->id, "", content));
        return made->id;
    }
    // Sorted because directory iteration has no set order. A folder that cannot be opened sets the
    // error code and gives an empty list, so a missing folder and an empty one look the same here.
    std::vector<std::string> names(const fs::path& folder) const {
        std::vector<std::string> out;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Reads the file through SQLite alone, not through NoteStore. Read-only mode also means a missing
// file is an error rather than a new empty database.
int64_t count_in(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM notes", -1, &statement, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const int64_t count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

TEST(Backup, AVerifiedCopyStandsAloneWithItsPicturesLinked) {
    Folder f;
    f.picture("img-a.png");
    f.picture("img-b.png");
    f.note(picture_markup("img-a.png"));
    const int64_t last = f.note("<p>二</p>");
    // Made last and then removed, so it took an id above last. The copy must report 2 notes and
    // last as its highest id, which shows that both figures come from the rows still present.
    ASSERT_TRUE(f.store.remove(f.note("<p>gone</p>")));

    // Passing the time in, rather than reading the clock, fixes the file name: 1797579000 becomes
    // 20261218T073000Z.
    auto copy = take_backup(f.store_path, f.data, kNow, 0);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(copy->notes, 2);
    EXPECT_EQ(copy->highest_id, last);
    EXPECT_EQ(copy->path, f.dir.file("backups/frostpad-20261218T073000Z.db"));
    // One file, in rollback form: nothing beside it.
    EXPECT_EQ(f.names(f.dir.path() / "backups"),
              (std::vector<std::string>{"frostpad-20261218T073000Z.db", "images"}));
    EXPECT_EQ(count_in(copy->path), 2);
    // Only the picture a note names, as a link to the same file.
    EXPECT_EQ(f.names(f.dir.path() / "backups/images"), std::vector<std::string>{"img-a.png"});
    struct stat original {
    }, kept{};
    ASSERT_EQ(stat(f.dir.file("images/img-a.png").c_str(), &original), 0);
    ASSERT_EQ(stat(f.dir.file("backups/images/img-a.png").c_str(), &kept), 0);
    // stat follows symbolic links, so equal inode numbers would fit one of those too. Removing the
    // original further down tells them apart, since only a hard link still leads to the data.
    EXPECT_EQ(original.st_ino, kept.st_ino);

    // The store goes on as before; deleting the picture today leaves the backup whole.
    EXPECT_TRUE(f.store.update(last, "t", "<p>later</p>"));
    fs::remove(f.dir.path() / "images/img-a.png");
    EXPECT_TRUE(fs::exists(f.dir.path() / "backups/images/img-a.png"));
    EXPECT_EQ(count_in(copy->path), 2);
}

TEST(Backup, OneThatCannotBeTakenLeavesNothingBehind) {
    Folder f;
    f.note("<p>a</p>");
    // Not enough room left on the disk.
    auto full = take_backup(f.store_path, f.data, kNow, UINT64_MAX / 2);
    ASSERT_FALSE(full);
    EXPECT_NE(full.error().find("not enough free space"), std::string::npos) << full.error();
    // The store's path names no database.
    std::ofstream(f.dir.file("garbage.db")) << std::string(4096, 'x');
    auto garbage = take_backup(f.dir.file("garbage.db"), f.data, kNow, 0);
    EXPECT_FALSE(garbage);
    // Looked at after both failures and before the first backup that succeeds, as that one fills
    // the folder.
    EXPECT_EQ(f.names(f.dir.path() / "backups"), std::vector<std::string>{});
    // The same second twice: the first stays as it was.
    ASSERT_TRUE(take_backup(f.store_path, f.data, kNow, 0));
    EXPECT_FALSE(take_backup(f.store_path, f.data, kNow, 0));
    EXPECT_EQ(backup_times(f.data), std::vector<int64_t>{kNow});
}

TEST(Backup, PruningKeepsWhatTheRulesKeepAndThePicturesTheyName) {
    Folder f;
    f.picture("img-old.png");
    f.picture("img-new.png");
    const int64_t id = f.note(picture_markup("img-old.png"));
    // Ten daily backups; the picture changes for the newest three.
    for (int day = 9; day >= 0; day--) {
        if (day == 2) {
            ASSERT_TRUE(f.store.update(id, "", picture_markup("img-new.png")));
        }
        ASSERT_TRUE(take_backup(f.store_path, f.data, kNow - day * kDay, 0));
    }
    std::ofstream(f.dir.file("backups/.frostpad-20261218T080000Z.db.part")) << "stopped";
    // The unfinished file is in the folder but is not counted among the ten.
    ASSERT_EQ(backup_times(f.data).size(), 10u);

    // Three days, no weeks and no months. With one backup a day that leaves days 0, 1 and 2, the
    // three that name the new picture.
    prune_backups(f.data, BackupRetention{3, 0, 0});
    EXPECT_EQ(backup_times(f.data), (std::vector<int64_t>{kNow, kNow - kDay, kNow - 2 * kDay}));
    EXPECT_FALSE(fs::exists(f.dir.file("backups/.frostpad-20261218T080000Z.db.part")));
    EXPECT_EQ(f.names(f.dir.path() / "backups/images"), std::vector<std::string>{"img-new.png"});
    // Pruning drops the old picture's link from the backups but leaves the store's own images
    // folder alone.
    EXPECT_TRUE(fs::exists(f.dir.file("images/img-old.png")));
}

TEST(Backup, AFileFromAnEarlierReleaseIsCopiedBeforeItsLayoutChanges) {
    TempDir dir;
    const std::string path = dir.file("frostpad.db");
    EXPECT_EQ(schema_steps_pending(path).value(), false) << "no file";
    {
        // Built with plain SQLite calls because NoteStore::open would bring the layout up to date
        // at once.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // The first releases' layout, with no version recorded.
        frostpad::testing::exec(db,
                                "CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, title "
                                "TEXT NOT NULL DEFAULT '', content TEXT NOT NULL DEFAULT '', "
                                "created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
                                "INSERT INTO notes (title, content, created_at, updated_at) "
                                "VALUES ('', '<p>old</p>', 'a', 'a')");
        sqlite3_close(db);
    }
    EXPECT_EQ(schema_steps_pending(path).value(), true);
    // Nobody has it open: the copy is taken all the same.
    auto copy = take_backup(path, dir.path().string(), kNow, 0);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(count_in(copy->path), 1);
    // The opened store is a temporary, gone by the end of the statement; opening it is enough to
    // carry out the pending steps.
    ASSERT_TRUE(NoteStore::open(path));
    EXPECT_EQ(schema_steps_pending(path).value(), false) << "brought up to date";
}

}  // namespace
}  // namespace frostpad
