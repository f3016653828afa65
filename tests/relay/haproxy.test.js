// Three relays behind the real HAProxy with the shipped configuration
// (relay/deploy/haproxy.cfg): rooms spread over the nodes and each room stays
// on one; the client's address reaches the relay and no room code reaches
// HAProxy's log; a node that stops or dies hands its rooms on to another,
// alone and with the nodes sharing rooms through Redis; a node full to its
// cap keeps its members and its health while newcomers wait at HAProxy.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { sharedKeyFile, startNode, startRedis } from './support/cluster.js';
import { startHaproxy } from './support/haproxy.js';
import { connect, get, join, metric, startRelay, waitFor } from './support/relay.js';

const ROOMS = 24;
// How soon the other nodes announce a dead node's members as gone, with
// delivery on a busy machine (relay/README.md, "The lease").
const LEAVE_BOUND_MS = 5000;

let dir;
let ca;
let cert;

beforeAll(() => {
  dir = mkdtempSync(path.join(tmpdir(), 'vantelo-haproxy-'));
  const key = path.join(dir, 'key.pem');
  const crt = path.join(dir, 'cert.pem');
  execFileSync(
    'openssl',
    [
      ...['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '1'],
      ...['-subj', '/CN=localhost', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', crt],
    ],
    { stdio: 'ignore' },
  );
  ca = readFileSync(crt);
  // HAProxy wants the certificate and its key in one file.
  cert = path.join(dir, 'relay.pem');
  writeFileSync(cert, Buffer.concat([ca, readFileSync(key)]));
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

let cluster;
afterEach(async () => {
  await cluster?.stop();
  cluster = undefined;
});

// Three nodes, alone or sharing rooms through a Redis of their own, behind
// HAProxy. `relayArgs` go to every node; `haproxy` adds startHaproxy's
// options, given the nodes.
async function startCluster({ shared = false, relayArgs = [], haproxy = () => ({}) } = {}) {
  const redis = shared ? await startRedis() : null;
  const key = shared ? sharedKeyFile() : null;
  const args = ['--trust-forwarded-for', ...relayArgs];
  const start = (i) => (shared ? startNode(redis, key.file, `n${i + 1}`, args) : startRelay(args));
  const relays = await Promise.all([0, 1, 2].map(start));
  const extra = [];
  const stopAll = async () => {
    await Promise.all(relays.map((r) => r.stop()));
    for (const stop of extra) await stop();
    await redis?.stop();
    key?.remove();
  };
  const proxy = await Promise.resolve(haproxy(relays, extra))
    .then((options) => startHaproxy({ servers: relays.map((r) => r.port), cert, dir, ...options }))
    .catch(async (error) => {
      await stopAll();
      throw error;
    });
  return {
    relays,
    proxy,
    async stop() {
      await proxy.stop();
      await stopAll();
    },
  };
}

function roomCode(i) {
  const alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
  return `HAPX${alphabet[i % 32]}${alphabet[(i >> 5) % 32]}${alphabet[(i * 7) % 32]}Q`;
}

// A member that notes when its connection ends; through HAProxy unless
// `base` names a node.
async function member(code, role, extra = {}, base = cluster.proxy.base) {
  const client = await join(base, code, role, role === 'point' ? 'Ottilie' : 'Bartholomew', {
    ca,
    ...extra,
  });
  client.ended = null;
  client.closed.then((close) => {
    client.ended = close;
  });
  return client;
}

// Both members of a room, the host first; checks that they met.
async function openRoom(code, extra) {
  const point = await member(code, 'point', extra);
  const view = await member(code, 'view', extra);
  expect(view.hello.peers.map((p) => p.id)).toContain(point.hello.you);
  expect(await point.next()).toMatchObject({ k: 'join', id: view.hello.you });
  return { code, point, view };
}

// A pointer frame from one member arrives at the other: the room works.
async function passes(from, to) {
  const frame = { k: 'p', x: Math.random(), y: 0.5, a: 1 };
  from.send(frame);
  for (;;) {
    const m = await to.next();
    if (m.k === 'p') return expect(m).toEqual({ ...frame, id: from.hello.you });
  }
}
const relays = (room) => passes(room.point, room.view);

// Skips messages until one of kind `k` about `id` arrives.
async function until(client, k, id) {
  for (;;) {
    const m = await client.next(LEAVE_BOUND_MS + 5000);
    if (m.k === k && m.id === id) return m;
  }
}

// Joins again through HAProxy after the member's node went away, retrying
// as the page's client does until the proxy has somewhere to send it.
const rejoin = (code, role) =>
  waitFor(() => member(code, role).catch(() => null), { timeout: 15000, what: `a ${role} of ${code} back in` });

// Opens a room again after its node went away.
async function reopenRoom(code) {
  const point = await rejoin(code, 'point');
  const view = await rejoin(code, 'view');
  expect(view.hello.peers.map((p) => p.id)).toContain(point.hello.you);
  return { code, point, view };
}

const roomsPerNode = () => Promise.all(cluster.relays.map((r) => metric(r, 'vantelo_relay_rooms')));
const sum = (values) => values.reduce((a, b) => a + b, 0);

it('spreads rooms over the nodes, keeps each room on one, passes the client address and logs no room code', async () => {
  cluster = await startCluster();
  // From another loopback address than HAProxy's own, with a forged header
  // the proxy must drop.
  const from = { localAddress: '127.0.0.2', headers: { 'X-Forwarded-For': '203.0.113.7' } };
  const rooms = [];
  for (let i = 0; i < ROOMS; i++) rooms.push(await openRoom(roomCode(i), from));
  const perNode = await roomsPerNode();
  expect(sum(perNode)).toBe(ROOMS);
  expect(perNode.filter((n) => n > 0).length).toBeGreaterThan(1);
  await Promise.all(rooms.map(relays));

  const joins = cluster.relays.flatMap((r) => r.log().match(/ join .*/g) ?? []);
  expect(joins).toHaveLength(2 * ROOMS);
  for (const line of joins) expect(line).toMatch(/ from 127\.0\.0\.2$/);

  for (const room of rooms) for (const client of [room.point, room.view]) client.ws.close();
  // A tunnel is logged when it ends.
  const log = await waitFor(
    () => {
      const text = cluster.proxy.log();
      return (text.match(/ relays\/\S+ .* 101 /g) ?? []).length === 2 * ROOMS && text;
    },
    { what: "every tunnel in HAProxy's log" },
  );
  for (const server of cluster.proxy.names) expect(log).toContain(`relays/${server} `);
  for (const room of rooms) expect(log).not.toContain(room.code);
  expect(log).not.toMatch(/Ottilie|Bartholomew|role=/);
  expect(log.match(/ 101 .* GET "\/r\/-"$/gm)).toHaveLength(2 * ROOMS);
});

const drained = { close: { code: 1001, reason: 'server shutting down' }, exit: { code: 0, signal: null } };
const killed = { close: { code: 1006, reason: '' }, exit: { code: null, signal: 'SIGKILL' } };
describe.each([
  // A soft stop drains: every member is told, and the node exits cleanly.
  ['SIGTERM', 'alone', drained],
  // A crash: HAProxy sees the connections drop and ends the tunnels.
  ['SIGKILL', 'alone', killed],
  // With shared rooms, also a room split between the lost node and another:
  // its member there hears the other leave, and meets it again.
  ['SIGTERM', 'sharing rooms through Redis', drained],
  ['SIGKILL', 'sharing rooms through Redis', killed],
])('a node ended by %s, the nodes %s', (signal, how, { close, exit }) => {
  const shared = how !== 'alone';

  it("hands its rooms on to another node through HAProxy; other nodes' rooms never notice", async () => {
    cluster = await startCluster({ shared });
    const connections = () => Promise.all(cluster.relays.map((r) => metric(r, 'vantelo_relay_connections')));
    let split;
    let victim;
    if (shared) {
      // Its first member through HAProxy; the other straight to another
      // node, as after a node came back and took the room's code.
      const far = await member('SPLTHAPX', 'point');
      victim = (await connections()).indexOf(1);
      const other = cluster.relays[(victim + 1) % 3];
      const near = await member('SPLTHAPX', 'view', {}, other.base);
      expect(near.hello.peers.map((p) => p.id)).toEqual([far.hello.you]);
      await until(far, 'join', near.hello.you);
      split = { far, near, other };
    }
    const rooms = [];
    for (let i = 0; i < ROOMS; i++) rooms.push(await openRoom(roomCode(100 + i)));
    const before = await roomsPerNode();
    victim ??= before.indexOf(Math.max(...before));
    // The victim's rooms of these; the split room counts on both its nodes.
    const onVictim = before[victim] - (shared ? 1 : 0);

    const stopped = Date.now();
    cluster.relays[victim].child.kill(signal);
    // The split room's member on another node hears the lost member leave.
    const leaveHeard = split && until(split.near, 'leave', split.far.hello.you).then(() => Date.now() - stopped);
    expect(await cluster.relays[victim].exited).toEqual(exit);
    const moved = await waitFor(
      () => {
        const ended = rooms.filter((room) => room.point.ended && room.view.ended);
        return ended.length === onVictim && ended;
      },
      { what: `the ${onVictim} rooms of the stopped node to end` },
    );
    for (const room of moved) for (const client of [room.point, room.view]) expect(client.ended).toEqual(close);
    const states = await waitFor(
      async () => {
        const s = await cluster.proxy.serverStates();
        return s[cluster.proxy.names[victim]] === 0 && s;
      },
      { what: 'HAProxy to mark the node down' },
    );
    expect(Object.values(states).filter((state) => state === 2)).toHaveLength(2);

    const reopened = [];
    for (const room of moved) reopened.push(await reopenRoom(room.code));
    await Promise.all(reopened.map(relays));
    const stayed = rooms.filter((room) => !moved.includes(room));
    for (const room of stayed) expect([room.point.ended, room.view.ended]).toEqual([null, null]);
    await Promise.all(stayed.map(relays));

    const survivors = cluster.relays.filter((_, i) => i !== victim);
    const after = await Promise.all(survivors.map((r) => metric(r, 'vantelo_relay_rooms')));
    expect(sum(after)).toBe(ROOMS + (shared ? 1 : 0));
    // No member of a room that stayed joined again.
    const joins = await Promise.all(survivors.map((r) => metric(r, 'vantelo_relay_connections_total')));
    expect(sum(joins)).toBe(2 * ROOMS + (shared ? 1 : 0));

    if (shared) {
      const { far, near } = split;
      expect(far.ended).toEqual(close);
      expect(near.ended).toBeNull();
      // Within the bound, whether its node said goodbye or not.
      expect(await leaveHeard).toBeLessThan(LEAVE_BOUND_MS);
      const back = await rejoin('SPLTHAPX', 'point');
      expect(back.hello.peers.map((p) => p.id)).toContain(near.hello.you);
      await until(near, 'join', back.hello.you);
      await passes(back, near);
      await passes(near, back);
    }
  });
});

// Passes connections on to `port` and counts them: put on the path of a
// node's health checks, it shows how many HAProxy made.
async function countingForwarder(port) {
  const sockets = new Set();
  const server = net.createServer((incoming) => {
    forwarder.count++;
    const outgoing = net.connect(port, '127.0.0.1');
    for (const s of [incoming, outgoing]) {
      sockets.add(s);
      s.on('close', () => sockets.delete(s));
      s.on('error', () => {});
    }
    incoming.pipe(outgoing).pipe(incoming);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const forwarder = {
    count: 0,
    port: server.address().port,
    stop: () =>
      new Promise((resolve) => {
        for (const s of sockets) s.destroy();
        server.close(resolve);
      }),
  };
  return forwarder;
}

it('a node full to its cap keeps its members and passes its health checks; a newcomer waits at HAProxy for a place', async () => {
  // The relay's cap, and HAProxy's per-server maxconn below it as shipped
  // (19000 under the relay's default of 20000); the difference stands for
  // the node's share of other HAProxy instances or its own monitoring.
  const CAP = 8;
  const PROXIED = 6;
  const checks = [];
  cluster = await startCluster({
    relayArgs: ['--max-connections', String(CAP)],
    haproxy: async (relays, extra) => {
      for (const relay of relays) {
        const forwarder = await countingForwarder(relay.port);
        checks.push(forwarder);
        extra.push(forwarder.stop);
      }
      return { serverMaxconn: PROXIED, checkPorts: checks.map((c) => c.port) };
    },
  });
  // One room's members all land on one node: fill its share of HAProxy
  // first, then the rest of the node's places directly.
  const code = 'FULLNDE';
  const members = [];
  for (let i = 0; i < PROXIED; i++) members.push(await member(code, i ? 'view' : 'point'));
  const connections = await Promise.all(cluster.relays.map((r) => metric(r, 'vantelo_relay_connections')));
  const full = connections.indexOf(PROXIED);
  expect(full).toBeGreaterThanOrEqual(0);
  const node = cluster.relays[full];
  while (members.length < CAP) members.push(await member(code, 'view', {}, node.base));
  expect(await metric(node, 'vantelo_relay_connections')).toBe(CAP);

  // Anyone else who reaches the node itself is turned away; its health is
  // answered all the same.
  const refused = connect(node.base, code, 'view', 'one too many');
  await expect(refused.opened).rejects.toMatchObject({ status: 503, body: 'server full\n' });
  expect(await get(`${node.httpBase}/healthz`)).toMatchObject({ status: 200, body: 'ok\n' });

  // Long enough for HAProxy to take the node out if it failed its checks:
  // more checks than `fall` allows failures.
  const before = checks[full].count;
  await waitFor(() => checks[full].count >= before + 3, {
    timeout: 20000,
    what: 'three health checks of the full node',
  });
  expect((await cluster.proxy.serverStates())[cluster.proxy.names[full]]).toBe(2);
  expect(members.map((m) => m.ended)).toEqual(members.map(() => null));

  // A newcomer of the room through HAProxy waits in the node's queue until
  // a place comes free, then lands on the room's node.
  const newcomer = connect(cluster.proxy.base, code, 'view', 'newcomer', { ca });
  await waitFor(async () => (await cluster.proxy.queued())[cluster.proxy.names[full]] === 1, {
    what: 'the newcomer in the queue of the full node',
  });
  members.shift().ws.close();
  await newcomer.opened;
  const hello = await newcomer.next();
  expect(hello.peers.map((p) => p.id).sort()).toEqual(members.map((m) => m.hello.you).sort());
  expect(members.map((m) => m.ended)).toEqual(members.map(() => null));
  newcomer.ws.close();
});
