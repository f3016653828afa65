// A real window manager (twm) on a test's X server, and what it says of the
// control window, for the tests that minimise, restore and raise it.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor } from './app.js';

// Starts twm on `display`, placing new windows without asking for a click.
// twm takes on the windows mapped before it came up as well as those mapped
// after, so the order of starting it and the app does not matter.
export function startTwm(display) {
  const folder = mkdtempSync(join(tmpdir(), 'vantelo-twm-'));
  const rc = join(folder, 'twmrc');
  writeFileSync(rc, 'RandomPlacement\nUsePPosition "on"\n');
  const wm = spawn('twm', ['-f', rc], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  return {
    stop() {
      wm.kill();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// What twm and the X server say of window `id`: twm's WM_STATE (Normal,
// Iconic; "none" before twm manages it) and the server's map state.
export async function windowState(app, id) {
  const state = /window state: (\w+)/.exec(await app.x11('xprop', '-id', id, 'WM_STATE'))?.[1] ?? 'none';
  const map = /Map State: (\w+)/.exec(await app.x11('xwininfo', '-id', id))?.[1];
  return `${state}, ${map}`;
}

export const untilWindowState = (app, id, wanted) =>
  waitFor(async () => (await windowState(app, id)) === wanted, { what: `the control window to be ${wanted}` });

// The control window itself: twm's icon window carries the same name.
export const controlWindowId = async (app) =>
  (await app.xdotool('search', '--all', '--name', '--class', '^Vantelo$')).trim().split('\n')[0];
