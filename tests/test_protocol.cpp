// The page–host protocol, as every backend shares it: the wire format, the table of granted
// shell operations and their dispatch (run here against the in-memory shell), and the path
// operations.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "answer_parts.h"
#include "operations.h"
#include "paths.h"
#include "protocol.h"
#include "window_fakes.h"

using namespace frostpad;
using namespace frostpad::shell;
using frostpad::testing::FakeShell;
using frostpad::testing::FakeWindow;
using nlohmann::json;

namespace {

// The in-memory shell with the main window and the preview, and the answers the pages got.
class Dispatch : public ::testing::Test {
protected:
    // The body runs once every member exists, so taking the addresses of main_ and preview_ works
    // although they are declared after shell_. The main window goes first, and window.list answers
    // in this order.
    Dispatch() {
        shell_.window_list = {&main_, &preview_};
        shell_.app_config.product_name = "Frostpad";
        shell_.app_config.version = "1.0.0";
        shell_.app_config.identifier = "com.frostpad.app";
    }

    // Sends a request from `caller` as the page script does and returns the reply envelope.
    std::string request(const std::string& kind, const std::string& name,
                        const std::string& args = "{}", Window* caller = nullptr) {
        // The text is joined without escaping: kind and name must need none, and args goes in as
        // raw JSON, so a test can also pass "[1]" or "null" as the arguments.
        std::string text =
            R"({"kind":")" + kind + R"(","name":")" + name + R"(","args":)" + args + "}";
        return send(text, caller);
    }
    std::string shell_op(const std::string& name, const std::string& args = "{}") {
        return request("shell", name, args);
    }
    // A null caller stands for the main window. The callback writes to a local vector, so these
    // requests must be answered before handle_request returns. Each reply also adds "reply" to the
    // shell's log, which lets a test check whether an effect came before or after the answer.
    std::string send(const std::string& text, Window* caller = nullptr) {
        std::vector<std::string> replies;
        handle_request(shell_, caller ? *caller : main_, text, on_command_,
                       [&](const CommandAnswer& answer) {
                           replies.emplace_back(reply_envelope(answer));
                           shell_.log.emplace_back("reply");
                       });
        // Exactly one answer is due per request. An ASSERT cannot be used in a function that
        // returns a value, so after a mismatch the empty case is still handled below.
        EXPECT_EQ(replies.size(), 1u) << text;
        return replies.empty() ? "" : replies.front();
    }
    // Replies are compared as text, so the expected value must match in spacing and key order, for
    // instance height before width. Errors go through the JSON library because their messages can
    // hold quotes.
    static std::string ok(const std::string& value) { return R"({"ok":)" + value + "}"; }
    static std::string error(const std::string& message) { return json{{"error", message}}.dump(); }

    FakeShell shell_;
    FakeWindow main_{"main"};
    FakeWindow preview_{"note-preview"};
    // The answer names the calling window, so a test sees which one reached the handler. With raw
    // bytes it gives their count in place of the arguments. An empty optional means the name is
    // unknown, which the page sees as "command nothing not found".
    CommandHandler on_command_ = [](Shell&, Window& caller, std::string_view name,
                                    std::string_view args,
                                    RawBytes raw) -> std::optional<CommandAnswer> {
        if (name != "echo") return std::nullopt;
        if (raw) {
            return CommandAnswer(R"({"from":")" + caller.label() + R"(","raw":)" +
                                 std::to_string(raw->size()) + "}");
        }
        return CommandAnswer(R"({"from":")" + caller.label() + R"(","args":)" + std::string(args) +
                             "}");
    };
};

}  // namespace

TEST_F(Dispatch, PagesGetOnlyTheGrantedOperations) {
    for (const char* granted :
         {"window.show", "window.setTitle", "window.destroy", "window.isVisible",
          "window.availableMonitors", "event.emit", "autostart.enable", "opener.openUrl",
          "path.join", "app.version", "input.keysAnswered"}) {
        EXPECT_TRUE(is_granted_shell_operation(granted)) << granted;
    }
    // Names must match exactly: the empty name, a capital letter or a trailing space is refused
    // like an unknown operation. app.name is refused although app.version is granted.
    for (const char* refused :
         {"window.hide", "window.minimize", "window.maximize", "window.unmaximize",
          "window.setFocus", "window.setPosition", "window.setSize", "window.close",
          "window.setAlwaysOnBottom", "app.name", "shell.execute", "fs.readFile", "", "Window.show",
          "window.show "}) {
        EXPECT_FALSE(is_granted_shell_operation(refused)) << refused;
        EXPECT_EQ(shell_op(refused),
                  error("shell operation not permitted: " + std::string(refused)));
    }
    // The first loop only looks names up, and the refused requests stop before they touch the
    // window, so nothing has been logged on it.
    EXPECT_TRUE(main_.log.empty());
}

