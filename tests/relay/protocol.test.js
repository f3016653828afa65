import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { connect, join, metric, roundTrip, startRelay, waitFor } from './support/relay.js';

let relay;
beforeAll(async () => {
  relay = await startRelay();
});
afterAll(async () => {
  await relay.stop();
});

let room = 0;
// A fresh room code per test, all in the code alphabet.
const freshCode = () => `RLYTST${'ABCDEFGHJK'[Math.floor(room / 10) % 10]}${'ABCDEFGHJK'[room++ % 10]}`;

describe('joining', () => {
  it('sends hello first, then tells the others with join', async () => {
    const code = freshCode();
    const host = await join(relay.base, code, 'point', 'host');
    expect(host.hello).toEqual({ k: 'hello', you: expect.any(String), peers: [] });

    const guest = await join(relay.base, code, 'view', 'guest');
    expect(guest.hello).toEqual({
      k: 'hello',
      you: expect.any(String),
      peers: [{ id: host.hello.you, role: 'point', name: 'host' }],
    });
    expect(guest.hello.you).not.toBe(host.hello.you);
    expect(await host.next()).toEqual({ k: 'join', id: guest.hello.you, role: 'view', name: 'guest' });
    host.ws.close(1000);
    guest.ws.close(1000);
  });

  it('lists a peer with its last geo in a later hello, and decodes names', async () => {
    const code = freshCode();
    const guest = await join(relay.base, code, 'view', 'Zoë & “friends”');
    guest.send({ k: 'geo', g: { w: 1280, h: 800, label: 'old' } });
    guest.send({ k: 'geo', g: { w: 1440, h: 900, label: 'Built-in Retina' } });
    await roundTrip(guest);

    const host = await join(relay.base, code, 'point', 'host');
    expect(host.hello.peers).toEqual([
      {
        id: guest.hello.you,
        role: 'view',
        name: 'Zoë & “friends”',
        geo: { w: 1440, h: 900, label: 'Built-in Retina' },
      },
    ]);
    host.ws.close();
    guest.ws.close();
  });

  it('keeps rooms apart', async () => {
    const a = await join(relay.base, freshCode(), 'point', 'host');
    const b = await join(relay.base, freshCode(), 'view', 'guest');
    a.send({ k: 'clr' });
    await roundTrip(a);
    await roundTrip(b);
    expect(b.pending()).toEqual([]);
    a.ws.close();
    b.ws.close();
  });
});

describe('relaying', () => {
  // Sender's message, and what each other member receives (by default the
  // sender's fields unchanged and its id); the sender itself receives nothing
  // (beyond its own pong).
  const cases = [
    { name: 'p unchanged', from: 'host', send: { k: 'p', x: 0.25, y: 0.5, a: 1, t: 1700000000000 } },
    { name: 'p from the guest', from: 'guest', send: { k: 'p', x: 0.5, y: 0.5, a: 1, t: 1 } },
    { name: 'p disarm', from: 'host', send: { k: 'p', x: 0.25, y: 0.5, a: 0, t: 1700000000001 } },
    { name: 'c unchanged', from: 'host', send: { k: 'c', x: 0.123456789, y: 0.9, b: 2, t: 5 } },
    {
      name: 'txt of 2000 characters whole',
      from: 'host',
      send: { k: 'txt', m: 'n1', x: 0.5, y: 0.5, s: '✓'.repeat(1999) + '😀'.slice(0, 1), end: 0, keep: 1, t: 6 },
    },
    { name: 'clr', from: 'host', send: { k: 'clr' } },
    { name: 'extra fields kept', from: 'host', send: { k: 'p', x: 1, y: 0, a: 1, t: 7, future: [1, { z: null }] } },
    {
      name: "an id of the sender's own gives way to its real one",
      from: 'host',
      send: { k: 'clr', id: 'ffffffffffffffff' },
      expect: (ids) => ({ k: 'clr', id: ids.host }),
    },
    {
      name: 'geo with the sender id',
      from: 'guest',
      send: { k: 'geo', g: { w: 1440, h: 900, label: 'Built-in' } },
      expect: (ids) => ({ k: 'geo', id: ids.guest, g: { w: 1440, h: 900, label: 'Built-in' } }),
    },
    { name: 'unknown kind not relayed', from: 'host', send: { k: 'nope', x: 1 }, expect: () => null },
    {
      name: 'join from a client not relayed',
      from: 'host',
      send: { k: 'join', id: 'x', role: 'view', name: 'y' },
      expect: () => null,
    },
    { name: 'pong from a client not relayed', from: 'guest', send: { k: 'pong', t: 1 }, expect: () => null },
  ];

  it.each(cases)('$name', async ({ from, send, expect: expected }) => {
    const code = freshCode();
    const clients = {};
    clients.host = await join(relay.base, code, 'point', 'host');
    clients.guest = await join(relay.base, code, 'view', 'guest');
    clients.other = await join(relay.base, code, 'view', 'guest');
    await clients.host.next();
    await clients.host.next();
    await clients.guest.next();
    const ids = Object.fromEntries(Object.entries(clients).map(([k, c]) => [k, c.hello.you]));

    const text = JSON.stringify(send);
    clients[from].send(text);
    const want = expected ? expected(ids) : { ...send, id: ids[from] };
    for (const [who, client] of Object.entries(clients)) {
      if (who === from) continue;
      if (want === null) {
        await roundTrip(client);
        expect(client.pending()).toEqual([]);
      } else {
        expect(await client.next()).toEqual(want);
      }
    }
    await roundTrip(clients[from]);
    expect(clients[from].pending()).toEqual([]);
    for (const c of Object.values(clients)) c.ws.close();
  });

  it("passes the sender's bytes on as sent, its id added last", async () => {
    const code = freshCode();
    const host = await join(relay.base, code, 'point', 'host');
    const guest = await join(relay.base, code, 'view', 'guest');
    const raw = '{ "k" : "p", "x":5e-1, "y":0.50, "a":1, "t":1 }';
    const received = new Promise((resolve) => guest.ws.once('message', (d) => resolve(d.toString())));
    host.send(raw);
    expect(await received).toBe(`{ "k" : "p", "x":5e-1, "y":0.50, "a":1, "t":1 ,"id":"${host.hello.you}"}`);
    host.ws.close();
    guest.ws.close();
  });

  it('answers ping with the same t to the sender alone', async () => {
    const code = freshCode();
    const host = await join(relay.base, code, 'point', 'host');
    const guest = await join(relay.base, code, 'view', 'guest');
    await host.next(); // join
    guest.send({ k: 'ping', t: 1700000000123 });
    expect(await guest.next()).toEqual({ k: 'pong', t: 1700000000123 });
    await roundTrip(host);
    expect(host.pending()).toEqual([]);
    host.ws.close();
    guest.ws.close();
  });
});

