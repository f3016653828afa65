// The desktop portal's global shortcuts, as a Wayland session's desktop offers
// them, against a stand-in portal on a private session bus (no desktop's own
// portal runs on this machine): the real program, on Xvfb, told by its
// environment that the session is Wayland.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { App, startXvfb, waitFor } from './support/app.js';
import { startFakePortal, startSessionBus } from './support/session-bus.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const env = { x: null, bus: null, portal: null, apps: [] };

const waylandEnv = () => ({
  DBUS_SESSION_BUS_ADDRESS: env.bus.address,
  XDG_SESSION_TYPE: 'wayland',
  WAYLAND_DISPLAY: '',
  QT_QPA_PLATFORM: 'xcb',
});

async function launch(extraEnv) {
  const app = await App.launch({ display: env.x.display, env: extraEnv });
  env.apps.push(app);
  return app;
}

beforeAll(async () => {
  env.x = await startXvfb();
  env.bus = await startSessionBus();
}, 60_000);

afterAll(async () => {
  for (const app of env.apps) {
    await app.stop();
    app.cleanup();
  }
  await env.portal?.stop();
  await env.bus?.stop();
  await env.x?.stop();
});

// desktop_info once the layer helper has had its say: in these Wayland
// sessions there is no compositor, so the helper finds no layer shell.
const settledDesktopInfo = (app) =>
  waitFor(
    async () => {
      const answer = await app.pages.main.invoke(COMMANDS.desktopInfo);
      return answer.ok?.session === 'wayland' && answer.ok.layer_shell === null ? null : answer;
    },
    { what: 'the layer helper heard from' },
  );

const foldWay = (app) => app.pages.main.evaluate(`document.getElementById('keys-fold').dataset.way`);

describe('the session as the control page is told it', { timeout: 120_000 }, () => {
  test.each([
    ['an X11 session', { XDG_SESSION_TYPE: 'x11', WAYLAND_DISPLAY: '' }, 'x11'],
    ['a Wayland session whose desktop has no portal', null, 'wayland'],
  ])('%s', async (_, extra, session) => {
    const app = await launch(extra ?? waylandEnv());
    expect(await settledDesktopInfo(app)).toEqual({
      ok: { session, layer_shell: session === 'x11' ? null : false, portal_shortcuts: false, gnome_extension: null },
    });
    await waitFor(async () => (await foldWay(app)) !== undefined, { what: 'the keys fold' });
    expect(await foldWay(app)).toBe(session === 'x11' ? 'x11' : 'commands');
    await app.stop();
  });
});

describe('with the portal', { timeout: 120_000 }, () => {
  let app;
  let main;
  const events = () => main.evaluate('window.__keys');

  beforeAll(async () => {
    env.portal = await startFakePortal(env.bus.address);
    app = await launch(waylandEnv());
    main = app.pages.main;
    await main.evaluate(`window.__keys = [];
      for (const name of ${JSON.stringify([EVENTS.hotkey, EVENTS.pulseKey, EVENTS.escapeKey])}) window.__VANTELO__.listen(name, (p) => window.__keys.push([name, p]));
      true`);
  }, 60_000);

  const binds = () => env.portal.calls().filter((c) => c.call === 'BindShortcuts');
  const triggers = (bind) => bind.shortcuts.map(([id, props]) => [id, props.preferred_trigger ?? null]);

  test('desktop_info says the desktop binds the keys, and the fold says so', async () => {
    expect(await settledDesktopInfo(app)).toEqual({
      ok: { session: 'wayland', layer_shell: false, portal_shortcuts: true, gnome_extension: null },
    });
    await waitFor(async () => (await foldWay(app)) === 'portal', { what: 'the fold to name the portal' });
    // Nothing is asked of the desktop before the page registers keys.
    expect(env.portal.calls()).toEqual([]);
  });

  test("the host's keys are offered as the preferred triggers of arm and pulse", async () => {
    expect(await main.invoke(COMMANDS.setHotkeys, { arm: 'shift+alt+a', pulse: 'Alt+Shift+B' })).toEqual({ ok: null });
    await waitFor(() => binds().length === 1, { what: 'BindShortcuts' });
    expect(env.portal.calls()[0].call).toBe('CreateSession');
    const [bind] = binds();
    expect(bind.known).toBe(true);
    expect(triggers(bind)).toEqual([
      ['arm', 'ALT+SHIFT+a'],
      ['pulse', 'ALT+SHIFT+b'],
      ['escape', null],
    ]);
    expect(bind.shortcuts.every(([, props]) => typeof props.description === 'string')).toBe(true);
    // The same keys again ask nothing more of the desktop.
    await main.invoke(COMMANDS.setHotkeys, { arm: 'Alt+Shift+A', pulse: 'Alt+Shift+B' });
    await main.invoke(COMMANDS.desktopInfo); // one round trip after the call
    expect(binds()).toHaveLength(1);
  });

  test('each activation becomes its event; one of another session is ignored', async () => {
    const cases = [
      ['activate arm', [EVENTS.hotkey, { action: 'arm' }]],
      ['activate pulse', [EVENTS.pulseKey, null]],
      ['activate escape', [EVENTS.escapeKey, null]],
    ];
    for (const [line, event] of cases) {
      const seen = (await events()).length;
      env.portal.send(line);
      await waitFor(async () => (await events()).length > seen, { what: line });
      expect((await events()).slice(seen)).toEqual([event]);
    }
    const seen = (await events()).length;
    env.portal.send('activate-elsewhere arm');
    env.portal.send('activate nothing');
    env.portal.send('activate pulse');
    await waitFor(async () => (await events()).length > seen, { what: 'the pulse after the strays' });
    expect((await events()).slice(seen)).toEqual([[EVENTS.pulseKey, null]]);
  });

  test("the guest's escape key is offered too, keeping the host's", async () => {
    await main.invoke(COMMANDS.setHotkeys, { arm: 'Control+Alt+Shift+G', pulse: null });
    await waitFor(() => binds().length === 2, { what: 'a second BindShortcuts' });
    expect(triggers(binds()[1])).toEqual([
      ['arm', 'ALT+SHIFT+a'],
      ['pulse', 'ALT+SHIFT+b'],
      ['escape', 'CTRL+ALT+SHIFT+g'],
    ]);
    await waitFor(
      () =>
        /desktop shortcuts: offered arm=ALT\+SHIFT\+a pulse=ALT\+SHIFT\+b escape=CTRL\+ALT\+SHIFT\+g; the desktop bound 3\n/.test(
          app.log(),
        ),
      { what: 'the binding in the log' },
    );
  });
});
