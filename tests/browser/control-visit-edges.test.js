// The edges of a room visit on the control page in Chromium, where order
// matters: the role while a connection is wanted, a host start that outlives
// its connection, and a stop whose teardown is still waiting. The relay
// socket is scripted inside the page and the fake host holds chosen commands,
// so each case stands exactly at the moment it is about.
import { describe, expect, test } from 'vitest';
import { openControl, playRelay, scriptSockets } from './control-harness.js';
import { usePagesInBrowser } from './support/use-pages.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const env = usePagesInBrowser();

const CODE = 'QWE567RSTU';
const AIM = JSON.stringify({ x: 100, y: 100, w: 800, h: 500 });
const ESCAPE_KEY = 'Control+Alt+Shift+G';

async function open(role, options = {}) {
  return openControl(env.browser, env.server.url, {
    settings: { role, code: CODE, display: '2', [`aim.${CODE}`]: AIM },
    initScripts: [[scriptSockets]],
    ...options,
  });
}

const welcome = (control, count = 1) => playRelay(control, count, 'welcome');
const drop = (control, count = 1) => playRelay(control, count, 'drop');

function roleControl(control) {
  return control.tab.evaluate(() => {
    const group = document.getElementById('role');
    return {
      groupDisabled: group.getAttribute('aria-disabled'),
      buttonsDisabled: [...group.querySelectorAll('button')].map((b) => b.disabled),
    };
  });
}

// Lets every answer already given run its course: the fake host answers in
// microtasks, which all run before this timer.
const settle = (control) => control.tab.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));

const LOCKED = { groupDisabled: 'true', buttonsDisabled: [true, true] };
const FREE = { groupDisabled: 'false', buttonsDisabled: [false, false] };

describe('the role while a connection is wanted', () => {
  // `reach` brings the page there; the welcome that follows comes on socket `next`.
  test.each([
    { state: 'connecting', reach: async () => {}, next: 1 },
    { state: 'joined', reach: (host) => welcome(host), next: null },
    { state: 'retrying', reach: async (host) => (await welcome(host), drop(host)), next: 2 },
  ])(
    "while $state the role control is disabled, a click changes nothing, and the start is the host's",
    async ({ reach, next }) => {
      const host = await open('point');
      await host.click('#connect');
      await reach(host);
      expect(await roleControl(host)).toEqual(LOCKED);
      await host.tab.click('[data-role="view"]', { force: true });
      expect(await host.pressed('role')).toEqual(['point']);
      expect((await host.saves()).map((s) => s.role)).not.toContain('view');

      if (next) await welcome(host, next);
      await host.waitForCalls(COMMANDS.startCursorStream, 1);
      await settle(host);
      const sockets = await host.tab.evaluate(() => window.__sockets.map((s) => [s.url, s.sent.map((m) => m.k)]));
      for (const [url, kinds] of sockets) {
        expect(url).toContain('role=point');
        expect(kinds).not.toContain('geo');
      }
      const keys = (await host.calls(COMMANDS.setHotkeys)).map((c) => c.args.arm);
      expect(keys).not.toContain(ESCAPE_KEY);

      await host.click('#connect');
      await host.waitForStatus('Not connected');
      expect(await roleControl(host)).toEqual(FREE);
      await host.click('[data-role="view"]');
      expect(await host.pressed('role')).toEqual(['view']);
      expect(host.errors).toEqual([]);
      await host.close();
    },
  );

  test('on a build that only receives, the pointing choice stays disabled after a stop', async () => {
    const guest = await open('view', {
      answers: {
        [COMMANDS.buildInfo]: { ok: { version: '0.8.0', commit: 'abc1234', built: '1765814400', os: 'windows' } },
      },
    });
    await guest.click('#connect');
    expect(await roleControl(guest)).toEqual(LOCKED);
    await guest.click('#connect');
    expect(await roleControl(guest)).toEqual({ groupDisabled: 'false', buttonsDisabled: [true, false] });
    await guest.close();
  });
});

describe('a host start that outlives its connection', () => {
  test.each([
    { name: 'the cursor stream answers after a stop', held: COMMANDS.startCursorStream, end: 'stop' },
    { name: 'the cursor stream answers after a drop', held: COMMANDS.startCursorStream, end: 'drop' },
    {
      name: 'the key registration fails after a stop',
      held: COMMANDS.setHotkeys,
      answer: { error: 'cannot register Alt+Shift+A: taken' },
      end: 'stop',
    },
  ])('$name: no keys, no echo overlay, and the status stays', async ({ held, answer, end }) => {
    const host = await open('point', { hold: [held] });
    await host.click('#connect');
    await welcome(host);
    await host.waitFor((n) => window.__vanteloTestHost.held.some((h) => h.name === n), held);
    const before = (await host.calls(COMMANDS.setHotkeys)).length;

    if (end === 'stop') await host.click('#connect');
    else await drop(host);
    const status = end === 'stop' ? 'Not connected' : 'Connection dropped — reconnecting (1)…';
    await host.waitForStatus(status);
    await host.answerHeld(held, answer);
    await settle(host);

    expect(await host.calls(COMMANDS.openOverlay)).toEqual([]);
    const registered = (await host.calls(COMMANDS.setHotkeys)).length;
    expect(registered).toBe(held === COMMANDS.setHotkeys ? before : 0);
    expect(await host.connection()).toMatchObject({ status, dot: end === 'stop' ? 'dot' : 'dot bad' });
    expect(host.errors).toEqual([]);
    await host.close();
  });

  test('a start that is not interrupted registers the keys and opens the echo', async () => {
    const host = await open('point', { hold: [COMMANDS.startCursorStream] });
    await host.click('#connect');
    await welcome(host);
    await host.answerHeld(COMMANDS.startCursorStream);
    await host.waitForCalls(COMMANDS.openOverlay);
    expect((await host.calls(COMMANDS.setHotkeys)).map((c) => c.args)).toEqual([
      { arm: 'Alt+Shift+A', pulse: 'Alt+Shift+B' },
    ]);
    await host.close();
  });
});

