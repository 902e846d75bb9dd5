// Restoring a backup: in the running program's store (the notes as they were backed up first),
// and at start in place of a file that will not open (moved aside, never deleted).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backup_rules.h"
#include "backups.h"
#include "startup_failure.h"
#include "startup_restore.h"
#include "store_failure.h"
#include "temp_dir.h"
#include "window_fakes.h"

namespace frostpad {
namespace {

using frostpad::testing::FakeShell;
using frostpad::testing::TempDir;
namespace fs = std::filesystem;

// The name goes in twice, in the image address and in data-image-name, so a note made with it
// refers to a file that picture() puts under images.
std::string picture_markup(const std::string& name) {
    return "<p>x</p><img src=\"frostpad-image://" + name + "\" data-image-name=\"" + name + "\">";
}

// Reads in binary so that nothing is translated on the way. A file that cannot be opened gives an
// empty string, so a comparison with expected text fails instead of throwing.
std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Lists the folder's own entries, subfolders included, without going into them. Directory order is
// unspecified, hence the sort. With the error_code overload a folder that cannot be opened gives
// an empty list.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A data folder with its store open behind the lock, as the running program has it.
struct Running {
    // The order of the members matters: the paths come from dir, the database opens store_path,
    // and backups is built on database and data. Destruction runs the other way, so the store is
    // gone before dir is.
    TempDir dir;
    std::string data = dir.path().string();
    std::string store_path = dir.file("frostpad.db");
    DatabaseState database{std::move(NoteStore::open(store_path)).value()};
    Backups backups{database, data};

    // picture() opens its file with an ofstream, which does not create folders, so images has to
    // exist before the first call.
    Running() { fs::create_directories(dir.path() / "images"); }

    // The name is part of the bytes, so a restored picture can be told from another one by its
    // content.
    void picture(const std::string& name) {
        std::ofstream(dir.path() / "images" / name) << "picture " << name;
    }
    // Creates an empty note and then fills it, both inside one with_store call, and returns the
    // id. A failure in either step leaves the lambda as a Result and comes out at value().
    int64_t note(const std::string& content) {
        return database
            .with_store([&](NoteStore& store) -> Result<int64_t> {
                auto made = store.create();
                if (!made) return made.failure();
                auto saved = store.update(made->id, "", content);
                if (!saved) return saved.failure();
                return made->id;
            })
            .value();
    }
    // Sorted by bytes, so the expectations do not depend on the order in which the store lists its
    // notes. For example, "<p>later</p>" comes before "<p>二</p>", because l is 0x6C and the first
    // UTF-8 byte of 二 is 0xE4.
    std::vector<std::string> contents() {
        std::vector<std::string> out;
        EXPECT_TRUE(database.with_store([&](NoteStore& store) -> Status {
            auto notes = store.list(std::nullopt);
            if (!notes) return notes.failure();
            for (const Note& n : *notes) out.push_back(n.content);
            std::sort(out.begin(), out.end());
            return ok_status();
        }));
        return out;
    }
};

// The backup holds two notes. Removing one and adding one leaves two again, so the counts alone
// would not tell the states apart; the contents do.
TEST(Restore, PutsTheBackupInPlaceAfterBackingUpTheNotesAsTheyAre) {
    Running r;
    r.picture("img-a.png");
    const int64_t kept = r.note(picture_markup("img-a.png"));
    r.note("<p>二</p>");
    auto taken = r.backups.take_now();
    ASSERT_TRUE(taken) << taken.error();

    // Since then: a note and its picture deleted, another written.
    ASSERT_TRUE(r.database.with_store([&](NoteStore& s) { return s.remove(kept); }));
    // The picture goes from the disk as well as from the notes, so finding its bytes after the
    // restore shows that they came back with the backup.
    fs::remove(r.dir.path() / "images/img-a.png");
    r.note("<p>later</p>");

    // A backup is chosen by its time. The outcome describes two backups: the one put in place and
    // the one taken just before that.
    auto outcome = r.backups.restore(taken->time);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->restored.time, taken->time);
    EXPECT_EQ(outcome->restored.notes, 2);
    EXPECT_EQ(r.contents(), (std::vector<std::string>{picture_markup("img-a.png"), "<p>二</p>"}));
    EXPECT_EQ(bytes_of(r.dir.path() / "images/img-a.png"), "picture img-a.png");

