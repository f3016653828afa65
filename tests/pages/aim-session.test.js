// The aim page's model: opening parameters, a drag from press to release, and
// what gets committed.
import { describe, expect, test } from 'vitest';
import { AimSession } from '../../pages/assets/aim/session.js';
import { readAimParams } from '../../pages/assets/aim/params.js';
import { isCommittable, isDrawn } from '../../pages/assets/aim/thresholds.js';

const screen = { width: 1440, height: 900 };

function dragged(params, from, to) {
  const s = new AimSession();
  s.reset(params);
  s.press({ x: from[0], y: from[1] });
  s.drag({ x: to[0], y: to[1] }, screen);
  return s;
}

describe('aim-params', () => {
  test.each([
    ['a display left of the main one', { ox: -1440, oy: 0, ar: 1.6 }, -1440, 0, 1.6, 1],
    ['ratio 0 means no shape', { ox: 10, oy: 20, ar: 0 }, 10, 20, 0, 1],
    ['null ratio means no shape', { ox: 10, oy: 20, ar: null }, 10, 20, 0, 1],
    ['negative ratio means no shape', { ox: 10, oy: 20, ar: -2 }, 10, 20, 0, 1],
    ['non-finite numbers', { ox: Infinity, oy: NaN, ar: Infinity, px: Infinity }, 0, 0, 0, 1],
    ['numbers as text are not numbers', { ox: '1440', oy: '5', ar: '1.6', px: '2' }, 0, 0, 0, 1],
    ['missing keys', {}, 0, 0, 0, 1],
    ['not an object', 'aim', 0, 0, 0, 1],
    ['null payload', null, 0, 0, 0, 1],
    ['a desktop scaled by 2', { ox: 102, oy: 52, ar: 0, px: 2 }, 102, 52, 0, 2],
    ['a desktop scaled by 1.5', { ox: 0, oy: 0, ar: 1.6, px: 1.5 }, 0, 0, 1.6, 1.5],
    ['a scale of 0 or less counts as 1', { ox: 0, oy: 0, ar: 0, px: 0 }, 0, 0, 0, 1],
    ['a negative scale counts as 1', { ox: 0, oy: 0, ar: 0, px: -2 }, 0, 0, 0, 1],
  ])('%s', (_name, payload, x, y, ratio, scale) => {
    expect(readAimParams(payload)).toEqual({ origin: { x, y }, ratio, scale });
  });
});

describe('thresholds', () => {
  test.each([
    // w, h, drawn, committed
    [4, 100, false, false],
    [100, 4, false, false],
    [4.01, 4.01, true, false],
    [19, 300, true, false],
    [300, 19.99, true, false],
    [20, 20, true, true],
    [400, 250, true, true],
  ])('%s x %s: drawn %s, committed %s', (w, h, drawn, committed) => {
    const box = { x: 0, y: 0, w, h };
    expect(isDrawn(box)).toBe(drawn);
    expect(isCommittable(box)).toBe(committed);
  });

  test('no box is neither drawn nor committed', () => {
    expect(isDrawn(null)).toBe(false);
    expect(isCommittable(null)).toBe(false);
  });
});

