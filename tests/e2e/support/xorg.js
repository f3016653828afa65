// Two monitors on a real X server: Xorg with the dummy driver, since Xvfb
// offers only one.
import { execFile, spawn } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { mergeResources, stopChild, waitFor } from './app.js';

const run = promisify(execFile);

const XORG_CONFIG = `
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4000 2000
  EndSubSection
EndSection
`;

// Xorg on the first free display from 420 up, with LEFT (1440x900) and
// RIGHT (1280x800, primary) side by side. `resources` as for startXvfb.
export async function startTwoMonitorXorg(folder, { resources = '' } = {}) {
  const config = join(folder, 'xorg.conf');
  writeFileSync(config, XORG_CONFIG);
  for (let number = 420 + (process.pid % 50); number < 520; number++) {
    if (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) continue;
    const display = `:${number}`;
    const child = spawn(
      'Xorg',
      [display, '-config', config, '-noreset', '-nolisten', 'tcp', '-logfile', join(folder, 'xorg.log')],
      {
        stdio: 'ignore',
      },
    );
    try {
      await waitFor(() => existsSync(`/tmp/.X11-unix/X${number}`), { timeout: 10_000, what: 'Xorg' });
    } catch {
      child.kill('SIGKILL');
      continue;
    }
    const xrandr = (...args) => run('xrandr', args, { env: { ...process.env, DISPLAY: display } });
    await xrandr('--setmonitor', 'LEFT', '1440/381x900/238+0+0', 'none');
    await xrandr('--setmonitor', '*RIGHT', '1280/338x800/211+1440+0', 'none');
    // The dummy output's own monitor would overlap both.
    await xrandr('--output', 'DUMMY0', '--off');
    await xrandr('--fb', '2720x900');
    if (resources) await mergeResources(display, resources);
    const stop = () => stopChild(child);
    return { display, xrandr, stop };
  }
  throw new Error('no free X display for Xorg');
}
