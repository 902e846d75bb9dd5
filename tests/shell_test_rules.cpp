// The shell's pure rules: what is served, what a page may ask for, what the opener
// hands to the system, the wire format and the path operations.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "shell/gtk/assets.h"
#include "shell/gtk/autostart.h"
#include "shell/gtk/capabilities.h"
#include "shell/gtk/context_menu.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/opener.h"
#include "shell/gtk/paths.h"
#include "shell/gtk/request.h"
#include "temp_dir.h"

using namespace frostpad;
using namespace frostpad::shell::gtk;

TEST(Assets, MimeTypesByExtension) {
    // The extension is matched without regard to case and taken from the last path segment only:
    // "/dir.v2/file" has its dot in a folder, so it gets the fallback type, as an unknown
    // extension does.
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
    // Both the root and an empty path lead to the index page.
    EXPECT_EQ(resource_path_for("/"), "/com/frostpad/app/ui/index.html");
    EXPECT_EQ(resource_path_for(""), "/com/frostpad/app/ui/index.html");
    EXPECT_EQ(resource_path_for("/assets/a.js"), "/com/frostpad/app/ui/assets/a.js");
    // An empty result is a refusal. A "." or ".." segment is refused even where it would resolve
    // inside the bundle, as "/assets/../index.html" would, and a path must start with a slash.
    EXPECT_EQ(resource_path_for("/../etc/passwd"), "");
    EXPECT_EQ(resource_path_for("/assets/../index.html"), "");
    EXPECT_EQ(resource_path_for("/./index.html"), "");
    EXPECT_EQ(resource_path_for("relative.html"), "");
}

TEST(Assets, AppOrigin) {
    // The slash after the host is added only when the name lacks one, so both spellings give a
    // single slash.
    EXPECT_EQ(page_url("index.html"), "app://localhost/index.html");
    EXPECT_EQ(page_url("/preview-note.html"), "app://localhost/preview-note.html");
    EXPECT_TRUE(is_app_url("app://localhost/index.html"));
    EXPECT_TRUE(is_app_url("app://localhost"));
    EXPECT_TRUE(is_app_url("app://localhost#x"));
    // A bare prefix test would accept this one. The host has to end right after "localhost", as it
    // does above with a slash, a "#" or the end of the URL.
    EXPECT_FALSE(is_app_url("app://localhost.evil.com/index.html"));
    EXPECT_FALSE(is_app_url("app://other/index.html"));
    EXPECT_FALSE(is_app_url("https://localhost/"));
    EXPECT_FALSE(is_app_url("file:///tmp/x.html"));
}

TEST(Capabilities, PagesGetOnlyTheGrantedOperations) {
    for (const char* granted :
         {"window.show", "window.setTitle", "window.destroy", "window.setAlwaysOnTop",
          "window.startDragging", "window.toggleMaximize", "window.isVisible",
          "window.availableMonitors", "webview.create", "event.emit", "event.emitTo",
          "autostart.enable", "dialog.save", "dialog.confirm", "opener.openUrl", "path.join",
          "app.version", "input.keyCount"}) {
        EXPECT_TRUE(is_granted_shell_operation(granted)) << granted;
    }
    // Names match whole and exactly: a capital letter or a trailing space is enough to refuse. A
    // granted neighbour grants nothing else, so window.toggleMaximize passes while window.maximize
    // does not.
    for (const char* refused :
         {"window.hide", "window.minimize", "window.maximize", "window.unmaximize",
          "window.setFocus", "window.setPosition", "window.setSize", "window.close",
          "window.setAlwaysOnBottom", "app.name", "shell.execute", "fs.readFile", "", "Window.show",
          "window.show "}) {
        EXPECT_FALSE(is_granted_shell_operation(refused)) << refused;
    }
}

