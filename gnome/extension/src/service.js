// The extension's face on the session bus: org.vantelo.Shell1 at
// /org/vantelo/Shell. One caller at a time holds the session: the first to
// open it with the token the app wrote; everyone else is refused, and the
// reports go to the holder alone.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import { Session } from './session.js';
import { encode, readyReport, tokensEqual } from './protocol.js';
import { readToken } from './token-file.js';

const BUS_NAME = 'org.vantelo.Shell';
const OBJECT_PATH = '/org/vantelo/Shell';
const INTERFACE = 'org.vantelo.Shell1';
const VERSION = 1;
const ACCESS_DENIED = 'org.freedesktop.DBus.Error.AccessDenied';

const XML = `<node>
  <interface name="${INTERFACE}">
    <method name="Open"><arg type="s" name="token" direction="in"/><arg type="u" name="version" direction="out"/></method>
    <method name="Send"><arg type="s" name="line" direction="in"/></method>
    <method name="Close"/>
    <signal name="Report"><arg type="s" name="line"/></signal>
  </interface>
</node>`;

export class ShellService {
  constructor() {
    this.owner = null; // the unique bus name holding the session
    this.session = null;
    this.watch = 0;
    this.connection = Gio.DBus.session;
    this.exported = Gio.DBusExportedObject.wrapJSObject(XML, this);
    this.exported.export(this.connection, OBJECT_PATH);
    this.nameId = Gio.bus_own_name_on_connection(this.connection, BUS_NAME, Gio.BusNameOwnerFlags.NONE, null, null);
  }

  OpenAsync([token], invocation) {
    const sender = invocation.get_sender();
    if (this.owner) {
      invocation.return_dbus_error(ACCESS_DENIED, 'the session is held by another caller');
      return;
    }
    const expected = readToken();
    if (expected.error) {
      invocation.return_dbus_error(ACCESS_DENIED, `no session token: ${expected.error}`);
      return;
    }
    if (!tokensEqual(token, expected.token)) {
      invocation.return_dbus_error(ACCESS_DENIED, 'the token does not match');
      return;
    }
    this.owner = sender;
    try {
      this.report(encode(readyReport()));
      this.session = new Session(
        (line) => this.report(line),
        () => this.end(),
      );
    } catch (err) {
      logError(err, 'vantelo: cannot open a session');
      this.end();
      invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', `cannot open a session: ${err.message}`);
      return;
    }
    this.watch = Gio.bus_watch_name_on_connection(this.connection, sender, Gio.BusNameWatcherFlags.NONE, null, () =>
      this.end(),
    );
    invocation.return_value(new GLib.Variant('(u)', [VERSION]));
  }

  SendAsync([line], invocation) {
    if (!this.ownedBy(invocation)) return;
    invocation.return_value(null);
    try {
      this.session.handle(line);
    } catch (err) {
      logError(err, 'vantelo: a command failed');
      this.report(encode({ ev: 'error', message: `${line.slice(0, 40)}: ${err.message}` }));
    }
  }

  CloseAsync(_params, invocation) {
    if (!this.ownedBy(invocation)) return;
    this.end();
    invocation.return_value(null);
  }

  ownedBy(invocation) {
    if (this.owner && invocation.get_sender() === this.owner) return true;
    invocation.return_dbus_error(ACCESS_DENIED, 'no session of this caller');
    return false;
  }

  // Unicast: the reports are the owner's alone.
  report(line) {
    if (!this.owner) return;
    this.connection.emit_signal(this.owner, OBJECT_PATH, INTERFACE, 'Report', new GLib.Variant('(s)', [line]));
  }

  end() {
    if (this.watch) Gio.bus_unwatch_name(this.watch);
    this.watch = 0;
    this.session?.destroy();
    this.session = null;
    this.owner = null;
  }

  destroy() {
    this.end();
    Gio.bus_unown_name(this.nameId);
    this.exported.unexport();
  }
}
