// The host's pointing on the control page, against the real relay: a raw
// guest in the room records what the host sends while the test plays the
// native side's cursor samples and key events.
import WebSocket from 'ws';
import { describe, expect, test } from 'vitest';
import { DISPLAYS, freshCode, openControl, usePagesWithRelay } from './control-harness.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const env = usePagesWithRelay();

// An aim area on the right-hand display (1440, 0, 1280 × 800).
const AIM = { x: 1540, y: 100, w: 400, h: 300 };
const RIGHT = DISPLAYS[1];

// A guest that only listens; `sent(kind)` lists what reached it, less the
// relay's time stamp and the sender's id, which the relay adds to everything it
// passes on (checked here, every time, to be the host's peer id).
async function rawGuest(code, geo = { w: 1512, h: 982, label: 'Built-in' }) {
  const ws = new WebSocket(`${env.relay.url}/r/${code}?role=view&name=guest&hint=oc`);
  const received = [];
  ws.on('message', (data) => received.push(JSON.parse(data.toString())));
  await new Promise((ok) => ws.once('open', ok));
  if (geo) ws.send(JSON.stringify({ k: 'geo', g: geo }));
  return {
    sent: (kind) =>
      received
        .filter((m) => m.k === kind)
        .map(({ t: _time, id, ...rest }) => {
          expect(id).toMatch(/^[0-9a-f]{16}$/);
          return rest;
        }),
    close: () => ws.close(),
  };
}

async function joinedHost(settings = {}, answers = {}) {
  const code = freshCode();
  const guest = await rawGuest(code);
  const host = await openControl(env.browser, env.server.url, {
    settings: { role: 'point', code, [`aim.${code}`]: JSON.stringify(AIM), ...settings },
    answers,
  });
  await host.click('#connect');
  await host.waitFor(() => document.getElementById('peer-hint').textContent.startsWith('Their screen'));
  return { host, guest, code };
}

const sample = (x, y, extra = {}) => ({
  x,
  y,
  alt: false,
  ctrl: false,
  shift: false,
  meta: false,
  clicks: { left: 0, right: 0 },
  side: { b4: false, b5: false },
  ...extra,
});

// Plays samples and waits until the page has handled them (a round trip to the page).
async function play(host, ...samples) {
  for (const s of samples) await host.emit(EVENTS.cursor, s);
}

async function waitForMessages(guest, kind, n) {
  const deadline = Date.now() + 10_000;
  while (guest.sent(kind).length < n) {
    if (Date.now() > deadline)
      throw new Error(`expected ${n} "${kind}" messages, got ${JSON.stringify(guest.sent(kind))}`);
    await new Promise((r) => setImmediate(r));
  }
}

describe('start-up of the host', () => {
  test.each([
    {
      name: 'defaults on Linux',
      settings: {},
      os: 'linux',
      fields: ['Alt+Shift+A', 'Alt+Shift+B'],
      summary: 'Arm Alt+Shift+A · pulse Alt+Shift+B',
      hold: 'Hold Alt',
      pulseRow: true,
      modes: [['tap'], ['key']],
    },
    {
      name: 'stored keys and modes, the guest key refused as arm key',
      settings: { hotkey: 'Control+Alt+Shift+G', pulseKey: 'Super+P', pulseMode: 'mouse', mode: 'hold' },
      os: 'linux',
      fields: ['Alt+Shift+A', 'Super+P'],
      summary: 'Arm Alt+Shift+A · pulse Super + button 4/5',
      hold: 'Hold Alt',
      pulseRow: false,
      modes: [['hold'], ['mouse']],
    },
    {
      name: 'unknown modes count as the defaults; macOS wording on macOS',
      settings: { pulseMode: '', mode: 'sometimes' },
      os: 'macos',
      fields: ['Alt+Shift+A', 'Alt+Shift+B'],
      summary: 'Arm Alt+Shift+A · pulse Alt+Shift+B',
      hold: 'Hold ⌥',
      pulseRow: true,
      modes: [['tap'], ['key']],
    },
  ])('$name', async ({ settings, os, fields, summary, hold, pulseRow, modes }) => {
    const host = await openControl(env.browser, env.server.url, {
      settings: { role: 'point', code: 'QWE567RSTU', 'aim.QWE567RSTU': JSON.stringify(AIM), ...settings },
      answers: { [COMMANDS.buildInfo]: { ok: { version: '0.8.0', commit: 'abc', built: '1765814400', os } } },
    });
    expect([await host.tab.inputValue('#hotkey'), await host.tab.inputValue('#pulse-key')]).toEqual(fields);
    expect(await host.text('keys-summary')).toBe(summary);
    expect(await host.tab.$eval('[data-mode="hold"] .t', (e) => e.textContent)).toBe(hold);
    expect(await host.hidden('pulse-key-row')).toBe(!pulseRow);
    expect([await host.pressed('mode'), await host.pressed('pulse-mode')]).toEqual(modes);
    expect(await host.text('aim-hint')).toBe('Set — 400 × 300 on RIGHT. Drag again any time that window moves.');
    expect(await host.text('aim')).toBe('Redraw the aim area');
    expect(await host.saves()).toEqual([]);
    await host.close();
  });
});