    // The notes as they were just before are a backup of their own, newest in the list.
    EXPECT_GT(outcome->before.time, taken->time);
    // Two notes from the backup, less the removed one, plus "later": 2 - 1 + 1 = 2.
    EXPECT_EQ(outcome->before.notes, 2);
    // The list runs from newest to oldest, so the backup made by the restore itself comes first.
    const auto listed = r.backups.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].time, outcome->before.time);
    EXPECT_EQ(listed[1].time, taken->time);

    // The store goes on in the file at its place, and a restore of the one before undoes it.
    EXPECT_EQ(
        r.database.with_store([](NoteStore& s) -> Result<std::string> { return s.file_path(); })
            .value(),
        r.store_path);
    r.note("<p>after</p>");
    // The whole listing is compared, so a temporary file left by the restore would fail here. The
    // -wal and -shm files belong to the open store, which has just written a note.
    EXPECT_EQ(names_in(r.dir.path()),
              (std::vector<std::string>{"backups", "frostpad.db", "frostpad.db-shm",
                                        "frostpad.db-wal", "images"}));
    // The backup from before the restore holds "二" and "later". The note "after" was written later
    // than that, so it is absent from the result.
    ASSERT_TRUE(r.backups.restore(outcome->before.time));
    EXPECT_EQ(r.contents(), (std::vector<std::string>{"<p>later</p>", "<p>二</p>"}));
}

// A restore has to check the backup before it touches anything: the running notes, the list of
// backups and the open store must all come through a refusal unchanged.
TEST(Restore, ABackupThatFailsItsCheckChangesNothing) {
    Running r;
    r.note("<p>a</p>");
    auto taken = r.backups.take_now();
    ASSERT_TRUE(taken);
    r.note("<p>b</p>");
    // Damage the backup's pages past its header.
    {
        // Opening for both in and out keeps the existing bytes; out alone would truncate the file.
        std::fstream file(taken->path, std::ios::in | std::ios::out | std::ios::binary);
        // Bytes 4096 to 8191 are overwritten. The first 4096 stay, so the file still begins like
        // an SQLite database and only a look at its later pages shows the damage.
        file.seekp(4096);
        file << std::string(4096, '\x5a');
    }
    // The first time belongs to the damaged backup. The other two, 999 past it and 0, belong to no
    // backup at all, and they must fail as well.
    for (int64_t time : {taken->time, taken->time + 999, int64_t{0}}) {
        auto outcome = r.backups.restore(time);
        EXPECT_FALSE(outcome) << time;
    }
    EXPECT_EQ(r.contents(), (std::vector<std::string>{"<p>a</p>", "<p>b</p>"}));
    // One time in the list means that three refused restores did not leave a backup of the current
    // notes behind.
    EXPECT_EQ(backup_times(r.data), std::vector<int64_t>{taken->time}) << "no backup before";
    EXPECT_FALSE(r.database.is_poisoned());
    r.note("<p>c</p>");
}

// SQLite finds a -wal file by the database's name alone. The companions therefore have to move
// along with their file, and none may wait beside a newly placed one.
TEST(Restore, AFileMovedAsideTakesItsCompanionsAndAPlacedOneFindsNone) {
    TempDir dir;
    const std::string store = dir.file("frostpad.db");
    // The empty suffix is the database file itself. Each file holds its own suffix, such as
    // "old-wal", so a mix-up between them would show in the bytes.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::ofstream(store + suffix) << "old" << suffix;
    }
    constexpr int64_t kNow = 1797579000;  // 2026-12-18T07:30:00Z
    auto aside = move_damaged_store(store, kNow);
    ASSERT_TRUE(aside) << aside.error();
    // The time passed in becomes the stamp in UTC. A companion's suffix goes after the stamp, so
    // the moved files still match each other by name.
    EXPECT_EQ(*aside, dir.file("frostpad.db.damaged-20261218T073000Z"));
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"frostpad.db.damaged-20261218T073000Z",
                                        "frostpad.db.damaged-20261218T073000Z-shm",
                                        "frostpad.db.damaged-20261218T073000Z-wal"}));
    // A -wal can hold commits that have not reached the main file, so losing it could lose notes.
    EXPECT_EQ(bytes_of(*aside + "-wal"), "old-wal");
    EXPECT_FALSE(move_damaged_store(store, kNow)) << "nothing left to move";

    // A -wal that turned up meanwhile would be read into the placed file: it goes first.
    std::ofstream(store + "-wal") << "stale";
    // Plain text is enough here, because place_backup is only asked to put the bytes in place and
    // nothing opens them as a database.
    std::ofstream(dir.file("backup.db")) << "backup bytes";
    ASSERT_TRUE(place_backup(dir.file("backup.db"), store));
    EXPECT_EQ(bytes_of(store), "backup bytes");
    EXPECT_FALSE(fs::exists(store + "-wal"));
    EXPECT_FALSE(fs::exists(store + ".restoring"));
    // A backup that is not there leaves the file in place as it was.
    EXPECT_FALSE(place_backup(dir.file("missing.db"), store));
    // A failed placement must keep the earlier file whole and leave no ".restoring" file behind.
    EXPECT_EQ(bytes_of(store), "backup bytes");
    EXPECT_FALSE(fs::exists(store + ".restoring"));
}

