// The main process's side of the layer helper on a real compositor: the real
// vantelo on headless sway and KWin (through XWayland), with a fake helper
// (support/fake-layer-helper.js) that records what it is told and says what
// the test scripts. Shows that the overlay and its marks go to the helper
// rather than to the X window, that the host's pointer is read from the
// helper's pointer events and is null, with no samples, off its surface,
// that the display list is the compositor's, and that a helper that dies is
// started again and told what was shown.
import { afterAll, describe, expect, test } from 'vitest';
import { quietPeriod, waitFor } from './support/app.js';
import { fakeHelper, waitReceived } from './support/fake-layer.js';
import { compositorMissing, useWaylandDesktop } from './support/use-wayland.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const OUTPUTS = [
  { name: 'HEADLESS-1', x: 0, y: 0, w: 1280, h: 800, scale: 1 },
  { name: 'DP-7', x: 1280, y: 0, w: 1600, h: 900, scale: 1.5 },
];

const overlayWindowShown = (app) =>
  app
    .xdotool('search', '--onlyvisible', '--name', '^Vantelo overlay$')
    .then((out) => out.trim() !== '')
    .catch(() => false);

describe.each(['sway', 'kwin'])('%s with a fake layer helper', (name) => {
  const missing = compositorMissing(name);
  if (missing) {
    test.skip(`${name}: ${missing}`, () => {});
    return;
  }
  const helper = fakeHelper(OUTPUTS);
  const env = useWaylandDesktop(name, { screen: { width: 1280, height: 800 }, launch: { env: helper.env } });
  afterAll(() => helper.cleanup());

  const ready = () => waitFor(() => env.app.log().includes('layer: 2 output(s)'), { what: 'the helper ready' });

  test('the display list is the compositor’s outputs, named and scaled as it says', async () => {
    await ready();
    const { ok } = await env.app.pages.main.invoke(COMMANDS.displays);
    expect(ok.map((d) => [d.id, d.label, d.x, d.y, d.w, d.h, d.scale, d.is_primary])).toEqual([
      ['HEADLESS-1', 'HEADLESS-1', 0, 0, 1280, 800, 1, true],
      ['DP-7', 'DP-7', 1280, 0, 1600, 900, 1.5, false],
    ]);
  });

  test('open_overlay shows the helper’s overlay on the output under it, marks follow, the X window stays hidden', async () => {
    await ready();
    const main = env.app.pages.main;
    const from = helper.received().length;
    expect(await main.invoke(COMMANDS.openOverlay, { x: 1280, y: 0, w: 1600, h: 900 })).toEqual({ ok: null });
    await waitReceived(helper, { op: 'overlay', show: true, output: 'DP-7' }, from);
    await main.invoke(COMMANDS.draw, { payload: { x: 0.25, y: 0.75, a: 1 } });
    await main.invoke(COMMANDS.text, { payload: { m: 'hi', x: 0.5, y: 0.5, s: 1, end: false, keep: false } });
    await main.invoke(COMMANDS.clearMarks);
    const ana = { id: 'p2', name: 'Ana', slot: 1 };
    await main.invoke(COMMANDS.draw, { payload: { x: 0.5, y: 0.5, a: 1, from: ana } });
    await main.invoke(COMMANDS.clearMarks, { payload: { from: ana } });
    await main.invoke(COMMANDS.forgetSender, { payload: { id: 'p2' } });
    await waitReceived(helper, { op: 'event', name: 'forget-sender', payload: { id: 'p2' } }, from);
    const events = helper
      .received()
      .slice(from)
      .filter((line) => line.op === 'event');
    expect(events.map((e) => [e.name, e.payload])).toEqual([
      ['wisp', { x: 0.25, y: 0.75, a: 1 }],
      ['text', { m: 'hi', x: 0.5, y: 0.5, s: 1, end: false, keep: false }],
      ['clear-marks', null],
      ['wisp', { x: 0.5, y: 0.5, a: 1, from: ana }],
      ['clear-marks', { from: ana }],
      ['forget-sender', { id: 'p2' }],
    ]);
    expect(await overlayWindowShown(env.app)).toBe(false);
    expect(await main.invoke(COMMANDS.closeOverlay)).toEqual({ ok: null });
    const closed = await waitReceived(helper, { op: 'overlay', show: false }, from);
    // Marks after closing stay home.
    await main.invoke(COMMANDS.draw, { payload: { x: 0.5, y: 0.5, a: 1 } });
    await main.invoke(COMMANDS.buildInfo); // a round trip: the draw has been handled
    expect(
      helper
        .received()
        .slice(closed + 1)
        .filter((line) => line.op === 'event'),
    ).toEqual([]);
  });

  test('while armed the pointer is the helper’s: samples from its events, null and none off its surface', async () => {
    await ready();
    const main = env.app.pages.main;
    await main.evaluate(
      `window.__samples = []; window.__VANTELO__.listen('${EVENTS.cursor}', (s) => window.__samples.push(s)); true`,
    );
    const samples = () => main.evaluate('window.__samples');
    const from = helper.received().length;
    expect(await main.invoke(COMMANDS.startCursorStream)).toEqual({ ok: null });
    // Not armed: no surface, nothing to read.
    expect(await main.invoke(COMMANDS.cursorPosition)).toEqual({ ok: null });
    await main.invoke(COMMANDS.setPointerArea, { area: { x: 100, y: 50, w: 400, h: 300 } });
    await waitReceived(helper, { op: 'pointer', rect: { x: 100, y: 50, w: 400, h: 300 } }, from);

    helper.tell({ ev: 'pointer', x: 150, y: 120, left: 1, right: 0, b4: false, b5: true });
    await waitFor(async () => (await samples()).length === 1, { what: 'a cursor sample' });
    expect(await samples()).toEqual([
      expect.objectContaining({ x: 150, y: 120, clicks: { left: 1, right: 0 }, side: { b4: false, b5: true } }),
    ]);
    expect(await main.invoke(COMMANDS.cursorPosition)).toEqual({ ok: { x: 150, y: 120 } });
    expect(await main.invoke(COMMANDS.clicks)).toEqual({ ok: { left: 1, right: 0 } });

    helper.tell({ ev: 'pointer', x: null, y: null });
    await waitFor(async () => (await main.invoke(COMMANDS.cursorPosition)).ok === null, {
      what: 'cursor_position null off the surface',
    });
    await quietPeriod(300);
    expect(await samples()).toHaveLength(1);

    helper.tell({ ev: 'pointer', x: 300, y: 200, left: 1, right: 0 });
    await waitFor(async () => (await samples()).length === 2, { what: 'a sample back on the surface' });
    // Disarming hides the surface and hands the last reading over once more.
    await main.invoke(COMMANDS.setPointerArea, { area: null });
    await waitReceived(helper, { op: 'pointer', rect: null }, from);
    await waitFor(async () => (await samples()).length === 3, { what: 'the last reading again' });
    expect((await samples())[2]).toMatchObject({ x: 300, y: 200 });
    expect(await main.invoke(COMMANDS.cursorPosition)).toEqual({ ok: null });
    await main.invoke(COMMANDS.stopCursorStream);
  });

  test('a helper that dies is started again and told what is shown', async () => {
    await ready();
    const main = env.app.pages.main;
    expect(await main.invoke(COMMANDS.openOverlay, { x: 0, y: 0, w: 1280, h: 800 })).toEqual({ ok: null });
    await waitReceived(helper, { op: 'overlay', show: true, output: 'HEADLESS-1' });
    const starts = () => helper.received().filter((line) => line.started).length;
    const before = starts();
    helper.tell('exit 3');
    await waitFor(() => env.app.log().includes('layer: the helper exited with status 3; starting it again'), {
      what: 'the restart in the log',
    });
    await waitFor(() => starts() === before + 1, { what: 'a second helper' });
    const restarted = helper.received().findLastIndex((line) => line.started);
    await waitReceived(helper, { op: 'overlay', show: true, output: 'HEADLESS-1' }, restarted);
    expect(await overlayWindowShown(env.app)).toBe(false);
    await main.invoke(COMMANDS.closeOverlay);
  });
});