TEST_F(Dispatch, RequestKindsAndMalformedRequests) {
    EXPECT_EQ(request("command", "echo", R"({"a":1})", &preview_),
              ok(R"({"from":"note-preview","args":{"a":1}})"));
    EXPECT_EQ(request("command", "nothing"), error("command nothing not found"));
    EXPECT_EQ(request("other", "echo"), error("unknown request kind: other"));
    EXPECT_EQ(send("[]"), error("malformed request: expected a JSON object"));
    // An array is refused as arguments, while a null counts as no arguments at all, so the
    // window.show below goes through.
    EXPECT_EQ(shell_op("window.show", "[1]"),
              error("invalid arguments for window.show: expected a JSON object"));
    EXPECT_EQ(shell_op("window.show", "null"), ok("null"));
}

TEST_F(Dispatch, WindowOperationsActOnTheLabelledWindowOrTheCaller) {
    EXPECT_EQ(shell_op("window.setTitle", R"({"title":"笔记"})"), ok("null"));
    EXPECT_EQ(main_.title_text, "笔记");
    EXPECT_EQ(shell_op("window.setTitle", R"({"label":"note-preview","title":"笔记2"})"),
              ok("null"));
    EXPECT_EQ(preview_.title_text, "笔记2");
    // Reading the title back through the page's own operation returns what the request above set,
    // on the labelled window and not on the caller.
    EXPECT_EQ(shell_op("window.title", R"({"label":"note-preview"})"), ok(R"("笔记2")"));
    EXPECT_EQ(shell_op("window.show", R"({"label":"gone"})"),
              error(R"(no window labelled "gone")"));
    // A label naming no window is refused for the web view's size too (it used to reach a
    // window that was not there).
    EXPECT_EQ(shell_op("webview.size", R"({"label":"gone"})"),
              error(R"(no window labelled "gone")"));
    EXPECT_EQ(shell_op("webview.size", R"({"label":"note-preview"})"),
              ok(R"({"height":720,"width":540})"));
    // Not a window operation: the label is the caller's own business.
    EXPECT_EQ(shell_op("window.current", R"({"label":"gone"})"), ok(R"({"label":"main"})"));
    EXPECT_EQ(shell_op("window.list"), ok(R"([{"label":"main"},{"label":"note-preview"}])"));
    EXPECT_EQ(shell_op("webview.list"), ok(R"(["main","note-preview"])"));
    // Dragging moves the page's own window, whichever it names.
    EXPECT_EQ(shell_op("window.startDragging", R"({"label":"note-preview"})"), ok("null"));
    EXPECT_EQ(main_.log.back(), "start_dragging");
    // The preview's log may still be empty, and back() on an empty vector is undefined, so
    // emptiness has to be tested first.
    EXPECT_TRUE(preview_.log.empty() || preview_.log.back() != "start_dragging");
    // A window's own failure reaches the page.
    preview_.failures["is_visible"] = "窗口已关闭";
    // The failure is registered under the fake's own method name, is_visible, while the page asks
    // for window.isVisible. The message arrives unchanged, with no operation name put in front.
    EXPECT_EQ(shell_op("window.isVisible", R"({"label":"note-preview"})"), error("窗口已关闭"));
}

