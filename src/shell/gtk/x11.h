// Xlib through GDK, without its macros leaking into our names: Xlib's `Status`
// would otherwise replace the host's own Status type.
#pragma once

#include <gdk/gdkx.h>

#undef Status
