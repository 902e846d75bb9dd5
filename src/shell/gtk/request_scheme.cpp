/*
 * Answers a page's POST to the request address with one reply envelope as the response body. The
 * caller and the method are checked first; then the request text is taken from the query or the
 * body and passed to handle_request, whose callback sends the result. A failed check ends the
 * request with an error, while a failure after that reaches the page as an error envelope under
 * status 200.
 */
#include "request_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets.h"
#include "freed_memory.h"
#include "gobject_ptr.h"
#include "gtk_shell.h"
#include "gtk_window.h"
#include "operations.h"
#include "protocol.h"

namespace frostpad::shell::gtk {
namespace {

void refuse(WebKitURISchemeRequest* request, const char* why) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// The whole request body. WebKit hands it over already in memory, so reading never waits.
Result<std::vector<uint8_t>> read_body(WebKitURISchemeRequest* request) {
    std::vector<uint8_t> body;
    GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return body;
    size_t used = 0;
    for (;;) {
        constexpr size_t kMinimumRoom = size_t{64} * 1024;
        constexpr size_t kFirstSize = size_t{1} << 20;
        // The vector's size is the room available and `used` is how much of it is filled. The
        // first pass grows it from 0 to 1 MiB; once more than 983040 bytes are filled, less than
        // 64 KiB is left and it doubles to 2 MiB. Doubling keeps the total copying proportional to
        // the body.
        if (body.size() - used < kMinimumRoom) {
            body.resize(std::max(body.size() * 2, kFirstSize));
        }
        GError* error = nullptr;
        gssize got = g_input_stream_read(stream.get(), body.data() + used, body.size() - used,
                                         nullptr, &error);
        if (got < 0) return make_error(take_message(error));
        if (got == 0) break;
        used += static_cast<size_t>(got);
    }
    // Drops the unfilled tail, which would otherwise count as zero bytes of the request.
    body.resize(used);
    return body;
}

// Sends the answer as one response body: the envelope's bytes are handed to WebKit, not copied.
void answer(WebKitURISchemeRequest* request, const CommandAnswer& result) {
    // The string has to outlive this function, since the stream may be read later. The GBytes
    // frees it, and the stream holds its own reference to the GBytes, so the unref below leaves
    // the data in place.
    auto* envelope = new std::string(reply_envelope(result));
    GBytes* bytes = g_bytes_new_with_free_func(
        envelope->data(), envelope->size(),
        [](gpointer owner) { delete static_cast<std::string*>(owner); }, envelope);
    gsize size = g_bytes_get_size(bytes);
    trim_freed_memory_after(size);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    constexpr const char* kType = "application/json; charset=utf-8";
    webkit_uri_scheme_response_set_content_type(response.get(), kType);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", kType);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void serve_request_address(GtkShell& shell, WebKitURISchemeRequest* request) {
    // The same caller check as the message channel: the view that asked must be the page of
    // one of our windows, and that page must be ours.
    GtkShellWindow* caller =
        shell.window_for_own_page(webkit_uri_scheme_request_get_web_view(request));
    if (!caller) return refuse(request, "not the page of a Frostpad window");
    if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0) {
        return refuse(request, "requests are POSTed");
    }

    GUri* uri =
        g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_QUERY, nullptr);
    // An address that does not parse and one without a query are both handled as an empty query.
    const char* query = uri ? g_uri_get_query(uri) : nullptr;
    auto in_query = request_text_from_query(query ? query : "");
    if (uri) g_uri_unref(uri);
    if (!in_query) return answer(request, make_error(in_query.error()));

    auto body = read_body(request);
    if (!body) return answer(request, make_error(body.error()));
    trim_freed_memory_after(body->size());
    std::string body_text;
    std::string_view text;
    RawBytes raw;
    // Text in the query leaves the body free to carry raw bytes; without it the body is the text
    // and raw stays empty. Both are views into locals that end with this function.
    if (*in_query) {
        text = **in_query;
        raw = std::span<const uint8_t>(*body);
    } else {
        text = std::string_view(reinterpret_cast<const char*>(body->data()), body->size());
    }
    // A command that answers later (a dialog) keeps the request until then.
    g_object_ref(request);
    // The callback has to run exactly once, because it finishes the request and gives back the
    // reference taken above.
    handle_request(
        shell, *caller, text, shell.registrations().on_command,
        [request](const CommandAnswer& result) {
            answer(request, result);
            g_object_unref(request);
        },
        raw, shell.registrations().on_command_in_parts);
}

}  // namespace frostpad::shell::gtk
