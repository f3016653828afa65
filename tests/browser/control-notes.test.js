// Text notes between control pages in Chromium through the real relay on
// loopback: the host's composer (counter, limit, Enter, Send, Clear, Stay or
// Fade, the echo) and the guest's inbox, also for whatever another client
// may send as a note.
import WebSocket from 'ws';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { ONE_HOST, freshCode, openControl, usePagesWithRelay } from './control-harness.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const env = usePagesWithRelay();

const HINT = 'They see it appear as you type, and can copy it as text.';

const opened = [];
afterEach(async () => {
  for (const page of opened.splice(0)) {
    expect(page.errors).toEqual([]);
    await page.close();
  }
});

async function joinAs(role, code, { settings = {}, ...options } = {}) {
  const control = await openControl(env.browser, env.server.url, {
    settings: { role, code, display: '2', ...settings },
    ...options,
  });
  opened.push(control);
  await control.click('#connect');
  await control.waitFor(() => document.getElementById('dot').className === 'dot on');
  return control;
}

// A bare client in the room, keeping every note and clear message it hears.
async function rawPeer(code, role) {
  const socket = new WebSocket(`${env.relay.url}/r/${code}?role=${role}&name=raw&hint=oc`);
  const heard = [];
  socket.on('message', (data) => {
    const message = JSON.parse(String(data));
    if (message.k === 'txt' || message.k === 'clr') heard.push(message);
  });
  await new Promise((ok) => socket.once('open', ok));
  const peer = {
    heard,
    send: (message) => socket.send(typeof message === 'string' ? message : JSON.stringify(message)),
    async waitFor(count) {
      const until = Date.now() + 20_000;
      while (heard.length < count) {
        if (Date.now() > until) throw new Error(`heard ${heard.length} of ${count} messages: ${JSON.stringify(heard)}`);
        await new Promise((ok) => setTimeout(ok, 20));
      }
      return heard;
    },
    close: () => socket.close(),
  };
  return peer;
}

// A host joined with a bare guest listening, so the test sees exactly what it sends.
async function hostWithListener(options) {
  const code = freshCode();
  const guest = await rawPeer(code, 'view');
  const host = await joinAs('point', code, options);
  await host.waitForStatus('Connected — room is now full');
  return { host, guest };
}

function textPayloads(page) {
  return page.calls(COMMANDS.text).then((calls) => calls.map((c) => c.args.payload));
}

// What the composer row shows.
function composer(page) {
  return page.tab.evaluate(() => {
    const count = document.getElementById('text-count');
    return {
      value: document.getElementById('composer').value,
      count: count.textContent,
      over: count.classList.contains('over'),
      send: !document.getElementById('send-text').disabled,
      clear: !document.getElementById('clear-marks').disabled,
      hint: document.getElementById('text-hint').textContent,
    };
  });
}

// The inbox as the guest sees it, top to bottom.
function inbox(page) {
  return page.tab.evaluate(() =>
    [...document.getElementById('inbox').children].map((note) => ({
      mark: note.dataset.mark,
      text: note.querySelector('pre').textContent,
      live: note.classList.contains('live'),
    })),
  );
}

