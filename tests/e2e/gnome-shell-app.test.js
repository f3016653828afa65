// The real vantelo against the real extension in a headless GNOME Shell
// (support/gnome-shell.js), with a full-screen native window standing in for
// the call app. The shell has no XWayland here, so the app runs on an Xvfb of
// its own, on the shell's session bus and runtime folder, told by its
// environment that the session is GNOME on Wayland: everything it does on
// screen goes through the extension. The app is sent to a real relay on
// loopback, where a bare relay client stands in for the guest.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { App, startXvfb, waitFor } from './support/app.js';
import {
  BUTTON,
  ShellClient,
  clickAt,
  gnomeShellMissing,
  leaveOverview,
  pressKeys,
  startGnomeShell,
} from './support/gnome-shell.js';
import { startTestWindow } from './support/wayland-clients.js';
import { controlText, dragAimArea, enterRoom, waitForControlText } from './support/room.js';
import { rawGuest } from './support/raw-guest.js';
import { startRelay } from '../relay/client-harness.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const missing = gnomeShellMissing();
const WIDTH = 1440;
const HEIGHT = 900;
const AREA = { x: 200, y: 150, w: 800, h: 500 };
const CODE = 'GNRD3RM7PQ';
// Fractions travel as multiples of 1/4096, halves going up.
const onWire = (fraction) => Math.floor(fraction * 4096 + 0.5) / 4096;

