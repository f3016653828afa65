// A headless GNOME Shell for the extension's tests: its own runtime folder,
// session bus and PipeWire, the extension from the build tree enabled in a
// key file, one virtual monitor, and no X11. Resolves once the extension
// owns its bus name and the overview the shell opens at start is closed, so
// that the desktop takes input as a user's would.
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir } from '../../support/build.js';
import { stopChild, waitFor } from './app.js';
import { baseEnv, runtimeDir, startBus } from './wayland.js';

const NEEDS = ['gnome-shell', 'gjs', 'pipewire', 'dbus-daemon'];
const UUID = 'vantelo@vantelo.org';
const CLIENT = join(import.meta.dirname, '..', 'tools', 'gnome_shell_client.js');

function onPath(program) {
  return (process.env.PATH ?? '').split(':').some((dir) => dir && existsSync(join(dir, program)));
}

// Where the build put the extension's two forms.
export const extensionRoot = (form = 'legacy') =>
  process.env.VANTELO_GNOME_EXTENSION_ROOT
    ? join(process.env.VANTELO_GNOME_EXTENSION_ROOT, form)
    : join(buildDir(), 'gnome', form);

// Why the shell cannot run here, or null when it can.
export function gnomeShellMissing() {
  const missing = NEEDS.filter((program) => !onPath(program));
  if (missing.length) return `${missing.join(', ')} not installed`;
  if (!existsSync(join(extensionRoot(), 'gnome-shell', 'extensions', UUID, 'metadata.json')))
    return `the extension is not built (${extensionRoot()})`;
  return null;
}

// The shell's settings: the extension on, nothing that pops up over the
// windows, a flat pointer so that a moved pointer lands where it was sent.
const SETTINGS = `[org/gnome/shell]
enabled-extensions=['${UUID}']
disable-user-extensions=false
welcome-dialog-last-shown-version='999'
[org/gnome/desktop/interface]
enable-hot-corners=false
[org/gnome/desktop/notifications]
show-banners=false
[org/gnome/desktop/peripherals/mouse]
accel-profile='flat'
speed=0.0
`;