TEST_F(Dispatch, ArgumentChecks) {
    EXPECT_EQ(shell_op("window.setTitle"),
              error("invalid argument `title` for window.setTitle: expected a string"));
    // One element of the wrong type refuses the whole array; the good "a" is not joined on its
    // own.
    EXPECT_EQ(shell_op("path.join", R"({"paths":["a",1]})"),
              error("invalid argument `paths` for path.join: expected an array of strings"));
    EXPECT_EQ(shell_op("window.monitorFromPoint", R"({"x":1})"),
              error("invalid argument `y` for window.monitorFromPoint: expected a number"));
    // Pages may take a window off the top, never pin one there.
    EXPECT_EQ(shell_op("window.setAlwaysOnTop", R"({"alwaysOnTop":true})"),
              error("shell operation not permitted: window.setAlwaysOnTop(true)"));
    // Leaving the argument out counts as true, so it gets the same refusal as an explicit true.
    EXPECT_EQ(shell_op("window.setAlwaysOnTop"),
              error("shell operation not permitted: window.setAlwaysOnTop(true)"));
    EXPECT_EQ(shell_op("window.setAlwaysOnTop", R"({"alwaysOnTop":false})"), ok("null"));
    // One entry for three requests: the two refused ones never reached the window, and the false
    // one did.
    EXPECT_EQ(main_.log, std::vector<std::string>{"set_always_on_top"});
    // New windows load the app's own pages only.
    for (const char* page : {"https://example.com/", "//example.com/x.html", "javascript:x", ""}) {
        EXPECT_EQ(shell_op("webview.create", json{{"label", "x"}, {"page", page}}.dump()),
                  error("a new window can only load the app's own pages"))
            << page;
    }
    // The requests above left a "reply" each in the log; clearing it leaves only what the next
    // request does.
    shell_.log.clear();
    // This error comes from the fake's own window creation, so getting it shows that the page name
    // passed the check. The log below confirms that the label and page arrived as sent.
    EXPECT_EQ(shell_op("webview.create", R"({"label":"x","page":"preview-note.html"})"),
              error("not in this fake"));
    EXPECT_EQ(shell_.log, std::vector<std::string>({"create_window x preview-note.html", "reply"}));
    EXPECT_EQ(shell_op("path.baseDirectory", R"({"directory":"desktop"})"),
              error("unknown base directory: desktop"));
    EXPECT_EQ(shell_op("event.emit", R"({"event":""})"), error("an event needs a name"));
}

TEST_F(Dispatch, AnswersFromTheShell) {
    // Each folder has its own letter, so an answer shows which one it was built from: "/d" for app
    // data, "/k" for the cache, "/h" for home and "/w" as the start for relative paths. The two
    // app folders also get the identifier appended.
    shell_.folders = {"/d", "/c", "/k", "/h", "/t", "/w", "/s", "/r"};
    EXPECT_EQ(shell_op("path.baseDirectory", R"({"directory":"appData"})"),
              ok(R"("/d/com.frostpad.app")"));
    EXPECT_EQ(shell_op("path.baseDirectory", R"({"directory":"appCache"})"),
              ok(R"("/k/com.frostpad.app")"));
    EXPECT_EQ(shell_op("path.baseDirectory", R"({"directory":"home"})"), ok(R"("/h")"));
    // From "/w" the pieces give "/w/a/../b", and the ".." cancels "a", which leaves "/w/b".
    EXPECT_EQ(shell_op("path.resolve", R"({"paths":["a","../b"]})"), ok(R"("/w/b")"));
    EXPECT_EQ(shell_op("app.version"), ok(R"("1.0.0")"));
    EXPECT_EQ(shell_op("app.shellVersion"), ok(R"("fake-1.0.0")"));
    EXPECT_EQ(shell_op("autostart.enable"), ok("null"));
    EXPECT_EQ(shell_op("autostart.isEnabled"), ok("true"));

    shell_.monitors = {frostpad::testing::monitor_with_work_area(0, 0, 1920, 1080),
                       frostpad::testing::monitor_with_work_area(1920, 0, 1280, 1024, 2.0)};
    // x = 2000 lies past the first monitor's width of 1920 and 80 into the second, so the scale of
    // 2.0 identifies the second. x = -1 is left of both, and the answer is null, not the nearest
    // monitor.
    EXPECT_EQ(json::parse(
                  shell_op("window.monitorFromPoint", R"({"x":2000,"y":5})"))["ok"]["scaleFactor"],
              2.0);
    EXPECT_EQ(shell_op("window.monitorFromPoint", R"({"x":-1,"y":5})"), ok("null"));
    shell_.cursor = {12, 34};
    EXPECT_EQ(shell_op("window.cursorPosition"), ok(R"({"x":12,"y":34})"));
}