namespace {

// WebKit reports this same action for a separator, so the constant serves both to build a menu and
// to recognise separators when it is read back.
constexpr auto kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

// A menu as the engine builds it, one stock entry per action (kSeparator for a separator).
GObjectPtr<WebKitContextMenu> engine_menu(std::initializer_list<WebKitContextMenuAction> actions) {
    GObjectPtr<WebKitContextMenu> menu(webkit_context_menu_new());
    for (WebKitContextMenuAction action : actions) {
        // New items carry a floating reference that the menu takes over on append, so nothing is
        // released here.
        webkit_context_menu_append(menu.get(),
                                   action == kSeparator
                                       ? webkit_context_menu_item_new_separator()
                                       : webkit_context_menu_item_new_from_stock_action(action));
    }
    return menu;
}

std::vector<WebKitContextMenuAction> menu_actions(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> actions;
    // The list belongs to the menu, so it is only walked, not freed.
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
        // The check edits the menu in place, so each pass needs a fresh one.
        auto menu = engine_menu(navigation);
        // A false result goes together with an emptied menu; both are checked, in and out of a
        // text field.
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
    // Dropping Go Back, Reload and Inspect Element leaves separators at the start, two in a row
    // after Paste, and two at the end. The outer ones must go and the pair must become one, which
    // leaves the eight entries expected below.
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
    // The scheme is compared without regard to case, and mailto and tel need no slashes after the
    // colon.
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
    // This stops the test if the URL was accepted, since the next line reads the error, which only
    // a refusal has.
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("refusing to open"), std::string::npos);
}

TEST(Opener, OpenedProgramsStartWithoutTheVariablesSetForWebKit) {
    // Looks for a complete NAME=value entry in the environment a launched program would get. GLib
    // hands over a copy of the list, which is freed here.
    auto has = [](GAppLaunchContext* context, const char* entry) {
        gchar** environment = g_app_launch_context_get_environment(context);
        bool found = g_strv_contains(environment, entry);
        g_strfreev(environment);
        return found;
    };
    // The starting state has to be fixed before the calls below, because whether a variable
    // already exists decides if it is set and later withheld.
    g_setenv("FROSTPAD_TEST_USER_CHOICE", "0", TRUE);
    g_unsetenv("FROSTPAD_TEST_FOR_WEBKIT");
    // A variable the user set is neither replaced nor taken from opened programs.
    set_webkit_environment("FROSTPAD_TEST_USER_CHOICE", "1");
    set_webkit_environment("FROSTPAD_TEST_FOR_WEBKIT", "1");
    EXPECT_STREQ(g_getenv("FROSTPAD_TEST_USER_CHOICE"), "0");
    // The process itself keeps the variable; only the launch context made below leaves it out.
    EXPECT_STREQ(g_getenv("FROSTPAD_TEST_FOR_WEBKIT"), "1");

    GObjectPtr<GAppLaunchContext> context(new_launch_context());
    EXPECT_TRUE(has(context.get(), "FROSTPAD_TEST_USER_CHOICE=0"));
    EXPECT_FALSE(has(context.get(), "FROSTPAD_TEST_FOR_WEBKIT=1"));
    // The environment is shared by the whole test process, so both names are removed again for the
    // tests that follow.
    g_unsetenv("FROSTPAD_TEST_USER_CHOICE");
    g_unsetenv("FROSTPAD_TEST_FOR_WEBKIT");
}

TEST(Request, FastAndFullParsingAgree) {
    // One request in three spellings: compact, spaced and with its keys reordered. The content
    // holds a "}" inside a string, so taking the first brace as the end of the arguments would cut
    // them short.
    const char* texts[] = {
        R"({"kind":"command","name":"save_note","args":{"id":1,"title":"a","content":"<p>}</p>"}})",
        R"({ "kind" : "command", "name" : "save_note", "args" : {"id":1,"title":"a","content":"<p>}</p>"} })",
        R"({"name":"save_note","kind":"command","args":{"id":1,"title":"a","content":"<p>}</p>"}})",
    };
    for (const char* text : texts) {
        auto request = parse_request(text);
        ASSERT_TRUE(request.ok()) << text;
        EXPECT_EQ(request->kind, "command");
        EXPECT_EQ(request->name, "save_note");
        // Both sides are parsed before comparing, so spacing or key order in the carried text does
        // not matter.
        EXPECT_EQ(nlohmann::json::parse(request->args_json),
                  nlohmann::json::parse(R"({"id":1,"title":"a","content":"<p>}</p>"})"));
    }
}