describe('pointing', () => {
  test('the welcome starts the stream, registers and stores the keys, and opens the echo where the aim area is', async () => {
    const { host, guest } = await joinedHost();
    await host.waitForCalls(COMMANDS.openOverlay);
    const names = (await host.calls()).map((c) => c.name);
    const from = names.indexOf(COMMANDS.startCursorStream);
    expect(names.slice(from).filter((n) => ![COMMANDS.logLine, COMMANDS.saveSettings].includes(n))).toEqual([
      COMMANDS.startCursorStream,
      COMMANDS.setHotkeys,
      COMMANDS.openOverlay,
    ]);
    expect((await host.calls(COMMANDS.setHotkeys))[0].args).toEqual({ arm: 'Alt+Shift+A', pulse: 'Alt+Shift+B' });
    expect((await host.calls(COMMANDS.openOverlay))[0].args).toEqual({
      x: RIGHT.x,
      y: RIGHT.y,
      w: RIGHT.w,
      h: RIGHT.h,
    });
    expect((await host.saves()).at(-1)).toMatchObject({ hotkey: 'Alt+Shift+A', pulseKey: 'Alt+Shift+B' });
    guest.close();
    await host.close();
  });

  test('tap mode: armed samples go out clamped; disarming sends the last place with a 0 at once, the next sample one more, then nothing', async () => {
    const { host, guest } = await joinedHost();
    await play(host, sample(1740, 250)); // not armed: nothing
    await host.emit(EVENTS.hotkey, { id: 'arm' });
    expect(await host.text('armed-text')).toBe('Pointing — they can see the wisp');
    await play(host, sample(1740, 250), sample(1000, 50), sample(5000, 250), sample(5000, 250, { alt: true }));
    await host.emit(EVENTS.hotkey, { id: 'arm' });
    await play(host, sample(1640, 175), sample(1700, 200));
    // Armed again, a last sample marks the end: nothing came between.
    await host.emit(EVENTS.hotkey, { id: 'arm' });
    await play(host, sample(1940, 400));
    await waitForMessages(guest, 'p', 6);
    expect(guest.sent('p')).toEqual([
      { k: 'p', x: 0.5, y: 0.5, a: 1 },
      { k: 'p', x: 0, y: 0, a: 1 },
      { k: 'p', x: 1, y: 0.5, a: 1 },
      { k: 'p', x: 1, y: 0.5, a: 0 }, // the key, with the pointer at rest: no sample needed
      { k: 'p', x: 0.25, y: 0.25, a: 0 },
      { k: 'p', x: 1, y: 1, a: 1 },
    ]);
    const echoes = (await host.calls(COMMANDS.draw)).map((c) => c.args.payload);
    expect(echoes).toHaveLength(7); // the repeated sample is echoed; the relay client drops it
    expect(echoes[0]).toEqual({ x: (1740 - 1440) / RIGHT.w, y: 250 / RIGHT.h, a: 1 });
    expect(echoes.slice(4, 6).map((e) => e.a)).toEqual([0, 0]);
    guest.close();
    await host.close();
  });

  test('arming names the aim area the pointer is read over, a new area while armed too, and disarming clears it', async () => {
    const { host, guest } = await joinedHost();
    await host.emit(EVENTS.hotkey, { id: 'arm' });
    const moved = { x: 1500, y: 120, w: 480, h: 360 };
    await host.emit(EVENTS.aimSet, moved);
    await host.emit(EVENTS.hotkey, { id: 'arm' });
    await host.waitForCalls(COMMANDS.setPointerArea, 3);
    const areas = (await host.calls(COMMANDS.setPointerArea)).map((c) => c.args.area);
    expect(areas).toEqual([AIM, moved, null]);
    guest.close();
    await host.close();
  });

  test('a followed window moves the area, its storage and a still pointer; hidden, it holds pointing after one last 0; back, the pointer shows again; stale reports change nothing', async () => {
    const window = { id: 7, title: 'Call', fx: 0.25, fy: 0.25, fw: 0.5, fh: 0.5 };
    const report = (fields) => ({
      serial: 2,
      state: 'followed',
      hint: 'Following Call',
      held: false,
      window,
      ...fields,
    });
    const { host, guest, code } = await joinedHost({}, { [COMMANDS.followAim]: { ok: report({ area: undefined }) } });
    await host.waitFor(() => document.getElementById('aim-hint').textContent === 'Following Call');
    // Asked at start-up with the area alone; at Connect with the window stored since.
    const asked = (await host.calls(COMMANDS.followAim)).map((c) => c.args);
    expect(asked[0]).toEqual({ area: AIM, window: null });
    expect(asked.at(-1)).toEqual({ area: AIM, window });
    await host.emit(EVENTS.hotkey, { id: 'arm' });
    await play(host, sample(1740, 250)); // the middle of the area

    const moved = { x: 1640, y: 200, w: 400, h: 300 };
    await host.emit(EVENTS.aimFollow, report({ area: moved })); // the still pointer is now at (0.25, 1/6)
    await host.emit(EVENTS.aimFollow, report({ serial: 1, area: AIM })); // a window no longer followed
    await play(host, sample(1740, 275)); // a quarter in, of the moved area
    await host.emit(
      EVENTS.aimFollow,
      report({ state: 'hidden', hint: 'The call window is hidden — pointing paused', held: true, area: null }),
    );
    expect(await host.text('aim-hint')).toBe('The call window is hidden — pointing paused');
    await play(host, sample(1840, 350)); // held: nothing goes out
    await waitForMessages(guest, 'p', 4);
    expect(guest.sent('p')).toEqual([
      { k: 'p', x: 0.5, y: 0.5, a: 1 },
      { k: 'p', x: 0.25, y: 683 / 4096, a: 1 },
      { k: 'p', x: 0.25, y: 0.25, a: 1 },
      { k: 'p', x: 0.25, y: 0.25, a: 0 },
    ]);
    const key = `aim.${code}`;
    await expect.poll(async () => (await host.saves()).at(-1)?.[key]).toBe(JSON.stringify({ ...moved, window }));

    // Back, the window's pointer shows at once where it rests; its next
    // sample at the same place sends nothing more.
    await host.emit(EVENTS.aimFollow, report({ area: null }));
    await waitForMessages(guest, 'p', 5);
    await play(host, sample(1840, 350));
    await play(host, sample(1640, 200));
    await waitForMessages(guest, 'p', 6);
    expect(guest.sent('p').slice(4)).toEqual([
      { k: 'p', x: 0.5, y: 0.5, a: 1 },
      { k: 'p', x: 0, y: 0, a: 1 },
    ]);
    guest.close();
    await host.close();
  });

  test('hold mode arms with Alt only and ignores the arm key; switching modes disarms and lets the wisp fade', async () => {
    const { host, guest } = await joinedHost({ mode: 'hold' });
    await host.emit(EVENTS.hotkey, { id: 'arm' });
    expect(await host.text('armed-text')).toBe('Not pointing');
    await play(host, sample(1740, 250, { alt: true }));
    expect(await host.tab.$eval('#armed', (e) => e.classList.contains('on'))).toBe(true);
    await host.click('#keys-fold summary');
    await host.click('[data-mode="tap"]');
    expect(await host.text('armed-text')).toBe('Not pointing');
    expect((await host.saves()).at(-1)).toMatchObject({ mode: 'tap' });
    // Disarmed with the pointer at rest, the guest's wisp is told at once.
    await waitForMessages(guest, 'p', 2);
    expect(guest.sent('p')).toEqual([
      { k: 'p', x: 0.5, y: 0.5, a: 1 },
      { k: 'p', x: 0.5, y: 0.5, a: 0 },
    ]);
    await play(host, sample(1740, 250, { alt: true }));
    expect(await host.text('armed-text')).toBe('Not pointing');
    guest.close();
    await host.close();
  });

  test('pulses: the key at the last position; Super with a side button once per press', async () => {
    const { host, guest } = await joinedHost();
    await host.emit(EVENTS.hotkey, { id: 'arm' });
    await host.emit(EVENTS.pulseKey, { id: 'pulse' }); // before any movement: the middle
    await host.click('#keys-fold summary');
    await host.click('[data-pulse="mouse"]');
    await host.emit(EVENTS.pulseKey, { id: 'pulse' }); // mouse mode: the key does nothing
    const b5 = { meta: true, side: { b4: false, b5: true } };
    await play(
      host,
      sample(1740, 250, b5), // pressed: a double pulse
      sample(1740, 250, b5), // still held: nothing
      sample(1740, 250, { side: { b4: true, b5: false } }), // no Super: nothing, latch reset
      sample(1840, 250, { meta: true, side: { b4: true, b5: false } }), // single pulse
      sample(1840, 250, { meta: true, side: { b4: true, b5: true } }), // still held: nothing
      sample(1840, 250, { meta: true }), // released
      sample(1840, 250, { meta: true, side: { b4: true, b5: true } }), // both pressed again: double
    );
    await waitForMessages(guest, 'c', 4);
    expect(guest.sent('c')).toEqual([
      { k: 'c', x: 0.5, y: 0.5, b: 0 },
      { k: 'c', x: 0.5, y: 0.5, b: 2 },
      { k: 'c', x: 0.75, y: 0.5, b: 0 },
      { k: 'c', x: 0.75, y: 0.5, b: 2 },
    ]);
    expect((await host.calls(COMMANDS.pulse)).map((c) => c.args.payload.b)).toEqual([0, 2, 0, 2]);
    guest.close();
    await host.close();
  });

  test('the aim button opens the aim window on the display under the cursor with the guest ratio; aim-set stores per code', async () => {
    const { host, guest, code } = await joinedHost({}, { [COMMANDS.cursorPosition]: { ok: { x: 2000, y: 400 } } });
    await host.click('#aim');
    await host.waitForCalls(COMMANDS.openAim);
    const [openAim] = await host.calls(COMMANDS.openAim);
    expect(openAim.args).toMatchObject({ x: RIGHT.x, y: RIGHT.y, w: RIGHT.w, h: RIGHT.h });
    expect(openAim.args.ratio).toBeCloseTo(1512 / 982, 6);

    const drawn = { x: 10, y: 20, w: 300, h: 200 };
    await host.emit(EVENTS.aimSet, drawn);
    await host.waitFor(() => document.getElementById('aim-hint').textContent.startsWith('Set — 300 × 200 on LEFT'));
    expect((await host.saves()).at(-1)[`aim.${code}`]).toBe(JSON.stringify(drawn));
    expect((await host.calls(COMMANDS.openOverlay)).at(-1).args).toEqual({ x: 0, y: 0, w: 1440, h: 900 });

    // Another code has no area of its own; back to the first code, its area returns.
    await host.tab.fill('#code', 'ABCDEFGH');
    expect(await host.text('aim-hint')).toBe('Not set yet. Drag a box around the window showing their screen.');
    expect(await host.text('aim')).toBe('Set the aim area');
    await host.tab.fill('#code', code);
    expect(await host.text('aim-hint')).toMatch(/^Set — 300 × 200 on LEFT/);
    guest.close();
    await host.close();
  });

  test('keys: an empty arm field registers the default, a refused key shows its error and stores nothing', async () => {
    const { host, guest } = await joinedHost();
    await host.click('#keys-fold summary');
    await host.tab.fill('#hotkey', '');
    await host.tab.press('#hotkey', 'Enter');
    await host.waitForCalls(COMMANDS.setHotkeys, 2);
    expect((await host.calls(COMMANDS.setHotkeys)).at(-1).args).toEqual({ arm: 'Alt+Shift+A', pulse: 'Alt+Shift+B' });
    expect(await host.tab.inputValue('#hotkey')).toBe('');
    expect(await host.text('keys-summary')).toBe('Arm Alt+Shift+A · pulse Alt+Shift+B');

    await host.answer(COMMANDS.setHotkeys, { error: 'set_hotkeys: cannot parse "Hyper+Q": unknown key name "Hyper"' });
    const savesBefore = (await host.saves()).length;
    await host.tab.fill('#pulse-key', 'Hyper+Q');
    await host.tab.press('#pulse-key', 'Tab');
    await host.waitForStatus('set_hotkeys: cannot parse "Hyper+Q": unknown key name "Hyper"');
    expect((await host.connection()).dot).toBe('dot bad');
    expect((await host.saves()).length).toBe(savesBefore);
    guest.close();
    await host.close();
  });
});
