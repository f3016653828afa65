// A layer helper that goes wrong, and the app asked to end from outside, on
// headless sway with the real vantelo and the stand-in helper
// (support/fake-layer-helper.js), which the test makes misbehave: the helper
// starts with nothing of the app's but its three streams and an environment
// of its own; one that stops reading gets only the latest marks and is
// restarted when it stays stuck; one that floods unreadable lines neither
// wipes the log nor holds up the app, and is restarted when it sends nothing
// else; SIGTERM ends the app as closing its window does, and the helper dies
// with the app even when the app is killed.
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startRelay } from '../relay/client-harness.js';
import { App, waitFor } from './support/app.js';
import { fakeHelper, waitReceived } from './support/fake-layer.js';
import { startRelayTap } from './support/relay-tap.js';
import { enterRoom, waitForControlText } from './support/room.js';
import { compositorMissing, useWaylandDesktop } from './support/use-wayland.js';
import { sessionEnv } from './support/wayland.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const OUTPUTS = [{ name: 'HEADLESS-1', x: 0, y: 0, w: 1280, h: 800, scale: 1 }];
const SCREEN = { width: 1280, height: 800 };
// What Node itself has open when the stand-in starts; anything else came from its parent.
const NODE_OWN = /^(anon_inode:\[(eventpoll|eventfd|signalfd|timerfd)\]|pipe:\[\d+\]|\/dev\/null)$/;

const starts = (helper) => helper.received().filter((line) => line.started);
const lastStart = (helper) => helper.received().findLastIndex((line) => line.started);