TEST(Request, MissingArgumentsAndMalformedRequests) {
    auto no_args = parse_request(R"({"kind":"command","name":"create_note"})");
    ASSERT_TRUE(no_args.ok());
    // Absent and null arguments both become an empty object, so what reads args_json gets valid
    // JSON either way.
    EXPECT_EQ(no_args->args_json, "{}");
    auto null_args = parse_request(R"({"kind":"shell","name":"window.current","args":null})");
    ASSERT_TRUE(null_args.ok());
    EXPECT_EQ(null_args->args_json, "{}");
    // These cover empty text, JSON that is not an object, a cut-off object, a kind that is not a
    // string and a missing name.
    for (const char* bad :
         {"", "null", "[]", "{", R"({"kind":1,"name":"x"})", R"({"kind":"command"})", "\"text\""}) {
        EXPECT_FALSE(parse_request(bad).ok()) << bad;
    }
    // A name with characters outside the fast path still parses, exactly.
    auto odd = parse_request(R"({"kind":"command","name":"na\"me","args":{}})");
    ASSERT_TRUE(odd.ok());
    // The escape is decoded: the name holds a plain quote and no backslash.
    EXPECT_EQ(odd->name, "na\"me");
}

TEST(Request, AnswersAreJsonEnvelopes) {
    // The string is already JSON and goes under "ok" as it is; quoting it would turn the array
    // into text.
    auto ok = nlohmann::json::parse(reply_envelope(std::string(R"([{"id":1}])")));
    EXPECT_EQ(ok, nlohmann::json::parse(R"({"ok":[{"id":1}]})"));
    // An empty result becomes null, since an envelope with nothing after "ok": would not parse.
    EXPECT_EQ(nlohmann::json::parse(reply_envelope(std::string())),
              nlohmann::json::parse(R"({"ok":null})"));
    // Quotes, a line break and non-ASCII text in an error must come back unchanged after parsing.
    auto error = nlohmann::json::parse(reply_envelope(make_error("找不到\"主\"窗口。\n")));
    EXPECT_EQ(error["error"], "找不到\"主\"窗口。\n");
    // Invalid UTF-8 from a lower layer still gives valid JSON.
    EXPECT_TRUE(
        nlohmann::json::parse(reply_envelope(make_error("bad \xff byte"))).contains("error"));
}

