// Pulses and notes on the overlay page as shipped, in Chromium, read back from
// the canvas at chosen frame times (frames every 16 ms of fake time).
import { afterEach, describe, expect, test } from 'vitest';
import { usePagesInBrowser } from './support/use-pages.js';
import { ACCENT, isAccent, isNoteFill, isWhite, openOverlay, runsOf } from './overlay-harness.js';
import { EVENTS } from '../../pages/assets/shared/host-names.js';

const env = usePagesInBrowser();
let overlay;
afterEach(async () => {
  if (overlay) expect(overlay.errors).toEqual([]);
  await overlay?.close();
  overlay = null;
});
async function open() {
  overlay = await openOverlay(env.browser, env.server.url);
  return overlay;
}

// A one-line note anchored at (ax, ay) pixels: its box starts 18 px right and below.
function notePixel(ax, ay) {
  return [ax + 18 + 8, ay + 18 + 40]; // right of the bar, below the text line
}

describe('pulses', () => {
  // At 192 ms (the last frame before 200 ms) the outer ring has grown to ≈ 36.9 px,
  // the inner one of a double pulse to ≈ 23.9 px; the white ring sits just outside.
  test.each([
    ['b 2 draws two accent rings', 2, ['accent', 'accent', 'white'], [24, 37]],
    ['b 0 draws one accent ring', 0, ['accent', 'white'], [37]],
  ])('%s and one white ring, gone after 620 ms', async (_, b, kinds, accentRadii) => {
    const o = await open();
    await o.emit(EVENTS.pulse, { x: 0.5, y: 0.5, b });
    await o.run(200);
    const runs = runsOf(await o.row(300, 400, 460));
    expect(runs.map((r) => r.kind)).toEqual(kinds);
    const accents = runs.filter((r) => r.kind === 'accent').map((r) => (r.from + r.to) / 2);
    accents.forEach((centre, i) => expect(Math.abs(centre - accentRadii[i])).toBeLessThanOrEqual(1.5));

    await o.run(420);
    const calls = await o.rafCalls();
    await o.run(200);
    expect((await o.painted()).count).toBe(0);
    expect(await o.rafCalls()).toBeLessThanOrEqual(calls + 1); // at most the frame that found it expired
    const stopped = await o.rafCalls();
    await o.run(500);
    expect(await o.rafCalls()).toBe(stopped);
  });

  test('41 pulses keep the newest 40', async () => {
    const o = await open();
    const centres = [];
    for (let i = 0; i < 41; i += 1) {
      const [cx, cy] = [(i % 8) * 100 + 50, Math.floor(i / 8) * 100 + 50];
      centres.push([cx, cy]);
      await o.emit(EVENTS.pulse, { x: cx / 800, y: cy / 600, b: 0 });
    }
    await o.run(16);
    const counts = [];
    for (const [cx, cy] of centres) counts.push((await o.painted({ x: cx - 20, y: cy - 20, w: 40, h: 40 })).count);
    expect(counts[0]).toBe(0);
    expect(counts.slice(1).every((n) => n > 0)).toBe(true);
  });
});

