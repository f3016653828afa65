// The GNOME Shell extension in a real headless GNOME Shell, driven over the
// session bus as the app drives it (docs/GNOME.md), with a full-screen native
// window standing in for the call app and input through mutter's remote
// desktop, so that clicks and keys take the path a real mouse's take.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { waitFor } from './support/app.js';
import {
  BUTTON,
  ShellClient,
  clickAt,
  gnomeShellMissing,
  grabShell,
  leaveOverview,
  pressKeys,
  startGnomeShell,
} from './support/gnome-shell.js';
import { accentCentre, count, isAccent } from './support/screen.js';
import { startTestWindow } from './support/wayland-clients.js';

const missing = gnomeShellMissing();
const TOKEN = '5e'.repeat(32);
const WIDTH = 1440;
const HEIGHT = 900;

describe.skipIf(missing)(`GNOME Shell extension${missing ? ` (skipped: ${missing})` : ''}`, () => {
  let shell;
  let input; // the test's hands: pointer, keyboard, screenshots
  let window;
  let app; // the app's side of the contract
  const clients = [];

  const client = async () => {
    const c = await new ShellClient(shell.env).ready();
    clients.push(c);
    return c;
  };

  beforeAll(async () => {
    shell = await startGnomeShell({ width: WIDTH, height: HEIGHT });
    writeFileSync(join(shell.runtimeDir, 'shell-token'), TOKEN, { mode: 0o600 });
    input = await new ShellClient(shell.env, { screenshots: true }).ready();
    clients.push(input);
    await input.must({ do: 'input' });
    window = await startTestWindow(shell, { fullscreen: true, color: '2050c0', timeout: 60_000 });
    await leaveOverview(input, window);
    app = await client();
    expect(await app.must({ do: 'open', token: TOKEN })).toMatchObject({ version: 1 });
  }, 150_000);

  afterAll(async () => {
    for (const c of clients) await c.stop();
    await window?.stop();
    await shell?.stop();
  });

  test('a second caller is refused while the app holds the session, and hears none of its reports', async () => {
    await app.waitReport((r) => r.ev === 'ready' && r.layer_shell === true, 'ready');
    const stranger = await client();
    for (const command of [{ do: 'open', token: TOKEN }, { do: 'send', line: '{"op":"where"}' }, { do: 'close' }]) {
      expect((await stranger.request(command)).error, command.do).toMatch(/AccessDenied/);
    }
    const from = app.mark();
    await app.send({ op: 'where' });
    await app.waitReport((r) => r.ev === 'where', 'where', { from });
    expect(stranger.reports()).toEqual([]);
  });

  test('outputs carry the connector name and the real scale; where answers in global points', async () => {
    const outputs = await app.waitReport((r) => r.ev === 'outputs', 'outputs');
    expect(outputs.list).toEqual([
      { name: expect.stringMatching(/^\S+-\d+$/), x: 0, y: 0, w: WIDTH, h: HEIGHT, scale: 1 },
    ]);

    await input.must({ do: 'move', x: 123, y: 456 });
    await waitFor(
      async () => {
        const from = app.mark();
        await app.send({ op: 'where' });
        const where = await app.waitReport((r) => r.ev === 'where', 'where', { from });
        return where.x === 123 && where.y === 456;
      },
      { what: 'the pointer at (123, 456)' },
    );
  });

  test('the wisp is drawn above the full-screen native window at its fraction, and clicks and keys pass through', async () => {
    const from = app.mark();
    await app.send({ op: 'overlay', show: true });
    await app.waitReport((r) => r.ev === 'overlay' && r.shown === true, 'overlay shown', { from });
    await app.send({ op: 'event', name: 'wisp', payload: { x: 0.3, y: 0.6, a: 1 } });

    const expected = { x: 0.3 * WIDTH, y: 0.6 * HEIGHT };
    const area = { x: expected.x - 40, y: expected.y - 40, w: 80, h: 80 };
    let last = { n: 0 };
    const centre = await waitFor(
      async () => {
        const found = accentCentre(await grabShell(input, shell, area), 1);
        // Faded in: the same picture twice running.
        const settled = found.n > 0 && found.n === last.n && found.x === last.x ? found : null;
        last = found;
        return settled;
      },
      { what: 'the wisp on screen', interval: 200 },
    );
    expect(Math.abs(area.x + centre.x + 0.5 - expected.x)).toBeLessThanOrEqual(1);
    expect(Math.abs(area.y + centre.y + 0.5 - expected.y)).toBeLessThanOrEqual(1);

    // A click on the wisp reaches the window below, which keeps the keyboard.
    const mark = window.mark();
    await clickAt(input, expected.x, expected.y);
    await window.waitEvent({ ev: 'button', button: BUTTON.left, pressed: false }, { from: mark });
    await pressKeys(input, 'b');
    await window.waitEvent({ ev: 'key', pressed: false }, { from: mark });
    expect(window.since(mark).filter((e) => e.ev === 'keyboard-leave')).toEqual([]);
    expect(window.hasKeyboard()).toBe(true);

    // Hidden, nothing of it is left on screen.
    await app.send({ op: 'overlay', show: false });
    await waitFor(async () => count(await grabShell(input, shell, area), isAccent) === 0, {
      what: 'the wisp gone',
      interval: 200,
    });
  });

  test('a moving wisp leaves its trail along its path, and nothing of it once the wisp rests', async () => {
    const from = app.mark();
    await app.send({ op: 'overlay', show: true });
    await app.waitReport((r) => r.ev === 'overlay' && r.shown === true, 'overlay shown', { from });
    // Back and forth along a row, and the band between the ends, clear of
    // the wisp's own drawing where it rests at either end.
    const row = 0.3 * HEIGHT;
    const ends = [0.3, 0.6];
    const band = { x: ends[0] * WIDTH + 30, y: row - 10, w: (ends[1] - ends[0]) * WIDTH - 60, h: 20 };
    // The trail's accent, at half alpha or less, over the window's blue.
    const isTrail = ([r, , b]) => r > 70 && b < 170;
    // Columns of the band with the trail in them: the wisp passing through
    // covers a few dozen, the trail behind it the most of the band.
    const trailColumns = (image) => {
      let n = 0;
      for (let px = 0; px < image.w; px += 1) {
        let hit = false;
        for (let py = 0; py < image.h && !hit; py += 1) hit = isTrail(image.at(px, py));
        if (hit) n += 1;
      }
      return n;
    };
    let step = 0;
    let sending = Promise.resolve();
    const mover = setInterval(() => {
      step += 1;
      const x = ends[step % 2];
      sending = sending.then(() => app.send({ op: 'event', name: 'wisp', payload: { x, y: 0.3, a: 1 } }));
    }, 150);
    try {
      await waitFor(async () => trailColumns(await grabShell(input, shell, band)) >= band.w / 2, {
        what: 'the trail along the band',
        interval: 50,
      });
    } finally {
      clearInterval(mover);
      await sending;
    }
    await app.send({ op: 'event', name: 'wisp', payload: { x: ends[1], y: 0.3, a: 1 } });
    // The faded trail's pixels are drawn over: the window's blue everywhere.
    await waitFor(async () => trailColumns(await grabShell(input, shell, band)) === 0, {
      what: 'the trail gone',
      interval: 200,
    });
    await app.send({ op: 'overlay', show: false });
  });

  test('the pointer area reports places and buttons over the window, and the window gets clicks once it is gone', async () => {
    const rect = { x: 200, y: 100, w: 400, h: 300 };
    let from = app.mark();
    const mark = window.mark();
    await app.send({ op: 'pointer', rect });
    await input.must({ do: 'move', x: 300.5, y: 200.25 });
    await app.waitReport(
      (r) => r.ev === 'pointer' && r.x === 300.5 && r.y === 200.25,
      'the pointer at (300.5, 200.25)',
      {
        from,
      },
    );
    await clickAt(input, 320, 210);
    const clicked = await app.waitReport((r) => r.ev === 'pointer' && r.x === 320 && r.left === 1, 'a left click', {
      from,
    });
    expect(clicked).toMatchObject({ y: 210, right: 0, b4: false, b5: false });
    await input.must({ do: 'button', button: BUTTON.side, down: true });
    await app.waitReport((r) => r.ev === 'pointer' && r.b4 === true, 'the side button held', { from });
    await input.must({ do: 'button', button: BUTTON.side, down: false });
    await app.waitReport((r) => r.ev === 'pointer' && r.b4 === false && r.left === 1, 'the side button let go', {
      from,
    });
    expect(window.since(mark).filter((e) => e.ev === 'button')).toEqual([]);

    // Leaving the area, and taking it away, say the pointer is gone.
    from = app.mark();
    await input.must({ do: 'move', x: 700, y: 600 });
    await app.waitReport((r) => r.ev === 'pointer' && r.x === null, 'the pointer gone', { from });
    await input.must({ do: 'move', x: 300, y: 200 });
    await app.waitReport((r) => r.ev === 'pointer' && r.x === 300, 'the pointer back', { from });
    from = app.mark();
    await app.send({ op: 'pointer', rect: null });
    await app.waitReport((r) => r.ev === 'pointer' && r.x === null, 'the area gone', { from });

    const after = window.mark();
    await clickAt(input, 310, 220);
    await window.waitEvent({ ev: 'button', button: BUTTON.left, pressed: true }, { from: after });
    expect(window.hasKeyboard()).toBe(true);
  });

  test('bound keys fire while the native window has the keyboard; taken and invalid ones are named', async () => {
    let from = app.mark();
    await app.send({ op: 'keys', bind: { arm: '<Control><Alt>a', pulse: '<Super>p', escape: '<Control>nonsense' } });
    const keys = await app.waitReport((r) => r.ev === 'keys', 'keys', { from });
    // Super+P is the shell's own display switch.
    expect(keys).toEqual({ ev: 'keys', bound: ['arm'], taken: ['pulse'], invalid: ['escape'] });

    const mark = window.mark();
    await pressKeys(input, 'Control_L', 'Alt_L', 'a');
    await app.waitReport((r) => r.ev === 'key' && r.action === 'arm', 'the arm key', { from });
    expect(window.hasKeyboard()).toBe(true);
    expect(window.since(mark).filter((e) => e.ev === 'keyboard-leave')).toEqual([]);

    // A new binding replaces the old: the key no longer fires and goes to the window.
    from = app.mark();
    await app.send({ op: 'keys', bind: { arm: null, pulse: '<Control><Alt>b' } });
    expect(await app.waitReport((r) => r.ev === 'keys', 'keys', { from })).toEqual({
      ev: 'keys',
      bound: ['pulse'],
      taken: [],
      invalid: [],
    });
    const typed = window.mark();
    await pressKeys(input, 'Control_L', 'Alt_L', 'a');
    await window.waitEvent({ ev: 'key', pressed: false }, { from: typed });
    await pressKeys(input, 'Control_L', 'Alt_L', 'b');
    await app.waitReport((r) => r.ev === 'key' && r.action === 'pulse', 'the pulse key', { from });
    expect(app.reports(from).filter((r) => r.ev === 'key' && r.action === 'arm')).toEqual([]);
  });

  test('when the owner leaves the bus its session ends and the token opens a new one', async () => {
    await app.send({ op: 'overlay', show: true });
    await app.send({ op: 'event', name: 'wisp', payload: { x: 0.5, y: 0.5, a: 1 } });
    await app.send({ op: 'pointer', rect: { x: 0, y: 0, w: 100, h: 100 } });
    await app.stop();
    const next = await client();
    await waitFor(async () => !(await next.request({ do: 'open', token: TOKEN })).error, {
      what: 'the session free again',
    });
    // The old session's overlay and pointer area went with it.
    const area = { x: WIDTH / 2 - 40, y: HEIGHT / 2 - 40, w: 80, h: 80 };
    await waitFor(async () => count(await grabShell(input, shell, area), isAccent) === 0, {
      what: 'the old wisp gone',
      interval: 200,
    });
    const mark = window.mark();
    await clickAt(input, 50, 50);
    await window.waitEvent({ ev: 'button', button: BUTTON.left, pressed: true }, { from: mark });
    await next.must({ do: 'close' });
    expect((await next.request({ do: 'send', line: '{"op":"where"}' })).error).toMatch(/AccessDenied/);

    // The file is read at every Open: a restarted app's new token is the one that counts.
    const renewed = 'c0'.repeat(32);
    writeFileSync(join(shell.runtimeDir, 'shell-token'), renewed, { mode: 0o600 });
    for (const token of [TOKEN, '00'.repeat(32), 'not a token', '']) {
      expect((await next.request({ do: 'open', token })).error, token).toMatch(/AccessDenied/);
    }
    expect(await next.must({ do: 'open', token: renewed })).toMatchObject({ version: 1 });
  });
});
