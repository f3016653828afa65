// Starts the real vantelo under its own Xvfb display with a throw-away home,
// and hands the test a DevTools session to each of its two pages. The overlay
// is drawn natively: tests look at it in screenshots, as a person would.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:net';
import { promisify } from 'node:util';
import { listPages, PageSession } from './devtools.js';
import { buildDir } from '../../support/build.js';

const run = promisify(execFile);

export function vanteloBinary() {
  return process.env.VANTELO_BIN || join(buildDir(), 'src', 'vantelo');
}

export async function freePort() {
  const server = createServer();
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  await new Promise((ok) => server.close(ok));
  return port;
}

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Two kinds of waiting that no state can stand for, named for what they are.
// A quiet period checks that nothing more arrives: after it, the test expects
// the same count as before. Keep it short; it only has to outlast the time an
// unwanted event would take to show up.
export const quietPeriod = (ms) => sleep(ms);
// A measured stretch is a test's experiment itself: how timers fare over so
// much wall-clock time.
export const measuredStretch = (ms) => sleep(ms);

export async function waitFor(probe, { timeout = 20_000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await probe();
      if (last) return last;
    } catch (err) {
      last = err;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ''}`);
}

// Starts an X server (`command` with `args`) on a display number it picks
// itself: with -displayfd the server takes the first number whose lock it can
// claim and writes it to the pipe once it accepts connections, so servers
// started side by side never race for one number and a stale lock is skipped.
// Resolves with { display: ":N", process }.
export function startXServer(command, args, { timeout = 20_000 } = {}) {
  const child = spawn(command, ['-displayfd', '3', ...args], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => (errors = (errors + chunk).slice(-4000)));
  let written = '';
  child.stdio[3].on('data', (chunk) => (written += chunk));
  const told = new Promise((ok, fail) => {
    child.stdio[3].once('end', () => {
      const match = /^(\d+)\n/.exec(written);
      if (match) ok(`:${match[1]}`);
      else fail(new Error(`${command} wrote no display number`));
    });
    child.once('error', fail);
    child.once('exit', (code, signal) => fail(new Error(`${command} exited (${code ?? signal})`)));
  });
  let timer;
  const late = new Promise((ok, fail) => {
    timer = setTimeout(() => fail(new Error(`${command} wrote no display number within ${timeout} ms`)), timeout);
  });
  return Promise.race([told, late]).then(
    (display) => {
      clearTimeout(timer);
      return { display, process: child };
    },
    async (err) => {
      clearTimeout(timer);
      await stopChild(child);
      throw new Error(`${err.message}${errors ? `:\n${errors}` : ''}`);
    },
  );
}

// An X server of our own: Xvfb on a display number of its own.
// `resources` (for instance "Xft.dpi: 192") is merged into the server's X
// resources before anyone connects, as a desktop session would have done.
export async function startXvfb({ width = 1440, height = 900, resources = '' } = {}) {
  // A server resets when its last client leaves, and a reset drops the
  // resources that xrdb, gone by then, left on the root window.
  const keep = resources ? ['-noreset'] : [];
  const { display, process: child } = await startXServer('Xvfb', [
    '-screen',
    '0',
    `${width}x${height}x24`,
    '-nolisten',
    'tcp',
    ...keep,
  ]);
  try {
    if (resources) await mergeResources(display, resources);
  } catch (err) {
    await stopChild(child);
    throw err;
  }
  return { display, process: child, stop: () => stopChild(child) };
}

// The server has told its display number, so it already answers.
export function mergeResources(display, resources) {
  return new Promise((ok, fail) => {
    const xrdb = spawn('xrdb', ['-merge', '-nocpp'], {
      env: { ...process.env, DISPLAY: display },
      stdio: ['pipe', 'ignore', 'pipe'],
    });
    let errors = '';
    xrdb.stderr.on('data', (chunk) => (errors += chunk));
    xrdb.once('error', fail);
    xrdb.once('close', (code) => (code === 0 ? ok() : fail(new Error(`xrdb exited with ${code}: ${errors}`))));
    xrdb.stdin.end(`${resources}\n`);
  });
}

// Asks `child` to end and waits for it, for at most 5 s before killing it.
export async function stopChild(child, signal = 'SIGTERM') {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((ok) => child.once('exit', ok));
  child.kill(signal);
  await Promise.race([exited, sleep(5000)]);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
}

// The environment of a Qt WebEngine program of ours on `display`, with `home`
// as its whole world and its pages open to the DevTools protocol on `port`.
export function webEngineEnv({ display, home, port }) {
  return {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_STATE_HOME: join(home, '.local', 'state'),
    XDG_RUNTIME_DIR: home,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: String(port),
  };
}

export class App {
  // Launches vantelo on `display` (a string like ":121") with a fresh home;
  // `env` adds to its environment and `args` to its command line.
  static async launch({ display, home, env: extraEnv = {}, args = [] } = {}) {
    const port = await freePort();
    home = home ?? mkdtempSync(join(tmpdir(), 'vantelo-home-'));
    const env = { ...webEngineEnv({ display, home, port }), ...extraEnv };
    const child = spawn(vanteloBinary(), args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const app = new App(child, port, home, display);
    await app.ready();
    return app;
  }

  constructor(child, port, home, display) {
    this.child = child;
    this.port = port;
    this.home = home;
    this.display = display;
    this.stdout = '';
    this.pages = {};
    child.stdout.on('data', (chunk) => (this.stdout += chunk));
    child.stderr.on('data', () => {});
    this.exited = new Promise((ok) => child.once('exit', (code, signal) => ok({ code, signal })));
  }

  async ready() {
    const byUrl = { main: 'index.html', aim: 'aim.html' };
    const targets = await waitFor(
      async () => {
        if (this.child.exitCode !== null) throw new Error(`vantelo exited early:\n${this.stdout}`);
        // The aim page starts loading only after the control page.
        const pages = await listPages(this.port);
        const all = Object.values(byUrl).every((file) => pages.some((t) => t.url.endsWith(`/${file}`)));
        return all ? pages : null;
      },
      { timeout: 30_000, what: 'the two pages' },
    );
    for (const [label, file] of Object.entries(byUrl)) {
      const target = targets.find((t) => t.url.endsWith(`/${file}`));
      this.pages[label] = await PageSession.open(target);
      // The bridge is ready once the page's module has run.
      await waitFor(() => this.pages[label].evaluate('document.readyState === "complete" && !!window.__VANTELO__'), {
        what: `${label} page`,
      });
    }
    return this;
  }

  get logPath() {
    return join(this.home, '.local', 'state', 'com.quorbel.vantelo', 'vantelo.log');
  }

  log() {
    return existsSync(this.logPath) ? readFileSync(this.logPath, 'utf8') : '';
  }

  // Runs an X client (xdotool, xprop, ...) against this app's display; resolves with its output.
  async x11(command, ...args) {
    const { stdout } = await run(command, args, { env: { ...process.env, DISPLAY: this.display } });
    return stdout;
  }

  xdotool(...args) {
    return this.x11('xdotool', ...args);
  }

  async windowGeometry(title) {
    const ids = (await this.xdotool('search', '--all', '--name', `^${title}$`)).trim().split('\n');
    const out = await this.xdotool('getwindowgeometry', '--shell', ids[0]);
    const values = Object.fromEntries(
      out
        .trim()
        .split('\n')
        .map((line) => line.split('=')),
    );
    return { id: ids[0], x: +values.X, y: +values.Y, w: +values.WIDTH, h: +values.HEIGHT };
  }

  // Sends the control page's built-in relay address to a test relay on
  // `port`, then reloads the page so that its start-up runs with it. Chromium's
  // own host rules cannot be used: the rule needs spaces, and Qt splits its
  // Chromium flags on spaces.
  async redirectRelay(port) {
    const main = this.pages.main;
    await main.send('Page.enable');
    await main.send('Page.addScriptToEvaluateOnNewDocument', {
      source: `(() => {
        const Native = window.WebSocket;
        window.WebSocket = class extends Native {
          constructor(url, ...rest) {
            super(String(url).replace('ws://127.0.0.1:8787/', 'ws://127.0.0.1:${port}/'), ...rest);
          }
        };
        window.__relayRedirected = true;
      })();`,
    });
    await main.send('Page.reload');
    await waitFor(
      () => main.evaluate('window.__relayRedirected === true && document.documentElement.dataset.ready === "true"'),
      { what: 'the control page to start again' },
    );
  }

  // Clicks the middle of the element `selector` of the control page with the
  // real pointer, as a person would. The page measures in its own pixels,
  // devicePixelRatio X pixels each on a scaled desktop.
  async clickInMain(selector) {
    const box = await this.pages.main.evaluate(`(() => {
      const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: (r.x + r.width / 2) * devicePixelRatio, y: (r.y + r.height / 2) * devicePixelRatio };
    })()`);
    const main = await this.windowGeometry('Vantelo');
    await this.xdotool('mousemove', '--sync', String(Math.round(main.x + box.x)), String(Math.round(main.y + box.y)));
    await this.xdotool('click', '1');
  }

  // From now on, records every call of the commands `names` that goes through
  // the control page's bridge (the page's own, and any a test makes there):
  // what the page asked the native side to draw. Read with commandsCalled().
  async recordCommands(names) {
    await this.pages.main.evaluate(`(async () => {
      const host = await window.__vanteloHostReady;
      const watched = new Set(${JSON.stringify(names)});
      window.__called = [];
      const invoke = host.invoke.bind(host);
      const record = (name, argsJson) => {
        if (watched.has(name)) window.__called.push([name, JSON.parse(argsJson)]);
      };
      host.invoke = (name, argsJson, callback) => {
        record(name, argsJson);
        return invoke(name, argsJson, callback);
      };
      // Calls whose answer the page does not wait for are posted, name and arguments as one text.
      const post = Object.getOwnPropertyDescriptor(host, 'post');
      Object.defineProperty(host, 'post', {
        configurable: true,
        get: post.get,
        set(call) {
          const cut = call.indexOf('\\n');
          record(call.slice(0, cut), call.slice(cut + 1));
          post.set.call(host, call);
        },
      });
      return true;
    })()`);
  }

  // [name, args] of each recorded call, oldest first.
  commandsCalled() {
    return this.pages.main.evaluate('window.__called');
  }

  // How many openings of the aim window its page has taken: open it, then
  // wait for this to grow before dragging on it.
  async aimOpenings() {
    return Number(await this.pages.aim.evaluate('document.documentElement.dataset.openings'));
  }

  // Presses the left button at the first of `points` ([x, y] in X pixels),
  // moves through the others and lets go at the last, as a hand drags.
  async drag(points) {
    const [[x0, y0], ...rest] = points;
    await this.xdotool('mousemove', String(x0), String(y0), 'mousedown', '1');
    for (const [x, y] of rest) await this.xdotool('mousemove', String(x), String(y));
    await this.xdotool('mouseup', '1');
  }

  async stop() {
    for (const page of Object.values(this.pages)) page.close();
    await stopChild(this.child);
  }

  cleanup() {
    rmSync(this.home, { recursive: true, force: true });
  }
}