// A helper process speaking JSON lines (tools/gnome_shell_client.js).
export class ShellClient {
  constructor(env, { screenshots = false } = {}) {
    this.child = spawn('gjs', ['-m', CLIENT, ...(screenshots ? ['--screenshots'] : [])], {
      env,
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.lines = [];
    this.errors = '';
    let partial = '';
    this.child.stdout.on('data', (chunk) => {
      const parts = (partial + chunk).split('\n');
      partial = parts.pop();
      for (const part of parts) this.lines.push(JSON.parse(part));
    });
    this.child.stderr.on('data', (chunk) => (this.errors = (this.errors + chunk).slice(-4000)));
    this.queue = Promise.resolve();
  }

  async ready() {
    const line = await this.waitLine((l) => l.re === 'ready', 'ready');
    if (line.error) throw new Error(line.error);
    return this;
  }

  waitLine(test, what, { from = 0, timeout } = {}) {
    return waitFor(
      () => {
        const found = this.lines.slice(from).find(test);
        if (found) return found;
        if (this.child.exitCode !== null) throw new Error(`gnome_shell_client exited: ${this.errors}`);
        return null;
      },
      { timeout, interval: 25, what: `${what} from the shell client` },
    );
  }

  // Sends one command; resolves with its answer ({ok, ...} or {error}).
  request(command) {
    const result = this.queue.then(async () => {
      const from = this.lines.length;
      this.child.stdin.write(`${JSON.stringify(command)}\n`);
      return this.waitLine((l) => l.re === command.do, `the answer to ${command.do}`, { from });
    });
    this.queue = result.catch(() => {});
    return result;
  }

  async must(command) {
    const answer = await this.request(command);
    if (answer.error) throw new Error(`${command.do}: ${answer.error}`);
    return answer;
  }

  // The extension's reports this caller has received, parsed, from index `from` on.
  reports(from = 0) {
    return this.lines
      .filter((l) => 'report' in l)
      .slice(from)
      .map((l) => JSON.parse(l.report));
  }

  mark() {
    return this.reports().length;
  }

  waitReport(test, what, { from = 0, timeout } = {}) {
    return waitFor(
      () => {
        if (this.child.exitCode !== null) throw new Error(`gnome_shell_client exited: ${this.errors}`);
        return this.reports(from).find(test) ?? null;
      },
      { timeout, interval: 25, what: `${what} from the extension` },
    );
  }

  send(object) {
    return this.must({ do: 'send', line: JSON.stringify(object) });
  }

  async stop() {
    this.child.stdin.end();
    await stopChild(this.child);
  }
}

// Starts the shell; `form` picks the extension's form from the build.
export async function startGnomeShell({ width = 1440, height = 900, form = 'legacy' } = {}) {
  const dir = runtimeDir();
  const children = [];
  const bus = await startBus(dir);
  children.push(bus.process);
  const base = baseEnv(dir, bus);
  const settings = join(base.XDG_CONFIG_HOME, 'glib-2.0', 'settings');
  mkdirSync(settings, { recursive: true });
  writeFileSync(join(settings, 'keyfile'), SETTINGS);
  const env = {
    ...base,
    GSETTINGS_BACKEND: 'keyfile',
    XDG_DATA_DIRS: `${extensionRoot(form)}:${process.env.XDG_DATA_DIRS || '/usr/local/share:/usr/share'}`,
    XDG_SESSION_TYPE: 'wayland',
    XDG_CURRENT_DESKTOP: 'GNOME',
    // The shell's screen cast and remote desktop need no PipeWire session manager for a monitor stream.
    PIPEWIRE_RUNTIME_DIR: dir,
  };
  // Where logind has seats, the shell looks for a system bus; a private one serves.
  if (existsSync('/run/systemd/seats')) {
    const system = await startBus(dir, { name: 'system-bus' });
    children.push(system.process);
    env.DBUS_SYSTEM_BUS_ADDRESS = system.address;
  }
  let log = '';
  let startedUp = false;
  const keep = (child, name) => {
    child.stderr?.on('data', (chunk) => {
      log = (log + chunk).slice(-12000);
      if (log.includes('GNOME Shell started at')) startedUp = true;
    });
    child.once('error', (err) => (log += `\n${name}: ${err.message}`));
    children.push(child);
    return child;
  };
  keep(spawn('pipewire', [], { env, stdio: ['ignore', 'ignore', 'pipe'] }), 'pipewire');
  const shell = keep(
    spawn(
      'gnome-shell',
      [
        '--wayland',
        '--headless',
        '--no-x11',
        '--virtual-monitor',
        `${width}x${height}`,
        '--wayland-display',
        'wayland-0',
      ],
      { env, stdio: ['ignore', 'ignore', 'pipe'] },
    ),
    'gnome-shell',
  );
  const clientEnv = { ...env, WAYLAND_DISPLAY: 'wayland-0' };
  const stop = async () => {
    for (const child of children.reverse()) await stopChild(child);
  };
  const session = {
    name: 'gnome-shell',
    pid: shell.pid,
    runtimeDir: dir,
    env: clientEnv,
    width,
    height,
    log: () => log,
    stop,
  };
  try {
    await waitFor(
      async () => {
        if (shell.exitCode !== null || shell.signalCode !== null) throw new Error('gnome-shell exited');
        const probe = spawn('gdbus', ['wait', '--session', '--timeout', '1', 'org.vantelo.Shell'], {
          env: clientEnv,
          stdio: 'ignore',
        });
        const status = await new Promise((ok) => probe.once('exit', ok));
        return status === 0;
      },
      { timeout: 90_000, interval: 100, what: 'gnome-shell with the extension on the bus' },
    );
    // Windows opened during the start-up animation may never be shown; the
    // shell logs this line once the animation has ended.
    await waitFor(() => startedUp, {
      timeout: 90_000,
      what: 'the end of the shell start-up',
    });
  } catch (err) {
    await stop();
    throw new Error(`${err.message}\n${log}`);
  }
  return session;
}

// The RGB pixels of (x, y, w, h) of the shell's screen, as the user sees
// it, in the shape of screen.js's `grab`; `client` owns the name that the
// shell's Screenshot interface lets in.
export async function grabShell(client, session, { x, y, w, h }) {
  const file = join(session.runtimeDir, `shot-${process.pid}-${Date.now()}.png`);
  await client.must({ do: 'screenshot', x, y, w, h, file });
  const pixels = await new Promise((ok, fail) => {
    execFile('convert', [file, '-depth', '8', 'rgb:-'], { encoding: 'buffer', maxBuffer: 64 << 20 }, (err, out) =>
      err ? fail(err) : ok(out),
    );
  });
  rmSync(file, { force: true });
  return { w, h, at: (px, py) => [...pixels.subarray((py * w + px) * 3, (py * w + px) * 3 + 3)] };
}

// evdev codes and X keysyms the tests press.
export const BUTTON = { left: 272, right: 273, side: 275, extra: 276 };
export const KEYSYM = { Escape: 0xff1b, Control_L: 0xffe3, Alt_L: 0xffe9, a: 0x61, b: 0x62 };

// Presses keys down in order and lets them go in reverse, as fingers do.
export async function pressKeys(input, ...names) {
  for (const name of names) await input.must({ do: 'key', keysym: KEYSYM[name], down: true });
  for (const name of names.reverse()) await input.must({ do: 'key', keysym: KEYSYM[name], down: false });
}

export async function clickAt(input, x, y, button = 'left') {
  await input.must({ do: 'move', x, y });
  await input.must({ do: 'button', button: BUTTON[button], down: true });
  await input.must({ do: 'button', button: BUTTON[button], down: false });
}

// The shell opens in the overview, which holds the keyboard until Escape;
// Escape during its opening animation goes nowhere, so it is pressed until
// `window` gets the keyboard.
export async function leaveOverview(input, window) {
  await waitFor(
    async () => {
      await pressKeys(input, 'Escape');
      try {
        await window.waitEvent({ ev: 'keyboard-enter' }, { timeout: 1500 });
        return true;
      } catch {
        return false;
      }
    },
    { timeout: 60_000, interval: 0, what: 'the overview to close and the window to get the keyboard' },
  );
}
