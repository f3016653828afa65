// GNOME under Wayland, against a stand-in GNOME Shell with Vantelo's
// extension on a private session bus (tools/fake_gnome_shell.py speaks
// docs/GNOME.md): the real program on Xvfb, told by its environment that the
// session is GNOME on Wayland. With the extension running, the overlay's and
// the pointer's lines and the keys go through it; without, the app carries on
// with its X overlay and the control page says what to do.
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { App, startXvfb, waitFor } from './support/app.js';
import { startFakeGnomeShell, startSessionBus } from './support/session-bus.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const INSTALL = 'Install the Vantelo GNOME extension, enable it in Extensions, then log out and in';

const env = { x: null, bus: null };

const gnomeEnv = () => ({
  DBUS_SESSION_BUS_ADDRESS: env.bus.address,
  XDG_SESSION_TYPE: 'wayland',
  XDG_CURRENT_DESKTOP: 'ubuntu:GNOME',
  WAYLAND_DISPLAY: '',
  QT_QPA_PLATFORM: 'xcb',
});

beforeAll(async () => {
  env.x = await startXvfb();
  env.bus = await startSessionBus();
}, 60_000);

afterAll(async () => {
  await env.bus?.stop();
  await env.x?.stop();
});

const desktopInfo = async (app) => (await app.pages.main.invoke(COMMANDS.desktopInfo)).ok;
const pageText = (app, id) => app.pages.main.evaluate(`document.getElementById('${id}').textContent`);

describe('without the extension running', { timeout: 120_000 }, () => {
  test.each(['missing', 'error'])('%s: the X overlay, and the control page says what to do', async (state) => {
    const shell = await startFakeGnomeShell(env.bus.address, state);
    const app = await App.launch({ display: env.x.display, env: gnomeEnv() });
    try {
      // The layer helper, where the build has one, finds no compositor here.
      const info = await waitFor(
        async () => {
          const seen = await desktopInfo(app);
          return seen.layer_shell === null ? null : seen;
        },
        { what: 'the layer helper heard from' },
      );
      expect(info).toEqual({ session: 'wayland', layer_shell: false, portal_shortcuts: false, gnome_extension: state });
      await waitFor(async () => (await pageText(app, 'desktop-extension-note')) === INSTALL, {
        what: 'the instruction on the control page',
      });
      expect(await pageText(app, 'desktop-overlay-note')).toMatch(/are lost/);
      const said = app
        .log()
        .split('\n')
        .filter((line) => line.includes(INSTALL));
      expect(said).toHaveLength(1);
      expect(said[0]).toContain(`vantelo@vantelo.org is ${state}`);
      expect(shell.calls()).toEqual([{ call: 'GetExtensionInfo', uuid: 'vantelo@vantelo.org' }]);
    } finally {
      await app.stop();
      app.cleanup();
      await shell.stop();
    }
  });
});

