// The GTK backend's pure rules: what is served, the context menu, what the opener hands to
// the system and the start-at-login entry.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "assets.h"
#include "autostart.h"
#include "context_menu.h"
#include "desktop_opener.h"
#include "gobject_ptr.h"
#include "temp_dir.h"

using namespace frostpad;
using namespace frostpad::shell::gtk;

TEST(Assets, MimeTypesByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/main-abc.js", "text/javascript; charset=utf-8"},
        {"/assets/MAIN.JS", "text/javascript; charset=utf-8"},
        {"/assets/main-abc.css", "text/css; charset=utf-8"},
        {"/donate-qr.jpg", "image/jpeg"},
        {"/icon.png", "image/png"},
        {"/a.svg", "image/svg+xml"},
        {"/font.woff2", "font/woff2"},
        {"/no-extension", "application/octet-stream"},
        {"/dir.v2/file", "application/octet-stream"},
        {"/weird.exe", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for_path(path), type) << path;
}

TEST(Assets, RequestPathsStayInsideTheBundle) {
    EXPECT_EQ(resource_path_for("/"), "/com/frostpad/app/ui/index.html");
    EXPECT_EQ(resource_path_for(""), "/com/frostpad/app/ui/index.html");
    EXPECT_EQ(resource_path_for("/assets/a.js"), "/com/frostpad/app/ui/assets/a.js");
    EXPECT_EQ(resource_path_for("/../etc/passwd"), "");
    EXPECT_EQ(resource_path_for("/assets/../index.html"), "");
    EXPECT_EQ(resource_path_for("/./index.html"), "");
    EXPECT_EQ(resource_path_for("relative.html"), "");
}

TEST(Assets, AppOrigin) {
    EXPECT_EQ(page_url("index.html"), "app://localhost/index.html");
    EXPECT_EQ(page_url("/preview-note.html"), "app://localhost/preview-note.html");
    EXPECT_TRUE(is_app_url("app://localhost/index.html"));
    EXPECT_TRUE(is_app_url("app://localhost"));
    EXPECT_TRUE(is_app_url("app://localhost#x"));
    EXPECT_FALSE(is_app_url("app://localhost.evil.com/index.html"));
    EXPECT_FALSE(is_app_url("app://other/index.html"));
    EXPECT_FALSE(is_app_url("https://localhost/"));
    EXPECT_FALSE(is_app_url("file:///tmp/x.html"));
}

namespace {

constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

// A menu as the engine builds it, one stock entry per action (kSeparator for a separator).
GObjectPtr<WebKitContextMenu> engine_menu(std::initializer_list<WebKitContextMenuAction> actions) {
    GObjectPtr<WebKitContextMenu> menu(webkit_context_menu_new());
    for (WebKitContextMenuAction action : actions) {
        webkit_context_menu_append(menu.get(),
                                   action == kSeparator
                                       ? webkit_context_menu_item_new_separator()
                                       : webkit_context_menu_item_new_from_stock_action(action));
    }
    return menu;
}

std::vector<WebKitContextMenuAction> menu_actions(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> actions;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        actions.push_back(webkit_context_menu_item_get_stock_action(
            static_cast<WebKitContextMenuItem*>(node->data)));
    }
    return actions;
}

}  // namespace

TEST(ContextMenu, NothingOutsideATextFieldAndNeverNavigation) {
    const auto navigation = {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
                             WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
                             WEBKIT_CONTEXT_MENU_ACTION_RELOAD};
    for (bool editable : {false, true}) {
        auto menu = engine_menu(navigation);
        EXPECT_FALSE(keep_context_menu(menu.get(), editable)) << editable;
        EXPECT_TRUE(menu_actions(menu.get()).empty()) << editable;
    }
    // Even a selection's Copy goes when the press was not in a text field: the page's own
    // menus and keys copy.
    auto menu = engine_menu(
        {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT});
    EXPECT_FALSE(keep_context_menu(menu.get(), false));
    EXPECT_TRUE(menu_actions(menu.get()).empty());
}

TEST(ContextMenu, ATextFieldKeepsItsEditingEntriesWithTidySeparators) {
    auto menu = engine_menu(
        {kSeparator, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_CUT,
         WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE, kSeparator,
         WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
         kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
         kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, kSeparator});
    EXPECT_TRUE(keep_context_menu(menu.get(), true));
    EXPECT_EQ(menu_actions(menu.get()),
              (std::vector<WebKitContextMenuAction>{
                  WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                  WEBKIT_CONTEXT_MENU_ACTION_PASTE, kSeparator,
                  WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator,
                  WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE}));
}

