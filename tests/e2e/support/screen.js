// Reads pixels of an X display the way a person would see them: a screenshot
// of the root window.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// The RGB bytes of the rectangle (x, y, w, h) of `display`'s root window.
// A grab holds the X server for a moment: poll it no faster than every few
// hundred milliseconds, or the app never gets to paint.
export async function grab(display, { x, y, w, h }) {
  const { stdout } = await run(
    'import',
    ['-silent', '-window', 'root', '-crop', `${w}x${h}+${x}+${y}`, '-depth', '8', 'rgb:-'],
    {
      env: { ...process.env, DISPLAY: display },
      encoding: 'buffer',
      maxBuffer: 64 * 1024 * 1024,
    },
  );
  return { w, h, at: (px, py) => [...stdout.subarray((py * w + px) * 3, (py * w + px) * 3 + 3)] };
}

// How many pixels of the grab satisfy `test([r, g, b])`.
export function count(image, test) {
  let n = 0;
  for (let py = 0; py < image.h; py++) for (let px = 0; px < image.w; px++) if (test(image.at(px, py))) n++;
  return n;
}

// The overlay's accent red (226, 52, 43), allowing for blending at the edges.
export const isAccent = ([r, g, b]) => r > 150 && r > 2.5 * g && r > 2.5 * b;
export const isWhiteish = ([r, g, b]) => r > 200 && g > 200 && b > 200;

// The centre of the accent pixels of a grab, in the grab's own coordinates,
// how many were seen, looking at every `step`th pixel each way, and how far
// from the centre the farthest of them lies; { n: 0 } without any.
export function accentCentre(image, step = 2) {
  const seen = [];
  for (let py = 0; py < image.h; py += step) {
    for (let px = 0; px < image.w; px += step) if (isAccent(image.at(px, py))) seen.push([px, py]);
  }
  const n = seen.length;
  if (!n) return { n: 0 };
  const x = seen.reduce((sum, [px]) => sum + px, 0) / n;
  const y = seen.reduce((sum, [, py]) => sum + py, 0) / n;
  const reach = seen.reduce((far, [px, py]) => Math.max(far, Math.hypot(px - x, py - y)), 0);
  return { n, x, y, reach };
}
