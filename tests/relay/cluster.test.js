// Rooms whose members sit on different relay nodes, joined through Redis:
// they must see each other exactly as on one node.
import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { connect, join, metric, roundTrip, waitFor } from './support/relay.js';
import { sharedKeyFile, startNode, startRedis } from './support/cluster.js';

let redis;
let key;
let nodes;

beforeAll(async () => {
  redis = await startRedis();
  key = sharedKeyFile();
  nodes = [];
  for (const name of ['n1', 'n2', 'n3']) nodes.push(await startNode(redis, key.file, name));
});
afterAll(async () => {
  await Promise.all(nodes.map((n) => n.stop()));
  await redis?.stop();
  key?.remove();
});

let room = 0;
const freshCode = () => `CLSTR${'ABCDEFGHJK'[Math.floor(room / 10) % 10]}${'ABCDEFGHJK'[room++ % 10]}`;

// Skips messages until one matches.
async function until(client, predicate) {
  for (;;) {
    const m = await client.next();
    if (predicate(m)) return m;
  }
}

// A member's geo reaches Redis a moment after its node relays it: join
// again until the hello shows what the test needs.
async function joinUntil(base, code, role, name, ready) {
  return waitFor(
    async () => {
      const client = await join(base, code, role, name);
      if (ready(client.hello)) return client;
      client.ws.close();
      await client.closed;
      return null;
    },
    { what: `a hello for ${name} with every geo` },
  );
}

