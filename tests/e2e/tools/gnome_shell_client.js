// A test's hands on a headless GNOME Shell, over the session bus:
//  - an app's side of the extension's contract (org.vantelo.Shell1), as
//    the app speaks it: Open, Send, Close, and the Report signals it gets;
//  - screenshots through the shell's own Screenshot interface, which
//    answers only a few well-known names: this tool owns one of them;
//  - pointer and keyboard through mutter's RemoteDesktop, with a
//    ScreenCast stream of the monitor so that the pointer moves to absolute
//    places.
// One JSON command a line on stdin ({"do": ...}); one JSON answer a line on
// stdout ({"re": ..., "ok": true} or {"re": ..., "error": ...}), and
// {"report": LINE} for every Report signal this caller receives.
//
//   gjs -m gnome_shell_client.js [--screenshots]
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import system from 'system';

const bus = Gio.DBus.session;
const out = new Gio.DataOutputStream({ base_stream: new Gio.UnixOutputStream({ fd: 1, close_fd: false }) });
const print = (object) => out.put_string(`${JSON.stringify(object)}\n`, null);

function call(name, path, iface, method, args, type = null) {
  return new Promise((resolve, reject) => {
    bus.call(name, path, iface, method, args, type, Gio.DBusCallFlags.NONE, -1, null, (conn, result) => {
      try {
        resolve(conn.call_finish(result).deepUnpack());
      } catch (err) {
        reject(err);
      }
    });
  });
}

const shell = (method, args, type) =>
  call('org.vantelo.Shell', '/org/vantelo/Shell', 'org.vantelo.Shell1', method, args, type);

bus.signal_subscribe(
  'org.vantelo.Shell',
  'org.vantelo.Shell1',
  'Report',
  '/org/vantelo/Shell',
  null,
  Gio.DBusSignalFlags.NONE,
  (_c, _sender, _path, _iface, _signal, params) => print({ report: params.deepUnpack()[0] }),
);

let input = null; // {session, stream}

async function startInput() {
  const [sessionPath] = await call(
    'org.gnome.Mutter.RemoteDesktop',
    '/org/gnome/Mutter/RemoteDesktop',
    'org.gnome.Mutter.RemoteDesktop',
    'CreateSession',
    null,
    GLib.VariantType.new('(o)'),
  );
  const session = (method, args) =>
    call('org.gnome.Mutter.RemoteDesktop', sessionPath, 'org.gnome.Mutter.RemoteDesktop.Session', method, args);
  const id = bus
    .call_sync(
      'org.gnome.Mutter.RemoteDesktop',
      sessionPath,
      'org.freedesktop.DBus.Properties',
      'Get',
      new GLib.Variant('(ss)', ['org.gnome.Mutter.RemoteDesktop.Session', 'SessionId']),
      null,
      0,
      -1,
      null,
    )
    .deepUnpack()[0]
    .deepUnpack();
  const [castPath] = await call(
    'org.gnome.Mutter.ScreenCast',
    '/org/gnome/Mutter/ScreenCast',
    'org.gnome.Mutter.ScreenCast',
    'CreateSession',
    new GLib.Variant('(a{sv})', [{ 'remote-desktop-session-id': new GLib.Variant('s', id) }]),
  );
  const [streamPath] = await call(
    'org.gnome.Mutter.ScreenCast',
    castPath,
    'org.gnome.Mutter.ScreenCast.Session',
    'RecordMonitor',
    new GLib.Variant('(sa{sv})', ['', {}]),
  );
  // Absolute motion is refused until the stream is up in PipeWire.
  const added = new Promise((resolve) => {
    const sub = bus.signal_subscribe(
      'org.gnome.Mutter.ScreenCast',
      'org.gnome.Mutter.ScreenCast.Stream',
      'PipeWireStreamAdded',
      streamPath,
      null,
      Gio.DBusSignalFlags.NONE,
      () => {
        bus.signal_unsubscribe(sub);
        resolve();
      },
    );
  });
  await session('Start', null);
  await added;
  input = { session, stream: streamPath };
}

async function handle(command) {
  switch (command.do) {
    case 'open': {
      const [version] = await shell('Open', new GLib.Variant('(s)', [command.token]));
      return { version };
    }
    case 'send':
      await shell('Send', new GLib.Variant('(s)', [command.line]));
      return {};
    case 'close':
      await shell('Close', null);
      return {};
    case 'screenshot': {
      const [ok, file] = await call(
        'org.gnome.Shell.Screenshot',
        '/org/gnome/Shell/Screenshot',
        'org.gnome.Shell.Screenshot',
        'ScreenshotArea',
        new GLib.Variant('(iiiibs)', [command.x, command.y, command.w, command.h, false, command.file]),
      );
      if (!ok) throw new Error('the shell took no screenshot');
      return { file };
    }
    case 'input':
      await startInput();
      return {};
    case 'move':
      await input.session(
        'NotifyPointerMotionAbsolute',
        new GLib.Variant('(sdd)', [input.stream, command.x, command.y]),
      );
      return {};
    case 'button':
      // evdev codes: 272 left, 273 right, 275 side, 276 extra.
      await input.session('NotifyPointerButton', new GLib.Variant('(ib)', [command.button, command.down]));
      return {};
    case 'key':
      await input.session('NotifyKeyboardKeysym', new GLib.Variant('(ub)', [command.keysym, command.down]));
      return {};
    default:
      throw new Error(`unknown command ${command.do}`);
  }
}

const loop = new GLib.MainLoop(null, false);
const stdin = new Gio.DataInputStream({ base_stream: new Gio.UnixInputStream({ fd: 0, close_fd: false }) });
let queue = Promise.resolve();

function readNext() {
  stdin.read_line_async(GLib.PRIORITY_DEFAULT, null, (stream, result) => {
    const [bytes] = stream.read_line_finish_utf8(result);
    if (bytes === null) {
      queue.then(() => loop.quit());
      return;
    }
    const command = JSON.parse(bytes);
    // In order: each answer belongs to the command before it.
    queue = queue.then(async () => {
      try {
        print({ re: command.do, ok: true, ...(await handle(command)) });
      } catch (err) {
        print({ re: command.do, error: err.message });
      }
    });
    readNext();
  });
}

// The name the shell's Screenshot interface lets in; owned before "ready".
if (system.programArgs.includes('--screenshots')) {
  Gio.bus_own_name_on_connection(
    bus,
    'org.gnome.Screenshot',
    Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
    () => print({ re: 'ready', ok: true }),
    () => print({ re: 'ready', error: 'org.gnome.Screenshot is taken' }),
  );
} else {
  print({ re: 'ready', ok: true });
}
readNext();
loop.run();
