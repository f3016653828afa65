// Snapping the dragged box to the guest screen's shape, and normalising drags
// in every direction.
import { describe, expect, test } from 'vitest';
import { snapBox } from '../../pages/assets/aim/snap.js';

const screen = { width: 1440, height: 900 };

describe('snapBox', () => {
  test.each([
    // name, anchor, pointer, ratio, expected box
    ['wide drag grows the height to the shape', [100, 100], [400, 150], 1.6, [100, 100, 300, 187.5]],
    ['tall drag grows the width to the shape', [100, 100], [150, 400], 1.6, [100, 100, 480, 300]],
    ['no room to the right keeps the shape', [1340, 100], [2000, 1200], 2, [1340, 100, 100, 50]],
    ['no room below keeps the shape', [100, 850], [900, 1000], 2, [100, 850, 100, 50]],
    ['up and left with a shape', [500, 400], [400, 300], 1.6, [340, 300, 160, 100]],
    ['up and left against the top edge', [100, 30], [0, 0], 2, [40, 0, 60, 30]],
    ['up and left without a shape', [500, 400], [300, 250], 0, [300, 250, 200, 150]],
    ['up and right without a shape', [100, 500], [300, 400], 0, [100, 400, 200, 100]],
    ['down and left without a shape', [500, 100], [420, 160], 0, [420, 100, 80, 60]],
    ['any shape without a ratio', [100, 100], [119, 400], 0, [100, 100, 19, 300]],
    ['fractions pass through', [10.25, 20.5], [410.75, 270.5], 0, [10.25, 20.5, 400.5, 250]],
  ])('%s', (_name, [ax, ay], [px, py], ratio, [x, y, w, h]) => {
    const box = snapBox({ x: ax, y: ay }, { x: px, y: py }, ratio, screen);
    expect(box.x).toBeCloseTo(x, 9);
    expect(box.y).toBeCloseTo(y, 9);
    expect(box.w).toBeCloseTo(w, 9);
    expect(box.h).toBeCloseTo(h, 9);
  });

  // Over a grid of anchors and pointers in all four directions, a snapped box
  // has the exact shape, keeps the anchor as a corner and stays on the screen.
  test('with a ratio the box keeps its shape, its anchor corner and the screen', () => {
    const steps = [0, 1, 37, 250, 719.5, 720, 899, 900, 1200, 1439, 1440, 1800, -60];
    for (const ratio of [0.5, 1, 1.6, 16 / 9, 3]) {
      for (const ax of [0, 5, 400, 1439.5, 1440]) {
        for (const ay of [0, 12, 450, 899]) {
          for (const px of steps) {
            for (const py of steps) {
              const b = snapBox({ x: ax, y: ay }, { x: px, y: py }, ratio, screen);
              const where = `ratio ${ratio} anchor (${ax}, ${ay}) pointer (${px}, ${py})`;
              expect(b.w, where).toBeGreaterThanOrEqual(0);
              if (b.h > 0) expect(b.w / b.h, where).toBeCloseTo(ratio, 9);
              expect(b.x, where).toBeGreaterThanOrEqual(-1e-9);
              expect(b.y, where).toBeGreaterThanOrEqual(-1e-9);
              expect(b.x + b.w, where).toBeLessThanOrEqual(screen.width + 1e-9);
              expect(b.y + b.h, where).toBeLessThanOrEqual(screen.height + 1e-9);
              expect(px < ax ? b.x + b.w : b.x, where).toBeCloseTo(ax, 9);
              expect(py < ay ? b.y + b.h : b.y, where).toBeCloseTo(ay, 9);
            }
          }
        }
      }
    }
  });
});
