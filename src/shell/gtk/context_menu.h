// The engine's own context menu. Frostpad's pages draw their menus themselves; what the engine
// would add (Back, Forward, Stop, Reload and the like) must never show, since Reload alone would
// throw away the open note's unsaved text. Only a text field keeps its editing entries.
#pragma once

#include <webkit2/webkit2.h>

namespace frostpad::shell::gtk {

// Whether an entry of the engine's menu over a text field may stay: cut, copy, paste, delete,
// select all and the input-method entries.
bool is_text_editing_action(WebKitContextMenuAction action);

// Trims `menu` to what may show and answers whether anything is left: nothing outside an
// editable element; inside one, the text-editing entries with separators only between them.
bool keep_context_menu(WebKitContextMenu* menu, bool editable);

// The web view's "context-menu" handler: TRUE (the menu is handled, nothing shows) unless
// keep_context_menu leaves entries.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                         WebKitHitTestResult* hit, gpointer data);

}  // namespace frostpad::shell::gtk
