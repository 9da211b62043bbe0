#!/usr/bin/python3
# What Talvo shows, read over AT-SPI (Talvo started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on
# a session bus whose org.a11y.Bus runs): the accessible names of its showing widgets, one a
# line, labels by their text. With --at NAME, only the screen centre "x y" of the first showing
# widget of that name, for xdotool; with --box NAME, the "x y width height" of that widget's
# part its ancestors leave in view (a widget pushed out of its parent's rect is clipped there);
# nothing when none shows. With --under NAME, the showing widgets within the first showing one of
# that name, one a line as "role: name", indented by depth: how a screen reader walks a list's
# rows and a card's buttons. Needs python3-dbus (Debian's python3, not another one on PATH).
#     shown-names.py [--at NAME | --box NAME | --under NAME]
import sys
import dbus

ACCESSIBLE = 'org.a11y.atspi.Accessible'
SHOWING = 25  # ATSPI_STATE_SHOWING, a bit of the state's first word

session = dbus.SessionBus()
address = session.get_object('org.a11y.Bus', '/org/a11y/bus').GetAddress(dbus_interface='org.a11y.Bus')
bus = dbus.bus.BusConnection(address)


def node(owner, path):
    return bus.get_object(owner, path, introspect=False)


def name(item):
    return str(item.Get(ACCESSIBLE, 'Name', dbus_interface='org.freedesktop.DBus.Properties'))


def extents(item):
    return item.GetExtents(dbus.UInt32(0), dbus_interface='org.a11y.atspi.Component')


def showing(owner, path, top=True, ancestors=()):
    """(name, item, its ancestors) of each showing widget under the application at owner/path,
    in tree order."""
    item = node(owner, path)
    try:
        if not top and not (item.GetState(dbus_interface=ACCESSIBLE)[0] >> SHOWING) & 1:
            return
        yield name(item), item, ancestors
        children = item.GetChildren(dbus_interface=ACCESSIBLE)
    except dbus.DBusException:  # gone while it was read
        return
    inner = ancestors if top else ancestors + (item,)
    for child_owner, child_path in children:
        yield from showing(str(child_owner), str(child_path), False, inner)


def clipped(item, ancestors):
    """The item's rect cut to each of its ancestors' rects."""
    left, top, width, height = extents(item)
    right, bottom = left + width, top + height
    for ancestor in ancestors:
        x, y, w, h = extents(ancestor)
        left, top, right, bottom = max(left, x), max(top, y), min(right, x + w), min(bottom, y + h)
    return left, top, max(right - left, 0), max(bottom - top, 0)


def role(item):
    return str(item.GetRoleName(dbus_interface=ACCESSIBLE))


mode = sys.argv[1] if len(sys.argv) > 2 and sys.argv[1] in ('--at', '--box', '--under') else None
wanted = sys.argv[2] if mode else None
registry = node('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')
for owner, path in registry.GetChildren(dbus_interface=ACCESSIBLE):
    if name(node(str(owner), str(path))).lower() != 'talvo':
        continue
    for shown, item, ancestors in showing(str(owner), str(path)):
        if wanted is None:
            if shown:
                print(shown)
        elif shown == wanted:
            if mode == '--under':
                depth = len(ancestors) + 1
                for inner, part, above in showing(item.bus_name, item.object_path, False, ancestors):
                    if len(above) >= depth:
                        print('  ' * (len(above) - depth) + role(part) + ': ' + inner)
            elif mode == '--box':
                print(*clipped(item, ancestors))
            else:
                x, y, width, height = extents(item)
                print(x + width // 2, y + height // 2)
            sys.exit(0)
