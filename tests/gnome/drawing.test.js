// The extension's Cairo drawing against pictures of the overlay page it
// stands in for: every scene of tests/cpp/overlay/fixtures/scenes.json,
// rendered by the page's modules in Chromium, is rendered again here by the
// extension's own drawing code and the same shared model, off screen in gjs
// (render_scenes.js); the trail from the quads the shell's GPU draws, each
// pixel covered by the shader's formula. Off screen, because the scenes are defined at exact
// frame times, which a live shell's clock cannot replay; the e2e test shows
// the same drawing code on the shell's screen at its place.
//
// Tolerance, as the native renderer's equivalence test has it: two engines
// antialias edges and place glyphs differently, while shapes, places,
// colours and alphas must agree. So, with the text lines left out:
//  - both pictures blurred over 3x3 device pixels, at most 1% of the
//    painted pixels differ by more than 16 of 255 in a premultiplied channel;
//  - the alphas summed over the picture agree within 5% (or one level a
//    pixel, for marks so faint that rounding is all there is);
//  - text: the bounds of each line's ink agree within 2 logical px per edge.
// And it is sharp enough: the same picture moved 3 px must fail it.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { buildDir } from '../support/build.js';

const run = promisify(execFile);
const fixtures = join(import.meta.dirname, '..', 'cpp', 'overlay', 'fixtures');
const table = JSON.parse(readFileSync(join(fixtures, 'scenes.json'), 'utf8'));
const scenes = table.scenes;
const extension = join(buildDir(), 'gnome', 'modules', 'gnome-shell', 'extensions', 'vantelo@vantelo.org');
const gjs = ['/usr/bin/gjs', '/usr/local/bin/gjs'].find(existsSync);
const missing = !gjs
  ? 'gjs is not installed'
  : !existsSync(extension)
    ? `the extension is not built (${extension})`
    : null;

const BLURRED_LEVELS = 16;
const DIFFERING_SHARE = 0.01;
const MASS_SHARE = 0.05;
const TEXT_EDGE = 2;

// Premultiplied RGBA of a PNG of w x h pixels.
async function pixels(file, w, h) {
  const { stdout } = await run('convert', [file, '-depth', '8', 'rgba:-'], { encoding: 'buffer', maxBuffer: 64 << 20 });
  if (stdout.length !== w * h * 4) throw new Error(`${file}: not ${w} x ${h}`);
  const data = new Float64Array(w * h * 4);
  for (let i = 0; i < w * h; i += 1) {
    const a = stdout[i * 4 + 3];
    for (let k = 0; k < 3; k += 1) data[i * 4 + k] = (stdout[i * 4 + k] * a) / 255;
    data[i * 4 + 3] = a;
  }
  return { w, h, data };
}

function blurred({ w, h, data }) {
  const out = new Float64Array(data.length);
  for (let y = 0; y < h; y += 1) {
    for (let x = 0; x < w; x += 1) {
      for (let k = 0; k < 4; k += 1) {
        let sum = 0;
        let n = 0;
        for (let dy = -1; dy <= 1; dy += 1) {
          for (let dx = -1; dx <= 1; dx += 1) {
            const px = x + dx;
            const py = y + dy;
            if (px < 0 || py < 0 || px >= w || py >= h) continue;
            sum += data[(py * w + px) * 4 + k];
            n += 1;
          }
        }
        out[(y * w + x) * 4 + k] = sum / n;
      }
    }
  }
  return { w, h, data: out };
}

function shifted({ w, h, data }, by) {
  const out = new Float64Array(data.length);
  for (let y = 0; y < h; y += 1) {
    for (let x = by; x < w; x += 1)
      for (let k = 0; k < 4; k += 1) out[(y * w + x) * 4 + k] = data[(y * w + x - by) * 4 + k];
  }
  return { w, h, data: out };
}

// Device pixels of the text lines, one more on each side for the blur.
function textMask(image, text, density) {
  const mask = new Uint8Array(image.w * image.h);
  for (const area of text) {
    const left = Math.max(0, Math.floor((area.x - 1) * density) - 1);
    const right = Math.min(image.w - 1, Math.ceil((area.x + area.w + 1) * density) + 1);
    const top = Math.max(0, Math.floor(area.y * density) - 1);
    const bottom = Math.min(image.h - 1, Math.ceil((area.y + area.h) * density) + 1);
    for (let y = top; y <= bottom; y += 1) for (let x = left; x <= right; x += 1) mask[y * image.w + x] = 1;
  }
  return mask;
}

