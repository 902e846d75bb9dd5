#!/usr/bin/python3
"""A dark desktop for the test display: one near-black window of the desktop type under
every other window, so what shows through a window's surface is plain to see.

Usage: dark_desktop.py WIDTH HEIGHT. Prints "shown" once mapped; runs until killed.
"""
import signal
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    width, height = (int(v) for v in sys.argv[1:3])
    window = Gtk.Window()
    window.set_type_hint(Gdk.WindowTypeHint.DESKTOP)
    window.move(0, 0)
    window.resize(width, height)
    window.override_background_color(Gtk.StateFlags.NORMAL, Gdk.RGBA(0.06, 0.06, 0.06, 1))
    window.connect("map-event", lambda *_: print("shown", flush=True))
    window.show_all()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
    Gtk.main()


if __name__ == "__main__":
    main()
