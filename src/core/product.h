// The names every layer of Frostpad agrees on: the product, its version and application id,
// the windows' labels, the database file and the page channel's name.
#pragma once

#include "build_info.h"

namespace frostpad {

inline constexpr const char* kProductName = "Frostpad";
// CMake's project(VERSION).
inline constexpr const char* kVersion = FROSTPAD_VERSION;
// The application id; the per-user data folder is named after it.
inline constexpr const char* kIdentifier = FROSTPAD_APP_ID;
// Where the pages' files sit in the compiled-in resource bundle.
inline constexpr const char* kUiResourceRoot = FROSTPAD_UI_RESOURCE_ROOT;
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kPreviewWindowLabel = "note-preview";
inline constexpr const char* kDatabaseFileName = "frostpad.db";
// What the operations that need the main window answer when there is none.
inline constexpr const char* kNoMainWindowMessage = "找不到主窗口。";
// The script message handler the pages send their requests to
// (window.webkit.messageHandlers.frostpad; ui/shell/bridge.ts names it for the pages).
inline constexpr const char* kMessageHandlerName = "frostpad";
// The pages' web-process extension (src/pages_extension): its file, the function it gives the
// pages, and the names of the user messages it trades with the host. A request goes as the
// same JSON text as on the message handler; the reply is the same envelope, in a sealed
// shared-memory file whose size is the message's parameter.
inline constexpr const char* kPagesExtensionFile = "libfrostpad-pages.so";
inline constexpr const char* kSharedRequestFunction = "__frostpadRequestShared";
inline constexpr const char* kSharedRequestMessage = "frostpad.request";
inline constexpr const char* kSharedReplyMessage = "frostpad.reply";

}  // namespace frostpad
