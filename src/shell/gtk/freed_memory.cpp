#include "freed_memory.h"

#include <glib.h>
#include <malloc.h>

namespace frostpad::shell::gtk {

void trim_freed_memory_after(size_t bytes) {
    static bool scheduled = false;
    if (bytes < kTrimAfterBytes || scheduled) return;
    scheduled = true;
    // At low priority: after the reply has gone and its buffers are freed.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer) -> gboolean {
            scheduled = false;
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

}  // namespace frostpad::shell::gtk
