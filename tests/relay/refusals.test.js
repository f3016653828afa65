import net from 'node:net';
import WebSocket from 'ws';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { connect, get, join, startRelay, waitFor } from './support/relay.js';

let relay;
beforeAll(async () => {
  relay = await startRelay();
});
afterAll(async () => {
  await relay.stop();
});

// Upgrade attempts the relay turns away before the handshake, with a reason.
const refusals = [
  { target: '/r/abcdef?role=view&name=guest', status: 400, body: 'bad room code\n' },
  { target: '/r/ABCDE?role=view&name=guest', status: 400, body: 'bad room code\n' },
  { target: '/r/ABCDEFGHJKLMN?role=view&name=guest', status: 400, body: 'bad room code\n' },
  { target: '/r/ABCD10?role=view&name=guest', status: 400, body: 'bad room code\n' },
  { target: '/r/ABC-DEF?role=view&name=guest', status: 400, body: 'bad room code\n' },
  { target: '/r/ABCDEF?name=guest', status: 400, body: 'bad role\n' },
  { target: '/r/ABCDEF?role=host&name=guest', status: 400, body: 'bad role\n' },
  { target: '/r/ABCDEF?role=Point&name=guest', status: 400, body: 'bad role\n' },
  { target: '/r/ABCDEF?role=view&name=%E0%80', status: 400, body: 'bad name\n' },
  { target: '/elsewhere', status: 404, body: 'not found\n' },
];

describe('refused upgrades', () => {
  it.each(refusals)('$target → $status', async ({ target, status, body }) => {
    const client = new WebSocket(relay.base + target);
    const response = await new Promise((resolve, reject) => {
      client.on('unexpected-response', (req, res) => {
        let text = '';
        res.on('data', (d) => {
          text += d;
        });
        res.on('end', () => resolve({ status: res.statusCode, text }));
      });
      client.on('open', () => reject(new Error('upgrade was accepted')));
      client.on('error', () => {});
    });
    expect(response).toEqual({ status, text: body });
  });

  it('answers a plain GET of a room with 426', async () => {
    const res = await get(`${relay.httpBase}/r/ABCDEF?role=view&name=guest`);
    expect(res.status).toBe(426);
  });

  it('caps new connections per address', async () => {
    const strict = await startRelay(['--ip-rate', '0.001', '--ip-burst', '3']);
    try {
      const statuses = [];
      for (let i = 0; i < 5; i++) {
        const c = connect(strict.base, 'BRUTEFRC', 'view', 'guest');
        statuses.push(
          await c.opened.then(
            () => 101,
            (e) => e.status,
          ),
        );
        c.ws.terminate();
      }
      expect(statuses).toEqual([101, 101, 101, 429, 429]);
      expect((await get(`${strict.httpBase}/healthz`)).status).toBe(200); // health checks are not counted
    } finally {
      await strict.stop();
    }
  });

  it('drops a connection that never finishes its request, without harm', async () => {
    const socket = net.connect(relay.port, '127.0.0.1');
    await new Promise((r) => socket.on('connect', r));
    socket.write('GET /r/ABCDEF?role=view HTTP/1.1\r\nHost: x\r\n');
    const host = await join(relay.base, 'SLWLRS22', 'point', 'host');
    expect(host.hello.peers).toEqual([]);
    host.ws.close();
    socket.destroy();
  });
});

