// Native dialogs for the pages: message and confirmation boxes, save and open choosers.
// Each answers when the user closes it; the event loop runs on meanwhile.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell.h"

namespace frostpad::shell::gtk {

void show_message_box(GtkWindow* parent, const std::string& title, const std::string& message,
                      MessageKind kind, std::function<void()> closed);
// An error box with no parent window, run until the user closes it (its own main loop).
void show_error_and_wait(const std::string& title, const std::string& message);
// The same with a choice of buttons; the index of the one pressed, or -1.
int show_choice_and_wait(const std::string& title, const std::string& message,
                         const std::vector<std::string>& buttons, size_t default_button);
void show_confirm_box(GtkWindow* parent, const std::string& title, const std::string& message,
                      std::function<void(bool confirmed)> answered);

// The chosen paths (one at most for a save or a single open), or std::nullopt when the user
// cancelled.
using ChooserAnswer = std::function<void(const std::optional<std::vector<std::string>>& paths)>;
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, ChooserAnswer chosen);
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, ChooserAnswer chosen);

}  // namespace frostpad::shell::gtk
