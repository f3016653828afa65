// vantelo-layer driven over its pipe, as vantelo drives it, under headless
// sway and KWin with a scaled output, a full-screen native window standing in
// for the user's app and virtual input in place of the user's hands.
import { execFile } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { waitFor } from './support/app.js';
import { layerHelperMissing, startLayerHelper } from './support/layer-helper.js';
import { accentCentre } from './support/screen.js';
import { startInput, startTestWindow } from './support/wayland-clients.js';
import { compositorMissing, startCompositors } from './support/wayland.js';
import { grabWayland } from './support/wayland-screen.js';

const run = promisify(execFile);

// One output at scale 2. sway takes its size in device pixels, KWin in
// points; each names its outputs its own way.
const SIZE = { w: 1280, h: 800 };
const SCALE = 2;
const EXPECTED_OUTPUT = {
  sway: { name: 'HEADLESS-1', x: 0, y: 0, w: SIZE.w / SCALE, h: SIZE.h / SCALE, scale: SCALE },
  kwin: { name: 'Virtual-0', x: 0, y: 0, w: SIZE.w, h: SIZE.h, scale: SCALE },
};

// Whether a click on the pointer surface makes the compositor take the
// keyboard from the window below for a moment: KWin 5.27 activates any layer
// surface that is clicked; the helper then makes its surface again, and KWin
// gives the keyboard back (a leave and an enter at the window per click).
// The new surface knows the pointer only once it moves.
const KEYBOARD_BLIPS = { sway: false, kwin: true };

