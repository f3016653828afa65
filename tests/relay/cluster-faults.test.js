// Relay nodes sharing rooms when a node or Redis fails under them: a node
// killed without a word, Redis killed and started again empty, Redis frozen
// with SIGSTOP so that its sockets stay open but silent.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { join, roundTrip, startRelay, waitFor } from './support/relay.js';
import { freePort, logCount, sharedKeyFile, startNode, startRedis } from './support/cluster.js';

// The documented bound for "leave" after a node dies: a lease (3 s) and one
// renewal period (1 s), plus delivery.
const LEAVE_BOUND_MS = 5000;
// How soon a node that was late to renew has its members back once it runs
// again: its overdue renewal runs at once and announces them; at worst it
// first finds its Redis connection stale and reconnects (0.25 s), and the
// announcement then needs a renewal period (1 s); plus delivery (1 s).
const RETURN_BOUND_MS = 250 + 1000 + 1000;
// How soon messages cross again once both nodes are back on Redis: each
// announces its members on coming back; a renewal period and delivery.
const CROSS_BOUND_MS = 1000 + 1000;
const FAULT = 'serving this node.s members alone';
const BACK = ': back; announcing';

let redis;
let key;
let nodes = [];
let clients = [];

async function cluster(count) {
  redis = await startRedis();
  key = sharedKeyFile();
  for (let i = 1; i <= count; i++) nodes.push(await startNode(redis, key.file, `n${i}`));
  return nodes;
}

async function member(node, code, role, name) {
  const client = await join(node.base, code, role, name);
  clients.push(client);
  return client;
}

// Skips messages until `id` joins.
async function until(client, id) {
  for (;;) {
    const m = await client.next();
    if (m.k === 'join' && m.id === id) return;
  }
}

// Every message a client gets from now on, for checking what it did not get.
function record(client) {
  const seen = [];
  client.ws.on('message', (d) => seen.push(JSON.parse(d.toString())));
  return seen;
}

// Sends pointer messages from `from` until `to` gets one: a split room
// works again once Redis is back and the nodes announced their members.
async function crosses(from, to) {
  await waitFor(
    async () => {
      from.send({ k: 'p', x: 0.5, y: 0.5, a: 1, t: Date.now() });
      for (const m of to.pending()) if (m.k === 'p') return true;
      return false;
    },
    { timeout: CROSS_BOUND_MS, what: 'a message to cross nodes again' },
  );
}

afterEach(async () => {
  for (const c of clients) c.ws.terminate();
  clients = [];
  await Promise.all(nodes.map((n) => n.stop()));
  nodes = [];
  await redis?.stop();
  key?.remove();
});