describe('with the extension running', { timeout: 120_000 }, () => {
  let shell;
  let app;
  let main;
  let home;
  const sends = () =>
    shell
      .calls()
      .filter((c) => c.call === 'Send')
      .map((c) => c.line);
  const opens = () => shell.calls().filter((c) => c.call === 'Open');
  const heard = () => main.evaluate('window.__heard');
  const waitSent = (match, what) =>
    waitFor(() => sends().find((line) => expect.objectContaining(match).asymmetricMatch(line)), { what });

  beforeAll(async () => {
    shell = await startFakeGnomeShell(env.bus.address, 'active');
    home = mkdtempSync(join(tmpdir(), 'vantelo-home-'));
    await shell.sent(`token-file ${join(home, 'shell-token')}`);
    app = await App.launch({ display: env.x.display, home, env: gnomeEnv() });
    main = app.pages.main;
    const names = [EVENTS.hotkey, EVENTS.pulseKey, EVENTS.escapeKey, EVENTS.hotkeysRefused, EVENTS.cursor];
    await main.evaluate(`window.__heard = [];
      for (const name of ${JSON.stringify(names)}) window.__VANTELO__.listen(name, (p) => window.__heard.push([name, p]));
      true`);
  }, 60_000);

  afterAll(async () => {
    await app?.stop();
    app?.cleanup();
    await shell?.stop();
  });

  // Sends a report and waits until the page has heard one more event.
  const reportAndHear = async (line) => {
    const seen = (await heard()).length;
    await shell.sent(`report ${line}`);
    await waitFor(async () => (await heard()).length > seen, { what: `an event for ${line}` });
    return (await heard()).slice(seen);
  };

  test('opens a session with the token it wrote, in a file only the user can read', async () => {
    await waitFor(() => opens().some((o) => o.ok), { what: 'an Open' });
    const [open] = opens();
    expect(open).toMatchObject({ matches: true, mode: 0o600, ok: true });
    expect(open.token).toMatch(/^[0-9a-f]{64}$/);
    expect(readFileSync(join(home, 'shell-token'), 'utf8')).toBe(open.token);
    const info = await waitFor(
      async () => {
        const seen = await desktopInfo(app);
        return seen.layer_shell === true ? seen : null;
      },
      { what: 'the extension ready' },
    );
    expect(info).toEqual({ session: 'wayland', layer_shell: true, portal_shortcuts: false, gnome_extension: 'active' });
    await waitFor(
      async () => (await main.evaluate(`document.getElementById('keys-fold').dataset.way`)) === 'extension',
      {
        what: 'the keys fold',
      },
    );
    expect(await pageText(app, 'desktop-extension-note')).toBe('');
    // The extension stands in for the layer helper: none is started.
    expect(app.log()).not.toContain('layer: starting');
  });

  test('the overlay and its marks go to the extension as the layer lines', async () => {
    await main.invoke(COMMANDS.openOverlay, { x: 0, y: 0, w: 1440, h: 900 });
    await waitSent({ op: 'overlay', show: true, output: 'XWAYLAND0' }, 'the overlay shown');
    const marks = [
      [COMMANDS.draw, 'wisp', { x: 0.25, y: 0.5, a: 1 }],
      [COMMANDS.pulse, 'pulse', { x: 0.5, y: 0.5, b: 1 }],
      [COMMANDS.text, 'text', { m: 'n1', x: 0.1, y: 0.2, s: 'héllo', end: 0, keep: 0 }],
    ];
    for (const [command, name, payload] of marks) {
      expect(await main.invoke(command, { payload })).toEqual({ ok: null });
      await waitSent({ op: 'event', name, payload }, `${name} sent`);
    }
    await main.invoke(COMMANDS.closeOverlay);
    await waitSent({ op: 'overlay', show: false }, 'the overlay hidden');
  });

  test("the armed pointer is read from the extension's reports", async () => {
    expect(await main.invoke(COMMANDS.setPointerArea, { area: { x: 100, y: 100, w: 400, h: 300 } })).toEqual({
      ok: null,
    });
    expect(await main.invoke(COMMANDS.startCursorStream)).toEqual({ ok: null });
    await waitSent({ op: 'pointer', rect: { x: 100, y: 100, w: 400, h: 300 } }, 'the pointer area');
    const events = await reportAndHear('{"ev":"pointer","x":150.5,"y":200,"left":1,"right":0}');
    expect(events).toEqual([
      [EVENTS.cursor, expect.objectContaining({ x: 150.5, y: 200, clicks: { left: 1, right: 0 } })],
    ]);
    await main.invoke(COMMANDS.stopCursorStream);
    await main.invoke(COMMANDS.setPointerArea, { area: null });
    await waitSent({ op: 'pointer', rect: null }, 'the pointer area dropped');
  });

  test('the keys are bound by the shell, and each press becomes its event; a stranger is not heard', async () => {
    expect(await main.invoke(COMMANDS.setHotkeys, { arm: 'Alt+Shift+A', pulse: 'alt+shift+b' })).toEqual({ ok: null });
    await waitSent({ op: 'keys', bind: { arm: '<Alt><Shift>a', pulse: '<Alt><Shift>b', escape: null } }, 'keys');
    await main.invoke(COMMANDS.setHotkeys, { arm: 'Control+Alt+Shift+G', pulse: null });
    await waitSent(
      { op: 'keys', bind: { arm: '<Alt><Shift>a', pulse: '<Alt><Shift>b', escape: '<Control><Alt><Shift>g' } },
      'the escape key added',
    );
    const cases = [
      ['arm', [EVENTS.hotkey, { action: 'arm' }]],
      ['pulse', [EVENTS.pulseKey, null]],
      ['escape', [EVENTS.escapeKey, null]],
    ];
    for (const [action, event] of cases)
      expect(await reportAndHear(`{"ev":"key","action":"${action}"}`)).toEqual([event]);

    // Another program on the bus sending the same report to the app.
    await shell.sent('report-elsewhere {"ev":"key","action":"arm"}');
    expect(await reportAndHear('{"ev":"key","action":"pulse"}')).toEqual([[EVENTS.pulseKey, null]]);
  });

  test('a key the shell will not bind comes back as a key error, and the log says which', async () => {
    const events = await reportAndHear('{"ev":"keys","bound":["arm","escape"],"taken":["pulse"],"invalid":[]}');
    const message = 'Alt+Shift+B is already taken by the desktop or another program: choose another key';
    expect(events).toEqual([[EVENTS.hotkeysRefused, { message }]]);
    await waitFor(async () => (await pageText(app, 'status-text')).includes(message), {
      what: 'the refusal in the status line',
    });
    expect(app.log()).toContain(`GNOME Shell extension: keys not bound: ${message}`);
  });

  test('the extension leaving is the helper gone; back, it is opened again and told the keys', async () => {
    await main.invoke(COMMANDS.openOverlay, { x: 0, y: 0, w: 1440, h: 900 });
    const before = sends().length;
    await shell.sent('leave');
    await waitFor(async () => (await desktopInfo(app)).layer_shell === null, { what: 'the session lost' });
    expect(app.log()).toContain('GNOME Shell extension: left the session bus');
    await shell.sent('return');
    await waitFor(() => opens().filter((o) => o.ok).length === 2, { what: 'a second Open' });
    expect(opens()[1].token).toBe(opens()[0].token);
    await waitFor(
      () =>
        sends()
          .slice(before)
          .some((l) => l.op === 'keys') &&
        sends()
          .slice(before)
          .some((l) => l.op === 'overlay' && l.show),
      { what: 'the keys and the overlay again' },
    );
    expect((await desktopInfo(app)).layer_shell).toBe(true);
  });

  test('a refused session leaves the X roads, said once', async () => {
    await shell.sent('leave');
    await shell.sent('refuse');
    await shell.sent('return');
    await waitFor(() => opens().length === 3, { what: 'the third Open' });
    await waitFor(async () => (await desktopInfo(app)).layer_shell === false, { what: 'the session given up' });
    const refused = app
      .log()
      .split('\n')
      .filter((l) => l.includes('GNOME Shell extension: refused the session'));
    expect(refused).toHaveLength(1);
    expect(refused[0]).toContain('org.freedesktop.DBus.Error.AccessDenied');
    // Nothing goes out to a session that is not there.
    const before = shell.calls().length;
    await main.invoke(COMMANDS.draw, { payload: { x: 0.5, y: 0.5, a: 1 } });
    await main.invoke(COMMANDS.desktopInfo);
    expect(shell.calls().slice(before)).toEqual([]);
  });
});
