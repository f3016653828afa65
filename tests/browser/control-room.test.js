// Room visits between control pages in Chromium through the real relay on
// loopback: joining, peers, the guest's overlay, stops, drops and reconnects.
// The pages keep their built-in relay address; a host rule sends it to the
// test relay's port.
import WebSocket from 'ws';
import { afterEach, describe, expect, test } from 'vitest';
import { ONE_HOST, freshCode, openControl, startPagesRelay, usePagesWithRelay } from './control-harness.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const env = usePagesWithRelay();
// A test that stops the relay and fails before restarting it must not take the
// tests after it down too.
afterEach(async () => {
  if (env.relay && (env.relay.child.exitCode !== null || env.relay.child.signalCode !== null))
    env.relay = await startPagesRelay(env, env.relay.port);
});

// A relay that dies without a word, as a crashed or unplugged one does.
async function killRelay() {
  env.relay.signal('SIGKILL');
  await env.relay.exited;
}

// Counts the sockets the page opens, so a test can see that it stopped trying.
function countSockets() {
  window.__sockets = 0;
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      window.__sockets += 1;
    }
  };
}

async function joinAs(role, code, options = {}) {
  const control = await openControl(env.browser, env.server.url, {
    settings: { role, code, display: '2' },
    ...options,
  });
  await control.click('#connect');
  await control.waitFor(() => document.getElementById('dot').className === 'dot on');
  return control;
}

function callNames(calls) {
  return calls.map((c) => c.name).filter((n) => n !== COMMANDS.logLine && n !== COMMANDS.saveSettings);
}

