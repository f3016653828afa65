// The overlay page as shipped, in Chromium: its document, its canvas density,
// and the wisp drawn at chosen frame times.
import { describe, expect, test } from 'vitest';
import { openPage } from './support/pages.js';
import { usePagesInBrowser } from './support/use-pages.js';
import { ACCENT, isAccent, openOverlay } from './overlay-harness.js';
import { EVENTS } from '../../pages/assets/shared/host-names.js';

const env = usePagesInBrowser();

function expectAccent(pixel, minAlpha = 250) {
  expect(pixel.slice(0, 3).map((c, i) => Math.abs(c - ACCENT[i]))).toEqual([
    expect.toBeWithin(0, 3),
    expect.toBeWithin(0, 3),
    expect.toBeWithin(0, 3),
  ]);
  expect(pixel[3]).toBeGreaterThanOrEqual(minAlpha);
}

function expectGlowAround({ minX, maxX, minY, maxY }, x, y) {
  expect([(minX + maxX + 1) / 2, (minY + maxY + 1) / 2]).toEqual([x, y]);
  expect([maxX - minX + 1, maxY - minY + 1]).toEqual([expect.toBeWithin(36, 42), expect.toBeWithin(36, 42)]);
}

expect.extend({
  toBeWithin(received, low, high) {
    return { pass: received >= low && received <= high, message: () => `${received} is not within ${low}..${high}` };
  },
});

describe('document', () => {
  test('one canvas, transparent everywhere, never takes a click, no cursor style', async () => {
    const o = await openOverlay(env.browser, env.server.url);
    const doc = await o.tab.evaluate(() => {
      const style = (el) => {
        const s = getComputedStyle(el);
        return {
          background: s.backgroundColor,
          image: s.backgroundImage,
          pointerEvents: s.pointerEvents,
          userSelect: s.userSelect,
          overflow: s.overflow,
          cursor: s.cursor,
          margin: s.margin,
          padding: s.padding,
        };
      };
      const canvas = document.getElementById('c');
      const cssText = [...document.styleSheets]
        .flatMap((sheet) => [...sheet.cssRules].map((r) => r.cssText))
        .join('\n');
      return {
        title: document.title,
        bodyChildren: [...document.body.children].map((el) => `${el.tagName.toLowerCase()}#${el.id}`),
        html: style(document.documentElement),
        body: style(document.body),
        canvas: {
          display: getComputedStyle(canvas).display,
          box: canvas.getBoundingClientRect().toJSON(),
          cursor: getComputedStyle(canvas).cursor,
        },
        mentionsCursor: /cursor/i.test(cssText),
      };
    });
    expect(doc.title).toBe('Vantelo overlay');
    expect(doc.bodyChildren).toEqual(['canvas#c']);
    for (const el of [doc.html, doc.body]) {
      expect(el).toEqual({
        background: 'rgba(0, 0, 0, 0)',
        image: 'none',
        pointerEvents: 'none',
        userSelect: 'none',
        overflow: 'hidden',
        cursor: 'auto',
        margin: '0px',
        padding: '0px',
      });
    }
    expect(doc.canvas).toMatchObject({
      display: 'block',
      cursor: 'auto',
      box: { x: 0, y: 0, width: 800, height: 600 },
    });
    expect(doc.mentionsCursor).toBe(false);
    await o.close();
  });

  test.each([
    [1, { width: 800, height: 600, scale: 1 }],
    [1.5, { width: 1200, height: 900, scale: 1.5 }],
    [3, { width: 1600, height: 1200, scale: 2 }],
  ])('device pixel ratio %o sizes the canvas as %o', async (deviceScaleFactor, expected) => {
    const o = await openOverlay(env.browser, env.server.url, { deviceScaleFactor });
    const canvas = await o.tab.evaluate(() => {
      const c = document.getElementById('c');
      return { width: c.width, height: c.height, scale: c.getContext('2d').getTransform().a };
    });
    expect(canvas).toEqual(expected);
    // Drawing stays in CSS pixels: the centre of the page is the centre of the backing store.
    await o.emit(EVENTS.wisp, { x: 0.5, y: 0.5, a: 1 });
    await o.run(500);
    expectAccent(await o.pixel(expected.width / 2, expected.height / 2));
    await o.close();
  });

  test('the backing store follows a resize of the window', async () => {
    const o = await openOverlay(env.browser, env.server.url, { deviceScaleFactor: 2 });
    await o.tab.setViewportSize({ width: 640, height: 480 });
    await o.tab.waitForFunction(() => document.getElementById('c').width === 1280);
    expect(await o.tab.evaluate(() => document.getElementById('c').height)).toBe(960);
    await o.close();
  });
});

