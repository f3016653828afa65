// Relay benchmark behind HAProxy: the room load of bench.js (R rooms, a
// "point" sending "p" at 60 Hz to a "view"), sent through HAProxy with the
// shipped relay/deploy/haproxy.cfg to one and to three relay nodes, and, when
// the relay has --redis, to three nodes sharing rooms through Redis with the
// rooms local to a node and with each room's two members on different nodes.
// The baseline, measured in the same run, is one relay reached directly.
// Usage: see bench/README.md (run through cluster.sh).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { fmt, median, parseArgs, placed, runLoadgen, schedstat, startListening, stopChild } from './lib.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = parseArgs(process.argv.slice(2));
const relayBinary = args.relay;
const loadgen = args.loadgen;
if (!relayBinary || !loadgen)
  throw new Error(
    'usage: cluster.js --relay PATH --loadgen PATH [--rooms 50,200] [--seconds 10] [--warmup 3] [--repeat 3] [--threads N] [--redis on|off] [--rt on]',
  );
const roomCounts = (args.rooms ?? '50,200').split(',').map(Number);
const seconds = Number(args.seconds ?? 10);
const warmup = Number(args.warmup ?? 3);
const repeat = Number(args.repeat ?? 3);
const threads = args.threads ? ['--threads', args.threads] : [];
// --rt on: every process of the run with real-time priority (see lib.js).
const rt = { rt: args.rt === 'on' };
const relayHelp = execFileSync(relayBinary, ['--help'], { encoding: 'utf8' });
const withRedis = (args.redis ?? (relayHelp.includes('--redis') ? 'on' : 'off')) === 'on';

const BASELINE = 'one relay, direct (baseline)';
const setups = [
  { name: BASELINE, nodes: 1 },
  { name: 'HAProxy + 1 node', nodes: 1, haproxy: true },
  { name: 'HAProxy + 3 nodes', nodes: 3, haproxy: true },
  ...(withRedis
    ? [
        { name: 'HAProxy + 3 nodes, Redis, rooms local', nodes: 3, haproxy: true, redis: true },
        { name: '3 nodes, Redis, rooms split', nodes: 3, redis: true, split: true },
      ]
    : []),
];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function httpGet(url) {
  return new Promise((resolve, reject) => {
    http
      .get(url, (res) => {
        let body = '';
        res.on('data', (d) => {
          body += d;
        });
        res.on('end', () => resolve({ status: res.statusCode, body }));
      })
      .on('error', reject);
  });
}