describe('a room visit', () => {
  test('host and guest join, see each other, follow a display change, and the escape key ends the guest', async () => {
    const code = freshCode();
    const guest = await joinAs('view', code);
    expect(await guest.connection()).toEqual({
      face: 'Disconnect',
      on: true,
      disabled: false,
      status: 'Connected',
      dot: 'dot on',
    });
    await guest.waitFor(() => !document.getElementById('guest-live').hidden);
    expect(await guest.text('guest-escape')).toBe('Control+Alt+Shift+G');
    const started = (await guest.calls())
      .filter((c) => ![COMMANDS.logLine, COMMANDS.saveSettings].includes(c.name))
      .slice(5);
    expect(started).toEqual([
      { name: COMMANDS.setSessionActive, args: { active: true } },
      { name: COMMANDS.setHotkeys, args: { arm: 'Control+Alt+Shift+G', pulse: null } },
      { name: COMMANDS.openOverlay, args: { x: 1440, y: 0, w: 1280.4, h: 799.6 } },
    ]);
    expect(await guest.logLines()).toContain('info: connected as view, 0 peer(s) already in the room');

    const host = await joinAs('point', code);
    await host.waitForStatus('Connected — room is now full');
    expect(await host.text('peer-hint')).toBe('Their screen: 1280 × 800 — RIGHT');
    expect(await host.tab.$eval('#aim', (b) => b.disabled)).toBe(false);
    expect(await host.logLines()).toEqual(
      expect.arrayContaining([
        'info: connected as point, 1 peer(s) already in the room',
        'info: peer joined: view "guest" — 1 other(s) in room',
      ]),
    );
    await guest.waitFor(() =>
      window.__vanteloTestHost.calls.some((c) => c.args.msg === 'peer joined: point "host" — 1 other(s) in room'),
    );

    // A role click while joined changes nothing.
    await host.tab.click('[data-role="view"]', { force: true });
    expect(await host.pressed('role')).toEqual(['point']);

    // Another display while joined: new geometry for the host, the overlay moves.
    await guest.tab.selectOption('#display', '1');
    await host.waitFor(() => document.getElementById('peer-hint').textContent === 'Their screen: 1440 × 900 — LEFT');
    await guest.waitFor(
      (name) => window.__vanteloTestHost.calls.some((c) => c.name === name && c.args.w === 1440),
      COMMANDS.openOverlay,
    );

    // The escape key stops the guest; the host sees it leave.
    const before = (await guest.calls()).length;
    await guest.emit(EVENTS.hotkey, { id: 'arm' });
    await guest.waitForStatus('Overlay closed with the hotkey');
    expect(await guest.connection()).toEqual({
      face: 'Connect',
      on: false,
      disabled: false,
      status: 'Overlay closed with the hotkey',
      dot: 'dot',
    });
    expect(callNames((await guest.calls()).slice(before))).toEqual([
      COMMANDS.stopCursorStream,
      COMMANDS.closeOverlay,
      COMMANDS.setSessionActive,
    ]);
    expect(await guest.hidden('guest-live')).toBe(true);
    expect(await guest.logLines()).toContain(
      'warn: guest pressed the escape hotkey — closing the overlay and disconnecting',
    );
    await host.waitForStatus('Connected — waiting for them');
    expect(await host.text('peer-hint')).toBe('Waiting for the other side to join…');
    expect(await host.logLines()).toContain('info: peer left: view "guest" — 0 other(s) in room');

    // Outside a joined connection the escape key does nothing.
    const idle = (await guest.calls()).length;
    await guest.emit(EVENTS.hotkey, { id: 'arm' });
    await guest.tab.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    expect((await guest.calls()).length).toBe(idle);
    expect((await guest.connection()).status).toBe('Overlay closed with the hotkey');

    // Disconnect, then Connect again.
    await host.click('#connect');
    await host.waitForStatus('Not connected');
    expect(await host.connection()).toMatchObject({ face: 'Connect', on: false, dot: 'dot' });
    expect((await host.calls(COMMANDS.setSessionActive)).at(-1).args).toEqual({ active: false });
    await host.recordStatuses();
    await host.click('#connect');
    await host.waitForStatus('Connected — waiting for them');
    expect(await host.statuses()).toEqual(['Connecting…', 'Connected — waiting for them']);

    for (const page of [guest, host]) {
      expect(page.errors).toEqual([]);
      await page.close();
    }
  });

  test('a guest with no displays joins but sends no screen and opens no overlay', async () => {
    const code = freshCode();
    const guest = await joinAs('view', code, { answers: { [COMMANDS.displays]: { ok: [] } } });
    const host = await joinAs('point', code);
    await host.waitForStatus('Connected — room is now full');
    expect(await host.text('peer-hint')).toBe("They're here, but haven't picked a screen yet.");
    const names = callNames(await guest.calls());
    expect(names).not.toContain(COMMANDS.setHotkeys);
    expect(names).not.toContain(COMMANDS.openOverlay);
    await host.close();
    await guest.close();
  });

  test('a drop shows the retry, the reconnect rejoins by itself, and "Stop trying" ends it', async () => {
    const code = freshCode();
    const options = { clock: true, initScripts: [[countSockets]] };
    const guest = await joinAs('view', code, options);
    const host = await joinAs('point', code, options);
    await host.waitForStatus('Connected — room is now full');
    // From here the pages' timers run only when the test says so.
    for (const page of [guest, host]) {
      await page.holdClock();
      await page.recordStatuses();
    }
    await killRelay();
    for (const page of [guest, host]) {
      await page.waitForStatus('Connection dropped — reconnecting (1)…');
      expect(await page.connection()).toMatchObject({ face: 'Stop trying', on: true, dot: 'dot bad' });
      await page.waitFor(
        () => document.getElementById('guest-live').hidden && document.getElementById('rtt').textContent === '',
      );
      expect(callNames(await page.calls()).slice(-2)).toEqual([COMMANDS.stopCursorStream, COMMANDS.closeOverlay]);
      const lines = await page.logLines();
      expect(lines.filter((l) => l.includes('socket closed') || l.includes('reconnecting'))).toEqual([
        'warn: socket closed: dropped (1006)',
        'warn: reconnecting, attempt 1, in 400ms',
      ]);
      expect(await page.statuses()).toEqual(['Dropped (1006)', 'Connection dropped — reconnecting (1)…']);
    }

    env.relay = await startPagesRelay(env, env.relay.port);
    await guest.tab.clock.runFor(400);
    await guest.waitForStatus('Connected');
    await host.tab.clock.runFor(400);
    await host.waitForStatus('Connected — room is now full');
    expect(await host.connection()).toMatchObject({ face: 'Disconnect', on: true });
    // Peers are logged as joined again after every welcome.
    const joinedLines = (await host.logLines()).filter((l) => l.startsWith('info: peer joined: view "guest"'));
    expect(joinedLines).toHaveLength(2);
    await guest.waitFor(() => !document.getElementById('guest-live').hidden);

    await killRelay();
    // The page's clock stood still, so the connection never counted as stable
    // and the attempts go on counting.
    await host.waitForStatus('Connection dropped — reconnecting (2)…');
    const sockets = await host.tab.evaluate(() => window.__sockets);
    await host.click('#connect');
    await host.waitForStatus('Not connected');
    expect(await host.connection()).toMatchObject({ face: 'Connect', on: false, dot: 'dot' });
    env.relay = await startPagesRelay(env, env.relay.port);
    await host.tab.clock.runFor(30_000);
    expect(await host.tab.evaluate(() => window.__sockets)).toBe(sockets);
    expect((await host.connection()).status).toBe('Not connected');

    for (const page of [guest, host]) {
      expect(page.errors).toEqual([]);
      await page.close();
    }
  });

  test('the heartbeat logs traffic every 5 s while joined and stops with the connection', async () => {
    const code = freshCode();
    const guest = await joinAs('view', code, { clock: true });
    const peer = new WebSocket(`${env.relay.url}/r/${code}?role=point&name=host&hint=oc`);
    await new Promise((ok) => peer.once('open', ok));
    for (let i = 0; i < 3; i++) peer.send(JSON.stringify({ k: 'p', x: i / 4, y: 0.5, a: 1, t: 1 }));
    await guest.waitForCalls(COMMANDS.draw, 3);
    await guest.tab.clock.runFor(5000);
    await guest.waitFor(() => window.__vanteloTestHost.calls.some((c) => String(c.args.msg).startsWith('beat:')));
    const beat = (await guest.logLines()).find((l) => l.includes('beat:'));
    expect(beat).toMatch(/^info: beat: rx=3 in ~5s, rtt=-?\d+ms, armed=false, role=view$/);
    expect((await guest.calls(COMMANDS.draw)).map((c) => c.args.payload)).toEqual([
      { x: 0, y: 0.5, a: 1, from: ONE_HOST },
      { x: 0.25, y: 0.5, a: 1, from: ONE_HOST },
      { x: 0.5, y: 0.5, a: 1, from: ONE_HOST },
    ]);
    await guest.click('#connect');
    await guest.waitForStatus('Not connected');
    const beats = (await guest.logLines()).filter((l) => l.includes('beat:')).length;
    await guest.tab.clock.runFor(15_000);
    expect((await guest.logLines()).filter((l) => l.includes('beat:')).length).toBe(beats);
    peer.close();
    await guest.close();
  });
});