describe('a room split across nodes', () => {
  it('lists every member of every node with its geo in hello, and passes every kind both ways', async () => {
    const code = freshCode();
    const [n1, n2, n3] = nodes;
    const withGeo = (count) => (hello) => hello.peers.length === count && hello.peers.every((p) => p.geo);

    const host = await join(n1.base, code, 'point', 'host');
    host.send({ k: 'geo', g: { w: 1, h: 1 } });
    await roundTrip(host);
    const guest = await joinUntil(n2.base, code, 'view', 'guest', withGeo(1));
    expect(guest.hello.peers).toEqual([{ id: host.hello.you, role: 'point', name: 'host', geo: { w: 1, h: 1 } }]);
    expect(await until(host, (m) => m.k === 'join' && m.id === guest.hello.you)).toEqual({
      k: 'join',
      id: guest.hello.you,
      role: 'view',
      name: 'guest',
    });

    guest.send({ k: 'geo', g: { w: 1440, h: 900, label: 'Built-in' } });
    expect(await until(host, (m) => m.k === 'geo')).toEqual({
      k: 'geo',
      id: guest.hello.you,
      g: { w: 1440, h: 900, label: 'Built-in' },
    });
    const third = await joinUntil(n3.base, code, 'view', 'third', withGeo(2));
    // Members of other nodes are listed in the order Redis gives them, not
    // necessarily in joining order.
    const byId = (a, b) => (a.id < b.id ? -1 : 1);
    expect(third.hello.peers.sort(byId)).toEqual(
      [
        { id: host.hello.you, role: 'point', name: 'host', geo: { w: 1, h: 1 } },
        { id: guest.hello.you, role: 'view', name: 'guest', geo: { w: 1440, h: 900, label: 'Built-in' } },
      ].sort(byId),
    );
    for (const member of [host, guest]) await until(member, (m) => m.k === 'join' && m.id === third.hello.you);
    const members = [host, guest, third];
    expect(new Set(members.map((m) => m.hello.you)).size).toBe(3);
    for (const member of members) await roundTrip(member);

    const raw = new Map(members.map((m) => [m, []]));
    for (const member of members) member.ws.on('message', (d) => raw.get(member).push(d.toString()));
    const kinds = [
      { k: 'p', x: 0.25, y: 0.5, a: 1, t: 1700000000000 },
      { k: 'c', x: 0.123456789, y: 0.9, b: 2, t: 5 },
      { k: 'txt', m: 'n1', x: 0.5, y: 0.5, s: '✓ “quoted” \\ 😀', end: 0, keep: 1, t: 6 },
      { k: 'clr' },
    ];
    for (const from of members) {
      for (const message of kinds) {
        // A repeated key, odd spacing and a trailing space: it must arrive byte
        // for byte, with the sender's id added last by whichever node delivers it.
        const text = JSON.stringify(message).replace('{', '{ "k" : "ignored" , ') + ' ';
        const relayed = `${text.slice(0, -2)},"id":"${from.hello.you}"} `;
        from.send(text);
        for (const to of members.filter((m) => m !== from)) {
          expect(await to.next()).toEqual({ ...message, id: from.hello.you });
          expect(raw.get(to).shift()).toBe(relayed);
        }
      }
    }
    // A ping is answered by the sender's own node and goes nowhere else.
    for (const member of members) await roundTrip(member);
    for (const member of members) expect(member.pending()).toEqual([]);

    guest.ws.close();
    expect(await host.next()).toEqual({ k: 'leave', id: guest.hello.you });
    expect(await third.next()).toEqual({ k: 'leave', id: guest.hello.you });
    host.ws.close();
    third.ws.close();
  });

  it('refuses the 17th member counted over all nodes', async () => {
    const code = freshCode();
    const members = [];
    for (let i = 0; i < 16; i++) members.push(await join(nodes[i % 3].base, code, 'view', `m${i}`));
    expect(members.at(-1).hello.peers).toHaveLength(15);
    const refusals = await Promise.all(
      nodes.map(async (node) => {
        const late = connect(node.base, code, 'view', 'late');
        try {
          await late.opened;
        } catch (error) {
          return error.status; // the node already knew the room was full
        }
        return (await late.closed).code;
      }),
    );
    for (const answer of refusals) expect([503, 1013]).toContain(answer);
    for (const m of members) m.ws.close();
  });

  it('publishes to Redis only for rooms with members on other nodes', async () => {
    const [n1, n2] = nodes;
    const before = await metric(n1, 'vantelo_relay_redis_published_total');
    const code = freshCode();
    const host = await join(n1.base, code, 'point', 'host');
    const guest = await join(n1.base, code, 'view', 'guest');
    await host.next();
    for (let i = 0; i < 50; i++) host.send({ k: 'p', x: 0.5, y: 0.5, a: 1, t: i });
    for (let i = 0; i < 50; i++) await guest.next();
    expect(await metric(n1, 'vantelo_relay_redis_published_total')).toBe(before);

    const far = await join(n2.base, code, 'view', 'far');
    await host.next();
    await guest.next();
    for (let i = 0; i < 50; i++) host.send({ k: 'p', x: 0.5, y: 0.5, a: 1, t: i });
    for (let i = 0; i < 50; i++) await far.next();
    expect(await metric(n1, 'vantelo_relay_redis_published_total')).toBe(before + 50);
    for (const c of [host, guest, far]) c.ws.close();
  });

  it('keeps room codes out of Redis and out of the logs', async () => {
    const code = freshCode();
    const a = await join(nodes[0].base, code, 'point', 'a');
    const b = await join(nodes[1].base, code, 'view', 'b');
    await a.next();
    const keys = execFileSync('redis-cli', ['-p', String(redis.port), '--scan']).toString();
    expect(keys).toMatch(/vantelo:\{[0-9a-f]{32}\}/);
    expect(keys).not.toContain(code);
    for (const node of nodes) expect(node.log()).not.toContain(code);
    // The nodes share the key, so one room has one name in every log.
    const tag = (node, id) =>
      waitFor(() => new RegExp(`join room=(\\w+) id=${id}`).exec(node.log())?.[1], { what: 'the join line' });
    expect(await tag(nodes[0], a.hello.you)).toBe(await tag(nodes[1], b.hello.you));
    a.ws.close();
    b.ws.close();
  });
});

