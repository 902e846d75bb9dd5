/*
 * Writes a note's id, title and content to a JSON file in the first folder that accepts it, and
 * later feeds such files back into the note store. The file name comes from the id alone, so
 * writing and discarding agree on it, and a newer write replaces the older file in the same
 * folder. Restoring goes by the record inside the file and deletes a file only after the store has
 * taken its text.
 */
#include "recovery.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "product.h"

namespace frostpad {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "frostpad-recovery-";
constexpr std::string_view kSuffix = ".json";

std::string file_name(int64_t id) {
    return std::string(kPrefix) + std::to_string(id) + std::string(kSuffix);
}

bool is_recovery_file(const fs::path& path) {
    const std::string name = path.filename().string();
    // The name must exceed the 18 and 5 characters of prefix and suffix, so something stands
    // between them; it need not be a number.
    return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
           name.ends_with(kSuffix);
}

Status write_whole(const fs::path& target, const std::string& text) {
    // Written beside the target so that the rename stays within one folder and swaps in a complete
    // file. A write that breaks off leaves the earlier target intact, and the ".part" ending keeps
    // the remnant from being restored.
    const fs::path part = target.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(part, ignored);
            return make_error("无法写入 " + part.string());
        }
    }
    std::error_code ec;
    fs::rename(part, target, ec);
    if (ec) {
        fs::remove(part, ec);
        return make_error(ec.message());
    }
    return ok_status();
}

}  // namespace

std::vector<std::string> recovery_folders(const std::string& data_folder,
                                          const std::string& state_root,
                                          const std::string& runtime_root) {
    std::vector<std::string> folders;
    if (!data_folder.empty()) folders.push_back(data_folder);
    for (const std::string& root : {state_root, runtime_root}) {
        if (!root.empty()) folders.push_back(root + "/" + kIdentifier);
    }
    return folders;
}

Result<std::string> write_recovery(const std::vector<std::string>& folders,
                                   const RecoveredNote& note) {
    const nlohmann::json record = {
        {"id", note.id}, {"title", note.title}, {"content", note.content}};
    // The replace handler turns invalid UTF-8 into U+FFFD; the default one would throw and nothing
    // would be written.
    const std::string text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    Error last = make_error("没有可以写入恢复文件的位置");
    for (const std::string& folder : folders) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            last = make_error(ec.message());
            continue;
        }
        const fs::path target = fs::path(folder) / file_name(note.id);
        if (Status written = write_whole(target, text); !written) {
            last = written.failure();
            continue;
        }
        return target.string();
    }
    return last;
}

void discard_recovery(const std::vector<std::string>& folders, int64_t id) {
    // Visits each folder, since the write may have landed in any of them; a missing file is no
    // error.
    for (const std::string& folder : folders) {
        std::error_code ec;
        fs::remove(fs::path(folder) / file_name(id), ec);
    }
}

std::vector<Note> restore_recoveries(const std::vector<std::string>& folders, NoteStore& store) {
    std::vector<Note> restored;
    for (const std::string& folder : folders) {
        std::error_code ec;
        // Paths are collected first because the second loop deletes files, and whether a directory
        // iterator notices that is unspecified.
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.is_regular_file(ec) && is_recovery_file(entry.path())) {
                files.push_back(entry.path());
            }
        }
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            // With exceptions off, broken JSON gives a discarded value, which is_object refuses.
            // Each contains test must precede its [] because looking up a missing key in a const
            // record is undefined.
            const auto record = nlohmann::json::parse(in, nullptr, false);
            if (!record.is_object() || !record.contains("id") ||
                !record["id"].is_number_integer() || !record.contains("title") ||
                !record["title"].is_string() || !record.contains("content") ||
                !record["content"].is_string()) {
                continue;  // not ours to judge: left for the user to look at
            }
            const auto id = record["id"].get<int64_t>();
            const auto& title = record["title"].get_ref<const std::string&>();
            const auto& content = record["content"].get_ref<const std::string&>();
            auto note = store.update(id, title, content);
            if (!note && note.error() == kNoRowsMessage) {
                // The note was deleted meanwhile: the text still gets a note of its own.
                auto created = store.create();
                if (created) note = store.update(created->id, title, content);
            }
            // The file stays on disk, so a later call can try it again.
            if (!note) continue;
            restored.push_back(*note);
            // Windows does not delete a file that this stream still holds open.
            in.close();
            fs::remove(file, ec);
        }
    }
    return restored;
}

std::string recovery_notice(const std::vector<Note>& restored) {
    std::string text = "上次退出时未能保存的内容已恢复到笔记中：";
    // Titles "A" and "" come out as “A”、“无标题”.
    for (size_t i = 0; i < restored.size(); ++i) {
        if (i > 0) text += "、";
        text += "“";
        text += restored[i].title.empty() ? "无标题" : restored[i].title;
        text += "”";
    }
    text += "。";
    return text;
}

}  // namespace frostpad
