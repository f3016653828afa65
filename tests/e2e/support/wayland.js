// Real Wayland compositors from Debian, headless, for the tests of a Wayland
// desktop: sway (wlroots), KWin and mutter (GNOME). Each runs as the current
// user with a private XDG_RUNTIME_DIR and session bus, so that nothing of the
// machine's own session leaks in and tests side by side never meet, and with
// XWayland, so that the X11 build of the app runs on it as on a desktop.
import { spawn, execFile, execFileSync } from 'node:child_process';
import {
  chownSync,
  closeSync,
  constants,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { connect } from 'node:net';
import { tmpdir, userInfo } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { stopChild, waitFor } from './app.js';

const run = promisify(execFile);

// The programs each compositor needs; a test file skips with the missing one named.
const NEEDS = {
  sway: ['sway', 'dbus-daemon', 'xdpyinfo'],
  kwin: ['kwin_wayland', 'dbus-daemon', 'xdpyinfo'],
  mutter: ['mutter', 'dbus-daemon', 'xdpyinfo'],
};

function onPath(program) {
  return (process.env.PATH ?? '').split(':').some((dir) => dir && existsSync(join(dir, program)));
}

// Why `name` cannot run here ("sway is not installed"), or null when it can.
export function compositorMissing(name) {
  const missing = NEEDS[name].filter((program) => !onPath(program));
  return missing.length ? `${missing.join(', ')} not installed` : null;
}

// A fresh 0700 folder for XDG_RUNTIME_DIR, owned by `uid` when given.
export function runtimeDir(uid, gid) {
  const dir = mkdtempSync(join(tmpdir(), 'vantelo-wl-'));
  if (uid !== undefined) chownSync(dir, uid, gid);
  return dir;
}

// The session bus of a compositor's session: its own dbus-daemon, whose
// address it prints once it listens.
export async function startBus(dir, { name = 'bus' } = {}) {
  const bus = spawn(
    'dbus-daemon',
    ['--session', '--nofork', '--nopidfile', `--address=unix:path=${join(dir, name)}`, '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let out = '';
  bus.stdout.on('data', (chunk) => (out += chunk));
  bus.stderr.on('data', () => {});
  const address = await waitFor(
    () => {
      if (bus.exitCode !== null) throw new Error(`dbus-daemon exited (${bus.exitCode})`);
      return /^(unix:\S+)\n/.exec(out)?.[1];
    },
    { what: 'the session bus' },
  );
  return { address, process: bus };
}

// The compositor runs this once it is up, with its session's environment;
// the file it writes tells the test DISPLAY and WAYLAND_DISPLAY. It is
// written under another name and renamed, so that it is never read half done.
// The script then stays until the test lets go of the fifo "keep": mutter
// ends its session when the program it started ends, and nothing of the
// session outlives the test, even one that crashed.
// `allowUser`: XWayland admits only its own user's clients; a compositor run
// under another account lets the test's user in first (xhost retries until
// XWayland answers, for a compositor that runs this before XWayland is up).
function writeStartedScript(dir, { allowUser, owner } = {}) {
  const script = join(dir, 'started.sh');
  const keep = join(dir, 'keep');
  const allow = allowUser
    ? `n=0; until xhost +si:localuser:${allowUser} >/dev/null 2>&1; do n=$((n+1)); [ $n -lt 300 ] || exit 1; sleep 0.1; done\n`
    : '';
  writeFileSync(
    script,
    `#!/bin/sh\n${allow}env > "$XDG_RUNTIME_DIR/session.env.part" && mv "$XDG_RUNTIME_DIR/session.env.part" "$XDG_RUNTIME_DIR/session.env"\nexec cat "$XDG_RUNTIME_DIR/keep" >/dev/null\n`,
    { mode: 0o755 },
  );
  execFileSync('mkfifo', ['-m', '600', keep]);
  if (owner) for (const file of [script, keep]) chownSync(file, owner.uid, owner.gid);
  // Read and write, so that opening it never waits for the reader.
  const keepFd = openSync(keep, constants.O_RDWR);
  return { script, release: () => closeSync(keepFd) };
}

function readSessionEnv(dir) {
  const file = join(dir, 'session.env');
  if (!existsSync(file)) return null;
  return Object.fromEntries(
    readFileSync(file, 'utf8')
      .split('\n')
      .filter((line) => line.includes('='))
      .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
  );
}

const socketAnswers = (path) =>
  new Promise((ok) => {
    const socket = connect(path);
    socket.once('connect', () => {
      socket.destroy();
      ok(true);
    });
    socket.once('error', () => ok(false));
  });

async function xAnswers(display, env) {
  try {
    await run('xdpyinfo', ['-display', display], { env });
    return true;
  } catch {
    return false;
  }
}

// Starts `command` as the compositor and waits until its Wayland socket and
// its XWayland display both answer. `user` runs it as that account.
async function startCompositor({ name, command, args, env, dir, bus, started, user }) {
  const wrapped = user
    ? ['setpriv', [`--reuid=${user.uid}`, `--regid=${user.gid}`, '--clear-groups', command, ...args]]
    : [command, args];
  const child = spawn(wrapped[0], wrapped[1], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (chunk) => (log = (log + chunk).slice(-8000)));
  child.once('error', (err) => (log += `\n${err.message}`));
  const stop = async () => {
    started.release();
    await stopChild(child);
    await stopChild(bus.process);
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    const session = await waitFor(
      async () => {
        if (child.exitCode !== null || child.signalCode !== null) throw new Error(`${name} exited`);
        const seen = readSessionEnv(dir);
        if (!seen?.WAYLAND_DISPLAY || !seen.DISPLAY) return null;
        if (!(await socketAnswers(join(dir, seen.WAYLAND_DISPLAY)))) return null;
        return (await xAnswers(seen.DISPLAY, { ...process.env, XAUTHORITY: seen.XAUTHORITY ?? '' })) ? seen : null;
      },
      { timeout: 60_000, interval: 200, what: `${name} and its XWayland` },
    );
    const clientEnv = {
      ...process.env,
      XDG_RUNTIME_DIR: dir,
      WAYLAND_DISPLAY: session.WAYLAND_DISPLAY,
      DISPLAY: session.DISPLAY,
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      XDG_SESSION_TYPE: 'wayland',
      XDG_CURRENT_DESKTOP: { sway: 'sway', kwin: 'KDE', mutter: 'GNOME' }[name],
    };
    // sway's IPC socket, for a test that binds keys as `swaymsg` does.
    if (session.SWAYSOCK) clientEnv.SWAYSOCK = session.SWAYSOCK;
    if (session.XAUTHORITY) clientEnv.XAUTHORITY = session.XAUTHORITY;
    else delete clientEnv.XAUTHORITY;
    return {
      name,
      // The compositor's own process (its XWayland and the session's helpers are its children).
      pid: child.pid,
      runtimeDir: dir,
      waylandDisplay: session.WAYLAND_DISPLAY,
      display: session.DISPLAY,
      env: clientEnv,
      log: () => log,
      stop,
    };
  } catch (err) {
    await stop();
    throw new Error(`${err.message}\n${log}`);
  }
}

// The environment the compositor itself starts with: only what a session
// would give it, so that the test machine's own DISPLAY or WAYLAND_DISPLAY
// never makes it nest inside another desktop.
export function baseEnv(dir, bus) {
  const env = { ...process.env, XDG_RUNTIME_DIR: dir, HOME: dir, DBUS_SESSION_BUS_ADDRESS: bus.address };
  for (const key of ['DISPLAY', 'WAYLAND_DISPLAY', 'XAUTHORITY', 'WAYLAND_SOCKET', 'XDG_SESSION_TYPE']) delete env[key];
  env.XDG_CONFIG_HOME = join(dir, 'config');
  env.XDG_DATA_HOME = join(dir, 'data');
  env.XDG_CACHE_HOME = join(dir, 'cache');
  return env;
}

// sway refuses to run as root (it cannot prove it dropped the privileges),
// so as root it runs as an unprivileged account: VANTELO_TEST_WAYLAND_USER,
// or nobody. The test's own clients stay root and reach its sockets anyway.
async function swayUser() {
  if (process.getuid() !== 0) return null;
  const name = process.env.VANTELO_TEST_WAYLAND_USER || 'nobody';
  const { stdout } = await run('id', ['-u', name]);
  const { stdout: group } = await run('id', ['-g', name]);
  return { name, uid: Number(stdout.trim()), gid: Number(group.trim()) };
}

// sway on its headless backend with one output of `width` x `height` at
// (0, 0) and `scale`, XWayland started at once rather than on first use.
export async function startSway({ width = 1280, height = 800, scale = 1 } = {}) {
  const user = await swayUser();
  const dir = runtimeDir(user?.uid, user?.gid);
  const bus = await startBus(dir);
  const started = writeStartedScript(dir, { allowUser: user && userInfo().username, owner: user });
  const config = join(dir, 'sway.conf');
  writeFileSync(
    config,
    [
      `output HEADLESS-1 resolution ${width}x${height} position 0 0 scale ${scale}`,
      'xwayland force',
      // No bar, no borders: the whole output is the windows' own.
      'default_border none',
      'default_floating_border none',
      'focus_follows_mouse no',
      `exec ${started.script}`,
      '',
    ].join('\n'),
  );
  if (user) chownSync(config, user.uid, user.gid);
  const env = {
    ...baseEnv(dir, bus),
    WLR_BACKENDS: 'headless',
    WLR_LIBINPUT_NO_DEVICES: '1',
    // No GPU on a test machine: wlroots' software renderer.
    WLR_RENDERER: 'pixman',
  };
  if (user) env.USER = env.LOGNAME = user.name;
  return startCompositor({ name: 'sway', command: 'sway', args: ['-c', config], env, dir, bus, started, user });
}

// kwin_wayland carries a file capability (cap_sys_resource) to raise its own
// scheduling priority. Where the bounding set lacks it, as in many
// containers, the kernel refuses to exec the file at all; a copy without the
// capability runs. KWin's platform plugin loads only in a program named
// kwin_wayland, hence the folder.
async function kwinBinary() {
  try {
    await run('kwin_wayland', ['--version'], { env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' } });
    return 'kwin_wayland';
  } catch (err) {
    if (err.code !== 'EPERM') throw err;
  }
  const folder = join(tmpdir(), `vantelo-kwin-${userInfo().uid}`);
  const copy = join(folder, 'kwin_wayland');
  const source = (await run('sh', ['-c', 'command -v kwin_wayland'])).stdout.trim();
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const part = `${copy}.${process.pid}`;
  copyFileSync(source, part);
  // Renamed into place, so that a test starting beside this one never runs a half-copied file.
  await run('mv', ['-f', part, copy]);
  return copy;
}

// KWin with its virtual backend: one output of `width` x `height` at
// `scale`. The permission checks are off, as KWin allows for tests: without a
// desktop file naming them, no client may use fake input or take
// screenshots, and a test's programs have none.
// `shortcuts` ({ name: { key: 'Meta+F9', exec: 'program args' } }) are
// custom shortcuts as Plasma's shortcut settings save them: a desktop file
// each under kglobalaccel/ in the user's data folder, which KWin's shortcut
// service reads at start and launches through kstart5 (an X client, hence
// XWayland) when its key is pressed.
export async function startKwin({ width = 1280, height = 800, scale = 1, shortcuts = {} } = {}) {
  const dir = runtimeDir();
  const bus = await startBus(dir);
  const started = writeStartedScript(dir);
  const base = baseEnv(dir, bus);
  const shortcutDir = join(base.XDG_DATA_HOME, 'kglobalaccel');
  mkdirSync(shortcutDir, { recursive: true });
  for (const [name, { key, exec }] of Object.entries(shortcuts)) {
    writeFileSync(
      join(shortcutDir, `${name}.desktop`),
      `[Desktop Entry]\nType=Application\nName=${name}\nExec=${exec}\nX-KDE-Shortcuts=${key}\n`,
    );
  }
  const env = {
    ...base,
    KWIN_WAYLAND_NO_PERMISSION_CHECKS: '1',
    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS: '1',
  };
  const command = await kwinBinary();
  const args = [
    '--virtual',
    '--xwayland',
    '--width',
    String(width),
    '--height',
    String(height),
    '--scale',
    String(scale),
    '--socket',
    'wayland-0',
    '--no-lockscreen',
    started.script,
  ];
  return startCompositor({ name: 'kwin', command, args, env, dir, bus, started });
}

// mutter (GNOME's compositor) headless, with a virtual monitor of `width` x
// `height`. GNOME offers neither layer shell nor virtual-input protocols to
// clients; see docs/WAYLAND-TESTING.md for what a test can do there.
export async function startMutter({ width = 1280, height = 800 } = {}) {
  const dir = runtimeDir();
  const bus = await startBus(dir);
  // mutter's XWayland wants its cookie; letting the user in by name spares
  // every X client of the test from carrying XAUTHORITY.
  const started = writeStartedScript(dir, { allowUser: userInfo().username });
  // Its settings from a file of the test's own rather than the user's dconf.
  // mutter accelerates the pointer by its speed; the virtual pointer moves
  // relatively, so only a flat profile lands it where the test sends it.
  const settings = join(dir, 'config', 'glib-2.0', 'settings');
  mkdirSync(settings, { recursive: true });
  writeFileSync(join(settings, 'keyfile'), "[org/gnome/desktop/peripherals/mouse]\naccel-profile='flat'\nspeed=0.0\n");
  const env = { ...baseEnv(dir, bus), GSETTINGS_BACKEND: 'keyfile' };
  const args = [
    '--headless',
    '--wayland',
    '--virtual-monitor',
    `${width}x${height}`,
    '--wayland-display',
    'wayland-0',
    '--',
    started.script,
  ];
  return startCompositor({ name: 'mutter', command: 'mutter', args, env, dir, bus, started });
}

// What the app gets of the session: what a desktop session hands its programs.
export function sessionEnv(session) {
  const env = {};
  for (const key of [
    'XDG_RUNTIME_DIR',
    'WAYLAND_DISPLAY',
    'DBUS_SESSION_BUS_ADDRESS',
    'XDG_SESSION_TYPE',
    'XDG_CURRENT_DESKTOP',
    'XAUTHORITY',
    // sway's IPC: the app follows the call window through it.
    'SWAYSOCK',
  ]) {
    if (session.env[key] !== undefined) env[key] = session.env[key];
  }
  return env;
}

export const startCompositors = { sway: startSway, kwin: startKwin, mutter: startMutter };
