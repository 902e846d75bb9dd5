#!/usr/bin/python3
"""A desktop for the test display: one window of the desktop type under every other window,
so what shows through a window's surface is plain to see. Plain: near-black. Light:
near-white. Busy: bright coloured stripes and squares, with edges everywhere, the way a
photo or a full desktop is.

Usage: dark_desktop.py WIDTH HEIGHT [busy|light]. Prints "shown" once mapped; runs until
killed.
"""
import signal
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

BUSY_COLOURS = [
    (0.93, 0.33, 0.24),
    (0.98, 0.78, 0.20),
    (0.22, 0.66, 0.42),
    (0.16, 0.44, 0.86),
    (0.55, 0.27, 0.78),
    (0.95, 0.95, 0.95),
    (0.10, 0.10, 0.12),
]


def draw_busy(_widget, cr):
    width = _widget.get_allocated_width()
    height = _widget.get_allocated_height()
    stripe = 46
    for i, x in enumerate(range(-height, width, stripe)):
        cr.set_source_rgb(*BUSY_COLOURS[i % len(BUSY_COLOURS)])
        cr.move_to(x, 0)
        cr.line_to(x + stripe, 0)
        cr.line_to(x + stripe + height, height)
        cr.line_to(x + height, height)
        cr.close_path()
        cr.fill()
    for i, y in enumerate(range(20, height, 90)):
        for j, x in enumerate(range(20, width, 90)):
            cr.set_source_rgb(*BUSY_COLOURS[(i * 3 + j) % len(BUSY_COLOURS)])
            cr.rectangle(x, y, 34, 34)
            cr.fill()
    return True


def main():
    width, height = (int(v) for v in sys.argv[1:3])
    kind = sys.argv[3] if len(sys.argv) > 3 else "plain"
    busy = kind == "busy"
    if busy:
        # Without PyGObject's cairo bridge the draw handler fails on every frame and the
        # desktop stays a blank grey, which would pass for "busy": refuse to start instead.
        gi.require_foreign("cairo")
    window = Gtk.Window()
    window.set_type_hint(Gdk.WindowTypeHint.DESKTOP)
    window.move(0, 0)
    window.resize(width, height)
    if busy:
        area = Gtk.DrawingArea()
        area.connect("draw", draw_busy)
        window.add(area)
    else:
        grey = 0.94 if kind == "light" else 0.06
        window.override_background_color(Gtk.StateFlags.NORMAL, Gdk.RGBA(grey, grey, grey, 1))
    window.connect("map-event", lambda *_: print("shown", flush=True))
    window.show_all()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
    Gtk.main()


if __name__ == "__main__":
    main()
