// The control page in Chromium with a fake native host: what it answers at
// start-up, and helpers to read the page and the commands it sent.
import { afterAll, expect } from 'vitest';
import { generateRoomCode } from '../../pages/assets/control/relay/room-code.js';
import { startRelay } from '../relay/client-harness.js';
import { openPage } from './support/pages.js';
import { usePagesInBrowser } from './support/use-pages.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

export const SETTINGS_PATH = '/home/ada/.config/com.quorbel.vantelo/settings.json';

export const DISPLAYS = [
  { id: '1', label: 'LEFT', x: 0, y: 0, w: 1440, h: 900, scale: 1, is_primary: true },
  { id: '2', label: 'RIGHT', x: 1440, y: 0, w: 1280.4, h: 799.6, scale: 2, is_primary: false },
];

// A relay on loopback that lets in the pages as this harness serves them: they
// come from an http origin of the test server, which the relay refuses by
// default (it expects the app's own pages).
export const startPagesRelay = (env, port = 0) => startRelay(port, ['--allow-origin', new URL(env.server.url).origin]);

// Serves the pages and starts a real relay on loopback, then a Chromium in
// which the pages' built-in relay address leads to that relay. A test that
// restarts the relay puts the new one in `env.relay`, on the same port.
export function usePagesWithRelay() {
  const env = usePagesInBrowser({
    beforeLaunch: async (env) => {
      env.relay = await startPagesRelay(env);
      return [`--host-rules=MAP 127.0.0.1:8787 127.0.0.1:${env.relay.port}`];
    },
  });
  afterAll(() => env.relay?.stop());
  return env;
}

// What the guest's page adds to every mark of the room's one host: its relay
// id and the first colour.
export const ONE_HOST = { id: expect.stringMatching(/^[0-9a-f]{16}$/), slot: 0 };

// A new room for every test, also across runs against one relay.
export const freshCode = () => generateRoomCode((bytes) => crypto.getRandomValues(bytes));

export function startAnswers() {
  return {
    [COMMANDS.settingsFile]: { ok: SETTINGS_PATH },
    [COMMANDS.loadSettings]: { ok: null },
    [COMMANDS.buildInfo]: { ok: { version: '0.8.0', commit: 'abc1234', built: '1765814400', os: 'linux' } },
    [COMMANDS.displays]: { ok: DISPLAYS },
    [COMMANDS.desktopInfo]: { ok: { session: 'x11', layer_shell: null, portal_shortcuts: false } },
    [COMMANDS.diagnostics]: { ok: 'diagnostics report' },
  };
}

// An init script for openControl: every socket the relay client opens is kept
// in window.__sockets, records what the page sends, and does what the test
// makes it do (playRelay) instead of reaching a relay.
export function scriptSockets() {
  window.__sockets = [];
  window.WebSocket = class {
    constructor(url) {
      this.url = url;
      this.readyState = 0;
      this.sent = [];
      window.__sockets.push(this);
    }
    send(text) {
      this.sent.push(JSON.parse(text));
    }
    close() {
      this.readyState = 3;
    }
  };
}

// What the relay does, played on the newest scripted socket once there are
// `count`: "welcome", "drop", or "message" with the message to deliver.
export async function playRelay(control, count, step, arg) {
  await control.waitFor((n) => window.__sockets.length >= n, count);
  await control.tab.evaluate(
    ([name, value]) => {
      const socket = window.__sockets.at(-1);
      const deliver = (message) => socket.onmessage({ data: JSON.stringify(message) });
      if (name === 'welcome') {
        socket.readyState = 1;
        socket.onopen();
        deliver({ k: 'hello', you: 'me', peers: [] });
      } else if (name === 'drop') {
        socket.readyState = 3;
        socket.onclose({ code: 1006 });
      } else {
        deliver(value);
      }
    },
    [step, arg ?? null],
  );
}

// Run in the page: from then on calls of the commands in `names` are recorded
// but wait, in the order made, until the test answers them (answerHeld).
function holdCommands(names) {
  const host = window.__vanteloTestHost;
  if (!host.held) {
    host.held = []; // { name, callback } of every call still waiting
    host.holding = new Set();
    const answerNow = host.invoke;
    host.invoke = (name, argsJson, callback) => {
      if (!host.holding.has(name)) return answerNow(name, argsJson, callback);
      host.calls.push({ name, args: JSON.parse(argsJson) });
      host.held.push({ name, callback });
    };
  }
  for (const name of names) host.holding.add(name);
}

// Opens the control page and waits until its start-up has run to the end
// (unless `ready` is false). `hold` names commands held from the first call on.
export async function openControl(
  browser,
  baseUrl,
  { answers = {}, settings, hold = [], ready = true, initScripts = [], ...options } = {},
) {
  const first = { ...startAnswers(), ...answers };
  if (settings !== undefined) first.load_settings = { ok: settings };
  const opened = await openPage(browser, baseUrl, 'index.html', {
    width: 480,
    height: 800,
    answers: first,
    initScripts: [...initScripts, [holdCommands, hold]],
    ...options,
  });
  const control = new Control(opened);
  if (ready) await control.waitForReady();
  return control;
}

