// The test's own Wayland clients on a compositor started by wayland.js: a
// native window that reports the input it gets (the user's own app), and a
// virtual pointer and keyboard that drive the compositor as a person would.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { buildDir } from '../../support/build.js';
import { stopChild, waitFor } from './app.js';

const tool = (variable, name) => process.env[variable] || join(buildDir(), 'tests', 'e2e', name);

// Collects a child's stdout as lines and lets the test wait for one.
class LineReader {
  constructor(child, what) {
    this.child = child;
    this.what = what;
    this.lines = [];
    this.errors = '';
    let partial = '';
    child.stdout.on('data', (chunk) => {
      const parts = (partial + chunk).split('\n');
      partial = parts.pop();
      this.lines.push(...parts);
    });
    child.stderr.on('data', (chunk) => (this.errors = (this.errors + chunk).slice(-4000)));
  }

  // Waits for the first line from index `from` on that satisfies `test`;
  // resolves with [line, index].
  async waitLine(test, { from = 0, timeout, what = 'a line' } = {}) {
    return waitFor(
      () => {
        const index = this.lines.findIndex((line, i) => i >= from && test(line));
        if (index >= 0) return [this.lines[index], index];
        if (this.child.exitCode !== null) throw new Error(`${this.what} exited: ${this.errors}`);
        return null;
      },
      { timeout, interval: 50, what: `${what} from ${this.what}` },
    );
  }

  async stop() {
    this.child.stdin.end();
    await stopChild(this.child);
  }
}

// A native window: `fullscreen`, `size` [w, h], `color` 'rrggbb', `title`;
// `timeout` for its first frame, on a compositor still starting.
// Resolves once the compositor has shown its first frame. Its `events` are
// the JSON objects it printed, in order; `mark()` and `since(mark)` let a
// test look only at what came after an action.
export async function startTestWindow(session, { fullscreen = false, size, color, title, timeout } = {}) {
  const args = [];
  if (fullscreen) args.push('--fullscreen');
  if (size) args.push('--size', `${size[0]}x${size[1]}`);
  if (color) args.push('--color', color);
  if (title) args.push('--title', title);
  const child = spawn(tool('WL_TEST_WINDOW', 'wl-test-window'), args, {
    env: session.env,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const reader = new LineReader(child, 'wl-test-window');
  const window = {
    get events() {
      return reader.lines.map((line) => JSON.parse(line));
    },
    mark: () => reader.lines.length,
    since: (mark) => reader.lines.slice(mark).map((line) => JSON.parse(line)),
    // Waits for an event with these fields after `from` (a mark).
    async waitEvent(fields, { from = 0, timeout } = {}) {
      const matches = (line) => {
        const event = JSON.parse(line);
        return Object.entries(fields).every(([key, value]) => event[key] === value);
      };
      const [line] = await reader.waitLine(matches, { from, timeout, what: JSON.stringify(fields) });
      return JSON.parse(line);
    },
    // Whether the window holds the keyboard focus, by the last enter or leave it saw.
    hasKeyboard() {
      const last = this.events.filter((e) => e.ev === 'keyboard-enter' || e.ev === 'keyboard-leave').at(-1);
      return last?.ev === 'keyboard-enter';
    },
    stop: () => reader.stop(),
  };
  await window.waitEvent({ ev: 'shown' }, { timeout });
  return window;
}

// The virtual pointer and keyboard. Each call resolves once the compositor
// has taken the input in (on sway and KWin a Wayland round trip; on mutter
// the answer to the D-Bus call). `kind` is "wlr", "kde" or "gnome".
export async function startInput(session) {
  const [variable, name] = session.name === 'mutter' ? ['MUTTER_INPUT', 'mutter-input'] : ['WL_INPUT', 'wl-input'];
  const child = spawn(tool(variable, name), [], { env: session.env, stdio: ['pipe', 'pipe', 'pipe'] });
  const reader = new LineReader(child, name);
  const [ready] = await reader.waitLine((line) => line.startsWith('ready '), { what: 'ready' });
  const [, kind, x, y, w, h] = ready.split(' ');
  let queue = Promise.resolve();
  const send = (command) => {
    // One command at a time: each answer belongs to the command before it.
    const result = queue.then(async () => {
      const from = reader.lines.length;
      child.stdin.write(`${command}\n`);
      const [answer] = await reader.waitLine((line) => line === 'ok' || line.startsWith('error '), {
        from,
        what: `the answer to "${command}"`,
      });
      if (answer !== 'ok') throw new Error(`${name} ${command}: ${answer.slice(6)}`);
    });
    queue = result.catch(() => {});
    return result;
  };
  return {
    kind,
    // The layout's bounding box as wl-input sees it (none from mutter-input).
    layout: w ? { x: +x, y: +y, w: +w, h: +h } : null,
    move: (px, py) => send(`move ${px} ${py}`),
    click: (button = 'left') => send(`click ${button}`),
    down: (button = 'left') => send(`down ${button}`),
    up: (button = 'left') => send(`up ${button}`),
    key: (combo) => send(`key ${combo}`),
    sync: () => send('sync'),
    stop: () => reader.stop(),
  };
}
