// Recovery files: the working copy of a note that could not be saved, kept at quit and put
// back into its note at the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fault_vfs.h"
#include "recovery.h"
#include "temp_dir.h"

namespace frostpad {
namespace {

using frostpad::testing::FaultVfs;
using frostpad::testing::TempDir;
namespace fs = std::filesystem;

TEST(Recovery, GoesToTheFirstFolderThatTakesItAndBackIntoItsNoteAtTheNextStart) {
    TempDir dir;
    // The data folder cannot be made (a file stands in its way); the state folder can.
    std::ofstream(dir.file("blocker")) << "a file";
    const auto folders = recovery_folders(dir.file("blocker") + "/data", dir.file("state"), "");
    ASSERT_EQ(folders.size(), 2u);

    auto opened = NoteStore::open(dir.file("frostpad.db"));
    ASSERT_TRUE(opened) << opened.error();
    NoteStore store = std::move(opened).value();
    auto kept = store.create();
    auto gone = store.create();
    ASSERT_TRUE(kept && gone);
    ASSERT_TRUE(store.remove(gone->id));

    auto first = write_recovery(folders, {kept->id, "标题", "<p>没存上的字</p>"});
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(fs::path(*first).parent_path(), fs::path(dir.file("state")) / "com.frostpad.app");
    auto second = write_recovery(folders, {gone->id, "", "<p>a deleted note's text</p>"});
    ASSERT_TRUE(second) << second.error();

    const std::vector<Note> restored = restore_recoveries(folders, store);
    ASSERT_EQ(restored.size(), 2u);
    auto back = store.get(kept->id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, "标题");
    EXPECT_EQ(back->content, "<p>没存上的字</p>");
    // The deleted note's text gets a note of its own rather than being dropped.
    auto all = store.list(std::nullopt);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    const Note& other = all->at(0).id == kept->id ? all->at(1) : all->at(0);
    EXPECT_GT(other.id, gone->id);
    EXPECT_EQ(other.content, "<p>a deleted note's text</p>");
    EXPECT_FALSE(fs::exists(*first));
    EXPECT_FALSE(fs::exists(*second));
    EXPECT_TRUE(restore_recoveries(folders, store).empty());
}

TEST(Recovery, AFileTheStoreCannotTakeYetStaysForTheNextStart) {
    TempDir dir;
    FaultVfs::install();
    FaultVfs::Reset reset;
    auto opened = NoteStore::open(FaultVfs::uri(dir.file("frostpad.db")));
    ASSERT_TRUE(opened) << opened.error();
    NoteStore store = std::move(opened).value();
    auto note = store.create();
    ASSERT_TRUE(note);
    const auto folders = recovery_folders(dir.file("data"), "", "");
    auto file = write_recovery(folders, {note->id, "t", "<p>still on the way</p>"});
    ASSERT_TRUE(file) << file.error();

    FaultVfs::write_fault = SQLITE_FULL;
    EXPECT_TRUE(restore_recoveries(folders, store).empty());
    EXPECT_TRUE(fs::exists(*file));
    FaultVfs::write_fault = SQLITE_OK;
    EXPECT_EQ(restore_recoveries(folders, store).size(), 1u);
    EXPECT_EQ(store.get(note->id)->content, "<p>still on the way</p>");
}

}  // namespace
}  // namespace frostpad