describe('notes', () => {
  test('a finished fading note is opaque until 5300 ms after its last update, then fades out by 6000 ms', async () => {
    const o = await open();
    const typed = { m: 'n1', x: 0.25, y: 0.25, keep: 0 };
    await o.emit(EVENTS.text, { ...typed, s: 'hel', end: 0 });
    await o.run(1008);
    await o.emit(EVENTS.text, { ...typed, s: 'hello', end: 1 }); // the clock restarts here
    const [px, py] = notePixel(200, 150);

    await o.run(5296); // last frame 5296 ms after the update
    expect(isNoteFill(await o.pixel(px, py))).toBe(true);
    await o.run(352); // 5648 ms: half way through the fade
    const half = await o.pixel(px, py);
    expect(half[3]).toBeGreaterThan(0.93 * 255 * 0.45);
    expect(half[3]).toBeLessThan(0.93 * 255 * 0.55);
    await o.run(352); // 6000 ms: drawn at alpha 0
    expect((await o.painted()).count).toBe(0);
    // The next frame (already requested) removes it and requests no other.
    const calls = await o.rafCalls();
    await o.run(500);
    expect(await o.rafCalls()).toBe(calls);
  });

  test('a finished update with empty text removes a kept note', async () => {
    const o = await open();
    await o.emit(EVENTS.text, { m: 'k', x: 0.25, y: 0.25, s: 'stay', end: 1, keep: 1 });
    await o.run(7000);
    expect(isNoteFill(await o.pixel(...notePixel(200, 150)))).toBe(true);
    await o.emit(EVENTS.text, { m: 'k', x: 0.25, y: 0.25, s: '', end: 1, keep: 1 });
    await o.run(16);
    expect((await o.painted()).count).toBe(0);
  });

  test('a note anchored at the bottom-right corner sits 12 px inside both edges', async () => {
    const o = await open();
    await o.emit(EVENTS.text, { m: 'c', x: 1, y: 1, s: 'corner\nnote', end: 1, keep: 1 });
    await o.run(16);
    const { bounds } = await o.painted();
    expect([bounds.maxX, bounds.maxY]).toEqual([800 - 12 - 1, 600 - 12 - 1]);
    expect(bounds.maxY - bounds.minY + 1).toBe(2 * 21 + 24);
  });

  test('an empty note being typed is a 30 × 45 box with a blinking caret', async () => {
    const o = await open();
    await o.emit(EVENTS.text, { m: 'e', x: 0.25, y: 0.25, s: '', end: 0, keep: 0 });
    await o.run(16); // page time 10016: an even half-second, caret on
    expect((await o.painted()).bounds).toEqual({ minX: 218, maxX: 247, minY: 168, maxY: 212 });
    const caret = [235, 187]; // 2 × 16 px at (235, 180)
    expect(isAccent(await o.pixel(...caret))).toBe(true);
    await o.run(496); // 10512: caret off
    expect(isNoteFill(await o.pixel(...caret))).toBe(true);
    await o.run(496); // 11008: on again
    expect(isAccent(await o.pixel(...caret))).toBe(true);
  });

  test('a 41st note id removes the note whose id came first', async () => {
    const o = await open();
    const anchors = [];
    for (let i = 0; i < 41; i += 1) {
      const [ax, ay] = [(i % 8) * 100, Math.floor(i / 8) * 100];
      anchors.push([ax, ay]);
      await o.emit(EVENTS.text, { m: `n${i}`, x: ax / 800, y: ay / 600, s: 'n', end: 1, keep: 1 });
      if (i === 39) await o.emit(EVENTS.text, { m: 'n0', x: 0, y: 0, s: 'n', end: 1, keep: 1 }); // recent, still first
    }
    await o.run(16);
    const drawn = [];
    for (const [ax, ay] of anchors) drawn.push(isNoteFill(await o.pixel(...notePixel(ax, ay))));
    expect(drawn[0]).toBe(false);
    expect(drawn.slice(1).every(Boolean)).toBe(true);
  });

  test('a line wider than the screen is squeezed into its box, not cut off or spilled past it', async () => {
    const o = await open();
    await o.emit(EVENTS.text, { m: 'w', x: 0.5, y: 0.25, s: `${'wide '.repeat(40)}end`, end: 1, keep: 1 });
    await o.run(16);
    // The box takes the screen's width less 12 px each side, and nothing is drawn beyond it.
    expect((await o.painted()).bounds).toMatchObject({ minX: 12, maxX: 800 - 12 - 1 });
    // The text fills the box up to its right padding (12 px): squeezed, so its end is still there.
    let rightmost = -1;
    for (let y = 180; y < 196; y += 1) {
      (await o.row(y, 0, 800)).forEach((p, x) => {
        if (isWhite(p)) rightmost = Math.max(rightmost, x);
      });
    }
    expect(rightmost).toBeGreaterThan(800 - 24 - 10);
    expect(rightmost).toBeLessThan(800 - 24 + 1);
  });

  test('markup in a note is drawn as text and never becomes part of the page', async () => {
    const o = await open();
    const s = '<img src=x onerror="window.__pwned=1"><b>bold</b>';
    await o.emit(EVENTS.text, { m: 'h', x: 0.25, y: 0.25, s, end: 1, keep: 1 });
    await o.run(100);
    expect(isNoteFill(await o.pixel(...notePixel(200, 150)))).toBe(true);
    expect(await o.tab.evaluate(() => [document.body.children.length, window.__pwned])).toEqual([1, undefined]);
  });
});