describe('composer to inbox', () => {
  test('each edit sends the whole note live, Send finishes it, and the inbox replaces it in place', async () => {
    const code = freshCode();
    const guest = await joinAs('view', code);
    const host = await joinAs('point', code);
    await host.waitForStatus('Connected — room is now full');
    expect(await guest.hidden('inbox-step')).toBe(true);
    expect(await composer(host)).toEqual({ value: '', count: '', over: false, send: false, clear: true, hint: HINT });

    const before = Date.now();
    await host.tab.locator('#composer').pressSequentially('ls');
    await guest.waitForCalls(COMMANDS.text, 2);
    const [first, second] = await textPayloads(guest);
    const id = first.m;
    expect(first).toEqual({ m: id, x: 0.5, y: 0.5, s: 'l', end: 0, keep: 1, from: ONE_HOST });
    expect(second).toEqual({ m: id, x: 0.5, y: 0.5, s: 'ls', end: 0, keep: 1, from: ONE_HOST });
    // "t", the time in base 36, up to four random base-36 digits.
    expect(id).toMatch(/^t[0-9a-z]{8,12}$/);
    const stamp = parseInt(id.slice(1, 1 + before.toString(36).length), 36);
    expect(stamp).toBeGreaterThanOrEqual(before - 1000);
    expect(stamp).toBeLessThanOrEqual(Date.now());
    await guest.waitFor(() => document.querySelector('#inbox .note pre')?.textContent === 'ls');
    expect(await guest.hidden('inbox-step')).toBe(false);
    expect(await inbox(guest)).toEqual([{ mark: id, text: 'ls', live: true }]);
    expect(await composer(host)).toMatchObject({ count: '2/2000', over: false, send: true });

    await host.click('#send-text');
    await guest.waitForCalls(COMMANDS.text, 3);
    expect((await textPayloads(guest))[2]).toEqual({ m: id, x: 0.5, y: 0.5, s: 'ls', end: 1, keep: 1, from: ONE_HOST });
    await guest.waitFor(() => !document.querySelector('#inbox .note').classList.contains('live'));
    expect(await inbox(guest)).toEqual([{ mark: id, text: 'ls', live: false }]);
    expect(await composer(host)).toEqual({ value: '', count: '', over: false, send: false, clear: true, hint: HINT });

    // The next edit starts a new note, shown above the finished one.
    await host.tab.locator('#composer').pressSequentially('x');
    await guest.waitForCalls(COMMANDS.text, 4);
    const next = (await textPayloads(guest))[3];
    expect(next.m).not.toBe(id);
    await guest.waitFor(() => document.getElementById('inbox').children.length === 2);
    expect(await inbox(guest)).toEqual([
      { mark: next.m, text: 'x', live: true },
      { mark: id, text: 'ls', live: false },
    ]);
    // With no aim area there is no echo on the host's own overlay.
    expect(await host.calls(COMMANDS.text)).toEqual([]);
  });

  test('Enter sends, Shift+Enter starts a line the guest sees as its own, and an empty composer sends nothing', async () => {
    const code = freshCode();
    const guest = await joinAs('view', code);
    const host = await joinAs('point', code);
    await host.waitForStatus('Connected — room is now full');
    await host.tab.focus('#composer');

    // Empty: Enter neither sends nor puts a line break in.
    await host.tab.keyboard.press('Enter');
    await host.tab.click('#send-text', { force: true });
    expect(await composer(host)).toMatchObject({ value: '', send: false });

    await host.tab.focus('#composer');
    await host.tab.keyboard.type('cd');
    await host.tab.keyboard.press('Shift+Enter');
    await host.tab.keyboard.type('ls');
    expect(await composer(host)).toMatchObject({ value: 'cd\nls', count: '5/2000' });
    await host.tab.keyboard.press('Enter');
    await guest.waitFor(
      (name) => window.__vanteloTestHost.calls.some((c) => c.name === name && c.args.payload.end === 1),
      COMMANDS.text,
    );
    const payloads = await textPayloads(guest);
    // Nothing went out before the first character.
    expect(payloads.map((p) => [p.s, p.end])).toEqual([
      ['c', 0],
      ['cd', 0],
      ['cd\n', 0],
      ['cd\nl', 0],
      ['cd\nls', 0],
      ['cd\nls', 1],
    ]);
    expect(await composer(host)).toMatchObject({ value: '', count: '', send: false });
    await guest.waitFor(() => document.querySelector('#inbox .note:not(.live)'));
    const lines = await guest.tab.$eval('#inbox .note pre', (pre) => ({
      text: pre.textContent,
      shown: pre.innerText,
      tall: pre.getBoundingClientRect().height > 1.5 * parseFloat(getComputedStyle(pre).lineHeight),
    }));
    expect(lines).toEqual({ text: 'cd\nls', shown: 'cd\nls', tall: true });
  });

  test('Clear while typing removes that note on both sides, then every mark; the inbox keeps it, empty', async () => {
    const code = freshCode();
    const guest = await joinAs('view', code);
    const host = await joinAs('point', code);
    await host.waitForStatus('Connected — room is now full');
    await host.tab.fill('#composer', 'rm -rf build');
    await guest.waitForCalls(COMMANDS.text, 1);
    const id = (await textPayloads(guest))[0].m;

    await host.click('#clear-marks');
    await guest.waitForCalls(COMMANDS.clearMarks, 1);
    const forwarded = (await guest.calls()).filter((c) => c.name === COMMANDS.text || c.name === COMMANDS.clearMarks);
    expect(forwarded.map((c) => [c.name, c.args.payload])).toEqual([
      [COMMANDS.text, { m: id, x: 0.5, y: 0.5, s: 'rm -rf build', end: 0, keep: 1, from: ONE_HOST }],
      [COMMANDS.text, { m: id, x: 0.5, y: 0.5, s: '', end: 1, keep: 1, from: ONE_HOST }],
      [COMMANDS.clearMarks, undefined],
    ]);
    // The host's echo of that note goes, then its whole overlay.
    const local = (await host.calls()).filter((c) => c.name === COMMANDS.text || c.name === COMMANDS.clearMarks);
    expect(local.map((c) => [c.name, c.args.payload])).toEqual([
      [COMMANDS.text, { m: id, x: 0.5, y: 0.5, s: '', end: 1, keep: 0 }],
      [COMMANDS.clearMarks, undefined],
    ]);
    expect(await composer(host)).toEqual({ value: '', count: '', over: false, send: false, clear: true, hint: HINT });
    await guest.waitFor(() => document.querySelector('#inbox .note pre').textContent === '');
    expect(await inbox(guest)).toEqual([{ mark: id, text: '', live: false }]);

    // With nothing being typed, Clear only clears.
    await host.click('#clear-marks');
    await guest.waitForCalls(COMMANDS.clearMarks, 2);
    expect((await guest.calls(COMMANDS.text)).length).toBe(2);
    expect(await inbox(guest)).toEqual([{ mark: id, text: '', live: false }]);
  });
});

