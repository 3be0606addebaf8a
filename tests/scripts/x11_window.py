#!/usr/bin/env python3
"""A top-level window of an X server, for the scripts' tests, through libX11
alone (the tools that do this are not among the packages the build installs).

  x11_window.py move NAME X Y   moves the (largest) shown top-level window titled NAME
                                to X,Y (no window manager: it goes there) and
                                waits until its program has handled every
                                event up to then: it answers a ping, as
                                programs answer window managers (60 s at most)
  x11_window.py place NAME      prints where it is: "X Y"
  x11_window.py titles          prints the title of each shown top-level window

Exit status 1 when no such window is shown (or it does not answer), 2 for a
usage error; DISPLAY names the server.
"""
import ctypes
import ctypes.util
import select
import sys
import time

xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


class Attributes(ctypes.Structure):
    # XWindowAttributes up to map_state, then room for the rest.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("rest", ctypes.c_long * 16)]


xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = Window
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XInternAtom.restype = Atom
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
xlib.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Attributes)]
xlib.XMoveWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int]
xlib.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
xlib.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
                                    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_void_p)]

IS_VIEWABLE = 2
CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


def title_of(display, window):
    """The window's title in UTF-8 (_NET_WM_NAME), else its WM_NAME; None without either."""
    name = xlib.XInternAtom(display, b"_NET_WM_NAME", 0)
    utf8 = xlib.XInternAtom(display, b"UTF8_STRING", 0)
    actual_type, actual_format = Atom(), ctypes.c_int()
    items, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if (xlib.XGetWindowProperty(display, window, name, 0, 4096, 0, utf8, ctypes.byref(actual_type),
                                ctypes.byref(actual_format), ctypes.byref(items), ctypes.byref(after),
                                ctypes.byref(data)) == 0 and data.value):
        title = ctypes.string_at(data.value, items.value).decode("utf-8", "replace")
        xlib.XFree(data)
        if actual_type.value == utf8:
            return title
    fetched = ctypes.c_char_p()
    if xlib.XFetchName(display, window, ctypes.byref(fetched)) and fetched.value is not None:
        title = fetched.value.decode("utf-8", "replace")
        xlib.XFree(fetched)
        return title
    return None


def shown_windows(display):
    """(window, title, x, y, area) of each shown top-level window, bottom first."""
    root = xlib.XDefaultRootWindow(display)
    root_return, parent, children, count = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
    if not xlib.XQueryTree(display, root, ctypes.byref(root_return), ctypes.byref(parent), ctypes.byref(children),
                           ctypes.byref(count)):
        return []
    shown = []
    for i in range(count.value):
        window = children[i]
        attributes = Attributes()
        if xlib.XGetWindowAttributes(display, window, ctypes.byref(attributes)) and \
                attributes.map_state == IS_VIEWABLE:
            shown.append((window, title_of(display, window), attributes.x, attributes.y,
                          attributes.width * attributes.height))
    if children:
        xlib.XFree(children)
    return shown


def shown_window(display, name):
    """The largest shown window of that title (a program may show small helper windows under its name)."""
    found = [(area, window, x, y) for window, title, x, y, area in shown_windows(display) if title == name]
    return max(found)[1:] if found else None


def answers_ping(display, window, seconds):
    """Pings the window's program and waits for its answer, which it sends once
    it has handled every event that came before the ping."""
    root = xlib.XDefaultRootWindow(display)
    xlib.XSelectInput(display, root, STRUCTURE_NOTIFY_MASK | SUBSTRUCTURE_NOTIFY_MASK)
    protocols = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
    ping = xlib.XInternAtom(display, b"_NET_WM_PING", 0)
    stamp = int(time.monotonic() * 1000) & 0x7FFFFFFF
    event = Event()
    event.client.type = CLIENT_MESSAGE
    event.client.window = window
    event.client.message_type = protocols
    event.client.format = 32
    event.client.data[0] = ping
    event.client.data[1] = stamp
    event.client.data[2] = window
    xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    xlib.XSync(display, 0)
    deadline = time.monotonic() + seconds
    descriptor = xlib.XConnectionNumber(display)
    while time.monotonic() < deadline:
        while xlib.XPending(display):
            answer = Event()
            xlib.XNextEvent(display, ctypes.byref(answer))
            if (answer.type == CLIENT_MESSAGE and answer.client.message_type == protocols
                    and answer.client.data[0] == ping and answer.client.data[1] == stamp):
                return True
        select.select([descriptor], [], [], 0.2)
    return False


def main(arguments):
    usage = {"move": 4, "place": 2, "titles": 1}
    if not arguments or usage.get(arguments[0]) != len(arguments):
        print(__doc__, file=sys.stderr)
        return 2
    display = xlib.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 1
    if arguments[0] == "titles":
        for _, title, _, _, _ in shown_windows(display):
            if title is not None:
                print(title)
        return 0
    name = arguments[1]
    found = shown_window(display, name)
    if not found:
        print(f"no window titled {name!r} is shown", file=sys.stderr)
        return 1
    window, x, y = found
    if arguments[0] == "place":
        print(x, y)
        return 0
    xlib.XMoveWindow(display, window, int(arguments[2]), int(arguments[3]))
    xlib.XSync(display, 0)
    if not answers_ping(display, window, 60):
        print(f"the window titled {name!r} did not answer a ping in 60 s", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
