import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { get, join, roundTrip, startRelay } from './support/relay.js';

// Bad input from one client must never crash the relay nor disturb another
// room: each case runs beside a bystander room that keeps talking.
let relay;
let bystanders;
beforeAll(async () => {
  relay = await startRelay(['--msg-rate', '100', '--msg-burst', '200', '--max-frame', '65536']);
  const host = await join(relay.base, 'BYSTNDR2', 'point', 'host');
  const guest = await join(relay.base, 'BYSTNDR2', 'view', 'guest');
  await host.next(); // join
  bystanders = { host, guest };
});
afterAll(async () => {
  await relay.stop();
});

async function bystandersStillTalk() {
  const sent = { k: 'p', x: Math.random(), y: 0.5, a: 1, t: Date.now() };
  bystanders.host.send(sent);
  expect(await bystanders.guest.next()).toEqual({ ...sent, id: bystanders.host.hello.you });
  await roundTrip(bystanders.guest);
}

async function pair(code) {
  const host = await join(relay.base, code, 'point', 'host');
  const guest = await join(relay.base, code, 'view', 'guest');
  await host.next(); // join
  return { host, guest };
}

describe('input that is ignored', () => {
  const ignored = [
    { name: 'text that is not JSON', frame: 'hello there' },
    { name: 'JSON that is not an object', frame: '[1,2,3]' },
    { name: 'a JSON string', frame: '"p"' },
    { name: 'an unknown kind', frame: '{"k":"explode"}' },
    { name: 'a kind that is not a string', frame: '{"k":["p"]}' },
    { name: 'an empty frame', frame: '' },
    { name: 'deep nesting', frame: `{"k":"p","x":${'['.repeat(5000)}${']'.repeat(5000)}}` },
    { name: 'a truncated object', frame: '{"k":"p","x":0.5' },
    { name: 'a binary frame', frame: Buffer.from('{"k":"p","x":0.5,"y":0.5,"a":1,"t":1}'), binary: true },
  ];

  it.each(ignored)('$name: nothing relayed, connection kept', async ({ frame, binary }) => {
    const { host, guest } = await pair('GNRDRM22');
    host.ws.send(frame, { binary: !!binary });
    await roundTrip(host);
    await roundTrip(guest);
    expect(guest.pending()).toEqual([]);
    await bystandersStillTalk();
    host.ws.close();
    guest.ws.close();
  });
});

describe('input that ends the connection', () => {
  it('closes a frame over the size cap with 1009 and tells the room', async () => {
    const { host, guest } = await pair('VRSZRM22');
    host.send({ k: 'txt', m: 'n', x: 0, y: 0, s: 'x'.repeat(70 * 1024), end: 1, keep: 0, t: 1 });
    expect((await host.closed).code).toBe(1009);
    expect(await guest.next()).toEqual({ k: 'leave', id: host.hello.you });
    await bystandersStillTalk();
    guest.ws.close();
  });

  it('passes a frame just under the size cap whole', async () => {
    const { host, guest } = await pair('NDRSZRM2');
    const message = { k: 'txt', m: 'n', x: 0, y: 0, s: '', end: 1, keep: 0, t: 1 };
    message.s = 'x'.repeat(65536 - JSON.stringify(message).length);
    host.send(message);
    expect(await guest.next()).toEqual({ ...message, id: host.hello.you });
    host.ws.close();
    guest.ws.close();
  });

  it('closes a text frame of invalid UTF-8 with 1007', async () => {
    const { host, guest } = await pair('TFRM2222');
    host.ws.send(Buffer.from([0x7b, 0x22, 0x6b, 0x22, 0x3a, 0x22, 0xff, 0xfe, 0x22, 0x7d]), { binary: false });
    expect((await host.closed).code).toBe(1007);
    expect(await guest.next()).toEqual({ k: 'leave', id: host.hello.you });
    await bystandersStillTalk();
    guest.ws.close();
  });

  it('closes a flood with 1008 and tells the room', async () => {
    const { host, guest } = await pair('FLDRM222');
    for (let i = 0; i < 1000; i++) host.send({ k: 'p', x: i / 1000, y: 0, a: 1, t: i });
    expect(await host.closed).toEqual({ code: 1008, reason: 'too many messages' });
    let m;
    do m = await guest.next();
    while (m.k === 'p');
    expect(m).toEqual({ k: 'leave', id: host.hello.you });
    await bystandersStillTalk();
    guest.ws.close();
  });

  // WebSocket ping and pong frames are answered or dropped inside the relay's
  // WebSocket layer, but they cost it as much as messages do.
  it.each([
    { name: '1000 ping frames', send: (ws) => ws.ping(), count: 1000, outcome: 'closed with 1008 as a message flood' },
    { name: '1000 pong frames', send: (ws) => ws.pong(), count: 1000, outcome: 'closed with 1008 as a message flood' },
    { name: '150 ping frames, within the burst', send: (ws) => ws.ping(), count: 150, outcome: 'kept' },
  ])('$name: $outcome', async ({ send, count, outcome }) => {
    const { host, guest } = await pair('PNGFLD22');
    for (let i = 0; i < count; i++) send(host.ws);
    if (outcome !== 'kept') {
      expect(await host.closed).toEqual({ code: 1008, reason: 'too many messages' });
      expect(await guest.next()).toEqual({ k: 'leave', id: host.hello.you });
    } else {
      await roundTrip(host);
      expect(guest.pending()).toEqual([]);
      host.ws.close();
    }
    await bystandersStillTalk();
    guest.ws.close();
  });

  it('drops a reader that falls too far behind, and the room goes on', async () => {
    const slowRelay = await startRelay(['--max-queue', '262144', '--msg-rate', '10000', '--msg-burst', '10000']);
    try {
      const host = await join(slowRelay.base, 'SLWRDR22', 'point', 'host');
      const slow = await join(slowRelay.base, 'SLWRDR22', 'view', 'guest');
      const fine = await join(slowRelay.base, 'SLWRDR22', 'view', 'guest');
      await host.next();
      await host.next();
      slow.ws._socket.pause(); // stops reading: the kernel buffers fill, then the relay's queue
      const note = { k: 'txt', m: 'n', x: 0, y: 0, s: 'y'.repeat(60000), end: 0, keep: 0, t: 1 };
      // Lockstep with the reader that keeps up, so only the paused one lags.
      let left = null;
      let notes = 0;
      for (let i = 0; i < 2000 && !left; i++) {
        host.send(note);
        for (let m = await fine.next(); m.k !== 'txt'; m = await fine.next()) left = m;
        notes++;
      }
      expect(left).toEqual({ k: 'leave', id: slow.hello.you });
      let m;
      do m = await host.next();
      while (m.k !== 'leave');
      expect(m).toEqual({ k: 'leave', id: slow.hello.you });
      expect(notes).toBeGreaterThan(4);
      await roundTrip(host);
      const metrics = await get(`${slowRelay.httpBase}/metrics`);
      expect(metrics.body).toMatch(/^vantelo_relay_drops_total\{reason="slow"\} 1$/m);
      host.ws.close();
      fine.ws.close();
      slow.ws.terminate();
    } finally {
      await slowRelay.stop();
    }
  });

  it('survives everything above: still healthy', async () => {
    expect((await get(`${relay.httpBase}/healthz`)).status).toBe(200);
    expect(relay.child.exitCode).toBe(null);
    await bystandersStillTalk();
  });
});