describe('faults under shared rooms', () => {
  it('kill -9 of a node: the other nodes announce its members as gone within the bound', async () => {
    const [n1, n2] = await cluster(2);
    const near = await member(n1, 'DEADNDE', 'point', 'near');
    const far = await member(n2, 'DEADNDE', 'view', 'far');
    expect(await near.next()).toMatchObject({ k: 'join', id: far.hello.you });

    const killed = Date.now();
    n2.child.kill('SIGKILL');
    expect(await near.next(LEAVE_BOUND_MS + 5000)).toEqual({ k: 'leave', id: far.hello.you });
    expect(Date.now() - killed).toBeLessThan(LEAVE_BOUND_MS);
    await roundTrip(near);
  });

  it('SIGTERM of a node: its members leave Redis before it exits, not a lease later', async () => {
    const [n1, n2] = await cluster(2);
    const near = await member(n1, 'DRAWNDWN', 'point', 'near');
    // Several at once: the drain ends them all in one go.
    const far = [];
    for (const name of ['a', 'b', 'c', 'd', 'e']) far.push(await member(n2, 'DRAWNDWN', 'view', name));
    await until(near, far.at(-1).hello.you);
    n2.child.kill('SIGTERM');
    expect(await n2.exited).toEqual({ code: 0, signal: null });
    const keys = execFileSync('redis-cli', ['-p', String(redis.port), '--scan', '--pattern', '*:members']).toString();
    const records = execFileSync('redis-cli', ['-p', String(redis.port), 'hkeys', keys.trim()]).toString();
    expect(records.trim().split('\n')).toEqual([near.hello.you]);
    const left = [];
    while (left.length < far.length) left.push((await near.next()).id);
    expect(left.sort()).toEqual(far.map((f) => f.hello.you).sort());
  });

  it('Redis killed and started again empty: local rooms never stop, split rooms recover without a leave', async () => {
    const [n1, n2] = await cluster(2);
    const local = [await member(n1, 'RDSLCL', 'point', 'a'), await member(n1, 'RDSLCL', 'view', 'b')];
    await local[0].next(); // b's join
    const split = [await member(n1, 'RDSSPLT', 'point', 'a'), await member(n2, 'RDSSPLT', 'view', 'b')];
    await split[0].next();
    const seen = split.map(record);

    await redis.kill();
    for (const node of [n1, n2]) await waitFor(() => logCount(node, FAULT) === 1, { what: 'the fault in the log' });
    local[0].send({ k: 'clr' });
    expect(await local[1].next()).toEqual({ k: 'clr', id: local[0].hello.you });
    await roundTrip(local[1]);

    await redis.start();
    for (const node of [n1, n2]) await waitFor(() => logCount(node, BACK) === 1, { timeout: 10000, what: 'recovery' });
    await crosses(split[0], split[1]);
    await crosses(split[1], split[0]);
    local[1].send({ k: 'clr' });
    expect(await local[0].next()).toEqual({ k: 'clr', id: local[1].hello.you });

    // Each node said once that Redis went and once that it came back,
    // however many times it retried in between.
    for (const node of [n1, n2]) {
      expect(logCount(node, FAULT)).toBe(1);
      expect(logCount(node, BACK)).toBe(1);
    }
    // Neither member saw the other leave or join again.
    for (const messages of seen) expect(messages.filter((m) => m.k === 'leave' || m.k === 'join')).toEqual([]);
  });

  it('Redis not there at start: the node serves alone, then shares its rooms once Redis comes', async () => {
    redis = await startRedis();
    key = sharedKeyFile();
    await redis.kill();
    const n1 = await startRelay(['--redis', redis.address, '--node', 'n1', '--hash-key-file', key.file]);
    nodes.push(n1);
    await waitFor(() => logCount(n1, FAULT) === 1, { what: 'the fault in the log' });
    const near = await member(n1, 'LATERDS', 'point', 'near');
    const other = await member(n1, 'LATERDS', 'view', 'other');
    expect(await near.next()).toMatchObject({ k: 'join', id: other.hello.you });

    await redis.start();
    await waitFor(() => logCount(n1, BACK) === 1, { timeout: 10000, what: 'Redis reached' });
    const n2 = await startNode(redis, key.file, 'n2');
    nodes.push(n2);
    const far = await member(n2, 'LATERDS', 'view', 'far');
    expect(far.hello.peers.map((p) => p.id).sort()).toEqual([near.hello.you, other.hello.you].sort());
    await crosses(far, near);
  });

  it('Redis frozen with SIGSTOP: a local room keeps its round trip under 50 ms throughout', async () => {
    const [n1, n2] = await cluster(2);
    const local = [await member(n1, 'STPLCL', 'point', 'a'), await member(n1, 'STPLCL', 'view', 'b')];
    await local[0].next();
    const split = [await member(n1, 'STPSPLT', 'point', 'a'), await member(n2, 'STPSPLT', 'view', 'b')];
    await split[0].next();

    redis.signal('SIGSTOP');
    // Round trips in the local room (a pointer message to the other member,
    // then a ping) through the stall, its detection and the retries that
    // follow, while the split room keeps sending towards the frozen Redis.
    // An I/O thread waiting on Redis would hold every one of them up for
    // seconds; a busy test machine delays one now and then. So the bound
    // holds for each round trip, and one that misses it is measured again
    // at once: the test fails when three in a row miss it.
    const slow = [];
    let streak = 0;
    let after = 0;
    for (let i = 0; after < 40; i++) {
      if (logCount(n1, FAULT) === 1 && logCount(n2, FAULT) === 1) after++;
      split[0].send({ k: 'p', x: 0.5, y: 0.5, a: 1, t: i });
      const start = performance.now();
      local[0].send({ k: 'p', x: 0.1, y: 0.2, a: 1, t: i });
      expect(await local[1].next()).toMatchObject({ k: 'p', t: i });
      await roundTrip(local[0]);
      const took = performance.now() - start;
      streak = took < 50 ? 0 : streak + 1;
      if (took >= 50) slow.push(Math.round(took));
      expect(streak, `round trips over 50 ms: ${slow.join(', ')}`).toBeLessThan(3);
      if (!streak) await new Promise((resolve) => setTimeout(resolve, 20));
    }

    redis.signal('SIGCONT');
    for (const node of [n1, n2]) await waitFor(() => logCount(node, BACK) === 1, { timeout: 15000, what: 'recovery' });
    // Redis's clock ran on while it was frozen: every lease ran out, and
    // the node that came back first announced the other's members as gone.
    // They are back as soon as their own node is.
    await crosses(split[0], split[1]);
    await crosses(split[1], split[0]);
  });

  it('a node paused past its lease: its member leaves, then is back with join the moment the node runs again', async () => {
    const [n1, n2] = await cluster(2);
    const near = await member(n1, 'PAUSEDND', 'point', 'near');
    const far = await member(n2, 'PAUSEDND', 'view', 'far');
    await until(near, far.hello.you);
    const seen = [];
    near.ws.on('message', (d) => seen.push({ at: Date.now(), m: JSON.parse(d.toString()) }));
    const about = (k) => seen.find((e) => e.m.k === k && e.m.id === far.hello.you);
    const pointers = () => seen.filter((e) => e.m.k === 'p');
    // The far member points every 100 ms throughout, as a host does.
    let sent = 0;
    const pointer = setInterval(() => far.send({ k: 'p', x: 0.5, y: 0.5, a: 1, t: sent++ }), 100);
    try {
      await waitFor(() => pointers().length > 0, { what: 'pointer messages to cross' });
      const stopped = Date.now();
      n2.child.kill('SIGSTOP');
      const leave = await waitFor(() => about('leave'), { timeout: LEAVE_BOUND_MS + 5000, what: 'the leave' });
      n2.child.kill('SIGCONT');
      const resumed = Date.now();
      const join = await waitFor(() => about('join'), { timeout: 20000, what: 'the member back' });
      const flowing = await waitFor(() => pointers().find((e) => e.at >= join.at), {
        timeout: 20000,
        what: 'pointer messages after the join',
      });
      const last = sent + 10;
      await waitFor(() => pointers().some((e) => e.m.t >= last), { timeout: 5000, what: 'the last pointer messages' });
      clearInterval(pointer);
      const dropped = last - pointers().filter((e) => e.m.t < last).length;
      console.log(
        `paused ${resumed - stopped} ms (leave after ${leave.at - stopped} ms); back with join ` +
          `${join.at - resumed} ms and pointer ${flowing.at - resumed} ms after resuming; ${dropped} of ${last} dropped`,
      );
      expect(join.m).toEqual({ k: 'join', id: far.hello.you, role: 'view', name: 'far' });
      expect(join.at - resumed).toBeLessThan(RETURN_BOUND_MS);
      expect(flowing.at - resumed).toBeLessThan(RETURN_BOUND_MS);
      // What was lost is what was sent while the member was away, no more.
      expect(dropped).toBeLessThanOrEqual(Math.ceil((resumed - stopped + RETURN_BOUND_MS) / 100));
      // From its join on, none of its messages is missing.
      const after = pointers()
        .filter((e) => e.at >= join.at)
        .map((e) => e.m.t);
      expect(after).toEqual(after.map((_, i) => after[0] + i));
    } finally {
      clearInterval(pointer);
    }
  });
});