describe('a drag', () => {
  test('commits the box in global screen points, unrounded, and keeps it shown', () => {
    const s = dragged({ ox: 1440, oy: 0, ar: 0 }, [10, 20], [410, 270]);
    expect(s.release()).toEqual({ x: 1450, y: 20, w: 400, h: 250 });
    expect(s.box).toEqual({ x: 10, y: 20, w: 400, h: 250 });
    expect(s.dragging).toBe(false);

    const f = dragged({ ox: -1440, oy: 0.5, ar: 1.6 }, [100.25, 100.5], [400.25, 150]);
    expect(f.release()).toEqual({ x: -1339.75, y: 101, w: 300, h: 187.5 });
  });

  // The page draws and snaps in its own pixels; the box it commits is in
  // screen points, `px` of them per page pixel, from the window's corner.
  test.each([
    ['scaled by 2', { ox: 100, oy: 50, ar: 0, px: 2 }, [100, 75], [300, 225], { x: 300, y: 200, w: 400, h: 300 }],
    [
      'scaled by 2, up and left',
      { ox: 0, oy: 0, ar: 0, px: 2 },
      [450.5, 325.5],
      [200.5, 150.5],
      { x: 401, y: 301, w: 500, h: 350 },
    ],
    [
      'scaled by 2, snapped to 1.6',
      { ox: -1440, oy: 0, ar: 1.6, px: 2 },
      [100, 100],
      [400, 150],
      { x: -1240, y: 200, w: 600, h: 375 },
    ],
    ['scaled by 1.5', { ox: 0, oy: 0, ar: 0, px: 1.5 }, [10, 20], [410, 270], { x: 15, y: 30, w: 600, h: 375 }],
  ])('commits the box in screen points on a desktop %s', (_name, params, from, to, committed) => {
    const s = dragged(params, from, to);
    expect(s.release()).toEqual(committed);
    // What stays drawn is the page's own box.
    expect(s.box).toEqual({
      x: Math.min(from[0], to[0]),
      y: Math.min(from[1], to[1]),
      w: expect.any(Number),
      h: expect.any(Number),
    });
  });

  test('the size a box must reach is counted in page pixels, whatever the scale', () => {
    // 19 page pixels wide: 38 screen points, still too narrow to aim at.
    expect(dragged({ ox: 0, oy: 0, ar: 0, px: 2 }, [100, 100], [119, 400]).release()).toBeNull();
    expect(dragged({ ox: 0, oy: 0, ar: 0, px: 2 }, [100, 100], [120, 400]).release()).toEqual({
      x: 200,
      y: 200,
      w: 40,
      h: 600,
    });
  });

  test('commits the normalised box when dragged up and left', () => {
    const s = dragged({ ox: 100, oy: 200, ar: 0 }, [500, 400], [300, 250]);
    expect(s.release()).toEqual({ x: 400, y: 450, w: 200, h: 150 });
  });

  test.each([
    ['19 by 300', [119, 400]],
    ['300 by 19', [400, 119]],
    ['a click', [100, 100]],
  ])('drops a box of %s and returns to the instructions', (_name, to) => {
    const s = dragged({ ox: 0, oy: 0, ar: 0 }, [100, 100], to);
    expect(s.release()).toBeNull();
    expect(s.box).toBeNull();
  });

  test('a release without a move commits nothing', () => {
    const s = new AimSession();
    s.press({ x: 100, y: 100 });
    expect(s.release()).toBeNull();
  });

  test('a new press starts over', () => {
    const s = dragged({ ox: 0, oy: 0, ar: 0 }, [100, 100], [300, 300]);
    s.press({ x: 50, y: 60 });
    expect(s.box).toBeNull();
    s.drag({ x: 90, y: 100 }, screen);
    expect(s.release()).toEqual({ x: 50, y: 60, w: 40, h: 40 });
  });

  test('Escape during a drag leaves nothing for the release to commit', () => {
    const s = dragged({ ox: 0, oy: 0, ar: 0 }, [100, 100], [300, 300]);
    s.abandon();
    expect(s.dragging).toBe(false);
    expect(s.drag({ x: 500, y: 500 }, screen)).toBe(false);
    expect(s.release()).toBeNull();
  });

  test('new parameters during a drag clear the box and the anchor', () => {
    const s = dragged({ ox: 0, oy: 0, ar: 0 }, [100, 100], [300, 300]);
    s.reset({ ox: 1440, oy: 0, ar: 2 });
    expect(s.box).toBeNull();
    expect(s.dragging).toBe(false);
    expect(s.drag({ x: 600, y: 600 }, screen)).toBe(false);
    expect(s.box).toBeNull();
    expect(s.release()).toBeNull();
    expect(s.ratio).toBe(2);
  });
});