describe('what other clients send', () => {
  test.each([
    ['text for numbers', '{"k":"geo","g":{"w":"wide","h":"900","label":3}}'],
    ['a zero size', '{"k":"geo","g":{"w":0,"h":0,"label":"X"}}'],
    ['a negative width', '{"k":"geo","g":{"w":-1512,"h":982,"label":"X"}}'],
    ['a number too large to be finite', '{"k":"geo","g":{"w":1e400,"h":982,"label":"X"}}'],
    ['no height', '{"k":"geo","g":{"w":1512,"label":"X"}}'],
  ])('a geometry with %s leaves the host joined and consistent', async (_name, message) => {
    const code = freshCode();
    const host = await joinAs('point', code);
    const peer = new WebSocket(`${env.relay.url}/r/${code}?role=view&name=guest&hint=oc`);
    await new Promise((ok) => peer.once('open', ok));
    await host.waitForStatus('Connected — room is now full');
    const good = { k: 'geo', g: { w: 1512, h: 982, label: 'Built-in' } };
    peer.send(JSON.stringify(good));
    await host.waitFor(
      () => document.getElementById('peer-hint').textContent === 'Their screen: 1512 × 982 — Built-in',
    );
    // The bad geometry replaces the good one: the guest is there, its screen unknown.
    peer.send(message);
    await host.waitFor(
      () => document.getElementById('peer-hint').textContent === "They're here, but haven't picked a screen yet.",
    );
    expect(await host.connection()).toMatchObject({
      face: 'Disconnect',
      status: 'Connected — room is now full',
      dot: 'dot on',
    });
    peer.send(JSON.stringify(good));
    await host.waitFor(
      () => document.getElementById('peer-hint').textContent === 'Their screen: 1512 × 982 — Built-in',
    );
    expect(host.errors).toEqual([]);
    peer.close();
    await host.close();
  });

  test('pointer, pulse, note and clear messages with odd fields reach the overlay commands as sent, and nothing throws', async () => {
    const code = freshCode();
    const guest = await joinAs('view', code);
    const peer = new WebSocket(`${env.relay.url}/r/${code}?role=point&name=host&hint=oc`);
    await new Promise((ok) => peer.once('open', ok));
    const odd = [
      { k: 'p' },
      { k: 'p', x: 'left', y: null, a: {} },
      { k: 'c', x: Infinity, b: 'twice' },
      { k: 'txt', m: 5, s: ['<b>x</b>'], end: 'yes' },
      { k: 'clr', extra: true },
    ];
    for (const message of odd) peer.send(JSON.stringify(message));
    await guest.waitForCalls(COMMANDS.clearMarks);
    const { draw, pulse, text, clearMarks } = COMMANDS;
    const forwarded = (await guest.calls()).filter((c) => [draw, pulse, text, clearMarks].includes(c.name));
    expect(forwarded.map((c) => c.name)).toEqual([draw, draw, pulse, text, clearMarks]);
    expect(forwarded[1].args.payload).toEqual({ x: 'left', y: null, a: {}, from: ONE_HOST });
    expect(await guest.connection()).toMatchObject({ face: 'Disconnect', status: 'Connected', dot: 'dot on' });
    expect(guest.errors).toEqual([]);
    peer.close();
    await guest.close();
  });
});
