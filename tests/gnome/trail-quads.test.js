// The trail's quads and the cover their shader gives each pixel, rasterised
// here as the shell's GPU does (trail-quads.js): a stroke's alpha must add
// up to its width across it, wherever it lies on the pixel grid, its caps
// must be round, and each quad must hold its stroke's antialiased edge.
// Whole pictures against the page's are drawing.test.js's job.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { buildDir } from '../support/build.js';

const source = join(buildDir(), 'gnome', 'modules', 'gnome-shell', 'extensions', 'vantelo@vantelo.org', 'src');
const built = existsSync(join(source, 'trail-quads.js'));
const { rasteriseQuad, trailQuads } = built ? await import(join(source, 'trail-quads.js')) : {};

const T = 10_000;
const LIFE = 600;
// A trail of one segment whose later point is `fresh` of the way through its
// life from the end (1: just made): alpha 0.5 f², width (1.5 + 6 f) * 0.7.
const segment = (from, to, fresh) => [
  { ...from, time: T - LIFE },
  { ...to, time: T - (1 - fresh) * LIFE },
];

function picture(quad, scale) {
  const alphas = new Map();
  rasteriseQuad(quad, scale, (x, y, alpha) => alphas.set(`${x},${y}`, alpha));
  return alphas;
}

describe.skipIf(!built)(`the trail's quads${built ? '' : ' (skipped: the extension is not built)'}`, () => {
  test.each([
    { fresh: 1, scale: 1, y: 20 },
    { fresh: 1, scale: 2, y: 20.25 },
    { fresh: 0.5, scale: 1, y: 20.5 },
    { fresh: 0.5, scale: 1.5, y: 20.3 },
    { fresh: 0.1, scale: 1, y: 20.7 },
  ])(
    'a straight stroke adds up to its width across it (fresh $fresh, scale $scale, at y $y)',
    ({ fresh, scale, y }) => {
      const { quads } = trailQuads(segment({ x: 10, y }, { x: 60, y }, fresh), T, 1, scale);
      expect(quads).toHaveLength(1);
      const width = (1.5 + 6 * fresh) * 0.7;
      const alpha = 0.5 * fresh * fresh;
      const alphas = picture(quads[0], scale);
      const column = Math.round(35 * scale);
      let mass = 0;
      let moment = 0;
      for (const [key, a] of alphas) {
        const [x, py] = key.split(',').map(Number);
        if (x !== column) continue;
        mass += a;
        moment += a * (py + 0.5);
      }
      expect(mass).toBeCloseTo(width * scale * alpha, 6);
      // Centred where the stroke is; a thin one's two edges share a pixel,
      // where the cover is near, not exact.
      expect(Math.abs(moment / mass - y * scale)).toBeLessThan(0.1);
    },
  );

  test.each([
    { from: { x: 10.3, y: 12.8 }, to: { x: 17.9, y: 21.1 }, scale: 1 },
    { from: { x: 40, y: 40 }, to: { x: 31.5, y: 44.2 }, scale: 2 },
    { from: { x: 5, y: 5 }, to: { x: 5, y: 9.5 }, scale: 1 },
  ])(
    'a stroke has round caps, and its quad holds its whole edge ($from.x,$from.y to $to.x,$to.y)',
    ({ from, to, scale }) => {
      const { quads } = trailQuads(segment(from, to, 1), T, 1, scale);
      const alphas = picture(quads[0], scale);
      const length = Math.hypot(to.x - from.x, to.y - from.y) * scale;
      const half = (7.5 * 0.7 * scale) / 2;
      const area = 2 * half * length + Math.PI * half * half;
      const mass = [...alphas.values()].reduce((sum, a) => sum + a, 0) / 0.5;
      expect(Math.abs(mass - area) / area).toBeLessThan(0.02);
      // A quad 3 pixels larger covers no pixel more: the edge is all inside.
      const [s1, t1, s2, t2, ...rest] = quads[0].coords;
      const grown = {
        x1: quads[0].x1 - 3 / scale,
        y1: quads[0].y1 - 3 / scale,
        x2: quads[0].x2 + 3 / scale,
        y2: quads[0].y2 + 3 / scale,
        coords: [s1 - 3, t1 - 3, s2 + 3, t2 + 3, ...rest],
      };
      const more = picture(grown, scale);
      expect([...more.keys()].sort()).toEqual([...alphas.keys()].sort());
      for (const [key, a] of more) expect(a).toBeCloseTo(alphas.get(key), 9);
    },
  );

  test('a wisp at rest leaves segments of no length, which draw nothing; the bounds hold every quad', () => {
    const trail = [
      { x: 10, y: 10, time: T - 300 },
      { x: 10, y: 10, time: T - 200 },
      { x: 30, y: 15, time: T - 100 },
      { x: 30, y: 15, time: T - 50 },
      { x: 25, y: 40, time: T },
    ];
    const { quads, bounds } = trailQuads(trail, T, 1, 1);
    expect(quads).toHaveLength(2);
    for (const q of quads) {
      expect(q.x1).toBeGreaterThanOrEqual(bounds.x1);
      expect(q.y1).toBeGreaterThanOrEqual(bounds.y1);
      expect(q.x2).toBeLessThanOrEqual(bounds.x2);
      expect(q.y2).toBeLessThanOrEqual(bounds.y2);
    }
    expect(bounds.x1).toBeLessThan(10);
    expect(bounds.y2).toBeGreaterThan(40);
    expect(trailQuads(trail.slice(0, 2), T, 1, 1)).toEqual({ quads: [], bounds: null });
  });
});