describe('the note limit', () => {
  // Lengths count UTF-16 units, as the text field does: an emoji is two.
  test.each([
    ['2000 letters', 'a'.repeat(2000), '2000/2000', false],
    ['1000 emoji', '😀'.repeat(1000), '2000/2000', false],
    ['2001 letters', 'a'.repeat(2001), '2001/2000', true],
    ['1000 emoji and a letter', `${'😀'.repeat(1000)}a`, '2001/2000', true],
    ['2345 letters', 'a'.repeat(2345), '2345/2000', true],
  ])('%s', async (_name, text, count, over) => {
    const { host, guest } = await hostWithListener();
    await host.tab.fill('#composer', 'start');
    await guest.waitFor(1);

    await host.tab.fill('#composer', text);
    expect(await composer(host)).toEqual({
      value: text,
      count,
      over,
      send: !over,
      clear: true,
      hint: over ? `Too long by ${text.length - 2000}. Shorten it — it will not be sent cut off.` : HINT,
    });
    await host.tab.focus('#composer');
    await host.tab.keyboard.press('Enter');
    // Back within the limit the live note goes out again at once.
    await host.tab.fill('#composer', 'done');
    await host.click('#send-text');
    const heard = await guest.waitFor(over ? 3 : 5);
    const sent = heard.map((m) => [m.s, m.end]);
    expect(sent).toEqual(
      over
        ? [
            ['start', 0],
            ['done', 0],
            ['done', 1],
          ]
        : [
            ['start', 0],
            [text, 0],
            [text, 1],
            ['done', 0],
            ['done', 1],
          ],
    );
    // Enter finished the note within the limit and left the over-long one alone.
    expect(new Set(heard.map((m) => m.m)).size).toBe(over ? 1 : 2);
    guest.close();
  });
});

