#include "startup_failure.h"

#include <string_view>

#include "store_failure.h"

namespace frostpad {
namespace {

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

}  // namespace frostpad
