// Shortcuts on Wayland desktops, as a user there meets them: headless sway
// and KWin, a native Wayland window in front (the call, say), and the real
// app on XWayland joined to a room on the real relay as the host. The
// desktop's own shortcut settings run `vantelo --arm` and `--pulse`, which
// reach the running instance whatever window is in front. On KWin the
// desktop's real portal (xdg-desktop-portal with its KDE backend) runs in the
// session, and the keys are bound through it. On both, a real key press
// bound in the desktop's own settings runs the commands.
import { execFile, execFileSync } from 'node:child_process';
import {
  chownSync,
  constants,
  existsSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { Socket } from 'node:net';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startRelay } from '../relay/client-harness.js';
import { App, vanteloBinary, waitFor } from './support/app.js';
import { enterRoom, waitForControlText, controlText } from './support/room.js';
import { startTestWindow } from './support/wayland-clients.js';
import { rawGuest } from './support/raw-guest.js';
import { compositorMissing, useWaylandDesktop } from './support/use-wayland.js';
import { sessionEnv } from './support/wayland.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const run = promisify(execFile);
const ARMED = 'Pointing — they can see the wisp';
// The evdev code of the Meta key, as the native window reports its keys.
const KEY_LEFTMETA = 125;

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

// Keys bound in sway's own settings, as a user binds them (`bindsym KEY exec
// vantelo ARG`), added at run time through sway's IPC. `bindings` maps a key
// to ARG; `runAction(ARG)` runs the command. A binding's command runs as
// sway's user. As root the test runs sway under an unprivileged account
// (sway refuses root) while the app stays root, and `vantelo --arm` reaches
// only an instance of its own user, by design. So the binding hands ARG to
// the test through a fifo in the session's runtime folder, and the test runs
// `vantelo ARG` as the app's user: the key press, sway's binding firing
// while another window has focus, and the command reaching the running
// instance are all real; only the change of user is stood in for. Resolves
// with `ran` (the commands' results, in order) and `close`.
async function bindSwayKeys(session, bindings, runAction) {
  const fifo = join(session.runtimeDir, 'shortcuts');
  execFileSync('mkfifo', ['-m', '600', fifo]);
  const { uid, gid } = statSync(session.runtimeDir);
  chownSync(fifo, uid, gid);
  // Read and write, so that it never sees an end between two key presses.
  const reader = new Socket({ fd: openSync(fifo, constants.O_RDWR | constants.O_NONBLOCK), writable: false });
  const ran = [];
  let partial = '';
  reader.on('data', (chunk) => {
    const lines = (partial + chunk).split('\n');
    partial = lines.pop();
    for (const arg of lines) ran.push(runAction(arg));
  });
  for (const [key, arg] of Object.entries(bindings)) {
    await run('swaymsg', [`bindsym ${key} exec echo ${arg} > ${fifo}`], { env: session.env });
  }
  return {
    exitCodes: async () => (await Promise.all(ran)).map((result) => result.code),
    close: () => reader.destroy(),
  };
}

// On KWin the shortcuts are custom ones of Plasma's shortcut settings, which
// the compositor reads at start (see startKwin): each runs `FOLDER/vantelo
// ARG`, a script written once the app is up that runs `vantelo ARG` with the
// app's home, as the user's own shell would, and notes its exit code. KWin
// runs as the app's user, so here nothing is stood in for.
function kwinShortcuts(folder, keys) {
  return Object.fromEntries(
    Object.entries(keys).map(([key, arg]) => [`vantelo${arg}`, { key, exec: `${join(folder, 'vantelo')} ${arg}` }]),
  );
}

function bindKwinKeys(folder, app) {
  const ran = join(folder, 'ran');
  writeFileSync(
    join(folder, 'vantelo'),
    `#!/bin/sh\nexport HOME='${app.home}' XDG_CONFIG_HOME='${app.home}/.config'\n'${vanteloBinary()}' "$@"\necho $? >> '${ran}'\n`,
    { mode: 0o755 },
  );
  const codes = () => (existsSync(ran) ? readFileSync(ran, 'utf8').split('\n').filter(Boolean).map(Number) : []);
  return {
    exitCodes: () => waitFor(() => codes().length >= 3 && codes(), { what: 'the shortcuts run' }),
    close: () => {},
  };
}

// The keys bound in each desktop's settings to `vantelo ARG`, and the keys
// the virtual keyboard presses for them.
const BOUND = {
  sway: { arm: ['Mod4+F9', 'super+f9'], pulse: ['Mod4+F10', 'super+f10'] },
  kwin: { arm: ['Meta+F9', 'super+f9'], pulse: ['Meta+F10', 'super+f10'] },
};

describe.each([
  ['sway', false],
  ['kwin', true],
])('on %s', (name, portal) => {
  const missing = compositorMissing(name);
  if (missing) {
    test.skip(`${name}: ${missing}`, () => {});
    return;
  }
  const bound = BOUND[name];
  const keyArgs = { [bound.arm[0]]: '--arm', [bound.pulse[0]]: '--pulse' };
  const shortcutFolder = name === 'kwin' ? mkdtempSync(join(tmpdir(), 'vantelo-shortcuts-')) : null;
  const screen = shortcutFolder ? { shortcuts: kwinShortcuts(shortcutFolder, keyArgs) } : {};
  const env = useWaylandDesktop(name, { app: false, screen });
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
    if (shortcutFolder) rmSync(shortcutFolder, { recursive: true, force: true });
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
      ok: {
        session: 'wayland',
        layer_shell: Boolean(process.env.VANTELO_LAYER_HELPER),
        portal_shortcuts: portal,
        gnome_extension: null,
      },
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

  test('a key bound in the desktop settings arms, pulses and disarms with a native window in front', async () => {
    const keys =
      name === 'sway'
        ? await bindSwayKeys(env.session, keyArgs, (arg) => action(env.session, app, arg))
        : bindKwinKeys(shortcutFolder, app);
    try {
      const mark = native.mark();
      const pulses = guest.sent('c').length;
      await env.input.key(bound.arm[1]);
      await waitForControlText(app, 'armed-text', ARMED);
      await env.input.key(bound.pulse[1]);
      await waitFor(() => guest.sent('c').length === pulses + 1, { what: 'the pulse at the guest' });
      await env.input.key(bound.arm[1]);
      await waitForControlText(app, 'armed-text', 'Not pointing');
      expect(await keys.exitCodes()).toEqual([0, 0, 0]);
      // The native window kept the keyboard all along, and the desktop took
      // the bound keys for itself: the window saw no F9 or F10 go down (KWin
      // lets their release through, which a client that saw no press drops).
      const seen = native.since(mark);
      expect(seen.filter((e) => e.ev.startsWith('keyboard'))).toEqual([]);
      expect(seen.filter((e) => e.ev === 'key' && e.pressed && e.key !== KEY_LEFTMETA)).toEqual([]);
      expect(native.hasKeyboard()).toBe(true);
    } finally {
      keys.close();
    }
  }, 120_000);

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
