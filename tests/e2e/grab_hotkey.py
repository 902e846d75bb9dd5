#!/usr/bin/python3
"""Another X client that wants Ctrl+Alt+G, for the end-to-end tests.

Grabs Ctrl+Alt+G on the root window of $DISPLAY with every lock-key variant (Caps Lock,
Num Lock, Scroll Lock), as a desktop's own hot-key tool does, through libX11 itself.
Prints "grabbed" when every variant is its own, or "taken <X error text>" when another
client holds any of them, then keeps the grab until killed.
"""
import ctypes
import signal

x11 = ctypes.CDLL("libX11.so.6")


class XErrorEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("resourceid", ctypes.c_ulong),
        ("serial", ctypes.c_ulong),
        ("error_code", ctypes.c_ubyte),
        ("request_code", ctypes.c_ubyte),
        ("minor_code", ctypes.c_ubyte),
    ]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(XErrorEvent))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                         ctypes.c_int, ctypes.c_int, ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
x11.XGetErrorText.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]

CONTROL, LOCK, MOD1, MOD2, MOD5 = 1 << 2, 1 << 1, 1 << 3, 1 << 4, 1 << 7
GRAB_MODE_ASYNC = 1
errors = []


@ERROR_HANDLER
def on_error(display, event):
    text = ctypes.create_string_buffer(256)
    x11.XGetErrorText(display, event.contents.error_code, text, len(text))
    errors.append(text.value.decode())
    return 0


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        raise SystemExit("cannot open the X display")
    x11.XSetErrorHandler(on_error)
    root = x11.XDefaultRootWindow(display)
    keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"g"))
    for locks in range(8):  # every combination of the three lock keys
        mask = (LOCK if locks & 1 else 0) | (MOD2 if locks & 2 else 0) | (MOD5 if locks & 4 else 0)
        x11.XGrabKey(display, keycode, CONTROL | MOD1 | mask, root, 0, GRAB_MODE_ASYNC,
                     GRAB_MODE_ASYNC)
    x11.XSync(display, 0)
    print(f"taken {errors[0]}" if errors else "grabbed", flush=True)
    signal.pause()


main()
