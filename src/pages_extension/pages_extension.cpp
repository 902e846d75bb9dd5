// The pages' helper inside WebKit's web process. It gives Frostpad's pages one function,
//
//     window.__frostpadRequestShared(requestText, onReply)
//
// which sends the request to the host as a user message and calls onReply(replyText) with the
// host's reply, or onReply(null, message) when it could not be had. The host writes the reply
// into a sealed shared-memory file and hands over its descriptor, so a large answer (the whole
// note list) crosses between the processes once, as bytes, and becomes a script string in one
// step here, instead of being built into a script string, serialized, copied and rebuilt on
// the way. (A buffer over the mapped file is not allowed in the web process, and copying into
// a typed array to decode in the page costs a second copy.)
//
// This library sees only WebKit's web-process API and GLib: nothing of the host is linked in.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <jsc/jsc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "product.h"

namespace {

WebKitWebExtension* g_extension = nullptr;

// Seals that make the file's bytes fixed: nobody may write, grow or shrink it while it is mapped.
constexpr int kNeededSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;

struct PendingCall {
    JSCValue* on_reply;
};

void call_back(JSCValue* on_reply, JSCValue* reply, const char* error) {
    JSCContext* context = jsc_value_get_context(on_reply);
    JSCValue* message =
        error ? jsc_value_new_string(context, error) : jsc_value_new_undefined(context);
    JSCValue* result = jsc_value_function_call(on_reply, JSC_TYPE_VALUE, reply, JSC_TYPE_VALUE,
                                               message, G_TYPE_NONE);
    if (result) g_object_unref(result);
    g_object_unref(message);
}

void fail(JSCValue* on_reply, const std::string& error) {
    JSCValue* null = jsc_value_new_null(jsc_value_get_context(on_reply));
    call_back(on_reply, null, error.c_str());
    g_object_unref(null);
}

// The reply's text as a script string: read from the sealed file the host sent, or, where the
// host could not make one, from the message itself.
JSCValue* reply_text(JSCContext* context, WebKitUserMessage* reply, std::string& error) {
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        return jsc_value_new_string(context, g_variant_get_string(parameters, nullptr));
    }
    GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
    if (!fds || g_unix_fd_list_get_length(fds) != 1 || !parameters ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT64)) {
        error = "the host's reply carries no answer";
        return nullptr;
    }
    GError* fd_error = nullptr;
    int fd = g_unix_fd_list_get(fds, 0, &fd_error);
    if (fd < 0) {
        error = std::string("the host's answer cannot be opened: ") + fd_error->message;
        g_error_free(fd_error);
        return nullptr;
    }
    JSCValue* text = nullptr;
    struct stat info {};
    const uint64_t size = g_variant_get_uint64(parameters);
    const int seals = fcntl(fd, F_GET_SEALS);
    if (fstat(fd, &info) != 0 || seals < 0 || (seals & kNeededSeals) != kNeededSeals) {
        error = "the host's answer is not a sealed file";
    } else if (static_cast<uint64_t>(info.st_size) != size || size == 0) {
        error = "the host's answer is not the size it says";
    } else {
        void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (bytes == MAP_FAILED) {
            error = std::string("the host's answer cannot be read: ") + std::strerror(errno);
        } else {
            GBytes* view = g_bytes_new_static(bytes, size);
            text = jsc_value_new_string_from_bytes(context, view);
            g_bytes_unref(view);
            munmap(bytes, size);
        }
    }
    close(fd);
    return text;
}

void on_host_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PendingCall*>(data);
    GError* error = nullptr;
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (!reply) {
        fail(call->on_reply, std::string("the host did not answer: ") + error->message);
        g_error_free(error);
    } else {
        std::string why;
        JSCValue* text =
            g_strcmp0(webkit_user_message_get_name(reply), frostpad::kSharedReplyMessage) == 0
                ? reply_text(jsc_value_get_context(call->on_reply), reply, why)
                : nullptr;
        if (text) {
            call_back(call->on_reply, text, nullptr);
            g_object_unref(text);
        } else {
            fail(call->on_reply, why.empty() ? "the host's reply is of another kind" : why);
        }
        g_object_unref(reply);
    }
    g_object_unref(call->on_reply);
    delete call;
}

void request_shared(const char* text, JSCValue* on_reply, gpointer page_id) {
    if (!jsc_value_is_function(on_reply)) return;
    WebKitWebPage* page = webkit_web_extension_get_page(g_extension, GPOINTER_TO_SIZE(page_id));
    if (!page) {
        fail(on_reply, "the page is gone");
        return;
    }
    if (!text || !g_utf8_validate(text, -1, nullptr)) {
        fail(on_reply, "requests must be sent as JSON text");
        return;
    }
    WebKitUserMessage* message =
        webkit_user_message_new(frostpad::kSharedRequestMessage, g_variant_new_string(text));
    auto* call = new PendingCall{static_cast<JSCValue*>(g_object_ref(on_reply))};
    webkit_web_page_send_message_to_view(page, message, nullptr, on_host_reply, call);
}

// Only the app's own pages get the function; the host checks the caller again.
bool is_app_page(const char* uri) { return uri && g_str_has_prefix(uri, "app:"); }

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    if (!webkit_frame_is_main_frame(frame) || !is_app_page(webkit_frame_get_uri(frame))) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(
        context, frostpad::kSharedRequestFunction, G_CALLBACK(request_shared),
        GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 2, G_TYPE_STRING,
        JSC_TYPE_VALUE);
    jsc_context_set_value(context, frostpad::kSharedRequestFunction, function);
    g_object_unref(function);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_extension = extension;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
