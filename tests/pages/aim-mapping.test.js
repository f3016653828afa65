// The host's cursor as fractions of the aim area, and the echo on the host's
// own overlay.
import { describe, expect, test } from 'vitest';
import { aimFractions, echoFractions, parseAimRect } from '../../pages/assets/control/aim-mapping.js';

const AIM = { x: 100, y: 200, w: 400, h: 300 };

describe('aim area mapping', () => {
  test.each([
    [100, 200, { x: 0, y: 0 }],
    [300, 350, { x: 0.5, y: 0.5 }],
    [500, 500, { x: 1, y: 1 }],
    [50, 100, { x: 0, y: 0 }], // left of and above: pinned to the corner
    [4000, 260, { x: 1, y: 0.2 }], // far right: x pinned to 1
    [-2000, 900, { x: 0, y: 1 }],
  ])('cursor (%d, %d)', (x, y, fractions) => {
    expect(aimFractions(AIM, x, y)).toEqual(fractions);
  });

  test('the echo lands on the display where the cursor is, unclamped; none without area or display', () => {
    const right = { x: 1440, y: 0, w: 1280, h: 800 };
    const onRight = { x: 1540, y: 100, w: 640, h: 400 };
    expect(echoFractions(onRight, right, 0.5, 0.5)).toEqual({ x: (1860 - 1440) / 1280, y: 300 / 800 });
    const left = { x: -1280, y: 0, w: 1280, h: 1024 };
    expect(echoFractions({ x: -200, y: 900, w: 400, h: 300 }, left, 1, 1)).toEqual({ x: 1.15625, y: 1200 / 1024 });
    expect(echoFractions(null, right, 0.5, 0.5)).toBeNull();
    expect(echoFractions(onRight, null, 0.5, 0.5)).toBeNull();
  });

  test.each([
    ['', null],
    ['not json', null],
    ['null', null],
    ['[1,2,3,4]', null],
    ['{"x":1,"y":2,"w":0,"h":5}', null],
    ['{"x":"1","y":2,"w":3,"h":5}', null],
    ['{"x":-10.5,"y":2,"w":3,"h":5,"extra":1}', { x: -10.5, y: 2, w: 3, h: 5 }],
  ])('stored area %j', (text, rect) => {
    expect(parseAimRect(text)).toEqual(rect);
  });
});
