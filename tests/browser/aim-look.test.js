// What the aim page draws: the document, dimming with the box cut out, border,
// corner ticks, the size label above or below the box, and the instructions.
import { beforeAll, describe, expect, test } from 'vitest';
import { openPage } from './support/pages.js';
import { usePagesInBrowser } from './support/use-pages.js';
import { BORDER, CLEAR, DIMMED, LABEL_ON_DIM, TICK, drag, expectColour, pixels, sendParams } from './aim-support.js';

const env = usePagesInBrowser();
let page; // one 1000 x 600 page, reset by aim-params between tests
let texts; // -> the texts drawn since the last call
beforeAll(async () => {
  page = await open({ width: 1000, height: 600 });
  texts = await recordTexts(page.tab);
});
async function open(options = { width: 1440, height: 900 }) {
  const page = await openPage(env.browser, env.server.url, 'aim.html', options);
  await page.tab.waitForFunction(() => document.getElementById('c').width > 0);
  return page;
}

// Records every fillText from now on, with the state it was drawn in.
async function recordTexts(tab) {
  await tab.evaluate(() => {
    window.__texts = [];
    const original = CanvasRenderingContext2D.prototype.fillText;
    CanvasRenderingContext2D.prototype.fillText = function (text, x, y) {
      const { font, fillStyle, textAlign, textBaseline } = this;
      window.__texts.push({ text, x, y, font, fillStyle, textAlign, textBaseline });
      return original.apply(this, arguments);
    };
  });
  return async () => tab.evaluate(() => window.__texts.splice(0));
}