describe('service endpoints', () => {
  it('answers /healthz', async () => {
    const res = await get(`${relay.httpBase}/healthz`);
    expect(res.status).toBe(200);
    expect(res.body).toBe('ok\n');
  });

  it('counts connections, rooms, messages and drops in /metrics', async () => {
    const host = await join(relay.base, 'MTRCSRM2', 'point', 'host');
    const guest = await join(relay.base, 'MTRCSRM2', 'view', 'guest');
    host.send({ k: 'clr' });
    await guest.next(); // clr
    const res = await get(`${relay.httpBase}/metrics`);
    expect(res.status).toBe(200);
    expect(res.headers['content-type']).toMatch(/^text\/plain; version=0\.0\.4/);
    const value = (name) => Number(new RegExp(`^${name.replace(/[{}"]/g, '\\$&')} (\\d+)$`, 'm').exec(res.body)?.[1]);
    expect(value('vantelo_relay_connections')).toBeGreaterThanOrEqual(2);
    expect(value('vantelo_relay_rooms')).toBeGreaterThanOrEqual(1);
    expect(value('vantelo_relay_messages_in_total')).toBeGreaterThanOrEqual(1);
    expect(value('vantelo_relay_messages_out_total')).toBeGreaterThanOrEqual(1);
    expect(value('vantelo_relay_drops_total{reason="bad_request"}')).toBeGreaterThanOrEqual(1);
    expect(res.body).toMatch(/^# TYPE vantelo_relay_drops_total counter$/m);
    host.ws.close();
    guest.ws.close();
  });

  it('never writes a room code to its log, and stamps lines in UTC', async () => {
    const host = await join(relay.base, 'SCRTCDE9', 'point', 'host');
    host.ws.close();
    // Its leave is the last line this member causes: once it is written, so
    // are all the others.
    const left = new RegExp(`leave room=[0-9a-f]{8} id=${host.hello.you} \\(`);
    await waitFor(() => left.test(relay.log()), { what: 'the leave line' });
    expect(relay.log()).not.toContain('SCRTCDE9');
    expect(relay.log()).toMatch(/join room=[0-9a-f]{8} id=[0-9a-f]{16} role=point from 127\.0\.0\.1/);
    for (const line of relay.log().trim().split('\n'))
      expect(line).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (info|warn|error) /);
    expect(relay.stdout()).toBe('');
  });

  it('listens on IPv6 loopback', async () => {
    const six = await startRelay([], { listen: '[::1]:0' });
    try {
      expect(six.log()).toMatch(/listening on \[::1\]:\d+ \(ws\)/);
      const a = await join(six.base, 'SXRMABCD', 'point', 'host');
      const b = await join(six.base, 'SXRMABCD', 'view', 'guest');
      expect(b.hello.peers[0].id).toBe(a.hello.you);
      a.ws.close();
      b.ws.close();
    } finally {
      await six.stop();
    }
  });
});

// Whether an upgrade goes through: 101, or the status it was refused with.
async function upgradeStatus(client) {
  return client.opened.then(
    () => 101,
    (e) => e.status,
  );
}

describe('open connections per address', () => {
  it('accepts up to the cap, refuses the next with 429 and a closed one frees its place', async () => {
    const capped = await startRelay(['--ip-connections', '3']);
    try {
      const members = [];
      for (let i = 0; i < 3; i++) members.push(await join(capped.base, 'CPRMABCD', 'view', 'guest'));
      const over = connect(capped.base, 'CPRMEFGH', 'point', 'host');
      await expect(over.opened).rejects.toMatchObject({ status: 429, body: 'too many open connections\n' });
      expect((await get(`${capped.httpBase}/healthz`)).status).toBe(200); // health checks hold no place

      members.shift().ws.close();
      // The place comes back once the relay has let go of the socket.
      const next = await waitFor(
        async () => {
          const client = connect(capped.base, 'CPRMABCD', 'view', 'guest');
          const status = await upgradeStatus(client);
          if (status !== 429) return { client, status };
          return null;
        },
        { what: 'the freed place' },
      );
      expect(next.status).toBe(101);
      members.push(next.client);
      // Only that one: the refused attempts above took no place.
      expect(await upgradeStatus(connect(capped.base, 'CPRMABCD', 'view', 'guest'))).toBe(429);

      const metrics = await get(`${capped.httpBase}/metrics`);
      expect(metrics.body).toMatch(/^vantelo_relay_drops_total\{reason="ip_open"\} [1-9]\d*$/m);
      expect(capped.log()).toMatch(/info refused room=[0-9a-f]{8} from 127\.0\.0\.1: too many open connections/);
      expect(capped.log()).not.toContain('CPRMEFGH');
      for (const m of members) m.ws.close();
    } finally {
      await capped.stop();
    }
  });

  it('counts the address the proxy forwarded, IPv6 per /64', async () => {
    const proxied = await startRelay(['--ip-connections', '1', '--trust-forwarded-for']);
    try {
      const from = (address) =>
        connect(proxied.base, 'FWDRMABC', 'view', 'guest', { headers: { 'X-Forwarded-For': address } });
      const attempts = [
        ['203.0.113.9', 101],
        ['203.0.113.9', 429],
        ['10.0.0.1, 198.51.100.7', 101], // the last entry is the one the proxy added
        ['198.51.100.7', 429],
        ['2001:db8:1:2::1', 101],
        ['2001:db8:1:2::ffff', 429],
        ['2001:db8:1:3::1', 101],
      ];
      const statuses = [];
      for (const [address] of attempts) statuses.push(await upgradeStatus(from(address)));
      expect(statuses).toEqual(attempts.map(([, status]) => status));
    } finally {
      await proxied.stop();
    }
  });
});

