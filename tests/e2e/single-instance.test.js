// One running vantelo per user and settings folder: a second start raises
// the first and ends, a socket left by a killed instance does not block the
// next, and separate homes are separate instances. The socket and its lock
// stay in a folder no other user can enter, also without XDG_RUNTIME_DIR.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { execFile, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App, freePort, startXvfb, vanteloBinary, webEngineEnv } from './support/app.js';
import { controlWindowId, startTwm, untilWindowState } from './support/twm.js';

let x;
let wm;
const apps = [];

async function launch(options = {}) {
  const app = await App.launch({ display: x.display, ...options });
  apps.push(app);
  return app;
}

// Runs vantelo with `args` and `env`; resolves with its status and output.
function runVantelo(args, env) {
  return new Promise((done) => {
    execFile(vanteloBinary(), args, { env, timeout: 60_000 }, (err, stdout, stderr) =>
      done({ code: err ? (err.code ?? err.signal) : 0, stdout, stderr }),
    );
  });
}

// A second start for `home`, `env` added to its environment.
async function startAgain(home, env = {}) {
  return runVantelo([], { ...webEngineEnv({ display: x.display, home, port: await freePort() }), ...env });
}

// `vantelo --arm` for `home` as a desktop shortcut runs it: no display.
function armFor(home, env = {}) {
  const run = { ...webEngineEnv({ display: '', home, port: 0 }), ...env };
  for (const name of ['DISPLAY', 'QTWEBENGINE_REMOTE_DEBUGGING']) delete run[name];
  return runVantelo(['--arm'], run);
}

// An environment without XDG_RUNTIME_DIR, its temporary folder in a fresh
// home, and this user's folder in there.
function withoutRuntimeDir() {
  const home = mkdtempSync(join(tmpdir(), 'vantelo-home-'));
  const tmp = join(home, 'tmp');
  mkdirSync(tmp);
  return { home, env: { XDG_RUNTIME_DIR: undefined, TMPDIR: tmp }, folder: join(tmp, `vantelo-${process.getuid()}`) };
}

// The instance socket of the app whose home (its XDG_RUNTIME_DIR) is `home`.
const socketIn = (home) => readdirSync(home).filter((name) => /^vantelo-[0-9a-f]{16}$/.test(name));

// The lock file beside the socket of the settings folder of `home`.
function lockIn(home) {
  const settings = join(home, '.config', 'com.quorbel.vantelo');
  return join(home, `vantelo-${createHash('sha256').update(settings).digest('hex').slice(0, 16)}.lock`);
}

