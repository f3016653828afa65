// The overlay window on the real program: placement, drawing on screen,
// click-through, the log of an opening, repaints that leave nothing behind, no
// painting while idle, and state kept across close and open.
import { describe, expect, test } from 'vitest';
import { quietPeriod, waitFor } from './support/app.js';
import { useApp } from './support/use-app.js';
import { accentCentre, count, grab, isAccent, isWhiteish } from './support/screen.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const SCREEN = { x: 0, y: 0, w: 1440, h: 900 };
// Each frame the overlay puts on screen is logged, so a test can tell an idle
// overlay from one that keeps painting.
const env = useApp({ width: SCREEN.w, height: SCREEN.h }, { env: { VANTELO_OVERLAY_FRAME_LOG: '1' } });
const framesShown = () => (env.app.stdout.match(/overlay frame flushed at /g) ?? []).length;

// Without a compositor the overlay's clear pixels show black: an empty
// overlay is a black screen.
const isBlack = ([r, g, b]) => r === 0 && g === 0 && b === 0;

// Where on the screen anything other than black is, as a bounding box.
function drawnArea(image) {
  let box = null;
  for (let y = 0; y < image.h; y++) {
    for (let x = 0; x < image.w; x++) {
      if (isBlack(image.at(x, y))) continue;
      box = box ?? { left: x, top: y, right: x, bottom: y };
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y);
    }
  }
  return box;
}

const visibleOverlay = async () =>
  (await env.app.xdotool('search', '--onlyvisible', '--name', '^Vantelo overlay$').catch(() => '')).trim() !== '';