async function until(probe, what, timeout = 10000) {
  const deadline = Date.now() + timeout;
  while (!(await probe().catch(() => false))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

const messagesOut = async (port) =>
  Number(/^vantelo_relay_messages_out_total (\d+)$/m.exec((await httpGet(`http://127.0.0.1:${port}/metrics`)).body)[1]);

// The shipped configuration with plain WebSockets on a free port (TLS is the
// same cost for every setup and not what is measured here), `servers` as its
// nodes, its log on standard error and no chroot, user switch or daemon.
function haproxyConfig(port, servers, maxconn) {
  let text = readFileSync(path.join(here, '../../relay/deploy/haproxy.cfg'), 'utf8');
  text = text
    .replace(/^(\s+bind) .*/m, `$1 127.0.0.1:${port}`)
    .replace(/^(\s+log) \/dev\/log /m, '$1 stderr format raw ')
    .replace(/^\s+(chroot|user|group|daemon|stats socket)\b.*\n/gm, '')
    .replace(/^(\s+maxconn) \d+$/gm, `$1 ${maxconn}`);
  const lines = servers.map((p, i) => `    server relay${i + 1} 127.0.0.1:${p} id ${i + 1}`).join('\n');
  return text.replace(/(^\s+server .*\n?)+/m, `${lines}\n`);
}

async function startHaproxy(dir, servers, rooms) {
  const port = await freePort();
  const file = path.join(dir, 'haproxy.cfg');
  writeFileSync(file, haproxyConfig(port, servers, 4 * rooms + 100));
  const child = spawn(...placed(rt, 'haproxy', ['-db', '-f', file]), { stdio: ['ignore', 'ignore', 'pipe'] });
  child.stderr.resume();
  await until(async () => (await httpGet(`http://127.0.0.1:${port}/`)).status === 404, 'HAProxy');
  return { child, port, stop: () => stopChild(child) };
}

async function startRedis(dir) {
  const port = await freePort();
  const child = spawn(
    ...placed(rt, 'redis-server', [
      ...['--port', String(port), '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no', '--dir', dir],
    ]),
    { stdio: ['ignore', 'pipe', 'ignore'] },
  );
  let log = '';
  child.stdout.on('data', (d) => {
    log += d;
  });
  await until(async () => log.includes('Ready to accept connections'), 'Redis');
  return { child, port, stop: () => stopChild(child) };
}

// Starts one setup; returns the ports the load generator uses, every
// process to be measured by role, and the nodes' ports.
async function startSetup(setup, rooms, dir) {
  const started = [];
  const stopAll = () => Promise.all(started.map((p) => p.stop()));
  try {
    let redisArgs = () => [];
    if (setup.redis) {
      const redis = await startRedis(dir);
      started.push(redis);
      const keyFile = path.join(dir, 'hash-key');
      writeFileSync(keyFile, 'a key the benchmark nodes share\n', { mode: 0o600 });
      redisArgs = (i) => ['--redis', `127.0.0.1:${redis.port}`, '--node', `n${i + 1}`, '--hash-key-file', keyFile];
    }
    const nodes = [];
    for (let i = 0; i < setup.nodes; i++) {
      const node = await startListening(
        ...placed(rt, relayBinary, [
          ...['--listen', '127.0.0.1:0', '--ip-rate', '1e9', '--ip-burst', '1e9', '--max-connections', '200000'],
          ...['--idle-timeout', '3600', '--log-level', 'info', '--trust-forwarded-for', ...threads, ...redisArgs(i)],
        ]),
        'vantelo-relay',
      );
      started.push(node);
      nodes.push(node);
      if (setup.redis) await until(async () => /connected as node/.test(node.log()), 'a node to reach Redis');
    }
    const nodePorts = nodes.map((n) => n.port);
    let points = nodePorts;
    let views = nodePorts;
    const processes = { nodes: nodes.map((n) => n.child.pid) };
    if (setup.redis) processes.redis = started[0].child.pid;
    if (setup.haproxy) {
      const haproxy = await startHaproxy(dir, nodePorts, rooms);
      started.push(haproxy);
      processes.haproxy = haproxy.child.pid;
      points = [haproxy.port];
      views = [haproxy.port];
    } else if (setup.split) {
      views = nodePorts.map((_, i) => nodePorts[(i + 1) % nodePorts.length]);
    }
    return { points, views, processes, nodePorts, stop: stopAll };
  } catch (error) {
    await stopAll();
    throw error;
  }
}

async function loadRun(setup, rooms) {
  const dir = mkdtempSync(path.join(tmpdir(), 'vantelo-cluster-bench-'));
  const running = await startSetup(setup, rooms, dir);
  try {
    const { processes, nodePorts } = running;
    // CPU at once; each node's count of forwarded frames asked for at the
    // same moment and awaited afterwards.
    const sample = () => ({
      nodes: processes.nodes.map(schedstat),
      haproxy: processes.haproxy && schedstat(processes.haproxy),
      redis: processes.redis && schedstat(processes.redis),
      forwarded: Promise.all(nodePorts.map(messagesOut)),
    });
    const { stats, elapsed, before, after } = await runLoadgen(
      loadgen,
      [running.points.join(','), String(rooms), String(warmup), String(seconds), running.views.join(',')],
      sample,
      rt,
    );
    const [out0, out1] = await Promise.all([before.forwarded, after.forwarded]);
    const runUs = (key, i) =>
      (i === undefined ? after[key].runNs - before[key].runNs : after[key][i].runNs - before[key][i].runNs) / 1e3;
    const nodeUs = processes.nodes.map((_, i) => runUs('nodes', i));
    const received = stats.received;
    return {
      perSecond: received / elapsed,
      p50: stats.p50,
      p99: stats.p99,
      max: stats.max,
      relaysUs: nodeUs.reduce((x, y) => x + y, 0) / received,
      // Each node's CPU per frame it forwarded itself; nodes that forwarded
      // next to nothing (a room count that hashed few rooms there) left out.
      perNodeUs: nodeUs
        .map((us, i) => ({ us, frames: out1[i] - out0[i] }))
        .filter(({ frames }) => frames > received / (10 * processes.nodes.length))
        .map(({ us, frames }) => us / frames),
      haproxyUs: processes.haproxy ? runUs('haproxy') / received : 0,
      redisUs: processes.redis ? runUs('redis') / received : 0,
      skipped: stats.skipped,
    };
  } finally {
    await running.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

const results = {};
for (let r = 0; r < repeat; r++) {
  for (const rooms of roomCounts) {
    // Rotate the order so that drift on a shared machine hits every setup.
    const order = setups.map((_, i) => setups[(i + r) % setups.length]);
    for (const setup of order) {
      const result = await loadRun(setup, rooms);
      (results[`${setup.name}|${rooms}`] ??= []).push(result);
      process.stderr.write(`run ${r + 1}/${repeat} ${setup.name} rooms=${rooms}: ${JSON.stringify(result)}\n`);
    }
  }
}

console.log(
  `Load: ${seconds} s measured after ${warmup} s warm-up, median of ${repeat} runs; CPU from /proc/PID/task/*/schedstat; ratios against the baseline of the same run.\n`,
);
console.log(
  '| setup | rooms | messages/s | p50 ms | p99 ms | max ms | relays µs/message | × baseline | per node µs/forwarded | HAProxy µs/message | Redis µs/message | all µs/message | × baseline |',
);
console.log('|---|---|---|---|---|---|---|---|---|---|---|---|---|');
for (const rooms of roomCounts) {
  const m = (name, key) => median(results[`${name}|${rooms}`].map(key));
  const base = m(BASELINE, (x) => x.relaysUs);
  for (const { name } of setups) {
    const relaysUs = m(name, (x) => x.relaysUs);
    const all = m(name, (x) => x.relaysUs + x.haproxyUs + x.redisUs);
    const nodes = results[`${name}|${rooms}`].flatMap((x) => x.perNodeUs);
    const perNode = nodes.length ? `${fmt(Math.min(...nodes))}–${fmt(Math.max(...nodes))}` : '';
    const haproxy = m(name, (x) => x.haproxyUs);
    const redis = m(name, (x) => x.redisUs);
    console.log(
      `| ${name} | ${rooms} | ${fmt(
        m(name, (x) => x.perSecond),
        0,
      )} | ${fmt(m(name, (x) => x.p50))} | ${fmt(m(name, (x) => x.p99))} | ${fmt(m(name, (x) => x.max))} | ${fmt(relaysUs)} | ${(relaysUs / base).toFixed(2)} | ${perNode} | ${haproxy ? fmt(haproxy) : ''} | ${redis ? fmt(redis) : ''} | ${fmt(all)} | ${(all / base).toFixed(2)} |`,
    );
  }
}