// Holds `path` locked with flock(1) until the returned stop is called.
async function holdLock(path) {
  const holder = spawn('flock', ['--exclusive', '--close', path, 'sh', '-c', 'echo held; exec cat'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  await new Promise((held, fail) => {
    holder.stdout.on('data', (chunk) => String(chunk).includes('held') && held());
    holder.once('exit', (code) => fail(new Error(`flock ended with ${code}`)));
  });
  const ended = new Promise((ok) => holder.once('exit', ok));
  // cat ends with its input, and flock, which holds the lock, with it.
  return async () => {
    holder.stdin.end();
    await ended;
  };
}

// Sends `bytes` on the instance socket and resolves with all it answers
// before closing.
function converse(path, bytes) {
  return new Promise((done, fail) => {
    const socket = connect(path);
    let answer = '';
    socket.on('connect', () => socket.write(bytes));
    socket.on('data', (chunk) => (answer += chunk));
    socket.on('close', () => done(answer));
    socket.on('error', fail);
  });
}

beforeAll(async () => {
  x = await startXvfb();
  wm = startTwm(x.display);
});

afterAll(async () => {
  for (const app of apps) {
    await app.stop();
    app.cleanup();
  }
  wm?.stop();
  await x?.stop();
});

describe('one instance per settings folder', { timeout: 120_000 }, () => {
  test('a second start raises the minimised control window and ends with 0', async () => {
    const app = await launch();
    const id = await controlWindowId(app);
    await untilWindowState(app, id, 'Normal, IsViewable');
    await app.xdotool('windowminimize', id);
    await untilWindowState(app, id, 'Iconic, IsUnMapped');

    const second = await startAgain(app.home);
    expect(second.code).toBe(0);
    expect(second.stdout).toMatch(/Vantelo is already running for this settings folder; raised its window\n$/);
    await untilWindowState(app, id, 'Normal, IsViewable');
    expect(app.child.exitCode).toBeNull();
    expect(await app.pages.main.evaluate('document.documentElement.dataset.ready')).toBe('true');
    expect(app.log()).toMatch(/already running for this settings folder; raised its window/);
  });

  test('after the first is killed with SIGKILL, the next start comes up and serves the socket', async () => {
    const first = await launch();
    const [socket] = socketIn(first.home);
    expect(socket).toBeDefined();
    first.child.kill('SIGKILL');
    await first.exited;
    // The dead instance's socket is still there for the next start to find.
    expect(socketIn(first.home)).toEqual([socket]);

    const next = await launch({ home: first.home });
    expect(next.child.exitCode).toBeNull();
    expect(await startAgain(next.home)).toMatchObject({ code: 0 });
    expect(next.child.exitCode).toBeNull();
  });

  test('two homes run side by side, each with its own instance', async () => {
    const [a, b] = [await launch(), await launch()];
    expect(socketIn(a.home)).not.toEqual(socketIn(b.home));
    expect(await startAgain(b.home)).toMatchObject({ code: 0 });
    for (const app of [a, b]) {
      expect(app.child.exitCode).toBeNull();
      expect(await app.pages.main.evaluate('document.documentElement.dataset.ready')).toBe('true');
    }
    expect(b.log()).toMatch(/raised its window/);
    expect(a.log()).not.toMatch(/raised its window/);
  });

  test('the socket answers its own version and verbs only, and drops anything else', async () => {
    const app = await launch();
    const path = join(app.home, socketIn(app.home)[0]);
    const cases = [
      ['VANTELO/2 raise\n', 'VANTELO/1 refused: this instance speaks VANTELO/1, not VANTELO/2\n'],
      ['VANTELO/1 fly\n', 'VANTELO/1 refused: unknown request "fly"\n'],
      ['VANTELO/1 pulse\n', 'VANTELO/1 ok\n'],
      ['VANTELO/1 raise', ''],
      ['hello\n', ''],
      [`VANTELO/1 ${'x'.repeat(200)}`, ''],
      ['VANTELO/1 raise\n', 'VANTELO/1 ok\n'],
    ];
    for (const [sent, answer] of cases) expect(await converse(path, sent), JSON.stringify(sent)).toBe(answer);
    expect(app.child.exitCode).toBeNull();
  });

  test('without XDG_RUNTIME_DIR, the socket goes to a private folder of its own, and both roads still reach it', async () => {
    const { home, env, folder } = withoutRuntimeDir();
    const app = await launch({ home, env });
    expect(statSync(folder).mode & 0o7777).toBe(0o700);
    expect(socketIn(folder)).toHaveLength(1);
    expect(socketIn(home)).toEqual([]);

    expect(await startAgain(home, env)).toMatchObject({ code: 0 });
    expect(await armFor(home, env)).toEqual({ code: 0, stdout: '', stderr: '' });
    expect(app.log()).toMatch(/raised its window[^]*asked from outside: arm\n/);
    expect(app.child.exitCode).toBeNull();
  });

  test('a folder that is not private is refused: Vantelo runs without the check, and --arm says why', async () => {
    const { home, env, folder } = withoutRuntimeDir();
    mkdirSync(folder, { mode: 0o755 });
    const app = await launch({ home, env });
    const why = `the folder for the instance socket is not private: ${folder} has mode 0755, not 0700`;
    expect(app.log()).toContain(`running without the single-instance check: ${why}`);
    expect(readdirSync(folder)).toEqual([]);

    const arm = await armFor(home, env);
    expect(arm.code).toBe(1);
    expect(arm.stderr).toContain(`vantelo --arm: ${why}; remove it, or set XDG_RUNTIME_DIR`);
    expect(app.child.exitCode).toBeNull();
  });

  test('a start whose lock another process holds ends with status 1 and says so, instead of waiting', async () => {
    const home = mkdtempSync(join(tmpdir(), 'vantelo-home-'));
    const lock = lockIn(home);
    const release = await holdLock(lock);
    try {
      const start = await startAgain(home);
      expect(start.code).toBe(1);
      expect(start.stdout).toContain(
        `Vantelo did not start: another process has held ${lock} for more than 5 s; end that process`,
      );
      expect(socketIn(home)).toEqual([]);
    } finally {
      await release();
      rmSync(home, { recursive: true, force: true });
    }
  });
});
