#!/usr/bin/env python3
"""Watches a launch of Talvo on this X display for a main window shown empty.

    launch-frames.py [SECONDS]

Every ~25 ms it looks for Talvo's main window among the window manager's clients (named
"Talvo", at least its least size: the splash card and the talk pill are smaller) and, while
it is viewable, reads its pixels on a grid. A frame in which most of them are pure black is
the window shown before it drew anything (the bare screen under it is black); the page's
own colours are never pure black. Parts another window covers (the splash card) read black
too, hence "most". It prints when the window came into view and how long it showed black,
and exits 1 when it showed black at all or never came into view. It stops a second after
the window first showed something else, or after SECONDS (10). Needs libX11 and a window
manager that keeps _NET_CLIENT_LIST (openbox).
"""
import ctypes
import sys
import time

seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
least = (420, 520)  # the main window's least size
blackShare = 0.75  # the splash card covers a sixth of the window

x11 = ctypes.CDLL("libX11.so.6")
Display = ctypes.c_void_p
Window = ctypes.c_ulong


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):  # its leading fields, all that is read
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


x11.XOpenDisplay.restype = Display
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [Display]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [Display, ctypes.c_char_p, ctypes.c_int]
x11.XGetWindowProperty.argtypes = [Display, Window, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                   ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_void_p)]
x11.XGetWindowAttributes.argtypes = [Display, Window, ctypes.POINTER(XWindowAttributes)]
x11.XFetchName.argtypes = [Display, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [Display, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [Display, ctypes.c_int]

# A window that goes between two requests is an X error, which would end this process.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, Display, ctypes.c_void_p)
ignoreErrors = ErrorHandler(lambda display, error: 0)
x11.XSetErrorHandler(ignoreErrors)

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("launch-frames: no X display")
root = x11.XDefaultRootWindow(display)
clientList = x11.XInternAtom(display, b"_NET_CLIENT_LIST", 0)
isViewable = 2
zPixmap = 2


def clients():
    kind, size, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.c_void_p()
    if x11.XGetWindowProperty(display, root, clientList, 0, 1024, 0, 0, ctypes.byref(kind), ctypes.byref(size),
                              ctypes.byref(count), ctypes.byref(left), ctypes.byref(data)) != 0 or not data:
        return []
    windows = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
    x11.XFree(data)
    return windows


def mainWindow():
    """The main window's id and size while it is viewable, else None."""
    for window in clients():
        attributes = XWindowAttributes()
        if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
            continue
        if attributes.map_state != isViewable or attributes.width < least[0] or attributes.height < least[1]:
            continue
        name = ctypes.c_char_p()
        if x11.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
            named = name.value == b"Talvo"
            x11.XFree(name)
            if named:
                return window, attributes.width, attributes.height
    return None


def blackShareOf(window, width, height):
    """The share of pure black pixels on a 40 x 30 grid of the window; None when unreadable."""
    image = x11.XGetImage(display, window, 0, 0, width, height, 0xFFFFFFFF, zPixmap)
    if not image:
        return None
    try:
        picture = image.contents
        if picture.bits_per_pixel != 32:
            return None
        pixels = ctypes.string_at(picture.data, picture.bytes_per_line * picture.height)
        black = samples = 0
        for row in range(30):
            y = (row * 2 + 1) * picture.height // 60
            for column in range(40):
                x = (column * 2 + 1) * picture.width // 80
                at = y * picture.bytes_per_line + x * 4
                samples += 1
                black += pixels[at:at + 3] == b"\0\0\0"
        return black / samples
    finally:
        x11.XDestroyImage(image)


start = time.monotonic()
seen = shown = None
blackSince = None
blackMs = 0.0
blackFrames = 0
while time.monotonic() - start < seconds:
    now = time.monotonic()
    found = mainWindow()
    share = blackShareOf(*found) if found else None
    x11.XSync(display, 0)
    if share is not None:
        if seen is None:
            seen = now
        if share >= blackShare:
            blackFrames += 1
            if blackSince is None:
                blackSince = now
        else:
            if blackSince is not None:
                blackMs += (now - blackSince) * 1000
                blackSince = None
            if shown is None:
                shown = now
    if shown is not None and now - shown > 1:
        break
    time.sleep(0.025)
if blackSince is not None:
    blackMs += (time.monotonic() - blackSince) * 1000

if seen is None:
    print("launch-frames: the main window never came into view")
    sys.exit(1)
print("launch-frames: the main window came into view %.0f ms in and showed black in %d frames (%.0f ms)"
      % ((seen - start) * 1000, blackFrames, blackMs))
sys.exit(1 if blackFrames else 0)