describe('origins', () => {
  // Relays by their --allow-origin arguments, started when first needed.
  const relays = new Map();
  async function relayWith(args) {
    const key = args.join(' ');
    if (!relays.has(key)) relays.set(key, startRelay(args));
    return relays.get(key);
  }
  afterAll(async () => {
    for (const started of relays.values()) await (await started).stop();
  });

  const ownSite = ['--allow-origin', 'https://relay.example.org', '--allow-origin', 'https://www.example.org'];
  it.each([
    { args: [], origin: undefined, status: 101, why: 'no Origin: not a browser' },
    { args: [], origin: 'null', status: 101, why: "what the app's pages send" },
    { args: [], origin: 'vantelo://app', status: 101, why: "the app's pages by name" },
    { args: [], origin: 'https://elsewhere.example', status: 403, why: 'another web site' },
    { args: [], origin: 'vantelo://app.elsewhere.example', status: 403, why: 'only the whole origin counts' },
    { args: ownSite, origin: 'https://www.example.org', status: 101, why: 'listed' },
    { args: ownSite, origin: 'HTTPS://Relay.Example.org', status: 101, why: 'listed, in other case' },
    { args: ownSite, origin: 'null', status: 403, why: 'the list replaces the default' },
    { args: ownSite, origin: undefined, status: 101, why: 'no Origin is always let in' },
    { args: ['--allow-origin', '*'], origin: 'https://elsewhere.example', status: 101, why: '* lets any in' },
  ])('$origin with [$args] → $status ($why)', async ({ args, origin, status }) => {
    const relay = await relayWith(args);
    const client = connect(relay.base, 'RGNRMABC', 'view', 'guest', origin === undefined ? {} : { origin });
    if (status === 101) {
      await client.opened;
      client.ws.close();
    } else {
      await expect(client.opened).rejects.toMatchObject({ status, body: 'origin not allowed\n' });
    }
  });

  it('logs a refused origin without the room code, and counts it', async () => {
    const relay = await relayWith([]);
    const client = connect(relay.base, 'RGNLGABC', 'view', 'guest', { origin: 'https://elsewhere.example' });
    await expect(client.opened).rejects.toMatchObject({ status: 403 });
    expect(relay.log()).toMatch(
      /info refused room=[0-9a-f]{8} from 127\.0\.0\.1: origin not allowed: https:\/\/elsewhere\.example\n/,
    );
    expect(relay.log()).not.toContain('RGNLGABC');
    const metrics = await get(`${relay.httpBase}/metrics`);
    expect(metrics.body).toMatch(/^vantelo_relay_drops_total\{reason="origin"\} [1-9]\d*$/m);
  });
});
