// The aim area follows a native call window on KWin, through scripts the app
// loads into KWin: the real app on XWayland, a native test window moved,
// resized, minimised and restored by a KWin script of the test's own, then
// closed.
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { GONE, HIDDEN, following, followsAsItMovesAndResizes } from './support/aim-follow.js';
import { waitForControlText } from './support/room.js';
import { startTestWindow } from './support/wayland-clients.js';
import { compositorMissing, useWaylandDesktop } from './support/use-wayland.js';

const TITLE = 'Call window';
const CODE = ''; // the aim area of an empty code field

describe('on KWin the aim area follows the call window', () => {
  const missing = compositorMissing('kwin');
  if (missing) {
    test.skip(`kwin: ${missing}`, () => {});
    return;
  }
  const env = useWaylandDesktop('kwin', { screen: { width: 1280, height: 800 } });
  let call;
  let scripts = 0;

  const gdbusTo = (dest, path, method, ...args) =>
    new Promise((done, fail) => {
      const argv = ['call', '--session', '--dest', dest, '--object-path', path, '--method', method, ...args];
      execFile('gdbus', argv, { env: env.session.env, timeout: 10_000 }, (err, stdout) =>
        err ? fail(new Error(`gdbus ${method}: ${err.message}`)) : done(stdout),
      );
    });
  const gdbus = (path, method, ...args) => gdbusTo('org.kde.KWin', path, method, ...args);
  const bus = (method, ...args) =>
    gdbusTo('org.freedesktop.DBus', '/org/freedesktop/DBus', `org.freedesktop.DBus.${method}`, ...args);
  // The app's unique name on the session bus.
  const appName = async () => {
    for (const name of (await bus('ListNames')).match(/:\d+\.\d+/g)) {
      const pid = await bus('GetConnectionUnixProcessID', name).catch(() => '');
      if (new RegExp(`\\b${env.app.child.pid}\\b`).test(pid)) return name;
    }
    throw new Error('the app is not on the session bus');
  };
  // Runs `body` inside KWin with `c` the call window, as a user's action would.
  const onCallWindow = async (body) => {
    const name = `test-${++scripts}`;
    const file = join(env.session.runtimeDir, `${name}.js`);
    writeFileSync(
      file,
      `workspace.clientList().forEach(function (c) { if (c.caption === ${JSON.stringify(TITLE)}) { ${body} } });\n`,
    );
    const loaded = await gdbus('/Scripting', 'org.kde.kwin.Scripting.loadScript', file, name);
    const id = /\((-?\d+),\)/.exec(loaded)?.[1];
    if (!id || id === '-1') throw new Error(`KWin did not load ${file}: ${loaded}`);
    await gdbus(`/${id}`, 'org.kde.kwin.Script.run');
    await gdbus('/Scripting', 'org.kde.kwin.Scripting.unloadScript', name);
  };
  const place = (x, y, w, h) => onCallWindow(`c.frameGeometry = { x: ${x}, y: ${y}, width: ${w}, height: ${h} };`);
  beforeAll(async () => {
    call = await startTestWindow(env.session, { title: TITLE, color: '2060c0' });
    await place(100, 100, 640, 400);
    await call.waitEvent({ ev: 'configure', w: 640, h: 400 });
  }, 60_000);

  afterAll(async () => {
    await call?.stop();
  });

  test('a box committed over the window follows it as it moves and resizes; no one but KWin moves it', () =>
    followsAsItMovesAndResizes(env.app, {
      code: CODE,
      title: TITLE,
      place,
      beforeMoving: async () => {
        // A report of the window from anyone but KWin is turned away.
        const forged = JSON.stringify({
          request: 2,
          presence: 'shown',
          id: 'x',
          title: 'Forged',
          x: 0,
          y: 0,
          w: 10,
          h: 10,
        });
        const app = await appName();
        await expect(
          gdbusTo(app, '/org/vantelo/KwinWindows', 'org.vantelo.KwinWindows.Window', forged),
        ).rejects.toThrow();
      },
    }));

  test('minimised the window is hidden; restored it is followed; closed it is gone', async () => {
    await onCallWindow('c.minimized = true;');
    await waitForControlText(env.app, 'aim-hint', HIDDEN);
    await onCallWindow('c.minimized = false;');
    await waitForControlText(env.app, 'aim-hint', following(TITLE));
    await call.stop();
    call = null;
    await waitForControlText(env.app, 'aim-hint', GONE);
  });
});