// The shared key's file: read no further than a key can be long, refused when
// others could change it or it is no file at all, a warning when they can
// read it.
describe('the hash key file', () => {
  const key = 'a key shared by every node of the test\n';
  const file =
    (mode, content = key) =>
    (dir) => {
      const at = path.join(dir, 'hash-key');
      writeFileSync(at, content);
      chmodSync(at, mode);
      return at;
    };
  const refused = 'exited with 1 before listening';
  it.each([
    ['writable by others', file(0o666), refused, 'can be written by its group or others \\(mode 0666\\)'],
    ['writable by its group', file(0o620), refused, 'can be written by its group or others \\(mode 0620\\)'],
    ['a device that never ends', () => '/dev/zero', refused, 'is not a regular file'],
    ['a directory', (dir) => dir, refused, 'is not a regular file'],
    [
      'a FIFO no one writes to',
      (dir) => {
        execFileSync('mkfifo', ['-m', '600', path.join(dir, 'fifo')]);
        return path.join(dir, 'fifo');
      },
      refused,
      'is not a regular file',
    ],
    ['longer than a key', file(0o600, 'k'.repeat(5000)), refused, 'is longer than 4096 bytes'],
    ['too short', file(0o600, 'short\n'), refused, 'is too short'],
    [
      'readable by others',
      file(0o644),
      'started',
      'warn the hash key \\S+ can be read by its group or others \\(mode 0644\\)',
    ],
    ['readable by its owner alone', file(0o600), 'started', null],
  ])('%s', async (_, make, outcome, says) => {
    const dir = mkdtempSync(path.join(tmpdir(), 'vantelo-keyfile-'));
    const args = ['--redis', `127.0.0.1:${await freePort()}`, '--node', 'n1', '--hash-key-file', make(dir)];
    try {
      if (outcome === refused) {
        await expect(startRelay(args)).rejects.toThrow(new RegExp(`${refused}:\\n.*error the hash key \\S+ ${says}`));
        return;
      }
      const relay = await startRelay(args);
      nodes.push(relay);
      await roundTrip(await member(relay, 'KEYFLE', 'point', 'a'));
      if (says) expect(relay.log()).toMatch(new RegExp(says));
      else expect(relay.log()).not.toMatch(/ warn the hash key/);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