TEST_F(Dispatch, EventsAnswerTheSenderBeforeTheyAreDelivered) {
    EXPECT_EQ(shell_op("event.emit", R"({"event":"note-saved","payload":{"id":3}})"), ok("null"));
    // No payload is given here, and the event is delivered with null, as the log below shows.
    EXPECT_EQ(shell_op("event.emitTo", R"({"target":"note-preview","event":"ping"})"), ok("null"));
    EXPECT_EQ(shell_op("event.emitTo", R"({"event":"ping"})"),
              error("invalid argument `target` for event.emitTo: expected a string"));
    // Each "reply" stands before the delivery it belongs to. The third request fails for lack of a
    // target, so it leaves a reply and no delivery.
    EXPECT_EQ(shell_.log, std::vector<std::string>({"reply", R"(emit note-saved {"id":3})", "reply",
                                                    "emit_to note-preview ping null", "reply"}));
    EXPECT_FALSE(preview_.page_ready);
    // Only the caller is marked ready: the request comes from the preview, and the main window's
    // flag stays false.
    EXPECT_EQ(request("shell", "event.ready", "{}", &preview_), ok("null"));
    EXPECT_TRUE(preview_.page_ready);
    EXPECT_FALSE(main_.page_ready);
}

TEST_F(Dispatch, KeysAnsweredAtAPointerPress) {
    // One key comes before the pointer press and one after it. Asked without a press, the count is
    // 2; asked for pointer press 1, it is the count at that moment, 1.
    main_.keys.note_press(1, 38);
    main_.keys.note_pointer_press();
    main_.keys.note_press(2, 39);
    EXPECT_EQ(shell_op("input.keysAnswered"), ok(R"({"answers":0,"passed":2})"));
    EXPECT_EQ(shell_op("input.keysAnswered", R"({"pointerPress":1})"),
              ok(R"({"answers":0,"passed":1})"));
    // A press the count no longer remembers, or no press at all: the count now.
    EXPECT_EQ(shell_op("input.keysAnswered", R"({"pointerPress":9})"),
              ok(R"({"answers":0,"passed":2})"));
    EXPECT_EQ(shell_op("input.keysAnswered", R"({"pointerPress":-1})"),
              ok(R"({"answers":0,"passed":2})"));
}

TEST_F(Dispatch, DialogsAnswerWhatTheUserChose) {
    EXPECT_EQ(shell_op("dialog.message", R"({"message":"已保存"})"), ok("null"));
    shell_.confirm_answer = true;
    EXPECT_EQ(
        request("shell", "dialog.confirm", R"({"title":"删除","message":"确定？"})", &preview_),
        ok("true"));
    EXPECT_EQ(shell_op("dialog.confirm"),
              error("invalid argument `message` for dialog.confirm: expected a string"));
    // No choice has been set on the fake yet, which stands for a cancelled dialog. Both save and
    // open then answer null, even when several files were allowed.
    EXPECT_EQ(shell_op("dialog.save", R"({"defaultPath":"/tmp/a.png"})"), ok("null"));
    EXPECT_EQ(shell_op("dialog.open", R"({"multiple":true})"), ok("null"));
    // With two paths chosen, save and a plain open answer the first as a string; only "multiple"
    // gives the whole array.
    shell_.chosen_paths = std::vector<std::string>{"/p/a.png", "/p/b.png"};
    EXPECT_EQ(shell_op("dialog.save"), ok(R"("/p/a.png")"));
    EXPECT_EQ(shell_op("dialog.open"), ok(R"("/p/a.png")"));
    EXPECT_EQ(shell_op("dialog.open", R"({"multiple":true})"), ok(R"(["/p/a.png","/p/b.png"])"));
    // An empty choice differs from none: with "multiple" it answers an empty array, and without it
    // there is no first path, so the answer is null.
    shell_.chosen_paths = std::vector<std::string>{};
    EXPECT_EQ(shell_op("dialog.open", R"({"multiple":true})"), ok("[]"));
    EXPECT_EQ(shell_op("dialog.open"), ok("null"));
    // The dialogs sit over the calling window; a message's title defaults to the product's.
    EXPECT_EQ(shell_.log[0], "message main Frostpad: 已保存");
    // The confirm entry is at index 2 because the first dialog's entry is followed by its "reply".
    EXPECT_EQ(shell_.log[2], "confirm note-preview 删除: 确定？");
}

TEST(Request, FastAndFullParsingAgree) {
    // The same request in compact form, with extra spaces, and with the name before the kind. The
    // "}" inside the content string must not be taken for the end of the arguments.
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
        // The arguments are compared as parsed JSON, so the parsing paths may differ in the
        // spacing of args_json but not in its meaning.
        EXPECT_EQ(nlohmann::json::parse(request->args_json),
                  nlohmann::json::parse(R"({"id":1,"title":"a","content":"<p>}</p>"})"));
    }
}

