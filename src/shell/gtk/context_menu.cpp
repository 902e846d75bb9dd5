/*
 * Cuts WebKit's context menu down to text editing entries, and suppresses it where the click was
 * not on editable content or no such entry is left. The signal handler reads the hit test, the
 * filter edits the menu in place, and its result decides whether WebKit shows it.
 */
#include "context_menu.h"

#include <vector>

namespace frostpad::shell::gtk {

bool is_text_editing_action(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
            return true;
        default:
            return false;
    }
}

bool keep_context_menu(WebKitContextMenu* menu, bool editable) {
    if (!editable) {
        webkit_context_menu_remove_all(menu);
        return false;
    }
    // A snapshot: removing an item changes the menu's own list.
    std::vector<WebKitContextMenuItem*> items;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        items.push_back(static_cast<WebKitContextMenuItem*>(node->data));
    }
    WebKitContextMenuItem* pending_separator = nullptr;
    bool kept_any = false;
    // With Cut, separator, Reload, separator, Paste, the first separator waits, Reload and the
    // second separator go, and Paste confirms the first, leaving Cut, separator, Paste.
    for (WebKitContextMenuItem* item : items) {
        if (webkit_context_menu_item_is_separator(item)) {
            // Only a separator between two kept entries stays.
            if (!kept_any || pending_separator) {
                webkit_context_menu_remove(menu, item);
            } else {
                pending_separator = item;
            }
            continue;
        }
        if (is_text_editing_action(webkit_context_menu_item_get_stock_action(item))) {
            kept_any = true;
            pending_separator = nullptr;
        } else {
            webkit_context_menu_remove(menu, item);
        }
    }
    // A separator still pending here has no kept entry after it and would end the menu.
    if (pending_separator) webkit_context_menu_remove(menu, pending_separator);
    return kept_any;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
    const bool editable = hit != nullptr && webkit_hit_test_result_context_is_editable(hit);
    // TRUE tells WebKit the signal is handled, so no menu appears; FALSE lets it show the filtered
    // one.
    return keep_context_menu(menu, editable) ? FALSE : TRUE;
}

}  // namespace frostpad::shell::gtk