// A start whose notes file is damaged: the user's answer to the box decides.
struct DamagedStart {
    // Leaves at store_path a file that cannot be opened, with a sound backup of one note beside it
    // if asked. The shell is a fake whose log and preset answer the tests use.
    TempDir dir;
    std::string data = dir.path().string();
    std::string store_path = dir.file("frostpad.db");
    FakeShell shell;
    // Built from the literal, the string has no closing NUL, so its 16th byte is 0x01 where
    // SQLite's header needs a zero. The file is 15 + 8192 = 8207 bytes long.
    std::string damaged = std::string("SQLite format 3") + std::string(8192, '\x01');
    // Stays 0 when the start is built without a backup.
    int64_t backup_time = 0;

    explicit DamagedStart(bool with_backup) {
        {
            // The inner scope closes the store before its file is replaced. A connection still
            // open could go on writing to it.
            DatabaseState database(std::move(NoteStore::open(store_path)).value());
            (void)database.with_store([](NoteStore& s) -> Status {
                auto made = s.create();
                if (!made) return made.failure();
                auto saved = s.update(made->id, "kept", "<p>备份里的</p>");
                if (!saved) return saved.failure();
                return ok_status();
            });
            if (with_backup) {
                Backups backups(database, data);
                backup_time = backups.take_now().value().time;
            }
        }
        fs::remove(store_path);
        std::ofstream(store_path, std::ios::binary) << damaged;
    }
};

// The path from the box to the open store: one question, the newest backup in place, and the
// damaged bytes under a new name that both the box and the later notice mention.
TEST(RestoreAtStart, ReturnRestoresTheNewestBackupAndKeepsTheDamagedFileAside) {
    DamagedStart start(true);
    start.shell.choice_answer = 1;
    auto opened = open_store_at_start(start.shell, start.data, start.store_path);
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_EQ(start.shell.log.size(), 1u);
    EXPECT_TRUE(start.shell.log[0].starts_with("choice Frostpad 无法启动")) << start.shell.log[0];
    // The box says how many notes the backup holds, which is one here.
    EXPECT_NE(start.shell.log[0].find("1 条笔记"), std::string::npos);

    auto notes = opened->store.list(std::nullopt);
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ((*notes)[0].content, "<p>备份里的</p>");
    // The damaged file, byte for byte, under the name the box gave.
    std::string aside;
    // The name carries the time of the run, so it is looked up by its prefix. The -wal companion
    // shares that prefix and is skipped.
    for (const std::string& name : names_in(start.dir.path())) {
        if (name.starts_with("frostpad.db.damaged-") && !name.ends_with("-wal")) aside = name;
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_NE(start.shell.log[0].find(aside), std::string::npos);
    EXPECT_EQ(bytes_of(start.dir.path() / aside), start.damaged);
    EXPECT_NE(opened->notice.find(aside), std::string::npos) << opened->notice;
}

// Without a yes, or without a backup, the start fails with the original cause and the damaged file
// keeps its bytes.
TEST(RestoreAtStart, QuitOrNothingToOfferLeavesTheFileAsItWas) {
    struct Case {
        bool with_backup;
        int answer;
        const char* box;
    };
    // Answers 0 and -1 both decline. In the last case the answer is 1, but with no backup the box
    // is an error instead of a choice, so that answer changes nothing.
    for (const Case c :
         {Case{true, 0, "choice "}, Case{true, -1, "choice "}, Case{false, 1, "error "}}) {
        DamagedStart start(c.with_backup);
        start.shell.choice_answer = c.answer;
        auto opened = open_store_at_start(start.shell, start.data, start.store_path);
        EXPECT_FALSE(opened);
        EXPECT_EQ(opened.failure().kind, kStoreCorrupt);
        ASSERT_EQ(start.shell.log.size(), 1u);
        EXPECT_TRUE(start.shell.log[0].starts_with(c.box)) << start.shell.log[0];
        EXPECT_EQ(bytes_of(start.store_path), start.damaged);
    }
}

// A lock, missing permission, a folder at the path or a full disk does not mean that the notes are
// damaged, so putting an older backup in their place would not be the remedy.
TEST(RestoreAtStart, OnlyADamagedFileOrAnUnnamedFailureIsOfferedABackup) {
    for (const char* kind : {kStoreCorrupt, ""}) {
        EXPECT_TRUE(restore_may_help(Error{"x", kind})) << kind;
    }
    for (const char* kind : {kStoreBusy, kStoreDenied, kStoreFolder, kStoreFull}) {
        EXPECT_FALSE(restore_may_help(Error{"x", kind})) << kind;
    }
}

}  // namespace
}  // namespace frostpad