describe('Stay or Fade', () => {
  test('a choice applies from the next message on, also to the note being typed, and is stored', async () => {
    const { host, guest } = await hostWithListener();
    expect(await host.pressed('keep')).toEqual(['1']);
    await host.tab.locator('#composer').pressSequentially('a');
    await host.click('[data-keep="0"]');
    await host.tab.locator('#composer').pressSequentially('b');
    await host.click('#send-text');
    await host.click('[data-keep="1"] .t');
    await host.tab.fill('#composer', 'c');
    const heard = await guest.waitFor(4);
    expect(heard.map((m) => [m.s, m.end, m.keep])).toEqual([
      ['a', 0, 1],
      ['ab', 0, 0],
      ['ab', 1, 0],
      ['c', 0, 1],
    ]);
    expect(await host.pressed('keep')).toEqual(['1']);
    const stored = (await host.saves()).map((values) => values.keep).filter((v, i, all) => v && v !== all[i - 1]);
    expect(stored).toEqual(['0', '1']);
    guest.close();
  });

  test.each([
    ['nothing stored', '1', undefined],
    ['Stay stored', '1', '1'],
    ['Fade stored', '0', '0'],
    ['an unknown word', '0', 'fade'],
    ['a number, which counts as nothing', '1', 1],
  ])('at start-up with %s the pressed button is "%s"', async (_name, pressed, stored) => {
    const settings = stored === undefined ? {} : { keep: stored };
    const control = await openControl(env.browser, env.server.url, { settings: { role: 'point', ...settings } });
    opened.push(control);
    expect(await control.pressed('keep')).toEqual([pressed]);
  });
});

describe('across connections', () => {
  test('while not joined Send and Clear are off; text left from an ended connection goes out as a new note', async () => {
    const code = freshCode();
    const guest = await rawPeer(code, 'view');
    const host = await joinAs('point', code);
    await host.tab.fill('#composer', 'git pull');
    const [live] = await guest.waitFor(1);

    await host.click('#connect');
    await host.waitForStatus('Not connected');
    expect(await composer(host)).toEqual({
      value: 'git pull',
      count: '8/2000',
      over: false,
      send: false,
      clear: false,
      hint: HINT,
    });
    await host.click('#connect');
    await host.waitForStatus('Connected — room is now full');
    expect(await composer(host)).toMatchObject({ send: true, clear: true });
    await host.click('#send-text');
    const heard = await guest.waitFor(2);
    expect(heard[1]).toMatchObject({ s: 'git pull', end: 1 });
    expect(heard[1].m).not.toBe(live.m);
    expect(heard).toHaveLength(2);
    guest.close();
  });
});

describe('the echo on the host', () => {
  test('with an aim area the host draws the note where the wisp is on its own overlay', async () => {
    const code = freshCode();
    const aim = { x: 100, y: 100, w: 400, h: 200 }; // on LEFT, 1440 × 900 at 0, 0
    const guest = await rawPeer(code, 'view');
    const host = await joinAs('point', code, { settings: { [`aim.${code}`]: JSON.stringify(aim) } });
    await host.waitForCalls(COMMANDS.openOverlay, 1);

    await host.tab.fill('#composer', 'hi');
    await host.waitForCalls(COMMANDS.text, 1);
    expect(await textPayloads(host)).toEqual([
      { m: expect.any(String), x: 300 / 1440, y: 200 / 900, s: 'hi', end: 0, keep: 1 },
    ]);

    // The wisp moves; the note follows it from the next message on.
    await host.emit(EVENTS.hotkey, { id: 'arm' });
    await host.emit(EVENTS.cursor, { x: 300, y: 150 });
    await host.click('#send-text');
    const heard = await guest.waitFor(2);
    expect(heard.map((m) => [m.x, m.y, m.end])).toEqual([
      [0.5, 0.5, 0],
      [0.5, 0.25, 1],
    ]);
    await host.waitForCalls(COMMANDS.text, 2);
    const [first, last] = await textPayloads(host);
    expect(last).toEqual({ m: first.m, x: 300 / 1440, y: 150 / 900, s: 'hi', end: 1, keep: 1 });
    expect(heard[1].m).toBe(first.m);
    guest.close();
  });
});

