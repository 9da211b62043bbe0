#!/usr/bin/python3
# A desktop notification server for scripts/desktop-trial: owns org.freedesktop.Notifications
# on the session bus, offers "actions" and "body", and writes each Notify it is sent to the
# file given, one JSON line each: {"id", "summary", "actions"}. Ends on SIGTERM.
# Needs Debian's python3 with python3-dbus and python3-gi.
import json, signal, sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = 'org.freedesktop.Notifications'
log = open(sys.argv[1], 'a', buffering=1)


class Server(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, '/org/freedesktop/Notifications')
        self.last = 0

    @dbus.service.method(NAME, in_signature='', out_signature='as')
    def GetCapabilities(self):
        return ['actions', 'body']

    @dbus.service.method(NAME, in_signature='susssasa{sv}i', out_signature='u')
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.last += 1
        id = int(replaces) or self.last
        log.write(json.dumps({'id': id, 'summary': str(summary), 'actions': [str(a) for a in actions]}) + '\n')
        return id

    @dbus.service.method(NAME, in_signature='u', out_signature='')
    def CloseNotification(self, id):
        self.NotificationClosed(id, 3)

    @dbus.service.method(NAME, in_signature='', out_signature='ssss')
    def GetServerInformation(self):
        return ('desktop-trial', 'Talvo', '1', '1.2')

    @dbus.service.signal(NAME, signature='uu')
    def NotificationClosed(self, id, reason):
        pass


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
server = Server(bus)
owned = dbus.service.BusName(NAME, bus, do_not_queue=True)
loop = GLib.MainLoop()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
loop.run()
