/*
 * Carries a page's request from a WebKit user message to handle_request and brings the answer back
 * as a sealed memory file. serve_shared_requests connects on_user_message to a view; that handler
 * checks the message name, the calling window and the parameter type before it passes on the JSON
 * text. Its callback ends in reply_with, which writes the envelope through sealed_file_with and
 * puts it inside the message if that fails. load_pages_extension is separate start-up work that
 * points the web context at the extension's directory.
 */
#include "shared_reply.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "freed_memory.h"
#include "gobject_ptr.h"
#include "gtk_shell.h"
#include "gtk_window.h"
#include "operations.h"
#include "product.h"
#include "protocol.h"

namespace frostpad::shell::gtk {
namespace {

// Reads errno at the moment of the call, so callers build the text before close(), which may
// overwrite it.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void reply_with(WebKitUserMessage* message, const CommandAnswer& answer) {
    WebKitUserMessage* reply = nullptr;
    // A successful answer goes into the file as its envelope's three pieces, not copied into
    // an envelope first: the whole note list is tens of megabytes.
    const std::string error_envelope = answer.ok() ? std::string() : reply_envelope(answer);
    // The view points into error_envelope, which has to stay alive until the bytes are written.
    const std::string_view error_pieces[] = {error_envelope};
    auto fd = answer.ok() ? sealed_file_with(ok_envelope_pieces(answer.value()))
                          : sealed_file_with(error_pieces);
    if (fd) {
        GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd->first, 1);  // owns the descriptor now
        // The parameter is the byte count, a uint64; the fallback below sends a string, so the
        // type tells the two forms apart.
        reply = webkit_user_message_new_with_fd_list(kSharedReplyMessage,
                                                     g_variant_new_uint64(fd->second), fds);
        g_object_unref(fds);
    } else {
        // Without a file the envelope still goes, inside the message.
        std::fprintf(stderr, "frostpad: %s; the answer goes inside the message\n",
                     fd.error().c_str());
        reply = webkit_user_message_new(kSharedReplyMessage,
                                        g_variant_new_string(reply_envelope(answer).c_str()));
    }
    webkit_user_message_send_reply(message, reply);  // takes the floating reference
    trim_freed_memory_after(answer.ok() ? answer.value().size() : 0);
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    if (g_strcmp0(webkit_user_message_get_name(message), kSharedRequestMessage) != 0) return FALSE;
    auto& shell = *static_cast<GtkShell*>(data);
    GtkShellWindow* caller = shell.window_for_own_page(view);
    if (!caller) {
        reply_with(message, make_error("not the page of a Frostpad window"));
        return TRUE;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // g_variant_get_string below needs a string variant, and a message may carry no parameters at
    // all.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        reply_with(message, make_error("requests must be sent as JSON text"));
        return TRUE;
    }
    // A command that answers later (a dialog) keeps the message until then.
    g_object_ref(message);
    // The callback gives back the reference taken above, so it has to run exactly once: a second
    // run would use a released message, and none would leak it.
    handle_request(
        shell, *caller, g_variant_get_string(parameters, nullptr), shell.registrations().on_command,
        [message](const CommandAnswer& answer) {
            reply_with(message, answer);
            g_object_unref(message);
        },
        std::nullopt, shell.registrations().on_command_in_parts);
    return TRUE;
}

}  // namespace

// Pieces "ab" and "cde" give a size of 5. The writes leave the file offset at the end, so a reader
// must map the file or seek back first. The failure paths after creation close the descriptor
// themselves.
Result<std::pair<int, size_t>> sealed_file_with(std::span<const std::string_view> pieces) {
    int fd = memfd_create("frostpad-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return make_error(errno_text("cannot make a shared answer file"));
    size_t size = 0;
    for (std::string_view piece : pieces) {
        size += piece.size();
        while (!piece.empty()) {
            ssize_t wrote = write(fd, piece.data(), piece.size());
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                std::string error = errno_text("cannot write the shared answer file");
                close(fd);
                return make_error(error);
            }
            // A short write keeps the rest for the next round: 4 of 10 bytes written leaves 6.
            piece.remove_prefix(static_cast<size_t>(wrote));
        }
    }
    // Sealing comes last because F_SEAL_WRITE would make the writes above fail; F_SEAL_SEAL then
    // fixes the set of seals.
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        std::string error = errno_text("cannot seal the shared answer file");
        close(fd);
        return make_error(error);
    }
    return std::pair{fd, size};
}

std::string pages_extension_directory(const std::string& program_dir) {
    for (const char* relative : {"pages-extension", "../lib/frostpad"}) {
        GCharPtr dir(g_build_filename(program_dir.c_str(), relative, nullptr));
        GCharPtr file(g_build_filename(dir.get(), kPagesExtensionFile, nullptr));
        if (g_file_test(file.get(), G_FILE_TEST_IS_REGULAR)) {
            // Removes the "..", so "/usr/bin/../lib/frostpad" becomes "/usr/lib/frostpad".
            GCharPtr canonical(g_canonicalize_filename(dir.get(), nullptr));
            return canonical.get();
        }
    }
    return {};
}

void load_pages_extension(WebKitWebContext* context) {
    GCharPtr program(g_file_read_link("/proc/self/exe", nullptr));
    GCharPtr program_dir(program ? g_path_get_dirname(program.get()) : nullptr);
    std::string dir = program_dir ? pages_extension_directory(program_dir.get()) : std::string();
    if (dir.empty()) {
        std::fprintf(stderr,
                     "frostpad: %s is not installed beside the program; large answers "
                     "take the slower way\n",
                     kPagesExtensionFile);
        return;
    }
    webkit_web_context_set_web_extensions_directory(context, dir.c_str());
}

// The handler keeps a plain pointer to the shell, which must outlive the view's signals.
void serve_shared_requests(GtkShell& shell, WebKitWebView* view) {
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &shell);
}

}  // namespace frostpad::shell::gtk
