// Relay benchmark: the C++ vantelo-relay against the Node.js relay on `ws`
// (node-relay.js), side by side in one run, on loopback.
//
// Load: R rooms, each with a "point" client sending "p" at 60 Hz and a
// "view" client receiving it. Idle: N connections that only joined.
// Usage: see bench/README.md (run through run.sh, which raises ulimit -n).
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';
import { CLK_TCK, cpuTicks, fmt, median, parseArgs, placed, runLoadgen, schedstat, startListening } from './lib.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = parseArgs(process.argv.slice(2));
const relayBinary = args.relay;
const loadgen = args.loadgen;
if (!relayBinary || !loadgen)
  throw new Error(
    'usage: bench.js --relay PATH --loadgen PATH [--rooms 50,200] [--seconds 10] [--warmup 3] [--repeat 3] [--idle 10000] [--threads 1,2] [--relay-cpus 0] [--loadgen-cpus 1] [--rt on]',
  );
const roomCounts = (args.rooms ?? '50,200').split(',').map(Number);
const seconds = Number(args.seconds ?? 10);
const warmup = Number(args.warmup ?? 3);
const repeat = Number(args.repeat ?? 3);
const idleCount = Number(args.idle ?? 10000);
// I/O thread counts to run the C++ relay with, each as a relay of its own
// in the tables; without the option, the relay's default only.
const threadCounts = args.threads ? args.threads.split(',').map(Number) : [null];
// CPUs (taskset lists) for the relays and the load generator, to keep them
// apart or together; unset, the scheduler places them. --rt on runs both
// with real-time priority, ahead of whatever else the machine runs.
const rt = args.rt === 'on';
const relayPlace = { cpus: args['relay-cpus'], rt };
const loadgenPlace = { cpus: args['loadgen-cpus'], rt };

const PAGE = 4096;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const cppRelay = (threads) => (listen) => [
  relayBinary,
  [
    '--listen',
    listen,
    '--ip-rate',
    '1e9',
    '--ip-burst',
    '1e9',
    '--ip-connections',
    '1000000',
    '--max-connections',
    '200000',
    '--idle-timeout',
    '3600',
    ...(threads ? ['--threads', String(threads)] : []),
    ...(process.env.RELAY_EXTRA ?? '').split(' ').filter(Boolean),
  ],
];
const relays = {
  ...Object.fromEntries(
    threadCounts.map((n) => [`vantelo-relay (C++${n ? `, ${n} thread${n > 1 ? 's' : ''}` : ''})`, cppRelay(n)]),
  ),
  'Node.js ws relay': (listen) => [process.execPath, [path.join(here, 'node-relay.js'), '--listen', listen]],
};

async function startRelay(name) {
  const [command, argv] = relays[name]('127.0.0.1:0');
  const { child, port, stop } = await startListening(...placed(relayPlace, command, argv), name);
  return {
    child,
    port,
    base: `ws://127.0.0.1:${port}`,
    rssBytes() {
      return Number(readFileSync(`/proc/${child.pid}/statm`, 'utf8').split(' ')[1]) * PAGE;
    },
    stop,
  };
}

function open(base, code, role, onMessage) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`${base}/r/${code}?role=${role}&name=${role === 'point' ? 'host' : 'guest'}&hint=oc`, {
      perMessageDeflate: false,
    });
    ws.once('open', () => resolve(ws));
    ws.once('error', reject);
    if (onMessage) ws.on('message', onMessage);
  });
}

// Room codes from the code alphabet, distinct per index.
function roomCode(i) {
  const alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
  let code = 'BNCH';
  for (let k = 0; k < 6; k++, i = Math.floor(i / 32)) code += alphabet[i % 32];
  return code;
}

async function inBatches(count, size, make) {
  const out = [];
  for (let i = 0; i < count; i += size)
    out.push(...(await Promise.all(Array.from({ length: Math.min(size, count - i) }, (_, k) => make(i + k)))));
  return out;
}

