// Native dialogs for the pages: message and confirmation boxes, save and open choosers.
// The page's request is answered when the user closes the dialog.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "shell.h"

namespace frostpad::shell::gtk {

GtkFileChooserNative* make_save_chooser(GtkWindow* parent, const SaveDialogOptions& options);

struct OpenDialogOptions {
    std::string title;
    bool directory = false;
    bool multiple = false;
    std::vector<SaveDialogOptions::Filter> filters;
};

using DialogAnswer = std::function<void(const CommandAnswer&)>;

// kind: "info", "warning" or "error".
void show_message_box(GtkWindow* parent, const std::string& title, const std::string& message,
                      const std::string& kind, DialogAnswer answer);
// Answers "true" or "false".
void show_confirm_box(GtkWindow* parent, const std::string& title, const std::string& message,
                      DialogAnswer answer);
// Answers the chosen path as a JSON string, or null.
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, DialogAnswer answer);
// Answers a path, an array of paths (multiple) or null.
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, DialogAnswer answer);

}  // namespace frostpad::shell::gtk
