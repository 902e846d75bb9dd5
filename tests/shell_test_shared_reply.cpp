// The extension channel's host side: the sealed answer file, and where the program finds the
// pages' extension.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "product.h"
#include "shared_reply.h"
#include "temp_dir.h"

using namespace frostpad;
using namespace frostpad::shell::gtk;
using frostpad::testing::TempDir;

TEST(SharedReply, TheAnswerFileHoldsThePiecesAndCannotChange) {
    // 3,145,735 bytes: large, and seven past a whole number of pages, so a size rounded to pages
    // would show.
    const std::string big(3 * 1024 * 1024 + 7, 'x');
    // The pieces are views, so the big string must outlive the table. The last case gives its
    // length because the text starts with a NUL byte, where a plain literal would end.
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{"{\"ok\":", "[1,\"笔记\"]", "}"}, "{\"ok\":[1,\"笔记\"]}"},
        {{"{\"ok\":", big, "}"}, "{\"ok\":" + big + "}"},
        {{"", "a", ""}, "a"},
        {{std::string_view("\0nul", 4)}, std::string("\0nul", 4)},
    };
    for (const auto& [pieces, expected] : cases) {
        auto file = sealed_file_with(pieces);
        ASSERT_TRUE(file) << file.error();
        // The descriptor is the caller's to close, as the end of the loop does.
        auto [fd, size] = *file;
        EXPECT_EQ(size, expected.size());
        // One byte more than expected, so that a file that is too long makes the read count
        // differ.
        std::string read_back(expected.size() + 1, '\0');
        ASSERT_EQ(pread(fd, read_back.data(), read_back.size(), 0),
                  static_cast<ssize_t>(expected.size()));
        read_back.resize(expected.size());
        // Compared inside EXPECT_TRUE so that a failure prints 40 bytes at most, not megabytes.
        EXPECT_TRUE(read_back == expected) << expected.substr(0, 40);
        // Nothing may write, grow or shrink it, nor lift the seals.
        int seals = fcntl(fd, F_GET_SEALS);
        EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
                  F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
        EXPECT_LT(pwrite(fd, "y", 1, 0), 0);
        EXPECT_NE(ftruncate(fd, 0), 0);
        // The write seal also refuses a new shared writable mapping, a way to change the file
        // without a write call.
        EXPECT_EQ(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
        // Close-on-exec keeps the descriptor out of programs started later.
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        close(fd);
    }
}

TEST(SharedReply, TheExtensionIsFoundInTheBuildTreeOrTheInstalledTree) {
    TempDir root;
    namespace fs = std::filesystem;
    // The content is a stub, so the search must succeed without loading the library.
    auto put = [](const fs::path& dir) {
        fs::create_directories(dir);
        std::ofstream(dir / kPagesExtensionFile) << "ELF";
    };
    const fs::path build = root.path() / "build";
    const fs::path usr = root.path() / "usr";
    fs::create_directories(build);
    fs::create_directories(usr / "bin");
    // An empty string means not found, even though the folder searched exists.
    EXPECT_EQ(pages_extension_directory(build.string()), "");
    EXPECT_EQ(pages_extension_directory((usr / "bin").string()), "");

    put(build / "pages-extension");
    EXPECT_EQ(pages_extension_directory(build.string()), (build / "pages-extension").string());
    // For a program in usr/bin the library lies in the sibling lib folder, not below the program's
    // own.
    put(usr / "lib" / "frostpad");
    EXPECT_EQ(pages_extension_directory((usr / "bin").string()),
              (usr / "lib" / "frostpad").string());

    // A folder of that name is not the library.
    const fs::path other = root.path() / "other";
    // Creates a directory under the library's own file name, so a check for mere existence would
    // wrongly succeed.
    fs::create_directories(other / "pages-extension" / kPagesExtensionFile);
    EXPECT_EQ(pages_extension_directory(other.string()), "");
}
