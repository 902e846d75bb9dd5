#!/usr/bin/python3
"""Listens to startup notification (the freedesktop.org protocol: _NET_STARTUP_INFO
client messages sent to the root window in 20-byte pieces) as a launcher's busy cursor
does, and prints each whole message on a line, e.g. 'remove: ID="..."'.

Usage: startup_spy.py. Prints "listening" first; runs until killed.
"""
import ctypes
import ctypes.util
import struct
import sys

CLIENT_MESSAGE = 33
PROPERTY_CHANGE_MASK = 1 << 22
# type, serial, send_event, display, window, message_type, format, data (64-bit Xlib).
CLIENT_MESSAGE_LAYOUT = "=i4xQi4xQQQi4x20s"


def main():
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("startup_spy: cannot open the display")
    begin = x11.XInternAtom(display, b"_NET_STARTUP_INFO_BEGIN", 0)
    more = x11.XInternAtom(display, b"_NET_STARTUP_INFO", 0)
    x11.XSelectInput(display, x11.XDefaultRootWindow(display), PROPERTY_CHANGE_MASK)
    x11.XSync(display, 0)
    print("listening", flush=True)

    pending = {}  # sender window -> bytes so far
    event = ctypes.create_string_buffer(192)
    while True:
        x11.XNextEvent(display, event)
        fields = struct.unpack_from(CLIENT_MESSAGE_LAYOUT, event.raw)
        kind, _, _, _, window, message_type, fmt, data = fields
        if kind != CLIENT_MESSAGE or fmt != 8 or message_type not in (begin, more):
            continue
        text = data if message_type == begin else pending.get(window, b"") + data
        if b"\0" in text:
            pending.pop(window, None)
            print(text.split(b"\0", 1)[0].decode("utf-8", "replace"), flush=True)
        else:
            pending[window] = text


if __name__ == "__main__":
    main()
