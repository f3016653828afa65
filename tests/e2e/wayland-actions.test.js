// Shortcuts on Wayland desktops, as a user there meets them: headless sway
// and KWin, a native Wayland window in front (the call, say), and the real
// app on XWayland joined to a room on the real relay as the host. The
// desktop's own shortcut settings run `vantelo --arm` and `--pulse`, which
// reach the running instance whatever window is in front. On KWin the
// desktop's real portal (xdg-desktop-portal with its KDE backend) runs in the
// session, and the keys are bound through it.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import WebSocket from 'ws';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startRelay } from '../relay/client-harness.js';
import { App, vanteloBinary, waitFor } from './support/app.js';
import { enterRoom, waitForControlText, controlText } from './support/room.js';
import { startTestWindow } from './support/wayland-clients.js';
import { compositorMissing, useWaylandDesktop } from './support/use-wayland.js';
import { sessionEnv } from './support/wayland.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const run = promisify(execFile);
const ARMED = 'Pointing — they can see the wisp';

// What a Plasma login does before any app starts: the session's programs,
// and the portal the bus starts for them, learn the Wayland display; then the
// portal is up, as it is on a running desktop.
async function startDesktopPortal(session) {
  const env = { ...session.env, QT_QPA_PLATFORM: 'wayland' };
  await run(
    'dbus-update-activation-environment',
    ['WAYLAND_DISPLAY', 'XDG_CURRENT_DESKTOP', 'XDG_RUNTIME_DIR', 'XDG_SESSION_TYPE', 'QT_QPA_PLATFORM'],
    { env },
  );
  await run(
    'gdbus',
    [
      'call',
      '--session',
      '--timeout',
      '60',
      '--dest',
      'org.freedesktop.portal.Desktop',
      '--object-path',
      '/org/freedesktop/portal/desktop',
      '--method',
      'org.freedesktop.DBus.Properties.Get',
      'org.freedesktop.portal.GlobalShortcuts',
      'version',
    ],
    { env },
  );
}

// A guest that only listens on the relay; `sent(kind)` lists what reached it.
async function rawGuest(relay, code) {
  const ws = new WebSocket(`${relay.url}/r/${code}?role=view&name=guest&hint=oc`);
  const received = [];
  ws.on('message', (data) => received.push(JSON.parse(data.toString())));
  await new Promise((ok) => ws.once('open', ok));
  ws.send(JSON.stringify({ k: 'geo', g: { w: 1280, h: 800, label: 'guest' } }));
  return { sent: (kind) => received.filter((m) => m.k === kind), close: () => ws.close() };
}

// `vantelo ...args` as the desktop's shortcut settings run it: the session's
// environment and the user's home.
function action(session, app, ...args) {
  const env = {
    ...process.env,
    ...sessionEnv(session),
    HOME: app.home,
    XDG_CONFIG_HOME: `${app.home}/.config`,
  };
  return new Promise((done) => {
    execFile(vanteloBinary(), args, { env, timeout: 30_000 }, (err, stdout, stderr) =>
      done({ code: err ? (err.code ?? err.signal) : 0, stdout, stderr }),
    );
  });
}

describe.each([
  ['sway', false],
  ['kwin', true],
])('on %s', (name, portal) => {
  const missing = compositorMissing(name);
  if (missing) {
    test.skip(`${name}: ${missing}`, () => {});
    return;
  }
  const env = useWaylandDesktop(name, { app: false });
  const code = name === 'sway' ? 'SWY234ACTS' : 'KWN234ACTS';
  let relay;
  let app;
  let guest;
  let native;

  beforeAll(async () => {
    if (portal) await startDesktopPortal(env.session);
    relay = await startRelay();
    app = await App.launch({ display: env.session.display, env: sessionEnv(env.session) });
    await app.redirectRelay(relay.port);
    guest = await rawGuest(relay, code);
    await enterRoom(app, 'point', code);
    await waitForControlText(app, 'status-text', 'Connected — room is now full');
    // The user's own app in front, holding the keyboard.
    native = await startTestWindow(env.session, { color: '2060c0' });
    await native.waitEvent({ ev: 'shown' });
    await waitFor(() => native.hasKeyboard(), { what: 'keyboard focus at the native window' });
  }, 180_000);

  afterAll(async () => {
    guest?.close();
    await native?.stop();
    await app?.stop();
    app?.cleanup();
    await relay?.stop();
  });

  test('desktop_info tells the page what this desktop offers', async () => {
    // The overlay's layer is known once the layer helper has answered: there
    // is one when the build's helper runs, none when it cannot start.
    const info = await waitFor(
      async () => {
        const answer = await app.pages.main.invoke(COMMANDS.desktopInfo);
        return answer.ok?.layer_shell === null ? null : answer;
      },
      { what: 'the layer helper heard from' },
    );
    expect(info).toEqual({
      ok: { session: 'wayland', layer_shell: Boolean(process.env.VANTELO_LAYER_HELPER), portal_shortcuts: portal },
    });
    expect(await app.pages.main.evaluate(`document.getElementById('keys-fold').dataset.way`)).toBe(
      portal ? 'portal' : 'commands',
    );
  });

  test('with a native window in front, --arm arms and disarms and --pulse pulses', { timeout: 120_000 }, async () => {
    expect(await action(env.session, app, '--arm')).toEqual({ code: 0, stdout: '', stderr: '' });
    await waitForControlText(app, 'armed-text', ARMED);
    expect(await action(env.session, app, '--pulse')).toMatchObject({ code: 0 });
    await waitFor(() => guest.sent('c').length === 1, { what: 'the pulse at the guest' });
    expect(await action(env.session, app, '--arm')).toMatchObject({ code: 0 });
    await waitForControlText(app, 'armed-text', 'Not pointing');
    // The native window kept the keyboard all along.
    expect(native.hasKeyboard()).toBe(true);
  });

  test('--escape disarms and stays in the room', { timeout: 60_000 }, async () => {
    await action(env.session, app, '--arm');
    await waitForControlText(app, 'armed-text', ARMED);
    expect(await action(env.session, app, '--escape')).toMatchObject({ code: 0 });
    await waitForControlText(app, 'armed-text', 'Not pointing');
    expect(await controlText(app, 'status-text')).toBe('Connected — room is now full');
  });

  if (portal) {
    test("the desktop's portal took the host's keys", async () => {
      await waitFor(
        () =>
          /desktop shortcuts: offered arm=ALT\+SHIFT\+a pulse=ALT\+SHIFT\+b escape=; the desktop bound \d+\n/.test(
            app.log(),
          ),
        {
          what: 'the binding through the portal',
        },
      );
    });
  }
});
