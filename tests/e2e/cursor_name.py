#!/usr/bin/python3
"""Prints the name of the cursor the X server shows now (XFixesGetCursorImage), or an empty
line for a cursor made without a name. Named theme cursors (XcursorLibraryLoadCursor, which
GDK's gdk_cursor_new_from_name uses) carry their name.

Usage: cursor_name.py (on $DISPLAY).
"""
import ctypes
import ctypes.util
import sys


class XFixesCursorImage(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short),
        ("y", ctypes.c_short),
        ("width", ctypes.c_ushort),
        ("height", ctypes.c_ushort),
        ("xhot", ctypes.c_ushort),
        ("yhot", ctypes.c_ushort),
        ("cursor_serial", ctypes.c_ulong),
        ("pixels", ctypes.POINTER(ctypes.c_ulong)),
        ("atom", ctypes.c_ulong),
        ("name", ctypes.c_char_p),
    ]


def load(name, soname):
    return ctypes.CDLL(ctypes.util.find_library(name) or soname)


def main():
    xlib = load("X11", "libX11.so.6")
    xfixes = load("Xfixes", "libXfixes.so.3")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryVersion.argtypes = [
        ctypes.c_void_p,
        ctypes.POINTER(ctypes.c_int),
        ctypes.POINTER(ctypes.c_int),
    ]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]

    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    major, minor = ctypes.c_int(6), ctypes.c_int(0)
    if not xfixes.XFixesQueryVersion(display, ctypes.byref(major), ctypes.byref(minor)):
        sys.exit("no XFIXES extension")
    if major.value < 2:
        sys.exit(f"XFIXES {major.value}.{minor.value} has no cursor names")
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        sys.exit("no cursor image")
    name = image.contents.name
    print(name.decode() if name else "")
    xlib.XFree(image)
    xlib.XCloseDisplay(display)


if __name__ == "__main__":
    main()
