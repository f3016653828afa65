// Sizes, places and alphas of what the overlay draws, checked without a canvas.
import { describe, expect, test } from 'vitest';
import {
  caretRect,
  caretVisible,
  noteAlpha,
  noteBox,
  pulseRings,
  rgba,
  trailSegments,
} from '../../pages/assets/overlay/geometry.js';

describe('pulse rings', () => {
  test('a double pulse has two accent rings, the inner at 0.58 of the growth, and one white ring', () => {
    const q = 200 / 620;
    const g = 1 - (1 - q) ** 3;
    const o = (1 - q) ** 2;
    const rings = pulseRings({ x: 0, y: 0, b: 2, time: 100 }, 300);
    expect(rings).toHaveLength(3);
    const [outer, inner, white] = rings;
    expect(outer).toMatchObject({ white: false });
    expect(outer.radius).toBeCloseTo(6 + g * 46, 9);
    expect(inner.radius).toBeCloseTo(6 + g * 46 * 0.58, 9);
    expect(outer.lineWidth).toBeCloseTo(3 * (1 - 0.55 * q), 9);
    expect(inner.alpha).toBeCloseTo(0.85 * o, 9);
    expect(white).toMatchObject({ white: true, lineWidth: 1.5 });
    expect(white.radius).toBeCloseTo(6 + g * 46 + 2.5, 9);
    expect(white.alpha).toBeCloseTo(0.5 * o, 9);
  });

  test.each([0, 1, undefined, '2'])('b = %o gives one accent ring and the white ring', (b) => {
    const rings = pulseRings({ x: 0, y: 0, b, time: 0 }, 0);
    expect(rings.map((r) => [r.white, r.radius])).toEqual([
      [false, 6],
      [true, 8.5],
    ]);
  });

  test('nothing is drawn from 620 ms on', () => {
    expect(pulseRings({ x: 0, y: 0, b: 2, time: 0 }, 620)).toEqual([]);
  });
});

describe('note fading', () => {
  const fading = { end: true, keep: false, time: 1000 };
  test.each([
    [fading, 1000 + 5300, 1],
    [fading, 1000 + 5650, 0.5],
    [fading, 1000 + 6000, 0],
    [fading, 1000 + 6000.5, null],
    [{ ...fading, keep: true }, 1000 + 60000, 1],
    [{ ...fading, end: false }, 1000 + 60000, 1],
  ])('%o at %o has alpha %o', (note, T, alpha) => {
    const e = noteAlpha(note, T);
    if (alpha === null) expect(e).toBeNull();
    else expect(e).toBeCloseTo(alpha, 12);
  });
});

describe('note box', () => {
  test.each([
    ['hangs 18 px right of and below its point', [40], 100, 50, { x: 118, y: 68, w: 70, h: 45 }],
    [
      'anchored at the bottom-right corner, sits 12 px inside both edges',
      [40, 10],
      800,
      600,
      { x: 718, y: 522, w: 70, h: 66 },
    ],
    ['an empty note is 30 × 45', [0], 200, 150, { x: 218, y: 168, w: 30, h: 45 }],
    ['wider than the viewport, fills it less 12 px each side', [5000], 300, 10, { x: 12, y: 28, w: 776, h: 45 }],
  ])('%s', (_, widths, x, y, box) => {
    expect(noteBox(widths, x, y, 800, 600)).toEqual(box);
  });

  test('when it cannot fit, the left and top edges win', () => {
    const lines = Array(40).fill(10);
    expect(noteBox(lines, 800, 600, 30, 100)).toMatchObject({ x: 12, y: 12, w: 6 });
  });

  test('the caret follows the last line, limited to the box, and blinks every 500 ms', () => {
    const box = { x: 218, y: 168, w: 30, h: 45 };
    // In the narrowest box the limit (W - 32 = -2) pulls the caret 2 px left of the text start.
    expect(caretRect(box, 0, 1)).toEqual({ x: 235, y: 180, w: 2, h: 16 });
    expect(caretRect({ x: 12, y: 12, w: 200, h: 66 }, 900, 3)).toMatchObject({ x: 12 + 18 + 168 + 1, y: 12 + 12 + 42 });
    expect([0, 499, 500, 999, 1000, 2750].map(caretVisible)).toEqual([true, true, false, false, true, false]);
  });
});

test('trail segments fade with the age of their later point', () => {
  const trail = [
    { x: 0, y: 0, time: 0 },
    { x: 5, y: 0, time: 300 },
    { x: 9, y: 0, time: 600 },
  ];
  const [older, newer] = trailSegments(trail, 600, 0.5);
  expect(older.alpha).toBeCloseTo(0.5 ** 2 * 0.5 * 0.5, 12);
  expect(older.lineWidth).toBeCloseTo((1.5 + 3) * 0.7, 12);
  expect(newer.alpha).toBeCloseTo(0.25, 12);
  expect(newer.lineWidth).toBeCloseTo(7.5 * 0.7, 12);
});

test('colours carry three decimals of alpha, kept within 0..1', () => {
  expect(rgba('226, 52, 43', 0.42)).toBe('rgba(226, 52, 43, 0.420)');
  expect(rgba('255, 255, 255', -1e-9)).toBe('rgba(255, 255, 255, 0.000)');
  expect(rgba('19, 19, 19', 1.2)).toBe('rgba(19, 19, 19, 1.000)');
});