TEST(Request, MissingArgumentsAndMalformedRequests) {
    // Absent arguments and a null both become "{}", so later code can count on an object in these
    // cases.
    auto no_args = parse_request(R"({"kind":"command","name":"create_note"})");
    ASSERT_TRUE(no_args.ok());
    EXPECT_EQ(no_args->args_json, "{}");
    auto null_args = parse_request(R"({"kind":"shell","name":"window.current","args":null})");
    ASSERT_TRUE(null_args.ok());
    EXPECT_EQ(null_args->args_json, "{}");
    // Besides text that is no JSON object, a kind that is not a string and a missing name are
    // refused.
    for (const char* bad :
         {"", "null", "[]", "{", R"({"kind":1,"name":"x"})", R"({"kind":"command"})", "\"text\""}) {
        EXPECT_FALSE(parse_request(bad).ok()) << bad;
    }
    // A name with characters outside the fast path still parses, exactly.
    auto odd = parse_request(R"({"kind":"command","name":"na\"me","args":{}})");
    ASSERT_TRUE(odd.ok());
    // The escaped quote is decoded: the name holds a plain quote and no backslash.
    EXPECT_EQ(odd->name, "na\"me");
}

TEST(Request, RequestTextInTheAddress) {
    // encodeURIComponent's output, and what the host reads from it.
    const std::pair<const char*, const char*> decoded[] = {
        {"request=%7B%22kind%22%3A%22command%22%7D", R"({"kind":"command"})"},
        {"request=%E7%AC%94%20a+b", "笔 a b"},
        {"request=", ""},
    };
    // A "+" stays a plus and only "%20" becomes a space, unlike in form encoding. "request=" holds
    // a value that is present but empty.
    for (const auto& [query, text] : decoded) {
        auto request = request_text_from_query(query);
        ASSERT_TRUE(request.ok()) << query;
        ASSERT_TRUE(request->has_value()) << query;
        EXPECT_EQ(**request, text) << query;
    }
    // An empty query is no error: it succeeds without a value, which is distinct from the empty
    // text that "request=" gives.
    auto in_body = request_text_from_query("");
    ASSERT_TRUE(in_body.ok());
    EXPECT_FALSE(in_body->has_value());
    // In turn: a wrong key, an escape cut short, an escape that is not hexadecimal, a second
    // parameter, and no "=" at all.
    for (const char* bad : {"req=1", "request=%7", "request=%zz", "request=a&b=c", "x"}) {
        EXPECT_FALSE(request_text_from_query(bad).ok()) << bad;
    }
}

TEST_F(Dispatch, RawBytesReachCommandsOnly) {
    const std::vector<uint8_t> bytes{1, 2, 3};
    std::vector<std::string> replies;
    const Reply collect = [&](const CommandAnswer& answer) {
        replies.push_back(reply_envelope(answer));
    };
    handle_request(shell_, main_, R"({"kind":"command","name":"echo","args":{}})", on_command_,
                   collect, std::span<const uint8_t>(bytes));
    // app.version is a granted operation and works without bytes, so the refusal here is due to
    // the bytes alone.
    handle_request(shell_, main_, R"({"kind":"shell","name":"app.version","args":{}})", on_command_,
                   collect, std::span<const uint8_t>(bytes));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], ok(R"({"from":"main","raw":3})"));
    EXPECT_EQ(replies[1], error("shell operations take no raw bytes"));
}