describe('a stop while its teardown waits', () => {
  test.each([
    ['a click on "Disconnect"', (guest) => guest.click('#connect'), 'Not connected'],
    ['the escape key', (guest) => guest.emit(EVENTS.hotkey, { id: 'arm' }), 'Overlay closed with the hotkey'],
  ])('after %s the page shows the stop at once and can connect again', async (_name, stopBy, status) => {
    const guest = await open('view', { hold: [COMMANDS.closeOverlay] });
    await guest.click('#connect');
    await welcome(guest);
    await guest.waitFor(() => !document.getElementById('guest-live').hidden);

    await stopBy(guest);
    await guest.waitFor(() => window.__vanteloTestHost.held.length === 1);
    expect(await guest.connection()).toEqual({ face: 'Connect', on: false, disabled: false, status, dot: 'dot' });
    expect(await guest.hidden('guest-live')).toBe(true);
    expect(await roleControl(guest)).toEqual(FREE);

    // A new visit while the old overlay is still closing: the old close was
    // sent first, and its late answer leaves the new visit's overlay shown.
    await guest.click('#connect');
    await welcome(guest, 2);
    await guest.waitFor(() => !document.getElementById('guest-live').hidden);
    await guest.answerHeld(COMMANDS.closeOverlay);
    await settle(guest);
    expect(await guest.hidden('guest-live')).toBe(false);
    expect(await guest.connection()).toMatchObject({ face: 'Disconnect', status: 'Connected', dot: 'dot on' });
    const order = (await guest.calls())
      .map((c) => (c.name === COMMANDS.setSessionActive ? `${c.name}:${c.args.active}` : c.name))
      .filter(
        (n) => n.startsWith(COMMANDS.setSessionActive) || n === COMMANDS.openOverlay || n === COMMANDS.closeOverlay,
      );
    expect(order.slice(-5)).toEqual([
      COMMANDS.openOverlay,
      COMMANDS.closeOverlay,
      `${COMMANDS.setSessionActive}:false`,
      `${COMMANDS.setSessionActive}:true`,
      COMMANDS.openOverlay,
    ]);
    expect(guest.errors).toEqual([]);
    await guest.close();
  });
});

describe('the round trip', () => {
  test('a pong whose time is no plausible ping time shows no round trip; a real one does', async () => {
    const host = await open('point');
    await host.click('#connect');
    await welcome(host);
    await host.waitFor(() => window.__sockets[0].sent.some((m) => m.k === 'ping'));
    const now = await host.tab.evaluate(() => Date.now());
    for (const t of [1e308, -1e308, now + 3_600_000, now - 3_600_000, 0]) {
      await playRelay(host, 1, 'message', { k: 'pong', t });
      expect(await host.text('rtt')).toBe('');
    }
    const ping = await host.tab.evaluate(() => window.__sockets[0].sent.find((m) => m.k === 'ping'));
    await playRelay(host, 1, 'message', { k: 'pong', t: ping.t });
    expect(await host.text('rtt')).toMatch(/^\d+ ms$/);
    const shown = await host.text('rtt');
    await playRelay(host, 1, 'message', { k: 'pong', t: 1e308 });
    expect(await host.text('rtt')).toBe(shown);
    await host.close();
  });

  // Each write of the slot costs the control window a frame, whatever it says.
  test('a pong with the figure already shown leaves the slot untouched', async () => {
    const host = await open('point');
    await host.click('#connect');
    await welcome(host);
    await host.holdClock();
    const now = await host.tab.evaluate(() => Date.now());
    await playRelay(host, 1, 'message', { k: 'pong', t: now - 7 });
    expect(await host.text('rtt')).toBe('7 ms');
    await host.tab.evaluate(() => {
      window.__rttWrites = 0;
      new MutationObserver((records) => (window.__rttWrites += records.length)).observe(
        document.getElementById('rtt'),
        { childList: true, characterData: true, subtree: true },
      );
    });
    await playRelay(host, 1, 'message', { k: 'pong', t: now - 7 });
    await playRelay(host, 1, 'message', { k: 'pong', t: now - 8 });
    expect(await host.text('rtt')).toBe('8 ms');
    expect(await host.tab.evaluate(() => window.__rttWrites)).toBe(1);
    await host.close();
  });
});
