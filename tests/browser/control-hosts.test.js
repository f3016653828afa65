// Several hosts in one guest's room, through the real relay on loopback: the
// guest's page tells the overlay whose mark each is (`from`), forgets a host
// that leaves, clears only the sender's notes, and shows the hosts' names as
// text. The bare clients here speak the protocol as it was before the relay
// added ids, and read none.
import WebSocket from 'ws';
import { afterEach, describe, expect, test } from 'vitest';
import { freshCode, openControl, usePagesWithRelay } from './control-harness.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const env = usePagesWithRelay();

const opened = [];
const bare = [];
afterEach(async () => {
  for (const client of bare.splice(0)) client.close();
  for (const page of opened.splice(0)) {
    expect(page.errors).toEqual([]);
    await page.close();
  }
});

async function joinAs(role, code, { settings = {}, name } = {}) {
  const control = await openControl(env.browser, env.server.url, {
    settings: { role, code, display: '2', ...settings },
  });
  opened.push(control);
  if (name !== undefined) {
    await control.tab.fill('#host-name', name);
    await control.tab.dispatchEvent('#host-name', 'change');
  }
  await control.click('#connect');
  await control.waitFor(() => document.getElementById('dot').className === 'dot on');
  return control;
}

// A client of today's protocol: knows its own id from the welcome and keeps
// every p, c, txt and clr it hears, ids and all.
async function bareClient(code, role, name) {
  const socket = new WebSocket(`${env.relay.url}/r/${code}?role=${role}&name=${encodeURIComponent(name)}&hint=oc`);
  const heard = [];
  const hello = new Promise((ok) =>
    socket.on('message', (data) => {
      const message = JSON.parse(String(data));
      if (message.k === 'hello') ok(message);
      if (['p', 'c', 'txt', 'clr'].includes(message.k)) heard.push(message);
    }),
  );
  const client = {
    id: (await hello).you,
    heard,
    send: (message) => socket.send(JSON.stringify(message)),
    close: () => socket.close(),
  };
  bare.push(client);
  return client;
}

const payloads = async (page, name) => (await page.calls(name)).map((c) => c.args.payload);

function peerJoined(page, label) {
  return page.waitFor(
    (l) =>
      window.__vanteloTestHost.calls.some((c) => c.name === 'log_line' && c.args.msg.startsWith(`peer joined: ${l}`)),
    label,
  );
}

// The guest's inbox, newest first: each note's name line (null when hidden)
// and whether that line holds anything but text.
function inboxNames(page) {
  return page.tab.evaluate(() =>
    [...document.querySelectorAll('#inbox .note')].map((note) => {
      const from = note.querySelector('.from');
      return {
        text: note.querySelector('pre').textContent,
        name: from.hidden ? null : from.textContent,
        elements: from.children.length,
      };
    }),
  );
}