// The bounds of bright ink (white text) inside a text line, in logical px.
function inkBounds(image, area, density) {
  let box = null;
  const widen = 2 * TEXT_EDGE;
  for (let y = Math.floor((area.y - widen) * density); y < Math.ceil((area.y + area.h + widen) * density); y += 1) {
    for (let x = Math.floor((area.x - widen) * density); x < Math.ceil((area.x + area.w + widen) * density); x += 1) {
      if (x < 0 || y < 0 || x >= image.w || y >= image.h) continue;
      const i = (y * image.w + x) * 4;
      const bright = image.data[i] > 128 && image.data[i + 1] > 128 && image.data[i + 2] > 128;
      if (!bright) continue;
      box ??= { left: x, right: x, top: y, bottom: y };
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y);
    }
  }
  return box && Object.fromEntries(Object.entries(box).map(([k, v]) => [k, v / density]));
}

// Why `actual` does not pass for `expected`; empty when it does.
function differences(actual, expected, { text, density }) {
  const found = [];
  if (actual.w !== expected.w || actual.h !== expected.h) return ['sizes differ'];
  const mask = textMask(expected, text, density);
  const a = blurred(actual);
  const e = blurred(expected);
  let painted = 0;
  let differing = 0;
  let worst = 0;
  let massActual = 0;
  let massExpected = 0;
  for (let i = 0; i < actual.w * actual.h; i += 1) {
    if (mask[i]) continue;
    massActual += actual.data[i * 4 + 3];
    massExpected += expected.data[i * 4 + 3];
    if (a.data[i * 4 + 3] === 0 && e.data[i * 4 + 3] === 0) continue;
    painted += 1;
    let d = 0;
    for (let k = 0; k < 4; k += 1) d = Math.max(d, Math.abs(a.data[i * 4 + k] - e.data[i * 4 + k]));
    worst = Math.max(worst, d);
    if (d > BLURRED_LEVELS) differing += 1;
  }
  if (differing > DIFFERING_SHARE * painted)
    found.push(`${differing} of ${painted} painted pixels differ after blurring (worst by ${worst.toFixed(0)})`);
  const massSlack = Math.max(MASS_SHARE * massExpected, painted);
  if (Math.abs(massActual - massExpected) > massSlack)
    found.push(`alpha summed ${massActual.toFixed(0)}, expected ${massExpected.toFixed(0)}`);
  for (const area of text) {
    const inkActual = inkBounds(actual, area, density);
    const inkExpected = inkBounds(expected, area, density);
    if (!inkActual !== !inkExpected) found.push(`text at (${area.x}, ${area.y}): ink on one side only`);
    else if (inkActual) {
      for (const edge of ['left', 'right', 'top', 'bottom']) {
        if (Math.abs(inkActual[edge] - inkExpected[edge]) > TEXT_EDGE)
          found.push(`text at (${area.x}, ${area.y}): ${edge} edge ${inkActual[edge]} not ${inkExpected[edge]}`);
      }
    }
  }
  return found;
}

describe.skipIf(missing)(
  `the extension's drawing against the overlay fixtures${missing ? ` (skipped: ${missing})` : ''}`,
  () => {
    const out = mkdtempSync(join(tmpdir(), 'vantelo-gnome-scenes-'));
    const rendered = new Map();

    beforeAll(async () => {
      const { stdout } = await run(gjs, [
        '-m',
        join(import.meta.dirname, 'render_scenes.js'),
        extension,
        join(fixtures, 'scenes.json'),
        out,
      ]);
      for (const line of stdout.trim().split('\n')) {
        const scene = JSON.parse(line);
        rendered.set(scene.scene, scene);
      }
    }, 120_000);

    afterAll(() => rmSync(out, { recursive: true, force: true }));

    test.each(scenes.map((scene) => [scene.name, scene]))('%s', async (name) => {
      const info = rendered.get(name);
      const [w, h] = [Math.round(table.width * info.density), Math.round(table.height * info.density)];
      const actual = await pixels(join(out, `${name}.png`), w, h);
      const expected = await pixels(join(fixtures, `${name}.png`), w, h);
      expect(differences(actual, expected, info)).toEqual([]);
      // Sharp enough to see a mark 3 px off, where anything is drawn.
      const drawn = expected.data.some((v, i) => i % 4 === 3 && v > 0);
      if (drawn) expect(differences(shifted(actual, 3 * info.density), expected, info)).not.toEqual([]);
    });
  },
);