// Whether `pid` is a live process (a zombie is not).
function alive(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// Hands `count` notes of about 6 KB for the note `id` to the overlay, one
// command each, as fast as the page can; the i-th ends in "#i".
const sendNotes = (app, id, count) =>
  app.pages.main.evaluate(`(async () => {
    const body = 'x'.repeat(6000);
    for (let i = 0; i < ${count}; i += 1) {
      await window.__VANTELO__.invoke('${COMMANDS.text}', {
        payload: { m: '${id}', x: 0.5, y: 0.5, s: body + '#' + i, end: 0, keep: 0 },
      });
    }
    return true;
  })()`);

const missing = compositorMissing('sway');

describe.skipIf(missing)(`a layer helper that goes wrong${missing ? ` (skipped: ${missing})` : ''}`, () => {
  const helper = fakeHelper(OUTPUTS);
  const env = useWaylandDesktop('sway', {
    screen: SCREEN,
    // The app's own engine flags, which must not reach the helper.
    launch: { env: { ...helper.env, QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu' } },
  });
  afterAll(() => helper.cleanup());

  const ready = () => waitFor(() => env.app.log().includes('layer: 1 output(s)'), { what: 'the helper ready' });
  const logged = (text, what = text) => waitFor(() => env.app.log().includes(text), { what: `"${what}" in the log` });
  const showOverlay = async (from = 0) => {
    await env.app.pages.main.invoke(COMMANDS.openOverlay, { x: 0, y: 0, w: 1280, h: 800 });
    await waitReceived(helper, { op: 'overlay', show: true }, from);
  };

  test('a helper, also one started again, holds only its three streams and an environment of its own', async () => {
    await ready();
    // The first helper starts before the pages; the second after a crash,
    // with the web engine's sockets, shared memory and profile files open.
    helper.tell('exit 3');
    await waitFor(() => starts(helper).length === 2, { what: 'the helper started again' });
    for (const { fds, env: seen } of starts(helper)) {
      expect(['0', '1', '2'].every((fd) => fd in fds)).toBe(true);
      const foreign = Object.entries(fds).filter(([fd, to]) => Number(fd) > 2 && !NODE_OWN.test(to));
      expect(foreign, 'descriptors from the app').toEqual([]);
      expect(seen).toMatchObject({
        WAYLAND_DISPLAY: env.session.env.WAYLAND_DISPLAY,
        XDG_RUNTIME_DIR: env.session.env.XDG_RUNTIME_DIR,
        HOME: env.app.home,
        QT_QPA_PLATFORM: 'wayland',
        VANTELO_LAYER_FAKE_LOG: helper.env.VANTELO_LAYER_FAKE_LOG,
      });
      for (const name of ['QTWEBENGINE_REMOTE_DEBUGGING', 'QTWEBENGINE_CHROMIUM_FLAGS', 'DISPLAY'])
        expect(seen, name).not.toHaveProperty(name);
    }
  });

  test('a helper that lags gets the latest text of a note, not every one, and says when it caught up', async () => {
    await ready();
    const from = lastStart(helper);
    await showOverlay(from);
    helper.tell('stall');
    await waitReceived(helper, { order: 'stall' }, from);
    await sendNotes(env.app, 'lag', 100);
    helper.tell('resume');
    await waitReceived(helper, { op: 'event', name: 'text' }, from);
    const notes = () =>
      helper
        .received()
        .slice(from)
        .filter((line) => line.name === 'text' && line.payload.m === 'lag')
        .map((line) => Number(line.payload.s.split('#')[1]));
    await waitFor(() => notes().at(-1) === 99, { what: 'the last note to arrive' });
    await logged('layer: the helper is not reading its input fast enough');
    const caughtUp = await waitFor(
      () => /layer: the helper caught up; (\d+) lines for it gave way/.exec(env.app.log()),
      {
        what: 'the helper caught up in the log',
      },
    );
    const received = notes();
    expect(received.length).toBeLessThan(100);
    // In order, none twice, and every one missing counted as given way.
    expect(received).toEqual([...received].sort((a, b) => a - b));
    expect(new Set(received).size).toBe(received.length);
    expect(Number(caughtUp[1]) + received.length).toBe(100);
  });

  test('a helper that stays stuck is stopped and started again, and told what is shown', async () => {
    await ready();
    const from = helper.received().length;
    helper.tell('stall');
    await waitReceived(helper, { order: 'stall' }, from);
    await sendNotes(env.app, 'stuck', 100);
    await logged('layer: the helper was stopped because it read none of its input for 5 s; starting it again');
    await waitFor(() => starts(helper).length === 3, { what: 'a new helper' });
    await waitReceived(helper, { op: 'overlay', show: true }, lastStart(helper));
  });

  test('a flood of unreadable lines is logged at a limited rate, keeps the log and leaves the app answering', async () => {
    await ready();
    const firstLine = env.app.log().split('\n')[0];
    await env.app.pages.main.invoke(COMMANDS.logLine, { level: 'info', msg: 'before the flood' });
    await logged('ui: before the flood');
    // Every tenth line well-formed: bad, but not only garbage.
    const total = 20_000;
    const bad = total - total / 10;
    helper.tell(`flood ${total} 10`);
    for (let i = 0; i < 20; i += 1) {
      expect((await env.app.pages.main.invoke(COMMANDS.buildInfo)).ok).toHaveProperty('version');
    }
    await waitReceived(helper, { flooded: total });
    // Each stretch of 10 s: the first five in full, then the count of the rest.
    const tally = () => {
      const log = env.app.log();
      const shown = (log.match(/layer: unreadable line from the helper: not JSON\n/g) ?? []).length;
      const held = [...log.matchAll(/layer: (\d+) more unreadable lines from the helper in the last 10 s\n/g)];
      return { shown, held: held.reduce((sum, match) => sum + Number(match[1]), 0), stretches: held.length };
    };
    await waitFor(() => tally().shown + tally().held === bad, {
      timeout: 30_000,
      what: `every unreadable line shown or counted; so far ${JSON.stringify(tally())}`,
    });
    expect(tally().shown).toBeLessThanOrEqual(5 * tally().stretches);
    expect(env.app.log().split('\n')[0]).toBe(firstLine);
    expect(env.app.log()).toContain('ui: before the flood');
    expect(starts(helper)).toHaveLength(3);
  });

  test('a helper that sends nothing but garbage is stopped and started again', async () => {
    await ready();
    helper.tell('flood 1000 0');
    await logged('layer: stopping the helper: it sent 100 unreadable lines in a row');
    await waitFor(() => starts(helper).length === 4, { what: 'a new helper' });
    expect((await env.app.pages.main.invoke(COMMANDS.buildInfo)).ok).toHaveProperty('version');
  });
});

describe.skipIf(missing)(`ending the app${missing ? ` (skipped: ${missing})` : ''}`, () => {
  const env = useWaylandDesktop('sway', { screen: SCREEN, app: false });
  let relay;
  let tap;
  let helper;
  let app;

  beforeAll(async () => {
    relay = await startRelay();
    tap = await startRelayTap(relay);
  });

  afterAll(async () => {
    await app?.stop();
    app?.cleanup();
    helper?.cleanup();
    await tap?.stop();
    await relay?.stop();
  });

  const launch = async () => {
    helper = fakeHelper(OUTPUTS);
    app = await App.launch({ display: env.session.display, env: { ...sessionEnv(env.session), ...helper.env } });
    await waitFor(() => app.log().includes('layer: 1 output(s)'), { what: 'the helper ready' });
  };
  const end = async () => {
    await app.stop();
    app.cleanup();
    helper.cleanup();
    app = null;
    helper = null;
  };

  test('SIGTERM ends it as closing its window does: the relay told 1000, a hung helper stopped, status 0', async () => {
    await launch();
    await app.redirectRelay(tap.port);
    await enterRoom(app, 'view', 'TERM2345QX');
    await waitForControlText(app, 'status-text', 'Connected');
    // The guest's overlay is the helper's.
    await waitReceived(helper, { op: 'overlay', show: true });
    const { started: pid } = starts(helper)[0];
    // Neither reading its input nor heeding SIGTERM.
    helper.tell('hang');
    await waitReceived(helper, { order: 'hang' });
    app.child.kill('SIGTERM');
    const { code, signal } = await waitFor(() => app.exited, { what: 'vantelo to exit' });
    expect({ code, signal }).toEqual({ code: 0, signal: null });
    expect(app.log()).toContain('asked to quit by SIGTERM');
    expect(alive(pid)).toBe(false);
    await waitFor(() => tap.closes.length === 1, { what: 'the relay connection to end' });
    expect(tap.closes).toEqual([1000]);
    await end();
  });

  test('a killed app leaves no helper behind', async () => {
    await launch();
    const { started: pid } = starts(helper)[0];
    helper.tell('hang');
    await waitReceived(helper, { order: 'hang' });
    app.child.kill('SIGKILL');
    await app.exited;
    await waitFor(() => !alive(pid), { what: `the helper (pid ${pid}) to die with the app` });
    await end();
  });
});
