/*
 * Shows GTK message boxes and native file choosers and turns the user's response into a plain
 * answer. The functions that take a callback return at once: the callback moves into a heap
 * context that travels as the signal's data, and the response handler ends the dialog, calls the
 * callback and deletes the context. show_choice_and_wait works differently, running a nested main
 * loop on the caller's stack and returning the index of the pressed button.
 */
#include "dialogs.h"

#include "gobject_ptr.h"

namespace frostpad::shell::gtk {
namespace {

// Allocated by show_box and deleted by on_box_response, so the callback outlives the call that
// showed the box.
struct BoxContext {
    std::function<void(bool ok)> answer;
};

// Carries `multiple` along with the callback because the handler reads one name or a list of names
// depending on it.
struct ChooserContext {
    ChooserAnswer answer;
    bool multiple = false;
};

// Extensions come without their dot. "mp3" becomes the pattern "*.[mM][pP]3", and a filter with
// several extensions accepts a file that matches any one of them.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const std::string& extension : filter.extensions) {
            if (extension == "*") {
                gtk_file_filter_add_pattern(gtk_filter, "*");
                continue;
            }
            // Patterns are case-sensitive; accept PNG as well as png.
            std::string pattern = "*.";
            for (char c : extension) {
                char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
                // Equal for digits, punctuation and non-ASCII bytes, since the GLib calls change
                // ASCII letters only; these go in as they are.
                if (lower == upper) {
                    pattern += c;
                } else {
                    pattern += '[';
                    pattern += lower;
                    pattern += upper;
                    pattern += ']';
                }
            }
            gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    }
}

// Anything but OK counts as a refusal, including closing the box from its title bar, which GTK
// reports as a response of its own.
void on_box_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* context = static_cast<BoxContext*>(data);
    // The box goes first, so it is off the screen before the callback runs and perhaps opens
    // another. The context is a separate allocation and survives this.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    context->answer(response == GTK_RESPONSE_OK);
    delete context;
}

void on_chooser_response(GtkNativeDialog* chooser, gint response, gpointer data) {
    auto* context = static_cast<ChooserContext*>(data);
    // Stays empty on cancel. Accepting always fills it, so callers can tell a cancelled dialog
    // from an accepted one that gave no path.
    std::optional<std::vector<std::string>> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        paths.emplace();
        if (context->multiple) {
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
            for (GSList* item = files; item; item = item->next) {
                paths->push_back(static_cast<const char*>(item->data));
            }
            // The list and its strings both belong to this handler; the paths were copied out
            // above.
            g_slist_free_full(files, g_free);
        } else {
            GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
            // Null when the choice has no local file name; the answer is then an empty list, not a
            // cancel.
            if (file) paths->push_back(file.get());
        }
    }
    context->answer(paths);
    delete context;
    // Releases the reference gtk_file_chooser_native_new gave its caller. It comes last because
    // the paths are read from the chooser above.
    g_object_unref(chooser);
}

void show_box(GtkWindow* parent, const std::string& title, const std::string& message,
              GtkMessageType type, bool confirm, std::function<void(bool ok)> answer) {
    // The message is an argument to "%s" and not the format itself, so a text such as "50% done"
    // shows unchanged.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        GTK_BUTTONS_NONE, "%s", message.c_str());
    // In the interface's language whatever the system's: GTK's stock labels follow the locale.
    if (confirm) gtk_dialog_add_button(GTK_DIALOG(dialog), "取消", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", GTK_RESPONSE_OK);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    auto* context = new BoxContext{std::move(answer)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_box_response), context);
    gtk_widget_show(dialog);
}

// Returns the chooser configured but neither connected nor shown; its reference passes to the
// caller and is released in on_chooser_response.
GtkFileChooserNative* make_save_chooser(GtkWindow* parent, const SaveDialogOptions& options) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(options.title.empty() ? "保存" : options.title.c_str(), parent,
                                    GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
    GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(chooser);
    // The question about replacing an existing file is asked inside the chooser, before it reports
    // acceptance.
    gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
    if (!options.default_path.empty()) {
        const std::string& path = options.default_path;
        // "/home/a/note.md" opens in "/home/a" with "note.md" as the suggested name. A bare
        // "note.md" sets the name only and leaves the starting folder to GTK.
        if (g_path_is_absolute(path.c_str())) {
            GCharPtr folder(g_path_get_dirname(path.c_str()));
            gtk_file_chooser_set_current_folder(file_chooser, folder.get());
        }
        GCharPtr name(g_path_get_basename(path.c_str()));
        // Sets the text of the name field, which works for a file that does not exist yet.
        gtk_file_chooser_set_current_name(file_chooser, name.get());
    }
    add_filters(file_chooser, options.filters);
    return chooser;
}

}  // namespace

