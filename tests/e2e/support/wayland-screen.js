// Reads pixels of a Wayland desktop as the user sees them, native and X
// windows alike: grim (the wlroots screencopy protocol) on sway, KWin's own
// screenshot interface on KWin. Same image shape as screen.js's grab.
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { buildDir } from '../../support/build.js';

const run = promisify(execFile);

const kwinScreenshot = () => process.env.KWIN_SCREENSHOT || join(buildDir(), 'tests', 'e2e', 'kwin-screenshot');

// A binary PPM (P6, 8 bits) as { w, h, at(x, y) => [r, g, b] }.
export function parsePpm(buffer) {
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(buffer.subarray(0, 64).toString('latin1'));
  if (!header) throw new Error('not a binary PPM image');
  const w = Number(header[1]);
  const h = Number(header[2]);
  const pixels = buffer.subarray(header[0].length);
  if (pixels.length < w * h * 3) throw new Error(`PPM image cut short: ${pixels.length} of ${w * h * 3} bytes`);
  return { w, h, at: (px, py) => [...pixels.subarray((py * w + px) * 3, (py * w + px) * 3 + 3)] };
}

// Whether `session` (from wayland.js) can be read this way; mutter offers
// screenshots only to GNOME Shell.
export const canGrab = (session) => session.name === 'sway' || session.name === 'kwin';

// The rectangle (x, y, w, h) of the desktop in global logical points.
export async function grabWayland(session, { x, y, w, h }) {
  const options = { env: session.env, encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 };
  if (session.name === 'sway') {
    const { stdout } = await run('grim', ['-g', `${x},${y} ${w}x${h}`, '-t', 'ppm', '-'], options);
    return parsePpm(stdout);
  }
  if (session.name === 'kwin') {
    const { stdout } = await run(kwinScreenshot(), [x, y, w, h].map(String), options);
    return parsePpm(stdout);
  }
  throw new Error(`no screenshot route on ${session.name}`);
}
