// The cursor stream and the pointer queries on the real program, with the
// pointer, keys and buttons driven by xdotool as a user would.
import { beforeAll, describe, expect, test } from 'vitest';
import { quietPeriod, waitFor } from './support/app.js';
import { useApp } from './support/use-app.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const env = useApp();
let main;

// Every `cursor` the control page receives, in order.
const samples = () => main.evaluate('window.__samples');
// A sample matching `predicate` among those that arrive while `act` runs and shortly after.
async function sampleAfter(act, predicate, what) {
  const seen = (await samples()).length;
  await act();
  return waitFor(async () => (await samples()).slice(seen).find(predicate), { what, timeout: 5000, interval: 25 });
}

beforeAll(async () => {
  main = env.app.pages.main;
  await main.evaluate(
    `window.__samples = []; window.__VANTELO__.listen('${EVENTS.cursor}', (s) => window.__samples.push(s)); true`,
  );
  // Off every window, so that clicks land on the bare root window.
  await env.app.xdotool('mousemove', '1000', '850');
});

describe('cursor stream', () => {
  test('the first reading goes out at once; moving emits samples and a still pointer nothing', async () => {
    expect(await main.invoke(COMMANDS.startCursorStream)).toEqual({ ok: null });
    const first = await waitFor(async () => (await samples())[0], { what: 'first sample' });
    expect(first).toEqual({
      x: 1000,
      y: 850,
      alt: false,
      ctrl: false,
      shift: false,
      meta: false,
      clicks: { left: 0, right: 0 },
      side: { b4: false, b5: false },
    });
    expect(await main.invoke(COMMANDS.startCursorStream)).toEqual({ ok: null });
    await sampleAfter(
      () => env.app.xdotool('mousemove', '1010', '860'),
      (s) => s.x === 1010 && s.y === 860,
      'moved sample',
    );
    const settled = (await samples()).length;
    // A still pointer makes no sample: nothing may come in some twenty of the
    // sampler's 16 ms periods.
    await quietPeriod(300);
    expect((await samples()).length).toBe(settled);
  });

  test('after a burst of moves faster than the sampler reads, the last sample is where the pointer stopped', async () => {
    // Many raw events reach the sampler's connection between two readings;
    // it takes them in as they were read, and what it has not taken in yet
    // must still wake it, or the pointer's last place would never go out.
    const path = [];
    for (let i = 1; i <= 24; i++) path.push('mousemove', String(1000 - i * 7), String(850 - i * 5));
    await sampleAfter(
      () => env.app.xdotool(...path),
      (s) => s.x === 1000 - 24 * 7 && s.y === 850 - 24 * 5,
      'the sample where the burst stopped',
    );
    await quietPeriod(300);
    expect((await samples()).at(-1)).toMatchObject({ x: 1000 - 24 * 7, y: 850 - 24 * 5 });
  });

  test('Alt alone makes a sample with alt true and its release one with alt false', async () => {
    await sampleAfter(
      () => env.app.xdotool('keydown', 'Alt_L'),
      (s) => s.alt && !s.shift && !s.ctrl && !s.meta,
      'alt down',
    );
    await sampleAfter(
      () => env.app.xdotool('keyup', 'Alt_L'),
      (s) => !s.alt,
      'alt up',
    );
  });

  test('a left click raises clicks.left and a right click clicks.right', async () => {
    const before = (await samples()).at(-1).clicks;
    const left = await sampleAfter(
      () => env.app.xdotool('click', '1'),
      (s) => s.clicks.left > before.left,
      'left click',
    );
    expect(left.clicks).toEqual({ left: before.left + 1, right: before.right });
    const right = await sampleAfter(
      () => env.app.xdotool('click', '3'),
      (s) => s.clicks.right > before.right,
      'right click',
    );
    expect(right.clicks).toEqual({ left: before.left + 1, right: before.right + 1 });
  });

  test('the back and forward buttons (8 and 9) are side.b4 and side.b5', async () => {
    for (const [button, held, other] of [
      ['8', 'b4', 'b5'],
      ['9', 'b5', 'b4'],
    ]) {
      await sampleAfter(
        () => env.app.xdotool('mousedown', button),
        (s) => s.side[held] && !s.side[other],
        `button ${button} down`,
      );
      await sampleAfter(
        () => env.app.xdotool('mouseup', button),
        (s) => !s.side[held],
        `button ${button} up`,
      );
    }
  });

  // Once stop_cursor_stream has returned, the native side hands no reading
  // over. One it handed over just before can still reach the page after the
  // answer: events from the sampler's thread wait in the UI thread's queue
  // while that thread runs the call, and go out after its answer. They go
  // out before the answer of any later call, so from then on nothing arrives.
  test('once a stop and a call after it have been answered nothing more arrives, and a new start sends its first reading although nothing changed', async () => {
    expect(await main.invoke(COMMANDS.stopCursorStream)).toEqual({ ok: null });
    expect(await main.invoke(COMMANDS.stopCursorStream)).toEqual({ ok: null }); // harmless, and a later call
    const settled = (await samples()).length;
    await env.app.xdotool('mousemove', '1100', '700');
    await waitFor(async () => (await main.invoke(COMMANDS.cursorPosition)).ok?.x === 1100, { what: 'pointer moved' });
    await quietPeriod(300); // many sampler periods
    expect((await samples()).length).toBe(settled);
    // Stop then start at once: exactly one sampler comes back.
    await main.evaluate(
      `window.__VANTELO__.invoke('${COMMANDS.stopCursorStream}'); window.__VANTELO__.invoke('${COMMANDS.startCursorStream}'); true`,
    );
    // Counted from before the restart: the first reading may already be in
    // by the time the calls above return.
    const again = await waitFor(async () => (await samples())[settled], {
      what: 'first sample after restart',
      timeout: 5000,
      interval: 25,
    });
    expect([again.x, again.y]).toEqual([1100, 700]);
    await quietPeriod(500);
    expect((await samples()).length).toBe(settled + 1);
    await main.invoke(COMMANDS.stopCursorStream);
  });
});