describe.skipIf(missing)(`vantelo on GNOME Shell with its extension${missing ? ` (skipped: ${missing})` : ''}`, () => {
  let shell;
  let input;
  let window;
  let x;
  let app;
  let main;
  let relay;
  let guest;
  const heard = () => main.evaluate('window.__heard');

  beforeAll(async () => {
    shell = await startGnomeShell({ width: WIDTH, height: HEIGHT });
    input = await new ShellClient(shell.env).ready();
    await input.must({ do: 'input' });
    window = await startTestWindow(shell, { fullscreen: true, color: '2050c0' });
    await leaveOverview(input, window);
    relay = await startRelay();
    x = await startXvfb({ width: WIDTH, height: HEIGHT });
    app = await App.launch({
      display: x.display,
      env: {
        DBUS_SESSION_BUS_ADDRESS: shell.env.DBUS_SESSION_BUS_ADDRESS,
        XDG_RUNTIME_DIR: shell.runtimeDir,
        XDG_SESSION_TYPE: 'wayland',
        XDG_CURRENT_DESKTOP: 'GNOME',
        WAYLAND_DISPLAY: '',
        QT_QPA_PLATFORM: 'xcb',
      },
    });
    await app.redirectRelay(relay.port);
    main = app.pages.main;
    const names = [EVENTS.hotkey, EVENTS.pulseKey, EVENTS.hotkeysRefused, EVENTS.cursor];
    await main.evaluate(`window.__heard = [];
      for (const name of ${JSON.stringify(names)}) window.__VANTELO__.listen(name, (p) => window.__heard.push([name, p]));
      true`);
  }, 240_000);

  afterAll(async () => {
    guest?.close();
    await app?.stop();
    app?.cleanup();
    await input?.stop();
    await window?.stop();
    await shell?.stop();
    await x?.stop();
    await relay?.stop();
  });

  test("the extension is found, opened and stands in for the layer helper; the shell's monitor is the display", async () => {
    const info = await waitFor(
      async () => {
        const seen = (await main.invoke(COMMANDS.desktopInfo)).ok;
        return seen.layer_shell === true ? seen : null;
      },
      { what: 'the extension ready', timeout: 30_000 },
    );
    expect(info).toMatchObject({ session: 'wayland', layer_shell: true, gnome_extension: 'active' });
    const displays = (await main.invoke(COMMANDS.displays)).ok;
    expect(displays).toHaveLength(1);
    expect(displays[0]).toMatchObject({ x: 0, y: 0, w: WIDTH, h: HEIGHT, is_primary: true });
    expect(app.log()).not.toContain('layer: starting');
  });

  test('the keys fire while the native window has the keyboard, which keeps it', async () => {
    expect(await main.invoke(COMMANDS.setHotkeys, { arm: 'Control+Alt+A', pulse: 'Control+Alt+B' })).toEqual({
      ok: null,
    });
    // Arm and pulse; the escape key is the guest's.
    await waitFor(() => app.log().includes('GNOME Shell extension: keys bound: 2'), {
      what: 'the keys bound',
      timeout: 10_000,
    }).catch((err) => {
      throw new Error(`${err.message}\n${app.log().split('\n').slice(-20).join('\n')}`);
    });
    const mark = window.mark();
    for (const [key, event] of [
      ['a', [EVENTS.hotkey, { action: 'arm' }]],
      ['b', [EVENTS.pulseKey, null]],
    ]) {
      const seen = (await heard()).length;
      await pressKeys(input, 'Control_L', 'Alt_L', key);
      await waitFor(async () => (await heard()).length > seen, { what: `the ${key} key's event` });
      expect((await heard()).slice(seen)).toEqual([event]);
    }
    expect(window.hasKeyboard()).toBe(true);
    expect(window.since(mark).filter((e) => e.ev === 'keyboard-leave')).toEqual([]);
  });

  test('armed over the native window: its place and clicks come from the shell; disarmed, the window gets clicks again', async () => {
    await main.invoke(COMMANDS.setPointerArea, { area: AREA });
    await main.invoke(COMMANDS.startCursorStream);
    const lastCursor = async () =>
      (await heard())
        .filter(([name]) => name === EVENTS.cursor)
        .map(([, sample]) => sample)
        .at(-1);
    const mark = window.mark();
    await waitFor(
      async () => {
        await input.must({ do: 'move', x: 600, y: 400 });
        const sample = await lastCursor();
        return sample && sample.x === 600 && sample.y === 400;
      },
      { what: 'the pointer over the area as a cursor sample' },
    );
    const before = (await lastCursor()).clicks.left;
    await clickAt(input, 610, 410);
    await waitFor(async () => (await lastCursor()).clicks.left === before + 1, { what: 'the click counted' });
    expect(window.since(mark).filter((e) => e.ev === 'button')).toEqual([]);

    await main.invoke(COMMANDS.setPointerArea, { area: null });
    await main.invoke(COMMANDS.stopCursorStream);
    // The extension drops the area on its own time: clicks go on until one lands.
    const after = window.mark();
    await waitFor(
      async () => {
        await clickAt(input, 620, 420);
        return window.since(after).some((e) => e.ev === 'button' && e.button === BUTTON.left && e.pressed);
      },
      { what: 'a click on the window after disarming', interval: 200 },
    );
    expect(window.hasKeyboard()).toBe(true);
  });

  test('armed over the native window, the host sends the guest its fractions through the relay, nothing from outside the area; disarmed, the window gets clicks again', async () => {
    guest = await rawGuest(relay, CODE);
    const bound = () => app.log().split('GNOME Shell extension: keys bound: 2').length;
    const boundBefore = bound();
    // The arm key the earlier row showed the shell firing, chosen as a user would.
    await main.evaluate(`(() => { document.getElementById('hotkey').value = 'Control+Alt+A'; return true; })()`);
    await enterRoom(app, 'point', CODE);
    await waitForControlText(app, 'status-text', 'Connected — room is now full');
    await waitFor(() => bound() > boundBefore, { what: 'the keys bound at the welcome', timeout: 10_000 });
    // The aim window is the app's own, on its X server here (the shell has no
    // XWayland); the area it gives is in the same global points as the shell's.
    const aim = await dragAimArea(app, CODE, { w: WIDTH, h: HEIGHT }, [
      [300, 200],
      [500, 320],
      [800, 500],
      [1100, 700],
    ]);
    expect(aim.w).toBeGreaterThan(400);
    // The keys row pressed the arm key too: the key flips whatever it finds.
    const armWithKey = async (on) => {
      const wanted = on ? 'Pointing — they can see the wisp' : 'Not pointing';
      if ((await controlText(app, 'armed-text')) === wanted) return;
      await pressKeys(input, 'Control_L', 'Alt_L', 'a');
      await waitForControlText(app, 'armed-text', wanted);
    };
    await armWithKey(true);

    const inside = (fx, fy) => ({ x: Math.round(aim.x + fx * aim.w), y: Math.round(aim.y + fy * aim.h) });
    const wire = ({ x: px, y: py }) => ({ x: onWire((px - aim.x) / aim.w), y: onWire((py - aim.y) / aim.h) });
    const received = (from) => guest.sent('p', from).map(({ x: px, y: py, a }) => ({ x: px, y: py, a }));
    // The shell takes the area on its own time: the first move is sent again until it counts.
    const reach = (at, from, again = false) =>
      waitFor(
        async () => {
          if (again) await input.must({ do: 'move', ...at });
          return received(from).some((p) => p.x === wire(at).x && p.y === wire(at).y);
        },
        { what: `the guest to get (${at.x}, ${at.y}) as fractions`, interval: 200 },
      ).catch((err) => {
        throw new Error(`${err.message}; got ${JSON.stringify(received(from))}`);
      });

    const first = inside(0.25, 0.4);
    await reach(first, 0, true);
    let mark = guest.mark();
    for (const [fx, fy] of [
      [0.5, 0.5],
      [0.9, 0.1],
      [0.05, 0.95],
    ]) {
      const at = inside(fx, fy);
      await input.must({ do: 'move', ...at });
      await reach(at, mark);
    }
    expect(received(mark)).toEqual(
      [inside(0.5, 0.5), inside(0.9, 0.1), inside(0.05, 0.95)].map((at) => ({ ...wire(at), a: 1 })),
    );

    // Outside the area, on the window and at the screen's edges: nothing. The
    // shell takes moves in order, so once the move back inside has arrived,
    // every move outside has been seen.
    mark = guest.mark();
    for (const at of [
      { x: Math.round(aim.x) - 40, y: Math.round(aim.y) - 40 },
      { x: Math.round(aim.x + aim.w) + 30, y: Math.round(aim.y + aim.h / 2) },
      { x: 5, y: HEIGHT - 5 },
      { x: WIDTH - 5, y: 5 },
    ]) {
      await input.must({ do: 'move', ...at });
    }
    const back = inside(0.6, 0.7);
    await input.must({ do: 'move', ...back });
    await reach(back, mark);
    expect(received(mark)).toEqual([{ ...wire(back), a: 1 }]);

    await armWithKey(false);
    mark = guest.mark();
    const after = window.mark();
    await waitFor(
      async () => {
        await clickAt(input, back.x + 10, back.y + 10);
        return window.since(after).some((e) => e.ev === 'button' && e.button === BUTTON.left && e.pressed);
      },
      { what: 'a click on the window after disarming', interval: 200 },
    );
    // At most the last word, with the wisp off.
    expect(received(mark).filter((p) => p.a !== 0)).toEqual([]);
    expect(window.hasKeyboard()).toBe(true);
  });
});
