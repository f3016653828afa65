// Opens the built overlay page in Chromium with a paused fake clock, so a test
// can emit events and read canvas pixels at chosen frame times. Frames come
// every 16 ms of fake time; every requestAnimationFrame call is counted.
import { openPage } from './support/pages.js';

export const ACCENT = [226, 52, 43];
export const START = 10_000; // fake page time when a test begins

export async function openOverlay(browser, baseUrl, viewport = {}) {
  const { tab, context, errors } = await openPage(browser, baseUrl, 'overlay.html', viewport);
  await tab.clock.install({ time: 0 });
  await tab.clock.pauseAt(START);
  await tab.evaluate(() => {
    window.__rafCalls = 0;
    const request = window.requestAnimationFrame;
    window.requestAnimationFrame = (callback) => {
      window.__rafCalls += 1;
      return request(callback);
    };
  });

  return {
    tab,
    errors,
    close: () => context.close(),
    emit: (name, payload) => tab.evaluate(([n, p]) => window.__vanteloTestHost.emit(n, p), [name, payload]),
    run: (ms) => tab.clock.runFor(ms),
    rafCalls: () => tab.evaluate(() => window.__rafCalls),
    // RGBA of one backing-store pixel.
    pixel: (x, y) =>
      tab.evaluate(
        ([px, py]) => {
          const c = document.getElementById('c');
          return [...c.getContext('2d').getImageData(px, py, 1, 1).data];
        },
        [x, y],
      ),
    // RGBA pixels of one backing-store row, from x0 up to but not including x1.
    row: (y, x0, x1) =>
      tab.evaluate(
        ([py, a, b]) => {
          const data = document
            .getElementById('c')
            .getContext('2d')
            .getImageData(a, py, b - a, 1).data;
          const out = [];
          for (let i = 0; i < data.length; i += 4) out.push([...data.slice(i, i + 4)]);
          return out;
        },
        [y, x0, x1],
      ),
    // A checksum of the whole backing store, to tell whether anything changed.
    digest: () =>
      tab.evaluate(() => {
        const c = document.getElementById('c');
        const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let hash = 0;
        for (let i = 0; i < data.length; i += 1) hash = (Math.imul(hash, 31) + data[i]) | 0;
        return hash;
      }),
    // Pixels with any paint inside a backing-store rectangle (the whole canvas by default).
    painted: (rect) =>
      tab.evaluate((r) => {
        const c = document.getElementById('c');
        const { x = 0, y = 0, w = c.width, h = c.height } = r ?? {};
        const data = c.getContext('2d').getImageData(x, y, w, h).data;
        let count = 0;
        let bounds = null;
        for (let i = 0; i < w * h; i += 1) {
          if (data[i * 4 + 3] === 0) continue;
          count += 1;
          const px = x + (i % w);
          const py = y + Math.floor(i / w);
          if (!bounds) bounds = { minX: px, maxX: px, minY: py, maxY: py };
          bounds.minX = Math.min(bounds.minX, px);
          bounds.maxX = Math.max(bounds.maxX, px);
          bounds.minY = Math.min(bounds.minY, py);
          bounds.maxY = Math.max(bounds.maxY, py);
        }
        return { count, bounds };
      }, rect ?? null),
  };
}

// True for a pixel that is mostly the accent colour, at any visible alpha.
export function isAccent([r, g, b, a]) {
  return a > 20 && r > 150 && r - g > 90 && r - b > 90;
}

// The dark fill of a note box at full strength (rgb 19, 19, 19 at 0.93).
export function isNoteFill([r, g, b, a]) {
  return Math.abs(r - 19) <= 2 && Math.abs(g - 19) <= 2 && Math.abs(b - 19) <= 2 && a >= 230 && a <= 243;
}

export function isWhite([r, g, b, a]) {
  return a > 20 && r > 170 && g > 170 && b > 170;
}

// Runs of one kind along a row of pixels: [{kind: 'accent'|'white', from, to}], indexes into the row.
export function runsOf(pixels) {
  const runs = [];
  pixels.forEach((p, i) => {
    const kind = isAccent(p) ? 'accent' : isWhite(p) ? 'white' : null;
    const last = runs[runs.length - 1];
    if (kind && last && last.kind === kind && last.to === i - 1) last.to = i;
    else if (kind) runs.push({ kind, from: i, to: i });
  });
  return runs;
}