test('the wisp is drawn above the notes and pulses under it', async () => {
  const o = await open();
  const [wx, wy] = [400, 206]; // inside the note's box, below its line of text
  await o.emit(EVENTS.text, { m: 'k', x: 0.25, y: 0.25, s: 'a note under the wisp, long', end: 1, keep: 1 });
  await o.emit(EVENTS.wisp, { x: wx / 800, y: wy / 600, a: 1 });
  await o.run(1000); // fully faded in
  // At the last frame before 200 ms a pulse's white ring is 38.5 to 40.2 px
  // out; pulses 36 to 43 px away all round put one across the wisp's dot.
  for (let k = 0; k < 8; k += 1) {
    const [dx, dy] = [Math.cos((k * Math.PI) / 4), Math.sin((k * Math.PI) / 4)];
    await o.emit(EVENTS.pulse, { x: (wx + (36 + k) * dx) / 800, y: (wy + (36 + k) * dy) / 600, b: 0 });
  }
  await o.run(200);
  expect(isNoteFill(await o.pixel(wx + 30, wy))).toBe(true); // the note is there, just past the glow
  // The dot's middle pixels are the accent, solid, whatever lies beneath.
  for (const [x, y] of [
    [wx - 1, wy - 1],
    [wx, wy - 1],
    [wx - 1, wy],
    [wx, wy],
  ]) {
    const p = await o.pixel(x, y);
    expect(
      p.every((v, i) => Math.abs(v - [...ACCENT, 255][i]) <= 2),
      `(${x}, ${y}) is rgba(${p})`,
    ).toBe(true);
  }
});

test('clear-marks removes the notes and leaves the wisp and pulses', async () => {
  const o = await open();
  await o.emit(EVENTS.wisp, { x: 0.75, y: 0.5, a: 1 });
  await o.emit(EVENTS.text, { m: 'k', x: 0.25, y: 0.25, s: 'kept', end: 1, keep: 1 });
  await o.run(400);
  await o.emit(EVENTS.pulse, { x: 0.25, y: 0.75, b: 0 });
  await o.emit(EVENTS.clearMarks, null);
  await o.run(100);
  expect(isNoteFill(await o.pixel(...notePixel(200, 150)))).toBe(false);
  expect(isAccent(await o.pixel(600, 300))).toBe(true);
  expect((await o.painted({ x: 150, y: 400, w: 100, h: 100 })).count).toBeGreaterThan(0);
});

// Whatever another client sends arrives here unchecked. A position outside
// the screen lands on its edge; a note's text of any length still fits.
describe('positions and text from another client', () => {
  // Bounds of everything painted, 200 ms after a pulse (rings about 40 px out)
  // or one frame after a note.
  test.each([
    [
      'a pulse far right of the screen',
      EVENTS.pulse,
      { x: 2.5, y: 0.5, b: 0 },
      { maxX: 799, minY: [255, 265], maxY: [335, 345] },
    ],
    [
      'a pulse far above and left',
      EVENTS.pulse,
      { x: -1, y: -4, b: 2 },
      { minX: 0, minY: 0, maxX: [35, 45], maxY: [35, 45] },
    ],
    [
      'a note past the bottom-right corner',
      EVENTS.text,
      { m: 'n', x: 7, y: 1e300, s: 'far', end: 1, keep: 1 },
      { maxX: 787, maxY: 587 },
    ],
    [
      'a note above and left of the screen',
      EVENTS.text,
      { m: 'n', x: -0.5, y: -9, s: 'far', end: 1, keep: 1 },
      { minX: 18, minY: 18 },
    ],
    [
      'a note longer than any composer allows',
      EVENTS.text,
      { m: 'n', x: 0.1, y: 0.1, s: 'z'.repeat(50_000), end: 1, keep: 1 },
      { minX: 12, maxX: 787 },
    ],
  ])('%s', async (_, name, payload, expected) => {
    const o = await open();
    await o.emit(name, payload);
    await o.run(name === EVENTS.pulse ? 200 : 16);
    const { bounds } = await o.painted();
    for (const [edge, want] of Object.entries(expected)) {
      if (Array.isArray(want)) {
        expect(bounds[edge], edge).toBeGreaterThanOrEqual(want[0]);
        expect(bounds[edge], edge).toBeLessThanOrEqual(want[1]);
      } else {
        expect(bounds[edge], edge).toBe(want);
      }
    }
  });
});

test('bad payloads are ignored and leave the picture as it was', async () => {
  const o = await open();
  await o.emit(EVENTS.text, { m: 'k', x: 0.25, y: 0.25, s: 'kept', end: 1, keep: 1 });
  await o.run(100);
  const before = await o.digest();
  const bad = [
    [EVENTS.wisp, 'junk'],
    [EVENTS.wisp, { x: null, y: 0.5, a: 1 }],
    [EVENTS.wisp, [0.5, 0.5]],
    [EVENTS.pulse, { x: '0.5', y: 0.5, b: 2 }],
    [EVENTS.pulse, 7],
    [EVENTS.text, null],
    [EVENTS.text, { m: 'k', x: 0.9, y: 0.9, s: 42, end: 1, keep: 1 }],
    [EVENTS.text, { m: 'k', x: 0.9, s: 'moved', end: 1, keep: 1 }],
  ];
  for (const [name, payload] of bad) await o.emit(name, payload);
  await o.run(100);
  expect(await o.digest()).toBe(before);
});