for (const name of ['sway', 'kwin']) {
  const missing = layerHelperMissing() ?? compositorMissing(name);
  describe.skipIf(missing)(`vantelo-layer under ${name}${missing ? ` (skipped: ${missing})` : ''}`, () => {
    let session;
    let input;
    let window;
    let helper;
    let output;

    beforeAll(async () => {
      session = await startCompositors[name]({ width: SIZE.w, height: SIZE.h, scale: SCALE });
      // Input first: the window gets the keyboard as it is mapped.
      input = await startInput(session);
      window = await startTestWindow(session, { fullscreen: true, color: '303840' });
      helper = await startLayerHelper(session);
      // Before the overlay has a size: the helper keeps it until it has one.
      helper.send({ op: 'event', name: 'wisp', payload: { x: 0.75, y: 0.25, a: 1 } });
    }, 120_000);

    afterAll(async () => {
      await helper?.stop();
      await window?.stop();
      await input?.stop();
      await session?.stop();
    });

    it('reports the layer shell and the output under its own name at its real scale', async () => {
      await helper.waitReport({ ev: 'ready', layer_shell: true });
      const outputs = await helper.waitReport({ ev: 'outputs' });
      expect(outputs.list).toEqual([EXPECTED_OUTPUT[name]]);
      output = outputs.list[0];
    });

    it('answers a malformed line with an error, passes over an unknown op and carries on', async () => {
      const from = helper.mark();
      helper.sendRaw('not json\n{"op":"from-the-future","x":1}\n{"op":"pointer","rect":[1]}\n');
      await helper.waitReport({ ev: 'error', message: 'pointer: "rect" must be an object or null' }, { from });
      expect(helper.reports.slice(from)).toEqual([
        { ev: 'error', message: 'malformed line: not JSON' },
        { ev: 'error', message: 'pointer: "rect" must be an object or null' },
      ]);
    });

    it('shows the overlay over the full-screen native window and draws the wisp on it', async () => {
      await waitFor(() => window.hasKeyboard(), { what: 'the native window to hold the keyboard' });
      const from = helper.mark();
      helper.send({ op: 'overlay', show: true, output: output.name });
      await helper.waitReport({ ev: 'overlay', shown: true }, { from });
      // The page animates towards its target; it is there once a grab shows it.
      const wispAt = (fx, fy) =>
        waitFor(
          async () => {
            const image = await grabWayland(session, { x: output.x, y: output.y, w: output.w, h: output.h });
            const seen = accentCentre(image);
            return seen.n > 0 && Math.hypot(seen.x - image.w * fx, seen.y - image.h * fy) < 12;
          },
          { interval: 300, what: `the wisp drawn at ${fx}, ${fy} of the output` },
        );
      // The event sent as the helper started, before its page could listen.
      await wispAt(0.75, 0.25);
      helper.send({ op: 'event', name: 'wisp', payload: { x: 0.25, y: 0.5, a: 1 } });
      await wispAt(0.25, 0.5);
    });

    it('paints nothing more once the armed wisp is at rest, and paints a move at once', async () => {
      const grab = () => grabWayland(session, { x: output.x, y: output.y, w: output.w, h: output.h });
      await waitFor(() => helper.atRest(), { what: 'the overlay at rest' });
      const painted = helper.paints();
      // Round trips through the helper and the compositor, each long enough
      // for several frames if the loop still ran.
      const before = await grab();
      const from = helper.mark();
      helper.sendRaw('not json\n');
      await helper.waitReport({ ev: 'error' }, { from });
      const after = await grab();
      expect(helper.paints()).toBe(painted);
      expect(helper.atRest()).toBe(true);
      const seen = [accentCentre(before), accentCentre(after)];
      expect(seen[1]).toEqual(seen[0]);
      expect(Math.hypot(seen[1].x - before.w * 0.25, seen[1].y - before.h * 0.5)).toBeLessThan(12);

      helper.send({ op: 'event', name: 'wisp', payload: { x: 0.5, y: 0.5, a: 1 } });
      await waitFor(() => helper.paints() > painted, { what: 'a paint for the moved wisp' });
      await waitFor(() => helper.atRest(), { what: 'the overlay at rest again' });
      const moved = accentCentre(await grab());
      expect(Math.hypot(moved.x - before.w * 0.5, moved.y - before.h * 0.5)).toBeLessThan(12);
    });

    it('lets a click over the overlay through to the native window and leaves it the keyboard', async () => {
      const mark = window.mark();
      await input.move(output.w / 2, output.h / 2);
      await input.click('left');
      await window.waitEvent({ ev: 'button', button: 272, pressed: true }, { from: mark });
      await window.waitEvent({ ev: 'button', button: 272, pressed: false }, { from: mark });
      expect(window.hasKeyboard()).toBe(true);
      await input.key('a');
      await window.waitEvent({ ev: 'key', key: 30, pressed: true }, { from: mark });
      expect(window.since(mark).some((event) => event.ev === 'keyboard-leave')).toBe(false);
    });

    it('reads the pointer over the pointer surface in global points, and null when it leaves or hides', async () => {
      const area = { x: 100, y: 80, w: 200, h: 150 };
      // sway passes the pointer on in fractions of a point; KWin 5.27 in whole points.
      const tolerance = name === 'sway' ? 0.01 : 0.5;
      let from = helper.mark();
      helper.send({ op: 'pointer', rect: area });
      // The surface appears on the compositor's next frame; until then the
      // pointer is over the native window, so the move is repeated.
      let step = 0;
      const first = await waitFor(
        async () => {
          step += 1;
          await input.move(150 + (step % 2), 120.5);
          return helper.reports.slice(from).find((report) => report.ev === 'pointer' && report.x !== null);
        },
        { interval: 200, what: 'a pointer report over the pointer surface' },
      );
      expect(Math.abs(first.y - 120.5)).toBeLessThanOrEqual(tolerance);
      expect([150, 151]).toContain(Math.round(first.x));

      const near = (x, y, since) =>
        waitFor(() =>
          helper.reports
            .slice(since)
            .find(
              (r) =>
                r.ev === 'pointer' && r.x !== null && Math.abs(r.x - x) <= tolerance && Math.abs(r.y - y) <= tolerance,
            ),
        ).catch((err) => {
          throw new Error(`${err.message}: a report at ${x}, ${y}; saw ${JSON.stringify(helper.reports.slice(since))}`);
        });
      from = helper.mark();
      // Half points: device pixels of the scale-2 output, where KWin puts the pointer.
      await input.move(250.5, 200.5);
      const moved = await near(250.5, 200.5, from);
      expect(moved).toMatchObject({ left: first.left, right: first.right, b4: false, b5: false });

      // Where KWin takes the keyboard at a press, the helper makes its
      // surface anew at the release and says the pointer is gone; the new
      // surface reads it again once it moves, as a hand moves it.
      let turn = 0;
      const afterRelease = async (since) => {
        if (!KEYBOARD_BLIPS[name]) return;
        await helper.waitReport({ ev: 'pointer', x: null }, { from: since });
        const back = helper.mark();
        await waitFor(
          async () => {
            turn += 1;
            await input.move(250.5 + (turn % 2), 200.5);
            return helper.reports.slice(back).some((report) => report.ev === 'pointer' && report.x !== null);
          },
          { interval: 200, what: 'the pointer read again after a click' },
        );
      };
      const windowMark = window.mark();
      from = helper.mark();
      await input.click('left');
      await helper.waitReport({ ev: 'pointer', left: first.left + 1 }, { from });
      await afterRelease(from);
      from = helper.mark();
      await input.click('right');
      await helper.waitReport({ ev: 'pointer', left: first.left + 1, right: first.right + 1 }, { from });
      await afterRelease(from);
      from = helper.mark();
      await input.down('side');
      await helper.waitReport({ ev: 'pointer', b4: true }, { from });
      from = helper.mark();
      await input.up('side');
      await helper.waitReport({ ev: 'pointer', b4: false }, { from });
      await afterRelease(from);
      // While it is up, the surface has the pointer over the aim area, and
      // the window below keeps the keyboard through the clicks: KWin takes it
      // away at each press (see KEYBOARD_BLIPS), and the helper gives it back.
      await input.key('a');
      await window.waitEvent({ ev: 'key', key: 30, pressed: true }, { from: windowMark });
      expect(window.hasKeyboard()).toBe(true);
      const seen = window.since(windowMark);
      expect(seen.filter((event) => event.ev === 'button')).toEqual([]);
      if (!KEYBOARD_BLIPS[name]) expect(seen.filter((event) => event.ev.startsWith('keyboard-'))).toEqual([]);

      from = helper.mark();
      await input.move(area.x + area.w + 50, area.y + area.h + 50);
      await helper.waitReport({ ev: 'pointer', x: null, y: null }, { from });

      from = helper.mark();
      await input.move(200, 150);
      await near(200, 150, from);
      from = helper.mark();
      helper.send({ op: 'pointer', rect: null });
      await helper.waitReport({ ev: 'pointer', x: null, y: null }, { from });

      // Hidden, it leaves the desktop as it was: the click reaches the window again.
      const again = window.mark();
      await input.move(200.5, 150);
      await input.click('left');
      await window.waitEvent({ ev: 'button', button: 272, pressed: true }, { from: again });
    });

    // Only sway can be told to rescale an output from outside (swaymsg).
    // A fractional scale: Wayland's own output scale says 2 there.
    it.runIf(name === 'sway')('reports the outputs again when the compositor rescales one', async () => {
      const socket = readdirSync(session.runtimeDir).find((file) => /^sway-ipc\..*\.sock$/.test(file));
      const swaymsg = async (...args) =>
        (await run('swaymsg', ['-s', join(session.runtimeDir, socket), ...args], { env: session.env })).stdout;
      const from = helper.mark();
      await swaymsg('output', output.name, 'scale', '1.5');
      const changed = await helper.waitReport({ ev: 'outputs' }, { from });
      const [seen] = JSON.parse(await swaymsg('-t', 'get_outputs'));
      expect(seen.scale).toBe(1.5);
      expect(changed.list).toEqual([
        { name: seen.name, x: seen.rect.x, y: seen.rect.y, w: seen.rect.width, h: seen.rect.height, scale: 1.5 },
      ]);
    });

    it('hides the overlay, shows it again still click-through, and exits once its input closes', async () => {
      let from = helper.mark();
      helper.send({ op: 'overlay', show: false });
      helper.send({ op: 'overlay', show: false });
      await waitFor(() => helper.reports.slice(from).length === 2, { what: 'an answer to each hide' });
      expect(helper.reports.slice(from)).toEqual([
        { ev: 'overlay', shown: false },
        { ev: 'overlay', shown: false },
      ]);
      // Shown again, it is a new surface, which must again let clicks through.
      from = helper.mark();
      helper.send({ op: 'overlay', show: true, output: output.name });
      await helper.waitReport({ ev: 'overlay', shown: true }, { from });
      // Asked again while it is up, it says so again.
      from = helper.mark();
      helper.send({ op: 'overlay', show: true, output: output.name });
      await helper.waitReport({ ev: 'overlay', shown: true }, { from });
      const mark = window.mark();
      await input.move(output.w / 3, output.h / 3);
      await input.click('left');
      await window.waitEvent({ ev: 'button', button: 272, pressed: true }, { from: mark });
      helper.closeInput();
      const { code } = await waitFor(() => helper.exited, { what: 'vantelo-layer to exit' });
      expect(code).toBe(0);
    });
  });
}