// The load itself comes from relay-loadgen (C++), so that the client's own
// cost does not swamp the latency of either relay.
async function loadRun(name, rooms) {
  const relay = await startRelay(name);
  try {
    const sample = (loadgenPid) => ({
      ticks: cpuTicks(relay.child.pid),
      relay: schedstat(relay.child.pid),
      loadgen: schedstat(loadgenPid),
    });
    const { stats, elapsed, before, after } = await runLoadgen(
      loadgen,
      [String(relay.port), String(rooms), String(warmup), String(seconds)],
      sample,
      loadgenPlace,
    );
    const [user, system] = [0, 1].map((i) => after.ticks[i] - before.ticks[i]);
    const waitedMsPerS = (who) => (after[who].waitNs - before[who].waitNs) / 1e6 / elapsed;
    return {
      perSecond: stats.received / elapsed,
      p50: stats.p50,
      p99: stats.p99,
      max: stats.max,
      // Exact run time from schedstat; the user share from clock ticks.
      cpuPerMessageUs: (after.relay.runNs - before.relay.runNs) / 1e3 / stats.received,
      userCpuPerMessageUs: (user * (1e6 / CLK_TCK)) / stats.received,
      tickCpuPerMessageUs: ((user + system) * (1e6 / CLK_TCK)) / stats.received,
      relayWaitMsPerS: waitedMsPerS('relay'),
      loadgenWaitMsPerS: waitedMsPerS('loadgen'),
      wakeupsPerMessage: (after.relay.slices - before.relay.slices) / stats.received,
      relayCorePercent: (after.relay.runNs - before.relay.runNs) / 1e7 / elapsed,
      loadgenCorePercent: (after.loadgen.runNs - before.loadgen.runNs) / 1e7 / elapsed,
      rssPerConnectionKiB: relay.rssBytes() / (2 * rooms) / 1024,
      received: stats.received,
      skipped: stats.skipped,
    };
  } finally {
    await relay.stop();
  }
}

async function idleRun(name, count) {
  const relay = await startRelay(name);
  try {
    await sleep(200);
    const before = relay.rssBytes();
    const sockets = await inBatches(count, 250, (i) => open(relay.base, roomCode(i >> 1), i % 2 ? 'view' : 'point'));
    await sleep(2000);
    const rss = relay.rssBytes();
    for (const ws of sockets) ws.terminate();
    return { count: sockets.length, rssMiB: rss / 2 ** 20, perConnectionKiB: (rss - before) / sockets.length / 1024 };
  } finally {
    await relay.stop();
  }
}

const names = Object.keys(relays);
const results = {};
for (let r = 0; r < repeat; r++) {
  for (const rooms of roomCounts) {
    // Alternate which relay goes first so drift on a shared machine hits both.
    for (const name of r % 2 ? [...names].reverse() : names) {
      const result = await loadRun(name, rooms);
      (results[`${name}|${rooms}`] ??= []).push(result);
      process.stderr.write(`run ${r + 1}/${repeat} ${name} rooms=${rooms}: ${JSON.stringify(result)}\n`);
    }
  }
}

console.log(
  `Load: ${seconds} s measured after ${warmup} s warm-up, median of ${repeat} runs; latency = receive time minus t.\n`,
);
console.log(
  '| relay | rooms | messages/s | p50 ms | p99 ms | max ms | CPU µs/message | of which user µs | RSS/connection KiB | relay wake-ups/message | relay waited for a CPU, ms/s | load generator waited, ms/s | relay, % of a core | load generator, % of a core |',
);
console.log('|---|---|---|---|---|---|---|---|---|---|---|---|---|---|');
const node = names[names.length - 1];
for (const rooms of roomCounts) {
  const m = (name, key) => median(results[`${name}|${rooms}`].map((x) => x[key]));
  for (const name of names) {
    console.log(
      `| ${name} | ${rooms} | ${fmt(m(name, 'perSecond'), 0)} | ${fmt(m(name, 'p50'))} | ${fmt(m(name, 'p99'))} | ${fmt(m(name, 'max'))} | ${fmt(m(name, 'cpuPerMessageUs'))} | ${fmt(m(name, 'userCpuPerMessageUs'))} | ${fmt(m(name, 'rssPerConnectionKiB'), 1)} | ${fmt(m(name, 'wakeupsPerMessage'))} | ${fmt(m(name, 'relayWaitMsPerS'), 1)} | ${fmt(m(name, 'loadgenWaitMsPerS'), 1)} | ${fmt(m(name, 'relayCorePercent'), 1)} | ${fmt(m(name, 'loadgenCorePercent'), 1)} |`,
    );
  }
  for (const name of names.slice(0, -1)) {
    const ratio = (key) => (m(name, key) / m(node, key)).toFixed(2);
    console.log(
      `| ratio ${name} / Node | ${rooms} | | | | | ${ratio('cpuPerMessageUs')} | ${ratio('userCpuPerMessageUs')} | ${ratio('rssPerConnectionKiB')} | | | | | |`,
    );
  }
}

if (idleCount > 0) {
  console.log(`\nIdle: ${idleCount} connections (${idleCount / 2} rooms of two), RSS 2 s after the last joined.\n`);
  console.log('| relay | connections | RSS MiB | KiB per connection (above empty start) |');
  console.log('|---|---|---|---|');
  for (const name of names) {
    const idle = await idleRun(name, idleCount);
    process.stderr.write(`idle ${name}: ${JSON.stringify(idle)}\n`);
    console.log(`| ${name} | ${idle.count} | ${fmt(idle.rssMiB, 1)} | ${fmt(idle.perConnectionKiB, 1)} |`);
  }
}
