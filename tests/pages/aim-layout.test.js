// Where the aim page puts the size label, and what it says.
import { describe, expect, test } from 'vitest';
import { sizeLabelText, sizeLabelTop } from '../../pages/assets/aim/label.js';

describe('size label', () => {
  test.each([
    // box y, box h, label top
    [35, 100, 5],
    [34.5, 100, 4.5],
    [34, 100, 142],
    [30, 100, 138],
    [0, 900, 908],
  ])('a box at y %s, %s high, gets its label top at %s', (y, h, top) => {
    expect(sizeLabelTop({ x: 0, y, w: 50, h })).toBe(top);
  });

  test.each([
    [300, 187.5, '300 \u00d7 188'],
    [19.4, 20.6, '19 \u00d7 21'],
    [1440, 900, '1440 \u00d7 900'],
  ])('%s by %s reads "%s"', (w, h, text) => {
    expect(sizeLabelText({ x: 0, y: 0, w, h })).toBe(text);
  });
});
