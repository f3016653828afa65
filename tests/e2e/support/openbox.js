// A real EWMH window manager (openbox) on a test's X server, and a plain X
// window under it to stand in for the call window.
import { spawn } from 'node:child_process';
import { waitFor } from './app.js';

const runOn = (display, command, args) =>
  spawn(command, args, { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });

// Starts openbox on `app`'s display and waits until it has announced itself
// on the root window (_NET_SUPPORTING_WM_CHECK), so that the windows mapped
// after it are managed.
export async function startOpenbox(app) {
  const wm = runOn(app.display, 'openbox', ['--sm-disable']);
  const exited = new Promise((ok) => wm.once('exit', ok));
  await waitFor(
    async () => {
      if (wm.exitCode !== null) throw new Error(`openbox exited with ${wm.exitCode}`);
      return /window id # 0x/.test(await app.x11('xprop', '-root', '_NET_SUPPORTING_WM_CHECK'));
    },
    { what: 'openbox to manage the screen' },
  );
  return {
    async stop() {
      if (wm.exitCode === null) wm.kill();
      await exited;
    },
  };
}

// Opens an X window titled `title` with its client area at (x, y), w by h,
// and resolves once the window manager shows it: { id, process }.
export async function openTestWindow(app, title, { x, y, w, h }) {
  const child = runOn(app.display, 'xev', ['-name', title, '-geometry', `${w}x${h}+${x}+${y}`]);
  const id = await waitFor(
    async () => (await app.xdotool('search', '--onlyvisible', '--name', `^${title}$`).catch(() => '')).trim() || null,
    { what: `the window "${title}"` },
  );
  return { id, process: child };
}
