// Two monitors on a real X server: Xorg with the dummy driver, since Xvfb
// offers only one.
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { mergeResources, startXServer, stopChild } from './app.js';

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

// Xorg on a display number of its own, with LEFT (1440x900) and RIGHT
// (1280x800, primary) side by side. `resources` as for startXvfb.
export async function startTwoMonitorXorg(folder, { resources = '' } = {}) {
  const config = join(folder, 'xorg.conf');
  writeFileSync(config, XORG_CONFIG);
  const { display, process: child } = await startXServer('Xorg', [
    '-config',
    config,
    '-noreset',
    '-nolisten',
    'tcp',
    '-logfile',
    join(folder, 'xorg.log'),
  ]);
  const stop = () => stopChild(child);
  const xrandr = (...args) => run('xrandr', args, { env: { ...process.env, DISPLAY: display } });
  try {
    await xrandr('--setmonitor', 'LEFT', '1440/381x900/238+0+0', 'none');
    await xrandr('--setmonitor', '*RIGHT', '1280/338x800/211+1440+0', 'none');
    // The dummy output's own monitor would overlap both.
    await xrandr('--output', 'DUMMY0', '--off');
    await xrandr('--fb', '2720x900');
    if (resources) await mergeResources(display, resources);
  } catch (err) {
    await stop();
    throw err;
  }
  return { display, xrandr, stop };
}
