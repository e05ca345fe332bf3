#!/usr/bin/env python3
"""Plays the window manager's part for a test on a bare X server.

x11_close_window.py --hold: creates the WM_PROTOCOLS and WM_DELETE_WINDOW atoms and keeps the connection open
until killed. Programs only ask for these atoms if they exist, which on a server without a window manager they
do not, and the server forgets them when its last client leaves.
x11_close_window.py WINDOW: asks the window to close the way a window manager's close button does; exits with
status 1 when the window no longer exists.
"""
import ctypes
import ctypes.util
import signal
import sys


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x_errors = []


@ERROR_HANDLER
def record_error(_display, _event):
    # Xlib's default handler ends the process; a window that went away is an answer the caller acts on.
    x_errors.append(True)
    return 0


def main():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no display")

    if sys.argv[1] == "--hold":
        x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XFlush(display)
        print("ready", flush=True)
        signal.pause()
        return

    window = int(sys.argv[1], 0)
    x11.XSetErrorHandler(record_error)

    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XSync(display, 0)
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay(display)
    sys.exit(1 if x_errors else 0)


if __name__ == "__main__":
    main()