describe('pointer queries', () => {
  test('cursor_position follows the pointer; cursor_visible is null', async () => {
    for (const [px, py] of [
      [0, 0],
      [1439, 899],
      [333, 444],
    ]) {
      await env.app.xdotool('mousemove', String(px), String(py));
      expect(await main.invoke(COMMANDS.cursorPosition)).toEqual({ ok: { x: px, y: py } });
    }
    expect(await main.invoke(COMMANDS.cursorVisible)).toEqual({ ok: null });
  });

  test('modifiers reads the keys held now', async () => {
    await env.app.xdotool('keydown', 'Alt_L', 'Super_L');
    try {
      expect(await main.invoke(COMMANDS.modifiers)).toEqual({
        ok: { alt: true, ctrl: false, shift: false, meta: true },
      });
    } finally {
      await env.app.xdotool('keyup', 'Super_L', 'Alt_L');
    }
    expect(await main.invoke(COMMANDS.modifiers)).toEqual({
      ok: { alt: false, ctrl: false, shift: false, meta: false },
    });
  });

  test('clicks counts one left click between two calls', async () => {
    await env.app.xdotool('mousemove', '1000', '850');
    const before = (await main.invoke(COMMANDS.clicks)).ok;
    await env.app.xdotool('click', '1');
    const after = await waitFor(
      async () => {
        const now = (await main.invoke(COMMANDS.clicks)).ok;
        return now.left !== before.left ? now : null;
      },
      { what: 'click count' },
    );
    expect(after).toEqual({ left: before.left + 1, right: before.right });
  });

  test('displays lists the one Xvfb screen as the primary at the origin', async () => {
    const { ok } = await main.invoke(COMMANDS.displays);
    expect(ok).toHaveLength(1);
    expect(ok[0]).toMatchObject({ x: 0, y: 0, w: 1440, h: 900, scale: 1, is_primary: true });
    expect(ok[0].id).toMatch(/^[1-9]\d*$/);
    expect(ok[0].label).not.toBe('');
  });
});