describe('wisp', () => {
  test('the first armed wisp appears at the centre without a slide and fades in', async () => {
    const o = await openOverlay(env.browser, env.server.url);
    await o.emit(EVENTS.wisp, { x: 0.5, y: 0.5, a: 1 });
    await o.run(16);
    // Only the wisp's glow (radius 21), centred on (400, 300): nothing drawn on the way in.
    expectGlowAround((await o.painted()).bounds, 400, 300);
    const faint = await o.pixel(400, 300);
    expect(isAccent(faint)).toBe(true);
    expect(faint[3]).toBeLessThan(80);
    await o.run(500);
    expectAccent(await o.pixel(400, 300));
    expectGlowAround((await o.painted()).bounds, 400, 300);
    expect(o.errors).toEqual([]);
    await o.close();
  });

  test('an armed wisp shows even when its first frame is stamped before the event', async () => {
    // Real frames are stamped with the time their frame began, which can be
    // earlier than an event handled just before them; shift every stamp back
    // 20 ms to make that happen on every wake-up.
    const { tab, context } = await openPage(env.browser, env.server.url, 'overlay.html');
    await tab.evaluate((wisp) => {
      const request = window.requestAnimationFrame;
      window.requestAnimationFrame = (callback) => request((T) => callback(T - 20));
      window.__vanteloTestHost.emit(wisp, { x: 0.5, y: 0.5, a: 1 });
    }, EVENTS.wisp);
    await tab.waitForFunction(
      () => {
        const [r, g, , a] = document.getElementById('c').getContext('2d').getImageData(400, 300, 1, 1).data;
        return a > 250 && r > 200 && g < 80;
      },
      null,
      { timeout: 20_000 },
    );
    await context.close();
  });

  test.each([
    ['x -0.2', { x: -0.2, y: 0.5 }, [0, 300]],
    ['x 1.7', { x: 1.7, y: 0.5 }, [799, 300]],
    ['x 1.7, y -0.2', { x: 1.7, y: -0.2 }, [799, 0]],
  ])('%s is drawn at the edge', async (_, at, [px, py]) => {
    const o = await openOverlay(env.browser, env.server.url);
    await o.emit(EVENTS.wisp, { ...at, a: 1 });
    await o.run(500);
    expectAccent(await o.pixel(px, py));
    const { bounds } = await o.painted();
    // Half of the glow is cut off by the edge it sits on.
    expect(px === 0 ? bounds.minX : 799 - bounds.maxX).toBe(0);
    expect(px === 0 ? bounds.maxX : 799 - bounds.minX).toBeLessThanOrEqual(21);
    await o.close();
  });

  test('disarming fades the wisp out, then the loop stops requesting frames', async () => {
    const o = await openOverlay(env.browser, env.server.url);
    await o.run(1000);
    expect(await o.rafCalls()).toBe(0); // idle since load

    await o.emit(EVENTS.wisp, { x: 0.5, y: 0.5, a: 1 });
    await o.run(500);
    await o.emit(EVENTS.wisp, { x: 0.5, y: 0.5, a: 0 });
    await o.run(304);
    const fading = await o.pixel(400, 300);
    expect(isAccent(fading)).toBe(true);
    expect(fading[3]).toBeGreaterThan(60);
    expect(fading[3]).toBeLessThan(130); // e^(-304/320) of full

    await o.run(2500);
    expect((await o.painted()).count).toBe(0);
    const calls = await o.rafCalls();
    await o.run(2000);
    expect(await o.rafCalls()).toBe(calls);

    // Any event wakes it again; a disarmed one moves the faded wisp without a slide.
    await o.emit(EVENTS.wisp, { x: 0.1, y: 0.1, a: 1 });
    await o.run(500);
    expectAccent(await o.pixel(80, 60));
    await o.close();
  });
});