describe('overlay window', () => {
  test('open_overlay places it over the rectangle and logs the four steps in order', async () => {
    const before = env.app.log().length;
    expect(await env.app.pages.main.invoke(COMMANDS.openOverlay, { x: 0, y: 0, w: 1440, h: 900 })).toEqual({
      ok: null,
    });
    await waitFor(visibleOverlay, { what: 'overlay shown' });
    const geometry = await env.app.windowGeometry('Vantelo overlay');
    expect(geometry).toMatchObject({ x: 0, y: 0, w: 1440, h: 900 });
    // No window manager may frame it, focus it or stack a window over it.
    const stdout = await env.app.x11('xwininfo', '-id', geometry.id);
    expect(stdout).toMatch(/Override Redirect State: yes/);
    const lines = env.app
      .log()
      .slice(before)
      .split('\n')
      .filter((l) => l.includes('open_overlay'));
    expect(lines.map((l) => l.replace(/^.*\[INFO\] /, ''))).toEqual([
      'open_overlay: 1440x900 at (0,0)',
      'open_overlay: arming',
      'open_overlay: armed, showing',
      'open_overlay: repositioned and shown',
    ]);
    for (const line of lines) expect(line).toMatch(/\[vantelo_lib\]\[INFO\]/);
  });

  test('a second open_overlay moves the one overlay onto the new rectangle', async () => {
    expect(await env.app.pages.main.invoke(COMMANDS.openOverlay, { x: 100.4, y: 50, w: 640, h: 480 })).toEqual({
      ok: null,
    });
    await waitFor(async () => (await env.app.windowGeometry('Vantelo overlay')).w === 640, { what: 'resize' });
    expect(await env.app.windowGeometry('Vantelo overlay')).toMatchObject({ x: 100, y: 50, w: 640, h: 480 });
    expect(env.app.log()).toContain('open_overlay: 640x480 at (100.4,50)');
    const ids = (await env.app.xdotool('search', '--all', '--name', '^Vantelo overlay$')).trim().split('\n');
    expect(ids).toHaveLength(1);
    expect(await env.app.pages.main.invoke(COMMANDS.openOverlay, { x: 0, y: 0, w: 1440, h: 900 })).toEqual({
      ok: null,
    });
  });

  test('draw puts the accent wisp on screen at the matching place', async () => {
    await env.app.pages.main.invoke(COMMANDS.draw, { payload: { x: 0.25, y: 0.5, a: 1 } });
    const around = { x: 360 - 30, y: 450 - 30, w: 60, h: 60 };
    const image = await waitFor(
      async () => {
        const shot = await grab(env.x.display, around);
        return count(shot, isAccent) > 20 ? shot : null;
      },
      { what: 'accent pixels at (360, 450)', interval: 500 },
    );
    expect(image.at(30, 30)).toSatisfy(isAccent);
    const elsewhere = await grab(env.x.display, { x: 1080 - 30, y: 450 - 30, w: 60, h: 60 });
    expect(count(elsewhere, isAccent)).toBe(0);
  });

  test.each([
    ['beyond the left edge', { x: -0.2, y: 0.5 }, { x: 0, y: 450 }],
    ['beyond the right edge', { x: 1.7, y: 0.25 }, { x: 1440, y: 225 }],
    ['far below', { x: 0.5, y: 5 }, { x: 720, y: 900 }],
  ])('a wisp sent %s is drawn on that edge', async (_, at, edge) => {
    await env.app.pages.main.invoke(COMMANDS.draw, { payload: { ...at, a: 1 } });
    let seen;
    await waitFor(
      async () => {
        seen = accentCentre(await grab(env.x.display, SCREEN));
        return seen.n >= 5 && Math.hypot(seen.x - edge.x, seen.y - edge.y) <= 8;
      },
      { what: `the wisp at the edge (${edge.x}, ${edge.y})`, interval: 500 },
    ).catch((err) => {
      throw new Error(`${err.message}; last seen ${JSON.stringify(seen)}`);
    });
  });

  test('clicks pass through the overlay to the window below', async () => {
    await env.app.pages.main.evaluate(
      'window.__clicks = 0; document.addEventListener("mousedown", () => window.__clicks++); true',
    );
    const main = await env.app.windowGeometry('Vantelo');
    expect(await visibleOverlay()).toBe(true);
    await env.app.xdotool('mousemove', String(main.x + 200), String(main.y + 300), 'click', '1');
    await waitFor(() => env.app.pages.main.evaluate('window.__clicks === 1'), { what: 'click on the control page' });
  });

  test('a long stroke, pulses and a cleared note leave nothing behind, and the idle overlay stops painting', async () => {
    // The page drives the stroke at the pace of a pointer: 150 moves 16 ms
    // apart across the screen, a double pulse every 30th, a kept note at the
    // start that is cleared at the end, then the wisp let go to fade.
    const before = framesShown();
    await env.app.pages.main.evaluate(`(async () => {
      const { invoke } = window.__VANTELO__;
      await invoke('${COMMANDS.text}', { payload: { m: 'stroke', x: 0.6, y: 0.1, s: 'a note\\nto clear', end: 1, keep: 1 } });
      for (let i = 0; i <= 150; i++) {
        const t = i / 150;
        const point = { x: 0.05 + 0.9 * t, y: 0.5 + 0.4 * Math.sin(t * 6 * Math.PI) };
        await invoke('${COMMANDS.draw}', { payload: { ...point, a: 1 } });
        if (i % 30 === 0) await invoke('${COMMANDS.pulse}', { payload: { ...point, b: 2 } });
        await new Promise((ok) => setTimeout(ok, 16));
      }
      await invoke('${COMMANDS.clearMarks}');
      await invoke('${COMMANDS.draw}', { payload: { x: 0.95, y: 0.5, a: 0 } });
      return true;
    })()`);
    expect(framesShown() - before, 'frames shown during the stroke').toBeGreaterThan(30);

    let left;
    await waitFor(async () => (left = drawnArea(await grab(env.x.display, SCREEN))) === null, {
      what: 'an empty overlay',
      interval: 500,
    }).catch((err) => {
      throw new Error(`${err.message}; still drawn: ${JSON.stringify(left)}`);
    });

    // Once the last mark is gone, no frame at all.
    await waitFor(
      async () => {
        const shown = framesShown();
        await quietPeriod(1000);
        return framesShown() === shown;
      },
      { what: 'the overlay to stop painting', timeout: 10_000 },
    );
  });

  test('close_overlay hides it and a later open_overlay shows kept notes again', async () => {
    const note = { m: 'n1', x: 0.5, y: 0.2, s: 'KEPT NOTE', end: 1, keep: 1 };
    await env.app.pages.main.invoke(COMMANDS.text, { payload: note });
    const region = { x: 620, y: 150, w: 240, h: 90 };
    await waitFor(async () => count(await grab(env.x.display, region), isWhiteish) > 20, {
      what: 'note text on screen',
      interval: 500,
    });

    expect(await env.app.pages.main.invoke(COMMANDS.closeOverlay)).toEqual({ ok: null });
    await waitFor(async () => !(await visibleOverlay()), { what: 'overlay hidden' });
    expect(await env.app.pages.main.invoke(COMMANDS.closeOverlay)).toEqual({ ok: null });
    expect(env.app.log()).toMatch(/\[INFO\] close_overlay\n/);

    // Off the screen first, so that seeing it again shows the reopened overlay
    // drew it, not a picture the server still held.
    await waitFor(async () => count(await grab(env.x.display, region), isWhiteish) <= 20, {
      what: 'the note gone from the screen',
      interval: 500,
    });
    expect(await env.app.pages.main.invoke(COMMANDS.openOverlay, { x: 0, y: 0, w: 1440, h: 900 })).toEqual({
      ok: null,
    });
    await waitFor(async () => count(await grab(env.x.display, region), isWhiteish) > 20, {
      what: 'kept note again',
      interval: 500,
    });
  });

  test('drawing commands answer null while the overlay is hidden', async () => {
    await env.app.pages.main.invoke(COMMANDS.closeOverlay);
    for (const [name, payload] of [
      [COMMANDS.draw, 'x'],
      [COMMANDS.pulse, { x: 5, y: -1, b: 2 }],
      [COMMANDS.text, [1, 2]],
    ]) {
      expect(await env.app.pages.main.invoke(name, { payload })).toEqual({ ok: null });
    }
    expect(await env.app.pages.main.invoke(COMMANDS.clearMarks)).toEqual({ ok: null });
  });
});