TEST(Request, ArraysSplitWholeAndInOrder) {
    // The strings hold commas, brackets, braces, escaped quotes and a backslash just before a
    // closing quote. A split that looked for separators without following strings and escapes
    // would cut in the wrong place.
    const std::string notes =
        R"([{"id":1,"title":"a,b","content":"<p>}],[{\"x\\</p>"},)"
        R"({"id":2,"title":"","content":"[1,2]"},{"id":3,"title":"\\","content":""}])";
    for (size_t count = 1; count <= 2; ++count) {
        std::string text = notes;
        // The call returns the first count elements as an array and leaves the rest in text, also
        // as a valid array. With count 1, one note is returned and two remain; joined again, they
        // must equal the original.
        auto first_part = take_first_json_elements(text, count);
        ASSERT_TRUE(first_part) << count;
        auto first = nlohmann::json::parse(*first_part);
        auto rest = nlohmann::json::parse(text);
        ASSERT_EQ(first.size(), count);
        ASSERT_EQ(rest.size(), 3 - count);
        auto whole = first;
        whole.insert(whole.end(), rest.begin(), rest.end());
        EXPECT_EQ(whole, nlohmann::json::parse(notes)) << count;
    }
    // Nothing to split, and the text stays as it was: too short, empty, not an array, or no
    // first part.
    const std::pair<std::string, size_t> unsplit[] = {
        {notes, 3}, {notes, 4}, {"[]", 1}, {R"({"a":[1,2]})", 1}, {notes, 0}};
    for (const auto& [original, count] : unsplit) {
        // The function edits its argument in place, so it works on a copy that can then be
        // compared with the original. Asking for all three of three notes counts as nothing to
        // split, because no rest would remain.
        std::string text = original;
        EXPECT_FALSE(take_first_json_elements(text, count)) << original << " " << count;
        EXPECT_EQ(text, original);
    }
}

TEST_F(Dispatch, AnArrayAnswerComesInTwoParts) {
    on_command_ = [](Shell&, Window&, std::string_view name, std::string_view,
                     RawBytes) -> std::optional<CommandAnswer> {
        if (name == "three") return CommandAnswer(std::string("[1,[2,3],{\"a\":4}]"));
        if (name == "fails") return CommandAnswer(make_error("no"));
        return std::nullopt;
    };
    // Three elements with a first part of 2: the answer holds 1 and [2,3], the nested array
    // counting as one element, and "more" carries the id under which the last element is fetched.
    const std::string first = send(R"({"kind":"command","name":"three","firstPart":2,"args":{}})");
    auto parsed = json::parse(first);
    EXPECT_EQ(parsed["ok"], json::parse("[1,[2,3]]"));
    ASSERT_TRUE(parsed["more"].is_number_unsigned()) << first;
    const std::string rest_request =
        R"({"kind":"shell","name":"answer.rest","args":{"id":)" + parsed["more"].dump() + "}}";
    EXPECT_EQ(send(rest_request), ok(R"([{"a":4}])"));
    // Fetched once only.
    EXPECT_EQ(send(rest_request), error("answer.rest: no such part"));
    // Short answers and failures come whole.
    EXPECT_EQ(send(R"({"kind":"command","name":"three","firstPart":3,"args":{}})"),
              ok(R"([1,[2,3],{"a":4}])"));
    EXPECT_EQ(send(R"({"kind":"command","name":"fails","firstPart":1,"args":{}})"), error("no"));
}

// An answer written in parts by a job on a worker thread, as the whole note list is.
class PartsFromJob : public Dispatch {
protected:
    // A destructor's body runs before the members are destroyed, so the workers have ended while
    // the shell, the windows and job_ still exist.
    ~PartsFromJob() override { finish_answer_workers(); }

