#!/usr/bin/python3
"""A stand-in for GNOME Shell with Vantelo's extension (docs/GNOME.md), on the
session bus in DBUS_SESSION_BUS_ADDRESS, for tests of the app's side where no
GNOME Shell runs.

org.gnome.Shell answers GetExtensionInfo for the extension as the first
argument says: missing (an empty answer), disabled, error or active. When
active, org.vantelo.Shell speaks the contract: Open checks the token against
the file named by a "token-file PATH" line, Send and Close act for the
session's owner only, and Report goes to that owner alone. After a successful
Open it reports ready and one output, as the extension does.

It prints one JSON line per call it gets, and takes commands on standard
input, one a line:
  token-file PATH    where the app writes its token
  refuse             answer every Open with AccessDenied from now on
  report JSON        emit Report(JSON) to the session's owner
  report-elsewhere JSON
                     emit the same from another connection of the bus, as
                     any other program could
  leave / return     release org.vantelo.Shell (the extension switched off)
                     and own it again
"""
import json
import os
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SHELL_NAME = "org.gnome.Shell"
SHELL_PATH = "/org/gnome/Shell"
EXTENSIONS_IFACE = "org.gnome.Shell.Extensions"
UUID = "vantelo@vantelo.org"
NAME = "org.vantelo.Shell"
PATH = "/org/vantelo/Shell"
IFACE = "org.vantelo.Shell1"
DENIED = "org.freedesktop.DBus.Error.AccessDenied"
OUTPUT = {"name": "XWAYLAND0", "x": 0, "y": 0, "w": 1440, "h": 900, "scale": 1}

STATES = {
    "missing": {},
    "disabled": {"uuid": UUID, "state": 2.0, "enabled": False},
    "error": {"uuid": UUID, "state": 3.0, "enabled": True, "error": "TypeError: x is undefined"},
    "active": {"uuid": UUID, "state": 1.0, "enabled": True},
}


def report(**fields):
    print(json.dumps(fields), flush=True)


class Denied(dbus.exceptions.DBusException):
    _dbus_error_name = DENIED


class Extensions(dbus.service.Object):
    def __init__(self, bus, state):
        super().__init__(bus, SHELL_PATH)
        self.state = state

    @dbus.service.method(EXTENSIONS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetExtensionInfo(self, uuid):
        report(call="GetExtensionInfo", uuid=str(uuid))
        return dbus.Dictionary(STATES[self.state] if uuid == UUID else {}, signature="sv")


class VanteloShell(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.owner = None
        self.token_file = None
        self.refusing = False
        bus.add_signal_receiver(self.name_changed, "NameOwnerChanged", "org.freedesktop.DBus")

    def name_changed(self, name, old, new):
        if name == self.owner and not new:
            report(event="owner-left")
            self.owner = None

    def emit(self, line, destination, bus=None):
        message = dbus.lowlevel.SignalMessage(PATH, IFACE, "Report")
        message.set_destination(destination)
        message.append(line, signature="s")
        (bus or self.bus).send_message(message)

    def only_owner(self, sender):
        if sender != self.owner:
            raise Denied("not the session's owner")

    @dbus.service.method(IFACE, in_signature="s", out_signature="u", sender_keyword="sender")
    def Open(self, token, sender=None):
        try:
            with open(self.token_file or "/nonexistent") as f:
                expected = f.read()
            mode = os.stat(self.token_file).st_mode & 0o777
        except OSError:
            expected, mode = None, None
        ok = not self.refusing and self.owner is None and expected is not None and token == expected
        report(call="Open", token=str(token), matches=token == expected, mode=mode, ok=ok)
        if not ok:
            raise Denied("no session for this caller")
        self.owner = sender
        # Said before the answer, as an extension may: the app listens first.
        self.emit(json.dumps({"ev": "ready", "layer_shell": True}), sender)
        self.emit(json.dumps({"ev": "outputs", "list": [OUTPUT]}), sender)
        return dbus.UInt32(1)

    @dbus.service.method(IFACE, in_signature="s", sender_keyword="sender")
    def Send(self, line, sender=None):
        self.only_owner(sender)
        message = json.loads(str(line))
        report(call="Send", line=message)
        if message.get("op") == "overlay":
            self.emit(json.dumps({"ev": "overlay", "shown": bool(message.get("show"))}), sender)

    @dbus.service.method(IFACE, sender_keyword="sender")
    def Close(self, sender=None):
        self.only_owner(sender)
        report(call="Close")
        self.owner = None


def main():
    state = sys.argv[1] if len(sys.argv) > 1 else "active"
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    other = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    shell_name = dbus.service.BusName(SHELL_NAME, bus)
    extensions = Extensions(bus, state)
    vantelo = VanteloShell(bus) if state == "active" else None
    names = {"vantelo": dbus.service.BusName(NAME, bus) if vantelo else None}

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
            verb, _, rest = line.decode().strip().partition(" ")
            if verb == "token-file":
                vantelo.token_file = rest
            elif verb == "refuse":
                vantelo.refusing = True
            elif verb == "report" and vantelo.owner:
                vantelo.emit(rest, vantelo.owner)
            elif verb == "report-elsewhere" and vantelo.owner:
                vantelo.emit(rest, vantelo.owner, other)
            elif verb == "leave":
                names["vantelo"] = None  # released as it goes
                vantelo.owner = None
            elif verb == "return":
                names["vantelo"] = dbus.service.BusName(NAME, bus)
            report(done=verb)
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    report(ready=True, shell=str(shell_name.get_name()), state=extensions.state)
    loop.run()


if __name__ == "__main__":
    main()
