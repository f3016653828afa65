// One running vantelo per user and settings folder: a second start raises
// the first and ends, a socket left by a killed instance does not block the
// next, and separate homes are separate instances.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { execFile } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { connect } from 'node:net';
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

// A second start for `home`; resolves with its status and output.
async function startAgain(home) {
  const env = webEngineEnv({ display: x.display, home, port: await freePort() });
  return new Promise((done) => {
    execFile(vanteloBinary(), [], { env, timeout: 60_000 }, (err, stdout, stderr) =>
      done({ code: err ? (err.code ?? err.signal) : 0, stdout, stderr }),
    );
  });
}

// The instance socket of the app whose home (its XDG_RUNTIME_DIR) is `home`.
const socketIn = (home) => readdirSync(home).filter((name) => /^vantelo-[0-9a-f]{16}$/.test(name));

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
});
