// The backing-store maths that the overlay and aim pages share.
import { describe, expect, test } from 'vitest';
import { backingSize, canvasDensity } from '../../pages/assets/shared/canvas.js';

describe('canvas density', () => {
  test.each([
    [1, 1],
    [1.5, 1.5],
    [2, 2],
    [3, 2],
    [undefined, 1],
    [0, 1],
    [NaN, 1],
    [-2, 1],
    [Infinity, 1],
  ])('device pixel ratio %o gives density %o', (ratio, density) => expect(canvasDensity(ratio)).toBe(density));

  test('the backing store is the viewport times the density, rounded', () => {
    expect(backingSize(800, 600, 2)).toEqual({ width: 1600, height: 1200 });
    expect(backingSize(333, 201, 1.5)).toEqual({ width: 500, height: 302 });
  });
});