export class Control {
  constructor({ tab, context, errors }) {
    this.tab = tab;
    this.context = context;
    this.errors = errors;
  }

  calls(name) {
    return this.tab.evaluate(
      (only) => window.__vanteloTestHost.calls.filter((c) => !only || c.name === only),
      name ?? null,
    );
  }

  // The page's log lines, as "level: message".
  async logLines() {
    return (await this.calls(COMMANDS.logLine)).map((c) => `${c.args.level}: ${c.args.msg}`);
  }

  async saves() {
    return (await this.calls(COMMANDS.saveSettings)).map((c) => c.args.values);
  }

  answer(name, answer) {
    return this.tab.evaluate(([n, a]) => (window.__vanteloTestHost.answers[n] = a), [name, answer]);
  }

  waitForReady() {
    return this.tab.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  }

  // From now on calls of these commands wait until answerHeld.
  hold(...names) {
    return this.tab.evaluate(holdCommands, names);
  }

  // How many calls of `name` (of any held command when left out) are waiting.
  heldCount(name) {
    return this.tab.evaluate(
      (only) => (window.__vanteloTestHost.held ?? []).filter((h) => !only || h.name === only).length,
      name ?? null,
    );
  }

  // Answers the oldest waiting call of `name` once there is one; without an
  // `answer`, with what the fake host would have answered.
  async answerHeld(name, answer) {
    await this.waitFor((n) => (window.__vanteloTestHost.held ?? []).some((h) => h.name === n), name);
    await this.tab.evaluate(
      ([n, a]) => {
        const host = window.__vanteloTestHost;
        const [call] = host.held.splice(
          host.held.findIndex((h) => h.name === n),
          1,
        );
        call.callback(JSON.stringify(a ?? host.answers[n] ?? { ok: null }));
      },
      [name, answer ?? null],
    );
  }

  emit(name, payload) {
    return this.tab.evaluate(([n, p]) => window.__vanteloTestHost.emit(n, p), [name, payload]);
  }

  text(id) {
    return this.tab.evaluate((i) => document.getElementById(i).textContent, id);
  }

  hidden(id) {
    return this.tab.evaluate((i) => document.getElementById(i).hidden, id);
  }

  // What the user sees of the connection: button face, status and dot.
  connection() {
    return this.tab.evaluate(() => {
      const button = document.getElementById('connect');
      return {
        face: button.textContent,
        on: button.classList.contains('on'),
        disabled: button.disabled,
        status: document.getElementById('status-text').textContent,
        dot: document.getElementById('dot').className,
      };
    });
  }

  pressed(control) {
    return this.tab.evaluate(
      (id) =>
        [...document.getElementById(id).querySelectorAll('button')]
          .filter((b) => b.getAttribute('aria-pressed') === 'true')
          .map((b) => b.dataset.role ?? b.dataset.mode ?? b.dataset.pulse ?? b.dataset.keep),
      control,
    );
  }

  click(selector) {
    return this.tab.click(selector);
  }

  // Waits until `probe` (run in the page) returns something truthy. Polls on
  // a timer rather than on frames, which a paused page clock would hold back.
  waitFor(probe, arg) {
    return this.tab.waitForFunction(probe, arg, { timeout: 20_000, polling: 50 });
  }

  // Waits until the page has sent command `name` at least `count` times.
  waitForCalls(name, count = 1) {
    return this.waitFor(
      ([n, c]) => window.__vanteloTestHost.calls.filter((call) => call.name === n).length >= c,
      [name, count],
    );
  }

  // From now on the page's timers run only when the test advances its clock.
  // On a busy machine the moment picked may be past by the time the pause
  // lands: then a later one is picked.
  async holdClock() {
    for (let ahead = 50; ; ahead *= 4) {
      try {
        await this.tab.clock.pauseAt((await this.tab.evaluate(() => Date.now())) + ahead);
        return;
      } catch (err) {
        if (ahead > 10_000 || !String(err).includes('to the past')) throw err;
      }
    }
  }

  // From now on every status text the page shows is kept, also those replaced
  // within the same turn of its event loop.
  recordStatuses() {
    return this.tab.evaluate(() => {
      window.__statuses = [];
      new MutationObserver((records) => {
        for (const record of records) {
          for (const node of record.addedNodes) window.__statuses.push(node.textContent);
        }
      }).observe(document.getElementById('status-text'), { childList: true });
    });
  }

  // The texts in the order shown; a text set again unchanged counts once.
  async statuses() {
    const all = await this.tab.evaluate(() => window.__statuses);
    return all.filter((text, i) => text !== all[i - 1]);
  }

  waitForStatus(text) {
    return this.waitFor((t) => document.getElementById('status-text').textContent === t, text);
  }

  close() {
    return this.context.close();
  }
}
