// The aim page driven with a real mouse and keyboard: what it commits, and
// what Escape, a new opening and a too-small drag do.
import { beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { openPage } from './support/pages.js';
import { usePagesInBrowser } from './support/use-pages.js';
import { CLEAR, DIMMED, calls, drag, expectColour, pixels, sendParams } from './aim-support.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const env = usePagesInBrowser();
let page;
beforeAll(async () => {
  page = await openPage(env.browser, env.server.url, 'aim.html', { width: 1440, height: 900 });
});
beforeEach(async () => {
  await page.tab.evaluate(() => (window.__vanteloTestHost.calls.length = 0));
});

const named = (list, name) => list.filter((c) => c.name === name);

describe('aim page drags', () => {
  test.each([
    ['a display right of the main one', { ox: 1440, oy: 0, ar: 0 }, [10, 20], [410, 270], [1450, 20, 400, 250]],
    ['a wide drag snapped to 1.6', { ox: -1440, oy: 0, ar: 1.6 }, [100, 100], [400, 150], [-1340, 100, 300, 187.5]],
    ['a tall drag snapped to 1.6', { ox: 0, oy: 0, ar: 1.6 }, [100, 100], [150, 400], [100, 100, 480, 300]],
    ['ratio 2 stopped by the right edge', { ox: 0, oy: 0, ar: 2 }, [1340, 100], [1439, 899], [1340, 100, 100, 50]],
    ['up and left', { ox: 0, oy: -900, ar: 0 }, [500, 400], [300, 250], [300, -650, 200, 150]],
    [
      'fractional positions',
      { ox: 0.5, oy: 0, ar: 0 },
      [100.5, 100.25],
      [300.75, 250.5],
      [101, 100.25, 200.25, 150.25],
    ],
    ['exactly 20 by 20', { ox: 0, oy: 0, ar: 0 }, [100, 100], [120, 120], [100, 100, 20, 20]],
    [
      'a bad origin and ratio count as 0 and no shape',
      { ox: 'left', oy: null, ar: 'wide' },
      [100, 100],
      [150, 400],
      [100, 100, 50, 300],
    ],
    ['a negative ratio counts as no shape', { ox: 10, oy: 10, ar: -1 }, [100, 100], [150, 400], [110, 110, 50, 300]],
    ['a desktop scaled by 2', { ox: 102, oy: 52, ar: 0, px: 2 }, [100, 100], [300, 250], [302, 252, 400, 300]],
  ])('%s: commits the box plus the window origin, unrounded', async (_name, params, from, to, [x, y, w, h]) => {
    const { tab, errors } = page;
    await sendParams(tab, params);
    await drag(tab, from, to);
    expect(named(await calls(tab), COMMANDS.commitAim)).toEqual([{ name: COMMANDS.commitAim, args: { x, y, w, h } }]);
    expect(errors).toEqual([]);
  });

  test('a committed box stays drawn undimmed', async () => {
    const { tab } = page;
    await sendParams(tab, { ox: 0, oy: 0, ar: 0 });
    await drag(tab, [200, 200], [600, 500]);
    expect(named(await calls(tab), COMMANDS.commitAim)).toHaveLength(1);
    const [inside, outside] = await pixels(tab, [
      [400, 350],
      [700, 350],
    ]);
    expectColour(expect, inside, CLEAR, 'inside');
    expectColour(expect, outside, DIMMED, 'outside');
  });

  test.each([
    ['19 by 300', [119, 400]],
    ['300 by 19', [400, 119]],
    ['a click', [100, 100]],
  ])('a drag of %s commits nothing and brings the instructions back', async (_name, to) => {
    const { tab } = page;
    await sendParams(tab, { ox: 0, oy: 0, ar: 0 });
    await drag(tab, [100, 100], to);
    expect(named(await calls(tab), COMMANDS.commitAim)).toEqual([]);
    const [wasInBox] = await pixels(tab, [[105, 110]]);
    expectColour(expect, wasInBox, DIMMED, 'where the box was');
  });

  test.each(['right', 'middle'])(
    'a %s-button drag commits nothing and leaves no box; a left drag still does',
    async (button) => {
      const { tab, errors } = page;
      await sendParams(tab, { ox: 100, oy: 0, ar: 0 });
      await drag(tab, [200, 200], [600, 500], { button });
      expect(named(await calls(tab), COMMANDS.commitAim)).toEqual([]);
      const [inBox] = await pixels(tab, [[400, 350]]);
      expectColour(expect, inBox, DIMMED, `where the ${button} drag went`);

      await drag(tab, [200, 200], [600, 500]);
      expect(named(await calls(tab), COMMANDS.commitAim)).toEqual([
        { name: COMMANDS.commitAim, args: { x: 300, y: 200, w: 400, h: 300 } },
      ]);
      const [inside] = await pixels(tab, [[400, 350]]);
      expectColour(expect, inside, CLEAR, 'inside the left drag');
      expect(errors).toEqual([]);
    },
  );

  test('a right press during a left drag neither restarts nor ends it', async () => {
    const { tab } = page;
    await sendParams(tab, { ox: 0, oy: 0, ar: 0 });
    await drag(tab, [100, 100], [300, 300], { release: false });
    await tab.mouse.down({ button: 'right' });
    await tab.mouse.move(500, 400, { steps: 2 });
    await tab.mouse.up({ button: 'right' });
    await tab.mouse.up();
    expect(named(await calls(tab), COMMANDS.commitAim)).toEqual([
      { name: COMMANDS.commitAim, args: { x: 100, y: 100, w: 400, h: 300 } },
    ]);
  });

  test('Escape cancels during a drag, and the release then commits nothing', async () => {
    const { tab } = page;
    await sendParams(tab, { ox: 0, oy: 0, ar: 0 });
    await drag(tab, [100, 100], [500, 400], { release: false });
    await tab.keyboard.press('Escape');
    await tab.mouse.move(600, 500);
    await tab.mouse.up();
    expect(await calls(tab)).toEqual([{ name: COMMANDS.cancelAim, args: {} }]);
  });

  test('Escape cancels with no drag at all', async () => {
    const { tab } = page;
    await sendParams(tab, { ox: 0, oy: 0, ar: 1.6 });
    await tab.keyboard.press('Escape');
    await tab.keyboard.press('Enter');
    expect(await calls(tab)).toEqual([{ name: COMMANDS.cancelAim, args: {} }]);
  });

  test('a new aim-params during a drag clears the box and the anchor', async () => {
    const { tab } = page;
    await sendParams(tab, { ox: 0, oy: 0, ar: 0 });
    await drag(tab, [100, 100], [500, 400], { release: false });
    const [before] = await pixels(tab, [[300, 250]]);
    expectColour(expect, before, CLEAR, 'box while dragging');

    await sendParams(tab, { ox: 1440, oy: 0, ar: 2 });
    const [cleared] = await pixels(tab, [[300, 250]]);
    expectColour(expect, cleared, DIMMED, 'box after the new opening');
    await tab.mouse.move(700, 600, { steps: 2 });
    await tab.mouse.up();
    const [after] = await pixels(tab, [[300, 250]]);
    expectColour(expect, after, DIMMED, 'after moving on and releasing');
    expect(await calls(tab)).toEqual([]);

    // The next drag starts clean with the new origin and shape.
    await drag(tab, [100, 100], [400, 120]);
    expect(await calls(tab)).toEqual([{ name: COMMANDS.commitAim, args: { x: 1540, y: 100, w: 300, h: 150 } }]);
  });
});