describe('three hosts and a guest', () => {
  test('each mark carries its host and colour; a leaving host is forgotten; a newcomer takes the free colour; Clear is per host', async () => {
    const code = freshCode();
    const guest = await joinAs('view', code);
    const watcher = await bareClient(code, 'view', 'old guest');

    const ana = await bareClient(code, 'point', 'Ana');
    await peerJoined(guest, 'point "Ana"');
    // One host: its id and slot, no name, as the overlay drew it before.
    ana.send({ k: 'p', x: 0.125, y: 0.25, a: 1, t: 1 });
    await guest.waitForCalls(COMMANDS.draw, 1);
    expect(await payloads(guest, COMMANDS.draw)).toEqual([{ x: 0.125, y: 0.25, a: 1, from: { id: ana.id, slot: 0 } }]);

    const bo = await bareClient(code, 'point', 'Bo');
    const markup = '<img src=x onerror=__hit=1>'; // within the 32 a name may hold
    const cy = await bareClient(code, 'point', markup);
    await peerJoined(guest, `point "${markup}"`);
    // Bo's arrival names the hosts: Ana's wisp is drawn again where it is, now with her name.
    await guest.waitForCalls(COMMANDS.draw, 2);
    expect((await payloads(guest, COMMANDS.draw))[1]).toEqual({
      x: 0.125,
      y: 0.25,
      a: 1,
      from: { id: ana.id, slot: 0, name: 'Ana' },
    });
    const hosts = [
      { client: ana, slot: 0, name: 'Ana' },
      { client: bo, slot: 1, name: 'Bo' },
      { client: cy, slot: 2, name: markup },
    ];
    for (const [i, { client }] of hosts.entries()) {
      client.send({ k: 'p', x: i / 4, y: 0.5, a: 1, t: 2 });
      client.send({ k: 'c', x: i / 4, y: 0.5, b: 0, t: 3 });
      client.send({ k: 'txt', m: 'n1', x: i / 4, y: 0.5, s: `note ${i}`, end: 1, keep: 1, t: 4 });
    }
    await guest.waitForCalls(COMMANDS.draw, 5);
    await guest.waitForCalls(COMMANDS.pulse, 3);
    await guest.waitForCalls(COMMANDS.text, 3);
    const byHost = (list) => Object.fromEntries(list.map((p) => [p.from.id, p]));
    const draws = byHost((await payloads(guest, COMMANDS.draw)).slice(2));
    const pulses = byHost(await payloads(guest, COMMANDS.pulse));
    const texts = byHost(await payloads(guest, COMMANDS.text));
    for (const [i, { client, slot, name }] of hosts.entries()) {
      const from = { id: client.id, slot, name };
      expect(draws[client.id]).toEqual({ x: i / 4, y: 0.5, a: 1, from });
      expect(pulses[client.id]).toEqual({ x: i / 4, y: 0.5, b: 0, from });
      expect(texts[client.id]).toEqual({ m: 'n1', x: i / 4, y: 0.5, s: `note ${i}`, end: 1, keep: 1, from });
    }
    // Three notes with the same id from three hosts stay three notes, each
    // under its host's name, the markup shown as text.
    await guest.waitFor(() => document.querySelectorAll('#inbox .note').length === 3);
    const inbox = await inboxNames(guest);
    expect(inbox.map((n) => [n.text, n.name, n.elements]).sort()).toEqual([
      ['note 0', 'Ana', 0],
      ['note 1', 'Bo', 0],
      ['note 2', markup, 0],
    ]);
    expect(await guest.tab.evaluate(() => window.__hit)).toBeUndefined();

    // A client that reads no id hears every host as before, the id one more field.
    const fields = watcher.heard.filter((m) => m.k === 'p' && m.t === 2).map(({ id, ...rest }) => [id, rest]);
    expect(fields.sort()).toEqual(
      hosts.map(({ client }, i) => [client.id, { k: 'p', x: i / 4, y: 0.5, a: 1, t: 2 }]).sort(),
    );

    bo.close();
    await guest.waitForCalls(COMMANDS.forgetSender, 1);
    expect(await payloads(guest, COMMANDS.forgetSender)).toEqual([{ id: bo.id }]);
    const di = await bareClient(code, 'point', 'Di');
    await peerJoined(guest, 'point "Di"');
    di.send({ k: 'p', x: 0.75, y: 0.75, a: 1, t: 5 });
    await guest.waitForCalls(COMMANDS.draw, 6);
    expect((await payloads(guest, COMMANDS.draw)).at(-1).from).toEqual({ id: di.id, slot: 1, name: 'Di' });

    ana.send({ k: 'clr' });
    await guest.waitForCalls(COMMANDS.clearMarks, 1);
    expect((await guest.calls(COMMANDS.clearMarks))[0].args).toEqual({
      payload: { from: { id: ana.id, slot: 0, name: 'Ana' } },
    });

    // Alone again, Ana's Clear clears everything, as with one host before.
    cy.close();
    di.close();
    await guest.waitForCalls(COMMANDS.forgetSender, 3);
    expect(
      (await payloads(guest, COMMANDS.forgetSender))
        .slice(1)
        .map((p) => p.id)
        .sort(),
    ).toEqual([cy.id, di.id].sort());
    ana.send({ k: 'clr' });
    await guest.waitForCalls(COMMANDS.clearMarks, 2);
    expect((await guest.calls(COMMANDS.clearMarks))[1].args).toEqual({});
  });
});

describe("the host's name", () => {
  test('sent trimmed and cut to 32, "host" when empty, stored; the guest lists and labels it as text', async () => {
    const code = freshCode();
    const guest = await joinAs('view', code);
    const plain = await joinAs('point', code);
    await peerJoined(guest, 'point "host"');

    const typed = await joinAs('point', code, { name: '   Ada  ' });
    await peerJoined(guest, 'point "Ada"');
    expect((await typed.saves()).at(-1)).toMatchObject({ name: 'Ada' });
    expect(await typed.tab.evaluate(() => document.getElementById('host-name').disabled)).toBe(true);

    // A hand-edited file may hold more than the field lets anyone type.
    const stored = `<b>Zoë</b> & ${'x'.repeat(40)}`;
    const long = await joinAs('point', code, { settings: { name: stored } });
    const cut = `<b>Zoë</b> & ${'x'.repeat(19)}`;
    await peerJoined(guest, `point "${cut}"`);
    expect((await long.saves()).at(-1)).toMatchObject({ name: cut });

    for (const host of [plain, typed, long]) {
      await host.tab.locator('#composer').pressSequentially('hi');
      await host.click('#send-text');
    }
    await guest.waitFor(() => document.querySelectorAll('#inbox .note:not(.live)').length === 3);
    expect((await inboxNames(guest)).map((n) => [n.name, n.elements]).sort()).toEqual([
      [cut, 0],
      ['Ada', 0],
      ['host', 0],
    ]);
  });

  test('the field shows for the host only, comes back from the settings and holds 32 characters', async () => {
    const host = await openControl(env.browser, env.server.url, { settings: { role: 'point', name: 'Ana' } });
    opened.push(host);
    expect(await host.hidden('name-row')).toBe(false);
    expect(await host.tab.inputValue('#host-name')).toBe('Ana');
    await host.tab.fill('#host-name', '');
    await host.tab.locator('#host-name').pressSequentially('y'.repeat(40));
    expect(await host.tab.inputValue('#host-name')).toBe('y'.repeat(32));
    await host.click('button[data-role="view"]');
    expect(await host.hidden('name-row')).toBe(true);
  });
});