    // Sends a request and runs the main loop's tasks until it is answered.
    std::string send_and_wait(const std::string& text) {
        std::optional<std::string> reply;
        // The parted handler goes in as the last argument, and the empty optional before it says
        // that there are no raw bytes.
        handle_request(
            shell_, main_, text, on_command_,
            [&](const CommandAnswer& answer) { reply = reply_envelope(answer); }, std::nullopt,
            in_parts_);
        // The answer arrives through the main loop's tasks, which this thread has to run itself.
        // It sleeps only when there was nothing to run, and the limit of 10000 rounds turns a job
        // that never answers into a failed test instead of a hang.
        for (int waited = 0; !reply && waited < 10000; ++waited) {
            if (shell_.run_main_tasks() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(reply) << "no answer to " << text;
        // Without an answer, "{}" still parses and has no "more", so the loops that fetch further
        // parts come to an end.
        return reply.value_or("{}");
    }
    // Fetches every part after `first` and returns the whole array.
    json whole_after(const std::string& first) {
        json reply = json::parse(first);
        json all = reply["ok"];
        // Each reply may carry a new id for the part after it; the array is complete when a reply
        // has no "more".
        while (reply.contains("more")) {
            reply =
                json::parse(send_and_wait(R"({"kind":"shell","name":"answer.rest","args":{"id":)" +
                                          reply["more"].dump() + "}}"));
            // A part can be several megabytes long, so a failure prints only its first 200
            // characters.
            EXPECT_TRUE(reply.contains("ok")) << reply.dump().substr(0, 200);
            for (auto& element : reply["ok"]) all.push_back(element);
            ++rest_parts_;
        }
        return all;
    }

    std::function<Status(ArrayParts&)> job_;
    size_t rest_parts_ = 0;
    // The job is read from job_ when the request arrives, so a test has to set it before sending
    // the list request.
    PartedCommandHandler in_parts_ = [this](Shell&, Window&, std::string_view name,
                                            std::string_view) -> std::optional<PartsJob> {
        if (name != "list") return std::nullopt;
        return job_;
    };
    static constexpr const char* kList =
        R"({"kind":"command","name":"list","firstPart":2,"args":{}})";
};

TEST_F(PartsFromJob, TheFirstPartLeavesBeforeTheRestIsWrittenAndAllArriveInOrder) {
    // Two small elements, then a wait, then ten of 1 MB: the rest comes in several parts.
    std::promise<void> go_on;
    std::shared_future<void> may_go_on = go_on.get_future().share();
    const std::string big(size_t{1} << 20, 'x');
    job_ = [&](ArrayParts& parts) {
        for (int i = 0; i < 12; ++i) {
            // The job stops here before its third element until the test lets it go on. The first
            // part can therefore only arrive if it is sent without waiting for the rest.
            if (i == 2) may_go_on.wait();
            // An element is appended to the string that next_element returns, and element_done
            // then marks it as complete.
            std::string& out = parts.next_element();
            out += i < 2 ? std::to_string(i) : "[" + std::to_string(i) + ",\"" + big + "\"]";
            parts.element_done();
        }
        return ok_status();
    };
    const std::string first = send_and_wait(kList);  // answered while the job waits
    EXPECT_EQ(json::parse(first)["ok"], json::parse("[0,1]"));
    // This has to come after the first answer was received and before the rest is fetched:
    // earlier, it would prove nothing about the order, and without it the fetches would get no
    // answer.
    go_on.set_value();
    const json all = whole_after(first);
    ASSERT_EQ(all.size(), 12u);
    EXPECT_GE(rest_parts_, 2u);  // 10 MB is cut into parts of about 4 MB
    for (size_t i = 0; i < 12; ++i) {
        // The first two elements are bare numbers; the later ones are arrays with their number in
        // front and the large string second.
        EXPECT_EQ(i < 2 ? all[i] : all[i][0], json(i)) << i;
        if (i >= 2) {
            EXPECT_EQ(all[i][1].get<std::string>().size(), big.size());
        }
    }
}

TEST_F(PartsFromJob, AFailureComesAsTheAnswerToWhicheverPartIsAskedForNext) {
    // The first part takes two elements. A failure after one answers the list request itself;
    // after three, the first part has already gone out with 0 and 1, and the error answers the
    // fetch that follows.
    for (const int fail_after : {1, 3}) {
        // The return type must be written out: the body only throws, so it would be deduced as
        // void and would not fit a job that returns a Status.
        job_ = [fail_after](ArrayParts& parts) -> Status {
            for (int i = 0; i < fail_after; ++i) {
                parts.next_element() += std::to_string(i);
                parts.element_done();
            }
            throw std::runtime_error("数据库已锁定");
        };
        json reply = json::parse(send_and_wait(kList));
        while (reply.contains("more")) {
            reply =
                json::parse(send_and_wait(R"({"kind":"shell","name":"answer.rest","args":{"id":)" +
                                          reply["more"].dump() + "}}"));
        }
        // The whole reply is compared, so it holds the error alone, without elements written
        // before the failure.
        EXPECT_EQ(reply, json::parse(error("数据库已锁定"))) << fail_after;
    }
    // A job that ends before its first part is full answers with all it wrote.
    job_ = [](ArrayParts& parts) {
        parts.next_element() += "\"只有一条\"";
        parts.element_done();
        return ok_status();
    };
    EXPECT_EQ(send_and_wait(kList), ok(R"(["只有一条"])"));
}

TEST_F(PartsFromJob, AJobNobodyWaitsForIsToldSoAndTheEndWaitsForIt) {
    // The worker thread writes this flag and the test thread reads it, hence the atomic.
    std::atomic<bool> saw_abandoned{false};
    job_ = [&](ArrayParts& parts) {
        for (int i = 0; !parts.abandoned(); ++i) {
            parts.next_element() += "0";
            if (i < 2) parts.element_done();  // the first part, then elements never cut off
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        saw_abandoned = true;
        return ok_status();
    };
    const json first = json::parse(send_and_wait(kList));
    ASSERT_TRUE(first.contains("more"));
    // This tells the job it is abandoned and returns only after the job has ended. It is called
    // here because the job refers to saw_abandoned, a local that is gone by the time the fixture's
    // destructor runs.
    finish_answer_workers();
    EXPECT_TRUE(saw_abandoned);
}

TEST(Request, AnswersAreJsonEnvelopes) {
    // A successful answer is JSON text placed in the envelope as it is, and an empty one becomes
    // null. An error is plain text, so its quotes and line break have to be escaped.
    auto ok = nlohmann::json::parse(reply_envelope(std::string(R"([{"id":1}])")));
    EXPECT_EQ(ok, nlohmann::json::parse(R"({"ok":[{"id":1}]})"));
    EXPECT_EQ(nlohmann::json::parse(reply_envelope(std::string())),
              nlohmann::json::parse(R"({"ok":null})"));
    auto error = nlohmann::json::parse(reply_envelope(make_error("找不到\"主\"窗口。\n")));
    EXPECT_EQ(error["error"], "找不到\"主\"窗口。\n");
    // Invalid UTF-8 from a lower layer still gives valid JSON.
    EXPECT_TRUE(
        nlohmann::json::parse(reply_envelope(make_error("bad \xff byte"))).contains("error"));
}

TEST(Request, EventScriptQuotesBothArguments) {
    std::string script = event_script("note-preview-close-request", R"({"a":"</script>'\""})");
    // The leading test of the function makes the script do nothing on a page that has not defined
    // it. rfind with position 0 checks that the script starts with this text.
    EXPECT_EQ(script.rfind("window.__frostpadShellReceive&&window.__frostpadShellReceive(", 0), 0u);
    // The payload travels as one JSON string literal holding the JSON text.
    auto open = script.find('(');
    // The slice begins after the opening parenthesis and leaves out the last two characters, the
    // closing parenthesis and the semicolon: for "f(1,2);" it gives "1,2". In brackets, the two
    // arguments parse as one array.
    auto args =
        nlohmann::json::parse("[" + script.substr(open + 1, script.size() - open - 3) + "]");
    EXPECT_EQ(args[0], "note-preview-close-request");
    EXPECT_EQ(nlohmann::json::parse(args[1].get<std::string>())["a"], "</script>'\"");
}

TEST(Paths, NormalizeJoinResolve) {
    // Repeated slashes, "." and a trailing slash disappear. Going above the root stays at "/",
    // while a relative path keeps a leading "..". A path with nothing left becomes ".".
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
    EXPECT_EQ(join_paths({"/home/u", "notes", "../pics", "a.png"}), "/home/u/pics/a.png");
    // Empty pieces are skipped, so they add no slash in front or behind.
    EXPECT_EQ(join_paths({"", "a", ""}), "a");
    EXPECT_EQ(resolve_paths("/cwd", {"a", "b"}), "/cwd/a/b");
    // An absolute piece discards all that came before it, here both "/cwd" and "a".
    EXPECT_EQ(resolve_paths("/cwd", {"a", "/root", "b"}), "/root/b");
    EXPECT_EQ(resolve_paths("/cwd", {}), "/cwd");
}

TEST(Paths, NameParts) {
    EXPECT_EQ(path_dirname("/a/b/c.txt"), "/a/b");
    // A trailing slash is ignored, so "b" is the last name and its parent is "/a".
    EXPECT_EQ(path_dirname("/a/b/"), "/a");
    EXPECT_EQ(path_dirname("/a"), "/");
    EXPECT_EQ(path_dirname("a"), ".");
    EXPECT_EQ(path_basename("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(path_basename("/a/b/c.txt", ".txt"), "c");
    EXPECT_EQ(path_basename("/a/b/"), "b");
    // A suffix equal to the whole name is not removed, so the result is never empty here.
    EXPECT_EQ(path_basename(".txt", ".txt"), ".txt");
    // Only the part after the last dot counts, without the dot. A name that merely starts with a
    // dot has no extension, and a dot in a folder's name is ignored.
    EXPECT_EQ(path_extname("/a/b/c.tar.gz"), "gz");
    EXPECT_EQ(path_extname("/a/.bashrc"), "");
    EXPECT_EQ(path_extname("/a.d/file"), "");
}