// GNOME offers no layer shell: the helper says so and still names the
// outputs, so that vantelo keeps its X11 overlay and knows the displays.
const mutterMissing = layerHelperMissing() ?? compositorMissing('mutter');
describe.skipIf(mutterMissing)(
  `vantelo-layer under mutter${mutterMissing ? ` (skipped: ${mutterMissing})` : ''}`,
  () => {
    let session;
    let helper;

    beforeAll(async () => {
      session = await startCompositors.mutter({ width: 1024, height: 768 });
      helper = await startLayerHelper(session);
    }, 120_000);

    afterAll(async () => {
      await helper?.stop();
      await session?.stop();
    });

    it('reports no layer shell, lists the outputs and refuses the surfaces with a reason', async () => {
      await helper.waitReport({ ev: 'ready', layer_shell: false });
      const outputs = await helper.waitReport({ ev: 'outputs' });
      expect(outputs.list).toEqual([expect.objectContaining({ x: 0, y: 0, w: 1024, h: 768, scale: 1 })]);
      expect(outputs.list[0].name).not.toBe('');
      const from = helper.mark();
      helper.send({ op: 'overlay', show: true });
      helper.send({ op: 'pointer', rect: { x: 10, y: 10, w: 100, h: 100 } });
      await helper.waitReport({ ev: 'error', message: 'pointer: the compositor offers no layer shell' }, { from });
      expect(helper.reports.slice(from)).toEqual([
        { ev: 'error', message: 'overlay: the compositor offers no layer shell' },
        { ev: 'error', message: 'pointer: the compositor offers no layer shell' },
      ]);
    });
  },
);

describe.skipIf(layerHelperMissing())('vantelo-layer without a compositor', () => {
  it('says so in its first lines and exits with status 1', async () => {
    const helper = await startLayerHelper({
      env: { ...process.env, XDG_RUNTIME_DIR: tmpdir(), WAYLAND_DISPLAY: `vantelo-no-such-display-${process.pid}` },
    });
    const { code } = await helper.exited;
    expect(code).toBe(1);
    expect(helper.reports).toEqual([
      { ev: 'ready', layer_shell: false },
      { ev: 'error', message: 'wayland: cannot connect to the compositor: No such file or directory' },
    ]);
  });
});