describe('the inbox and what other clients send', () => {
  let guest;
  let peer;
  let round = 0;
  beforeAll(async () => {
    const code = freshCode();
    guest = await openControl(env.browser, env.server.url, {
      settings: { role: 'view', code, display: '2' },
      permissions: ['clipboard-read', 'clipboard-write'],
    });
    await guest.click('#connect');
    await guest.waitFor(() => document.getElementById('dot').className === 'dot on');
    peer = await rawPeer(code, 'point');
  });
  afterAll(async () => {
    expect(guest.errors).toEqual([]);
    peer.close();
    await guest.close();
  });

  // Sends `messages` between two marker notes and waits for the second, so
  // whatever the messages did to the inbox is done.
  async function sendBetweenMarkers(...messages) {
    round += 1;
    const [open, close] = [`open-${round}`, `close-${round}`];
    peer.send({ k: 'txt', m: open, s: '', end: 1 });
    for (const message of messages) peer.send(message);
    peer.send({ k: 'txt', m: close, s: '', end: 1 });
    await guest.waitFor((mark) => document.querySelector('#inbox .note')?.dataset.mark === mark, close);
    return { open, close };
  }

  const markup = '<b>bold</b><img src=x onerror="window.__hit=1">';
  test.each([
    ['a plain note', { m: 'n1', s: 'echo hi', end: 0 }, { text: 'echo hi', live: true }],
    ['a finished note', { m: 'n2', s: 'echo hi', end: 1 }, { text: 'echo hi', live: false }],
    ['markup as text', { m: 'n3', s: markup, end: 1 }, { text: markup, live: false }],
    ['text that is a number', { m: 'n4', s: 42, end: 1 }, { text: '', live: false }],
    ['text that is a list of markup', { m: 'n5', s: ['<b>x</b>'], end: 1 }, { text: '', live: false }],
    ['no text', { m: 'n6', end: 0 }, { text: '', live: true }],
    [
      'text over the limit, shown whole',
      { m: 'n7', s: 'y'.repeat(5000), end: 1 },
      { text: 'y'.repeat(5000), live: false },
    ],
    ['an end that is a word', { m: 'n8', s: 'a', end: 'yes' }, { text: 'a', live: false }],
    ['an end of "0" as text', { m: 'n9', s: 'a', end: '0' }, { text: 'a', live: false }],
    ['no end', { m: 'n10', s: 'a' }, { text: 'a', live: false }],
    [
      'an id that breaks selectors',
      { m: '"]) .x, #inbox [data-mark="', s: 'odd', end: 1 },
      { text: 'odd', live: false },
    ],
    ['an empty id', { m: '', s: 'blank', end: 1 }, { text: 'blank', live: false }],
    ['an id that is a number', { m: 5, s: 'five', end: 1 }, null],
    ['an id that is an object', { m: { toString: 'x' }, s: 'obj', end: 1 }, null],
    ['no id', { s: 'nobody', end: 1 }, null],
    ['an id of null', { m: null, s: 'null', end: 1 }, null],
  ])('%s', async (_name, fields, shown) => {
    await guest.tab.evaluate(() => delete window.__hit);
    const { open, close } = await sendBetweenMarkers({ k: 'txt', x: 0.5, y: 0.5, keep: 1, ...fields });
    const [top, below] = await inbox(guest);
    expect(top.mark).toBe(close);
    if (shown) {
      expect(below).toEqual({ mark: fields.m, ...shown });
      const note = await guest.tab.evaluate((mark) => {
        const found = [...document.querySelectorAll('#inbox .note')].find((n) => n.dataset.mark === mark);
        return {
          children: found.querySelector('pre').children.length,
          copy: found.querySelector('button.wisp-btn.copy').textContent,
        };
      }, fields.m);
      expect(note).toEqual({ children: 0, copy: 'Copy' });
    } else {
      expect(below.mark).toBe(open);
    }
    expect(await guest.tab.evaluate(() => window.__hit)).toBeUndefined();
    expect((await guest.calls(COMMANDS.text)).at(-2).args.payload).toEqual({
      x: 0.5,
      y: 0.5,
      keep: 1,
      ...fields,
      from: ONE_HOST,
    });
  });

  test('a flood of notes leaves the newest 8; an update in the list changes it in place; clr keeps them', async () => {
    const flood = Array.from({ length: 40 }, (_, i) => ({ k: 'txt', m: `f${i}`, s: `note ${i}`, end: 0 }));
    const { close } = await sendBetweenMarkers(...flood);
    const marks = (await inbox(guest)).map((n) => n.mark);
    expect(marks).toEqual([close, 'f39', 'f38', 'f37', 'f36', 'f35', 'f34', 'f33']);

    // f36 changes where it is; f0, pushed out long ago, comes back as a new note.
    peer.send({ k: 'txt', m: 'f36', s: 'changed', end: 1 });
    peer.send({ k: 'txt', m: 'f0', s: 'back', end: 1 });
    peer.send({ k: 'clr' });
    await guest.waitForCalls(COMMANDS.clearMarks, 1);
    expect(await inbox(guest)).toEqual([
      { mark: 'f0', text: 'back', live: false },
      { mark: close, text: '', live: false },
      { mark: 'f39', text: 'note 39', live: true },
      { mark: 'f38', text: 'note 38', live: true },
      { mark: 'f37', text: 'note 37', live: true },
      { mark: 'f36', text: 'changed', live: false },
      { mark: 'f35', text: 'note 35', live: true },
      { mark: 'f34', text: 'note 34', live: true },
    ]);
    expect(await guest.connection()).toMatchObject({ status: 'Connected', dot: 'dot on' });
  });

  test('Copy puts the note as it is now on the clipboard, reads "Copied" for 1500 ms, and stays "Copy" when refused', async () => {
    peer.send({ k: 'txt', m: 'cp', s: 'first', end: 0 });
    peer.send({ k: 'txt', m: 'cp', s: 'ssh ada@host\n  -p 2222', end: 1 });
    await guest.waitFor(() => document.querySelector('#inbox .note[data-mark="cp"]:not(.live)'));
    const copy = guest.tab.locator('#inbox .note[data-mark="cp"] .copy');
    const clickedAt = await guest.tab.evaluate(() => performance.now());
    await copy.click();
    await guest.waitFor(() => document.querySelector('#inbox .note[data-mark="cp"] .copy').textContent === 'Copied');
    expect(await guest.tab.evaluate(() => navigator.clipboard.readText())).toBe('ssh ada@host\n  -p 2222');
    await guest.waitFor(() => document.querySelector('#inbox .note[data-mark="cp"] .copy').textContent === 'Copy');
    expect((await guest.tab.evaluate(() => performance.now())) - clickedAt).toBeGreaterThanOrEqual(1500);

    await guest.tab.evaluate(() => {
      window.__refused = 0;
      navigator.clipboard.writeText = () => {
        window.__refused += 1;
        return Promise.reject(new DOMException('Write permission denied.'));
      };
    });
    await copy.click();
    await guest.waitFor(() => window.__refused === 1);
    await guest.tab.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
    expect(await copy.textContent()).toBe('Copy');
  });
});

describe('a guest with notes before any', () => {
  test('a note without an id leaves the inbox hidden; the first real note shows it', async () => {
    const code = freshCode();
    const guest = await joinAs('view', code);
    const peer = await rawPeer(code, 'point');
    peer.send({ k: 'txt', s: 'nobody', end: 1 });
    await guest.waitForCalls(COMMANDS.text, 1);
    expect(await guest.hidden('inbox-step')).toBe(true);
    peer.send({ k: 'txt', m: 'a', s: 'hello', end: 1 });
    await guest.waitFor(() => !document.getElementById('inbox-step').hidden);
    expect(await inbox(guest)).toEqual([{ mark: 'a', text: 'hello', live: false }]);
    peer.close();
  });
});
