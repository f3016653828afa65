#!/usr/bin/python3
"""A stand-in for the desktop portal's GlobalShortcuts interface (version 1)
on the session bus in DBUS_SESSION_BUS_ADDRESS, for tests on machines where
no desktop's portal can run.

It answers CreateSession and BindShortcuts the way the portal does (a request
object whose Response signal carries the result) and prints one JSON line per
call it gets on standard output. A line "activate ID" on standard input emits
Activated for shortcut ID in the last session; "activate-elsewhere ID" emits it
for a session that is not the client's."""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.GlobalShortcuts"


def report(**fields):
    print(json.dumps(fields), flush=True)


def plain(value):
    """D-Bus values as JSON."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, dbus.UInt32, dbus.UInt64, dbus.Int32, dbus.Int64)):
        return int(value)
    return str(value)


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.session = None
        self.requests = []

    def request_path(self, sender, options):
        token = str(options.get("handle_token", "t"))
        return "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)

    def answer_later(self, path, results):
        request = Request(self.bus, path)
        self.requests.append(request)
        GLib.idle_add(lambda: request.Response(dbus.UInt32(0), results) and False)

    @dbus.service.method(IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        report(call="CreateSession", options=plain(options))
        path = self.request_path(sender, options)
        token = str(options.get("session_handle_token", "s"))
        self.session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        self.answer_later(path, {"session_handle": dbus.String(self.session)})
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        report(call="BindShortcuts", session=str(session), known=str(session) == self.session,
               shortcuts=plain(shortcuts), parent=str(parent))
        path = self.request_path(sender, options)
        self.answer_later(path, {"shortcuts": dbus.Array(shortcuts, signature="(sa{sv})")})
        return dbus.ObjectPath(path)

    @dbus.service.signal(IFACE, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == IFACE and name == "version":
            return dbus.UInt32(1, variant_level=1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(1)} if interface == IFACE else {}


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(BUS_NAME, bus)
    portal = Portal(bus)

    pending = b""

    # Raw reads: a buffered reader would keep lines that came together until
    # the next wake-up, which may never come.
    def on_input(fd, _condition):
        nonlocal pending
        chunk = os.read(fd, 4096)
        if not chunk:
            loop.quit()
            return False
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            verb, _, shortcut = line.decode().strip().partition(" ")
            if verb in ("activate", "activate-elsewhere") and portal.session:
                session = portal.session if verb == "activate" else PATH + "/session/other/x"
                portal.Activated(dbus.ObjectPath(session), shortcut, dbus.UInt64(1), {})
                report(call="Activated", id=shortcut, session=session)
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    report(ready=True, name=str(name.get_name()))
    loop.run()


if __name__ == "__main__":
    main()