describe('aim page look', () => {
  test('the document is one full-window canvas with a crosshair and no fonts of its own', async () => {
    const { tab, errors } = page;
    const doc = await tab.evaluate(() => {
      const body = getComputedStyle(document.body);
      const html = getComputedStyle(document.documentElement);
      const canvas = document.getElementById('c');
      const cs = getComputedStyle(canvas);
      return {
        title: document.title,
        children: [...document.body.children].map((e) => `${e.tagName}#${e.id}`),
        body: [body.margin, body.padding, body.overflow, body.backgroundColor, body.userSelect, body.cursor],
        html: [html.margin, html.overflow, html.backgroundColor, html.cursor],
        canvas: [cs.display, cs.width, cs.height, canvas.width, canvas.height],
        fonts: performance.getEntriesByType('resource').filter((r) => /\.(woff2?|ttf|otf)$/.test(r.name)).length,
      };
    });
    expect(doc).toEqual({
      title: 'Set the aim area',
      children: ['CANVAS#c'],
      body: ['0px', '0px', 'hidden', 'rgba(0, 0, 0, 0)', 'none', 'crosshair'],
      html: ['0px', 'hidden', 'rgba(0, 0, 0, 0)', 'crosshair'],
      canvas: ['block', '1000px', '600px', 1000, 600],
      fonts: 0,
    });
    expect(errors).toEqual([]);
  });

  test('the box shows the screen undimmed inside a red border with white corner ticks', async () => {
    const { tab } = page;
    await sendParams(tab, { ox: 0, oy: 0, ar: 0 });
    await drag(tab, [200, 200], [600, 500], { release: false });
    const named = {
      outside: [[150, 350], DIMMED],
      'left of the box': [[198, 350], DIMMED],
      inside: [[400, 350], CLEAR],
      'just inside the border': [[202, 350], CLEAR],
      'left border': [[200, 350], BORDER],
      'top border': [[400, 201], BORDER],
      'right border': [[599, 350], BORDER],
      'bottom border': [[400, 499], BORDER],
      'top-left tick, down the edge': [[199, 215], TICK],
      'top-left tick, along the top': [[215, 199], TICK],
      'top-right tick': [[600, 215], TICK],
      'bottom-left tick': [[215, 500], TICK],
      'bottom-right tick': [[585, 500], TICK],
      'past the tick length': [[199, 226], DIMMED],
      'label above the box': [[202, 180], LABEL_ON_DIM],
      'above the label': [[202, 168], DIMMED],
      'between label and box': [[202, 195], DIMMED],
    };
    const got = await pixels(
      tab,
      Object.values(named).map(([p]) => p),
    );
    Object.entries(named).forEach(([where, [, colour]], i) => expectColour(expect, got[i], colour, where));
    await tab.mouse.up();
  });

  test.each([
    // box top, where its label goes
    [30, 'below'],
    [34, 'below'],
    [35, 'above'],
  ])('a box %s px from the top edge has its size label %s it', async (top, side) => {
    const { tab } = page;
    await sendParams(tab, { ox: 0, oy: 0, ar: 0 });
    await drag(tab, [100, top], [300, top + 100], { release: false });
    // Label 22 high: above it spans top-30..top-8, below top+108..top+130.
    const [above, below] = await pixels(tab, [
      [103, top - 20],
      [103, top + 120],
    ]);
    expectColour(expect, above, side === 'above' ? LABEL_ON_DIM : DIMMED, 'above');
    expectColour(expect, below, side === 'below' ? LABEL_ON_DIM : DIMMED, 'below');
    await tab.mouse.up();
  });

  test.each([
    [1.6, "The box snaps to their screen's shape. Esc to cancel."],
    [0, 'Their screen size is not known yet \u2014 drag any shape. Esc to cancel.'],
    [null, 'Their screen size is not known yet \u2014 drag any shape. Esc to cancel.'],
    ['1.6', 'Their screen size is not known yet \u2014 drag any shape. Esc to cancel.'],
  ])('with ratio %j and no box, the headline and the hint are centred', async (ar, hint) => {
    const { tab } = page;
    await texts();
    await sendParams(tab, { ox: 0, oy: 0, ar });
    const drawn = await texts();
    expect(drawn.map(({ text, x, y, textAlign, textBaseline }) => ({ text, x, y, textAlign, textBaseline }))).toEqual([
      {
        text: 'Drag a box around the window showing their screen',
        x: 500,
        y: 292,
        textAlign: 'center',
        textBaseline: 'alphabetic',
      },
      { text: hint, x: 500, y: 316, textAlign: 'center', textBaseline: 'alphabetic' },
    ]);
    expect(drawn[0].font).toMatch(/^600 15px Fraunces/);
    expect(drawn[0].fillStyle).toBe('#ffffff');
    expect(drawn[1].font).toMatch(/^500 14px Manrope/);
    expect(drawn[1].fillStyle).toBe('rgba(255, 255, 255, 0.62)');
    // Something light actually lands on the headline's line.
    const bright = await tab.evaluate(() => {
      const d = document.getElementById('c').getContext('2d').getImageData(200, 280, 600, 14).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] > 150 && d[i + 3] > 200) n++;
      return n;
    });
    expect(bright).toBeGreaterThan(50);
  });

  test('a box of 4 px or less shows the dimming alone; a larger one its size label', async () => {
    const { tab } = page;
    await sendParams(tab, { ox: 0, oy: 0, ar: 0 });
    await tab.mouse.move(100, 100);
    await tab.mouse.down();
    await texts();
    await tab.mouse.move(300, 104, { steps: 4 });
    expect(await texts()).toEqual([]);
    const [sliver, centre] = await pixels(tab, [
      [200, 102],
      [500, 292],
    ]);
    expectColour(expect, sliver, DIMMED, 'the 4 px sliver');
    expectColour(expect, centre, DIMMED, 'where the headline was');

    await tab.mouse.move(300.4, 287.5);
    const label = (await texts()).at(-1);
    expect(label).toMatchObject({ text: '200 \u00d7 188', x: 109, y: 82, textAlign: 'left', textBaseline: 'middle' });
    expect(label.font).toMatch(/^12px "JetBrains Mono"/);
    await tab.mouse.up();
  });

  test.each([
    [1, 400, 300],
    [1.5, 600, 450],
    [3, 800, 600],
  ])(
    'at device pixel ratio %s the canvas backing store is %s x %s, dimmed to its far corner',
    async (deviceScaleFactor, w, h) => {
      const { tab, context } = await open({ width: 400, height: 300, deviceScaleFactor });
      const { size, corner } = await tab.evaluate(() => {
        const c = document.getElementById('c');
        const corner = Array.from(c.getContext('2d').getImageData(c.width - 1, c.height - 1, 1, 1).data);
        return { size: [c.width, c.height], corner };
      });
      expect(size).toEqual([w, h]);
      expectColour(expect, corner, DIMMED, 'last backing pixel');
      await context.close();
    },
  );

  test('a resize refits the canvas and redraws the instructions at the new centre', async () => {
    const { tab, context } = await open({ width: 1000, height: 600 });
    const drawnTexts = await recordTexts(tab);
    await tab.setViewportSize({ width: 640, height: 480 });
    await tab.waitForFunction(() => document.getElementById('c').width === 640);
    expect(await tab.evaluate(() => document.getElementById('c').height)).toBe(480);
    expect((await drawnTexts()).map(({ x, y }) => [x, y])).toEqual([
      [320, 232],
      [320, 256],
    ]);
    const [corner] = await pixels(tab, [[639, 479]]);
    expectColour(expect, corner, DIMMED, 'bottom-right corner');
    await context.close();
  });
});
