#!/usr/bin/python3
"""Owns the X CLIPBOARD with a PNG picture and a text at once, as a browser or an office
program does after copying a picture with its caption (xclip offers only one target).

Usage: clipboard_owner.py PICTURE.png TEXT

Offers image/png and the usual text targets, prints "owner" once the clipboard is its own,
and exits when another program takes the clipboard or when it is killed.
"""
import signal
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

PNG = 1
TEXT = 2
TEXT_TARGETS = ["UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: clipboard_owner.py PICTURE.png TEXT")
    with open(sys.argv[1], "rb") as f:
        picture = f.read()
    text = sys.argv[2]

    clipboard = Gdk.Atom.intern("CLIPBOARD", False)
    owner = Gtk.Invisible()
    Gtk.selection_add_target(owner, clipboard, Gdk.Atom.intern("image/png", False), PNG)
    for target in TEXT_TARGETS:
        Gtk.selection_add_target(owner, clipboard, Gdk.Atom.intern(target, False), TEXT)

    def on_get(_widget, data, info, _time):
        if info == PNG:
            data.set(Gdk.Atom.intern("image/png", False), 8, picture)
        else:
            data.set_text(text, -1)

    def on_lost(*_args):
        Gtk.main_quit()
        return False

    owner.connect("selection-get", on_get)
    owner.connect("selection-clear-event", on_lost)
    if not Gtk.selection_owner_set(owner, clipboard, Gdk.CURRENT_TIME):
        sys.exit("clipboard_owner: could not take the clipboard")
    print("owner", flush=True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, Gtk.main_quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, Gtk.main_quit)
    Gtk.main()


if __name__ == "__main__":
    main()
