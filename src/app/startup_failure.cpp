/*
 * Builds the texts a user reads when the notes file will not open at start. reason_for turns the
 * kind of the error into a plain sentence, which both the failure box and the restore offer place
 * between the file's path and the detail from the error itself. restore_may_help reads the same
 * kind to decide which of the two boxes can apply.
 */
#include "startup_failure.h"

#include <ctime>
#include <string_view>

#include "store_failure.h"

namespace frostpad {
namespace {

// Compares by content, first match wins. An empty or unlisted kind falls through to the general
// sentence, so the box is never left without a reason.
std::string_view reason_for(std::string_view kind) {
    if (kind == kStoreCorrupt) return "这个文件不是 Frostpad 的笔记文件，或者已经损坏。";
    if (kind == kStoreFolder) return "这个位置是一个文件夹，不是笔记文件。";
    if (kind == kStoreDenied) return "没有读写这个文件的权限。";
    if (kind == kStoreFull) return "磁盘已满。";
    if (kind == kStoreBusy) return "笔记文件正被其他程序使用。";
    if (kind == kStoreUnreachable) return "无法读写这个文件。";
    return "打开笔记文件时出错。";
}

}  // namespace

std::string store_open_failure_message(const std::string& path, const Error& error) {
    std::string text = "无法打开笔记文件：\n";
    text += path;
    text += "\n\n";
    text += reason_for(error.kind);
    text += "\n\nFrostpad 将退出，这个文件没有被改动。\n\n详细信息：";
    text += error.message;
    return text;
}

bool restore_may_help(const Error& error) {
    // An unlisted kind that is not empty gets no offer, although reason_for words it like an empty
    // one.
    return error.kind == kStoreCorrupt || error.kind.empty();
}

std::string store_restore_offer_message(const std::string& path, const Error& error,
                                        int64_t backup_time, int64_t notes,
                                        const std::string& aside_name) {
    std::string text = "无法打开笔记文件：\n";
    text += path;
    text += "\n\n";
    text += reason_for(error.kind);
    // Takes a bare file name here, while restored_at_start_notice gets the full path the file
    // ended up at.
    text += "\n\n可以从最近的备份恢复：" + local_time_text(backup_time) + "，" +
            std::to_string(notes) + " 条笔记。\n这个文件不会被删除，会改名保留为 " + aside_name +
            "。\n\n详细信息：";
    text += error.message;
    return text;
}

std::string restored_at_start_notice(int64_t backup_time, int64_t notes,
                                     const std::string& aside_path) {
    return "已从 " + local_time_text(backup_time) + " 的备份恢复 " + std::to_string(notes) +
           " 条笔记。\n\n无法打开的笔记文件已改名保留：\n" + aside_path;
}

std::string local_time_text(int64_t unix_seconds) {
    const auto seconds = static_cast<std::time_t>(unix_seconds);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    // A text such as "2026-12-18 15:30" takes 16 characters and the terminator, so 32 leaves room
    // for longer years.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

}  // namespace frostpad