// What a node reads from Redis passes the checks a client's request and
// frames pass: one bad or compromised node, or anyone who can write to
// Redis, must not reach other nodes' members with what no client could send.
describe('what comes from Redis', () => {
  const redisCli = (args, input) =>
    execFileSync('redis-cli', ['-p', String(redis.port), ...args], input === undefined ? {} : { input }).toString();
  const id = (n) => n.toString(16).padStart(16, 'f');
  const head = (fields) => JSON.stringify({ node: 'rogue/00000000', ...fields });
  const message = (from, frame) => Buffer.concat([Buffer.from(`${head({ t: 'm', id: from })}\n`), Buffer.from(frame)]);
  const joinOf = (fields) => head({ t: 'j', id: id(1), role: 'view', name: 'x', ...fields });
  // A room split between two nodes, and its keys in Redis.
  let near;
  let far;
  let keys;
  beforeAll(async () => {
    const code = freshCode();
    near = await join(nodes[0].base, code, 'point', 'near');
    far = await join(nodes[1].base, code, 'view', 'far');
    await until(near, (m) => m.k === 'join' && m.id === far.hello.you);
    const members = redisCli(['--scan', '--pattern', 'vantelo:*:members']).trim().split('\n');
    const room = members.find((key) => redisCli(['hkeys', key]).includes(near.hello.you));
    const channel = room.replace(/:members$/, '');
    keys = { channel, members: room, leases: `${channel}:leases` };
  });
  afterAll(() => {
    near?.ws.close();
    far?.ws.close();
  });

  const rejected = () => metric(nodes[0], 'vantelo_relay_redis_rejected_total');
  it.each([
    ['a join whose name is a lone surrogate', () => joinOf({ name: '\ud800' })],
    ['a join whose name is longer than a request may carry', () => joinOf({ name: 'n'.repeat(100000) })],
    ['a join with an id not of the relay’s form', () => joinOf({ id: 'x"}' })],
    ['a join with an id that is not a string', () => joinOf({ id: 7 })],
    ['a join with a geo that is not an object', () => joinOf({ geo: 'big' })],
    ['a leave with an id not of the relay’s form', () => head({ t: 'l', id: '../all' })],
    [
      'a message bigger than a client may send',
      () => message(far.hello.you, `{"k":"txt","s":"${'x'.repeat(900 * 1024)}"}`),
    ],
    [
      'a message bigger than a reader’s queue',
      () => message(far.hello.you, `{"k":"txt","s":"${'x'.repeat(2 << 20)}"}`),
    ],
    [
      'a message that is not UTF-8',
      () => message(far.hello.you, Buffer.from([0x7b, 0x22, 0x6b, 0x22, 0x3a, 0xff, 0x7d])),
    ],
    ['a message that is not a JSON object', () => message(far.hello.you, '[1,2]')],
    ['a message of a kind only the relay sends', () => message(far.hello.you, '{"k":"hello","you":"x","peers":[]}')],
    ['a geo whose g is not an object', () => message(far.hello.you, '{"k":"geo","g":"big"}')],
    ['an envelope that is not JSON', () => 'not json'],
  ])('drops %s, counts it, and the members hear nothing of it', async (_, payload) => {
    const before = await rejected();
    redisCli(['-x', 'PUBLISH', keys.channel], payload());
    await waitFor(async () => (await rejected()) > before, { what: 'the message counted as dropped' });
    // The channel keeps its order: the next thing the near member hears is
    // what its peer sends now, and both still work.
    far.send({ k: 'clr' });
    expect(await near.next()).toEqual({ k: 'clr', id: far.hello.you });
    for (const member of [near, far]) await roundTrip(member);
    expect(nodes[0].log()).toMatch(/warn redis \S+: dropped from room=[0-9a-f]{8}: /);
  });

  it('drops a member record in Redis that no node could have written', async () => {
    const before = await rejected();
    const bad = joinOf({ id: id(2), name: 'n'.repeat(1000) });
    redisCli(['hset', keys.members, id(2), bad]);
    redisCli(['zadd', keys.leases, String(Date.now() + 60000), id(2)]);
    // Read at the next renewal.
    await waitFor(async () => (await rejected()) > before, { what: 'the record counted as dropped' });
    far.send({ k: 'clr' });
    expect(await near.next()).toEqual({ k: 'clr', id: far.hello.you });
    redisCli(['hdel', keys.members, id(2)]);
    redisCli(['zrem', keys.leases, id(2)]);
  });

  it('holds members of other nodes to the room’s cap', async () => {
    const before = await rejected();
    // Well-formed joins, more than the room has places for, all at once:
    // members that hold no lease in Redis are gone again a lease later.
    const joins = Array.from({ length: 20 }, (_, i) => joinOf({ id: id(100 + i), name: `m${i}` }));
    const publishAll = "for i = 1, #ARGV do redis.call('PUBLISH', KEYS[1], ARGV[i]) end";
    redisCli(['eval', publishAll, '1', keys.channel, ...joins]);
    await waitFor(async () => (await rejected()) >= before + 20 - 14, { what: 'the joins beyond the cap dropped' });
    far.send({ k: 'clr' });
    const joined = [];
    for (;;) {
      const m = await near.next();
      if (m.k === 'clr') break;
      if (m.k === 'join') joined.push(m.id);
    }
    expect(joined).toHaveLength(16 - 2);
    await roundTrip(near);
  });
});