TEST(Request, EventScriptQuotesBothArguments) {
    std::string script = event_script("note-preview-close-request", R"({"a":"</script>'\""})");
    // The script tests for the receiver before calling it, so a page that has not defined it skips
    // the event without an error. A find at position 0 makes this a starts-with check.
    EXPECT_EQ(script.rfind("window.__frostpadShellReceive&&window.__frostpadShellReceive(", 0), 0u);
    // The payload travels as one JSON string literal holding the JSON text.
    auto open = script.find('(');
    // The slice starts after the first "(" and leaves out the script's last two characters, the
    // closing parenthesis among them. Brackets around the rest turn the two arguments into a JSON
    // array.
    auto args =
        nlohmann::json::parse("[" + script.substr(open + 1, script.size() - open - 3) + "]");
    EXPECT_EQ(args[0], "note-preview-close-request");
    // The second argument is parsed twice: once above as a string literal, and here as the JSON
    // inside it.
    EXPECT_EQ(nlohmann::json::parse(args[1].get<std::string>())["a"], "</script>'\"");
}

TEST(Paths, NormalizeJoinResolve) {
    // Going up stops at the root, so "/../.." is "/", but a relative path keeps a leading "..": in
    // "../a/.." the last step cancels only the "a". A path with nothing left becomes ".", and
    // trailing slashes go.
    const std::pair<const char*, const char*> normalized[] = {
        {"/a/b/../c", "/a/c"},
        {"a//b/./c/", "a/b/c"},
        {"/../..", "/"},
        {"../a/..", ".."},
        {"", "."},
        {"./", "."},
        {"a/..", "."},
        {"/", "/"},
    };
    for (const auto& [in, out] : normalized) EXPECT_EQ(normalize_path(in), out) << in;
    // Joined first and normalized after: "/home/u/notes/../pics/a.png" loses "notes" to the "..".
    EXPECT_EQ(join_paths({"/home/u", "notes", "../pics", "a.png"}), "/home/u/pics/a.png");
    // Empty parts add no slash, so the result does not turn into an absolute path.
    EXPECT_EQ(join_paths({"", "a", ""}), "a");
    EXPECT_EQ(resolve_paths("/cwd", {"a", "b"}), "/cwd/a/b");
    // An absolute part discards all before it, here "/cwd" and "a".
    EXPECT_EQ(resolve_paths("/cwd", {"a", "/root", "b"}), "/root/b");
    EXPECT_EQ(resolve_paths("/cwd", {}), "/cwd");
}

TEST(Paths, NameParts) {
    EXPECT_EQ(path_dirname("/a/b/c.txt"), "/a/b");
    // A trailing slash is ignored: "/a/b/" splits like "/a/b", into "/a" and, below, "b".
    EXPECT_EQ(path_dirname("/a/b/"), "/a");
    EXPECT_EQ(path_dirname("/a"), "/");
    EXPECT_EQ(path_dirname("a"), ".");
    EXPECT_EQ(path_basename("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(path_basename("/a/b/c.txt", ".txt"), "c");
    EXPECT_EQ(path_basename("/a/b/"), "b");
    // The suffix stays when it is the whole name, as removing it would leave nothing.
    EXPECT_EQ(path_basename(".txt", ".txt"), ".txt");
    // Only the part after the last dot counts, without the dot. A name's leading dot starts no
    // extension, nor does a dot in a folder's name.
    EXPECT_EQ(path_extname("/a/b/c.tar.gz"), "gz");
    EXPECT_EQ(path_extname("/a/.bashrc"), "");
    EXPECT_EQ(path_extname("/a.d/file"), "");
}

TEST(Autostart, ExecQuotesPathsThatNeedIt) {
    EXPECT_EQ(desktop_exec_for("/usr/bin/frostpad"), "/usr/bin/frostpad");
    // A space needs double quotes around the whole path; the plain path above stays bare.
    EXPECT_EQ(desktop_exec_for("/opt/My Apps/frostpad"), "\"/opt/My Apps/frostpad\"");
    // Inside the quotes a dollar sign, a quote and a backslash each get a backslash in front.
    EXPECT_EQ(desktop_exec_for("/opt/a$b\"c/frostpad"), "\"/opt/a\\$b\\\"c/frostpad\"");
    EXPECT_EQ(desktop_exec_for("/opt/a\\b/frostpad"), R"("/opt/a\\b/frostpad")");
    // A percent sign starts a field code in an Exec line, so it is doubled. The path then goes to
    // the shell as an argument: the first word after the -c script becomes $0, and exec replaces
    // the shell with that program.
    EXPECT_EQ(desktop_exec_for("/opt/100%/frostpad"),
              R"(/bin/sh -c "exec \"\$0\"" /opt/100%%/frostpad)");
    // Both rules at once: the space and backslash bring quotes and escaping, and the percent sign
    // is doubled inside them.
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
        // The rounds share one marker, so it must go first; a leftover from the round before would
        // pass for a start.
        fs::remove(marker);
        const fs::path program = dir.path() / place;
        // The places contain slashes of their own, so the folders above the program have to be
        // made.
        fs::create_directories(program.parent_path());
        // The temporary stream closes at the end of the statement, so the script is complete
        // before it is launched.
        std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
        // A newly written file has no execute permission, and without it the launch could not run
        // the program.
        fs::permissions(program, fs::perms::owner_all);

        const std::string entry = dir.file("autostart/frostpad.desktop");
        // The path is the same in each round, so a later write has to replace the earlier entry.
        ASSERT_TRUE(write_autostart_entry(entry, "Frostpad", program.string()));
        GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(entry.c_str()));
        ASSERT_TRUE(info) << "the entry does not load";
        GError* error = nullptr;
        const bool launched = g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error);
        // The message is built only when the launch failed, which is when GLib has filled in the
        // error.
        ASSERT_TRUE(launched) << take_message(error);
        // The program runs on its own: give it up to half a minute on a busy machine.
        for (int i = 0; i < 600 && !fs::exists(marker); ++i) {
            // Launching does not wait for the program, so the marker is polled: 600 rounds of 50
            // ms make the 30 seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(fs::exists(marker)) << "the program did not run";
    }
}