int show_choice_and_wait(const std::string& title, const std::string& message,
                         const std::vector<std::string>& buttons, size_t default_button) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_NONE, "%s", message.c_str());
    // In the interface's language whatever the system's: GTK's own labels follow the locale.
    for (size_t i = 0; i < buttons.size(); ++i) {
        // The button's index is its response id. GTK's predefined responses are all negative, so
        // the two cannot collide.
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<gint>(i));
    }
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // An index past the last button leaves the box without a default of our choosing.
    if (default_button < buttons.size()) {
        const auto response = static_cast<gint>(default_button);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), response);
        // The message's text takes the focus otherwise, and Return would press nothing.
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        if (button) gtk_widget_grab_focus(button);
    }
    // Blocks in a nested main loop, so other event sources still run meanwhile. It does not
    // destroy the dialog; the next line does.
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Let the window system take the box away before the program goes on or ends.
    while (gtk_events_pending()) gtk_main_iteration();
    // With two buttons, 0 and 1 come back as they are, while closing the box gives a negative
    // response and so -1.
    return response >= 0 && static_cast<size_t>(response) < buttons.size() ? response : -1;
}

void show_error_and_wait(const std::string& title, const std::string& message) {
    (void)show_choice_and_wait(title, message, {"关闭"}, 0);
}

void show_message_box(GtkWindow* parent, const std::string& title, const std::string& message,
                      MessageKind kind, std::function<void()> closed) {
    GtkMessageType type = kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                          : kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                         : GTK_MESSAGE_INFO;
    // A box with one button has nothing to tell but that it was closed, so the response is dropped
    // and `closed` runs either way.
    show_box(parent, title, message, type, false, [closed = std::move(closed)](bool) { closed(); });
}

void show_confirm_box(GtkWindow* parent, const std::string& title, const std::string& message,
                      std::function<void(bool confirmed)> answered) {
    show_box(parent, title, message, GTK_MESSAGE_QUESTION, true, std::move(answered));
}

void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, ChooserAnswer chosen) {
    GtkFileChooserNative* chooser = make_save_chooser(parent, options);
    // `false` makes the handler ask for a single name, so an accepted save gives one path at most.
    auto* context = new ChooserContext{std::move(chosen), false};
    g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), context);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, ChooserAnswer chosen) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        options.title.empty() ? "打开" : options.title.c_str(), parent,
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        options.directory ? "选择" : "打开", "取消");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
    if (options.directory) {
        // A folder is picked from a folder: the recent-files view lists none and takes no typed
        // path. The documents folder, else home.
        const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
        // The documents folder is null when none is configured, and a configured one may have been
        // deleted; both cases start at home.
        const char* start =
            documents && g_file_test(documents, G_FILE_TEST_IS_DIR) ? documents : g_get_home_dir();
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start);
    }
    add_filters(GTK_FILE_CHOOSER(chooser), options.filters);
    // Must carry the same value the chooser was given above, since the handler picks its way of
    // reading the result from it.
    auto* context = new ChooserContext{std::move(chosen), options.multiple};
    g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), context);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace frostpad::shell::gtk