describe('leaving', () => {
  const endings = [
    { name: 'a close with 1000', end: (c) => c.ws.close(1000) },
    { name: 'a close with 4000', end: (c) => c.ws.close(4000, 'dropped (silent — no pong in 10s)') },
    { name: 'a client that vanishes without a close', end: (c) => c.ws.terminate() },
    { name: 'a half-open TCP connection (FIN only)', end: (c) => c.ws._socket.end() },
  ];

  it.each(endings)('tells the others on $name', async ({ end }) => {
    const code = freshCode();
    const host = await join(relay.base, code, 'point', 'host');
    const guest = await join(relay.base, code, 'view', 'guest');
    const other = await join(relay.base, code, 'view', 'guest');
    await host.next();
    await host.next();
    await guest.next();
    end(guest);
    expect(await host.next()).toEqual({ k: 'leave', id: guest.hello.you });
    expect(await other.next()).toEqual({ k: 'leave', id: guest.hello.you });
    host.ws.close();
    other.ws.close();
  });

  it('lets the room vanish with its last member: a new member sees no one', async () => {
    // A relay of its own, so that its count of rooms is this test's alone.
    const own = await startRelay();
    try {
      const code = freshCode();
      const first = await join(own.base, code, 'view', 'guest');
      first.send({ k: 'geo', g: { w: 1, h: 1, label: 'x' } });
      await roundTrip(first);
      expect(await metric(own, 'vantelo_relay_rooms')).toBe(1);
      first.ws.close();
      await first.closed;
      // The relay answers the close before it lets the member go, so the
      // client hearing it proves nothing yet; the relay's own count does.
      await waitFor(async () => (await metric(own, 'vantelo_relay_rooms')) === 0, { what: 'the room to vanish' });
      const second = await join(own.base, code, 'point', 'host');
      expect(second.hello.peers).toEqual([]);
      second.ws.close();
    } finally {
      await own.stop();
    }
  });

  it('closes a connection that sends nothing for the idle timeout', async () => {
    const idle = await startRelay(['--idle-timeout', '1']);
    try {
      const quiet = await join(idle.base, 'SLEEPY22', 'view', 'guest');
      const host = await join(idle.base, 'SLEEPY22', 'point', 'host');
      const keepAlive = setInterval(() => host.send({ k: 'ping', t: 1 }), 200);
      const closed = await quiet.closed;
      clearInterval(keepAlive);
      expect(closed.code).toBe(1001);
      let m;
      do m = await host.next();
      while (m.k === 'pong');
      expect(m).toEqual({ k: 'leave', id: quiet.hello.you });
      host.ws.close();
    } finally {
      await idle.stop();
    }
  });

  it('caps the members of a room', async () => {
    const small = await startRelay(['--max-members', '2']);
    try {
      const a = await join(small.base, 'FULLRM22', 'point', 'host');
      const b = await join(small.base, 'FULLRM22', 'view', 'guest');
      const refused = connect(small.base, 'FULLRM22', 'view', 'guest');
      await expect(refused.opened).rejects.toMatchObject({ status: 503, body: 'room full\n' });
      b.ws.close();
      expect((await a.next()).k).toBe('join');
      expect((await a.next()).k).toBe('leave');
      const c = await join(small.base, 'FULLRM22', 'view', 'guest');
      expect(c.hello.peers.map((p) => p.id)).toEqual([a.hello.you]);
      a.ws.close();
      c.ws.close();
    } finally {
      await small.stop();
    }
  });
});