TEST(Opener, OnlyWebSchemesGoToTheSystem) {
    for (const char* url : {"http://example.com", "https://example.com/a?b#c", "HTTPS://X.ORG",
                            "mailto:someone@example.com", "tel:+86 10 1234"}) {
        EXPECT_TRUE(is_openable_web_url(url)) << url;
    }
    // Pasted markup can carry any scheme, and the link filter lets hyphenated ones through.
    for (const char* url :
         {"foo-bar:payload", "javascript:alert(1)", "file:///etc/passwd", "frostpad-file:///tmp",
          "ms-settings:", "smb://host/share", "", " https://example.com", "\thttp://x", "https",
          "http//x", "data:text/html,x", "httpx://x"}) {
        EXPECT_FALSE(is_openable_web_url(url)) << url;
    }
    auto refused = open_web_url("foo-bar:x");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("refusing to open"), std::string::npos);
}

TEST(Opener, OpenedProgramsStartWithoutTheVariablesSetForWebKit) {
    auto has = [](GAppLaunchContext* context, const char* entry) {
        gchar** environment = g_app_launch_context_get_environment(context);
        bool found = g_strv_contains(environment, entry);
        g_strfreev(environment);
        return found;
    };
    g_setenv("FROSTPAD_TEST_USER_CHOICE", "0", TRUE);
    g_unsetenv("FROSTPAD_TEST_FOR_WEBKIT");
    // A variable the user set is neither replaced nor taken from opened programs.
    set_webkit_environment("FROSTPAD_TEST_USER_CHOICE", "1");
    set_webkit_environment("FROSTPAD_TEST_FOR_WEBKIT", "1");
    EXPECT_STREQ(g_getenv("FROSTPAD_TEST_USER_CHOICE"), "0");
    EXPECT_STREQ(g_getenv("FROSTPAD_TEST_FOR_WEBKIT"), "1");

    GObjectPtr<GAppLaunchContext> context(new_launch_context());
    EXPECT_TRUE(has(context.get(), "FROSTPAD_TEST_USER_CHOICE=0"));
    EXPECT_FALSE(has(context.get(), "FROSTPAD_TEST_FOR_WEBKIT=1"));
    g_unsetenv("FROSTPAD_TEST_USER_CHOICE");
    g_unsetenv("FROSTPAD_TEST_FOR_WEBKIT");
}

TEST(Autostart, ExecQuotesPathsThatNeedIt) {
    EXPECT_EQ(desktop_exec_for("/usr/bin/frostpad"), "/usr/bin/frostpad");
    EXPECT_EQ(desktop_exec_for("/opt/My Apps/frostpad"), "\"/opt/My Apps/frostpad\"");
    EXPECT_EQ(desktop_exec_for("/opt/a$b\"c/frostpad"), "\"/opt/a\\$b\\\"c/frostpad\"");
    EXPECT_EQ(desktop_exec_for("/opt/a\\b/frostpad"), R"("/opt/a\\b/frostpad")");
    EXPECT_EQ(desktop_exec_for("/opt/100%/frostpad"),
              R"(/bin/sh -c "exec \"\$0\"" /opt/100%%/frostpad)");
    EXPECT_EQ(desktop_exec_for("/opt/a\\b %u/frostpad"),
              R"(/bin/sh -c "exec \"\$0\"" "/opt/a\\b %%u/frostpad")");
}

TEST(Autostart, TheEntryStartsAProgramWhosePathHoldsReservedCharacters) {
    namespace fs = std::filesystem;
    frostpad::testing::TempDir dir;
    for (const char* place :
         {"My \"100%\" \\ $HOME apps/frost pad%u", "My \"odd\" \\ $HOME `apps`/x",
          "it's\ta\nline ~#;&|<>()*?=[]{}!/x", "~/=x/\u7b14\u8bb0"}) {
        SCOPED_TRACE(place);
        const fs::path marker = dir.path() / "started";
        fs::remove(marker);
        const fs::path program = dir.path() / place;
        fs::create_directories(program.parent_path());
        std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
        fs::permissions(program, fs::perms::owner_all);

        const std::string entry = dir.file("autostart/frostpad.desktop");
        ASSERT_TRUE(write_autostart_entry(entry, "Frostpad", program.string()));
        GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(entry.c_str()));
        ASSERT_TRUE(info) << "the entry does not load";
        GError* error = nullptr;
        const bool launched = g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error);
        ASSERT_TRUE(launched) << take_message(error);
        // The program runs on its own: give it up to half a minute on a busy machine.
        for (int i = 0; i < 600 && !fs::exists(marker); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(fs::exists(marker)) << "the program did not run";
    }
}
