// Relay benchmark: the C++ vantelo-relay against the Node.js relay on `ws`
// (node-relay.js), side by side in one run, on loopback.
//
// Load: R rooms, each with a "point" client sending "p" at 60 Hz and a
// "view" client receiving it. Idle: N connections that only joined.
// Usage: see bench/README.md (run through run.sh, which raises ulimit -n).
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import WebSocket from 'ws';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = Object.fromEntries(
  process.argv
    .slice(2)
    .map((a, i, all) => (a.startsWith('--') ? [a.slice(2), all[i + 1]] : null))
    .filter(Boolean),
);
const relayBinary = args.relay;
const loadgen = args.loadgen;
if (!relayBinary || !loadgen)
  throw new Error(
    'usage: bench.js --relay PATH --loadgen PATH [--rooms 50,200] [--seconds 10] [--warmup 3] [--repeat 3] [--idle 10000]',
  );
const roomCounts = (args.rooms ?? '50,200').split(',').map(Number);
const seconds = Number(args.seconds ?? 10);
const warmup = Number(args.warmup ?? 3);
const repeat = Number(args.repeat ?? 3);
const idleCount = Number(args.idle ?? 10000);

const CLK_TCK = 100; // USER_HZ on Linux
const PAGE = 4096;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const relays = {
  'vantelo-relay (C++)': (listen) => [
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
      ...(process.env.RELAY_EXTRA ?? '').split(' ').filter(Boolean),
    ],
  ],
  'Node.js ws relay': (listen) => [process.execPath, [path.join(here, 'node-relay.js'), '--listen', listen]],
};

async function startRelay(name) {
  const [command, argv] = relays[name]('127.0.0.1:0');
  const child = spawn(command, argv, { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  const port = await new Promise((resolve, reject) => {
    child.stderr.on('data', (d) => {
      log += d;
      const m = /listening on [\d.]+:(\d+)/.exec(log);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', (code) => reject(new Error(`${name} exited with ${code}: ${log}`)));
  });
  return {
    child,
    base: `ws://127.0.0.1:${port}`,
    // [user, system] clock ticks, all threads.
    cpuTicks() {
      const fields = readFileSync(`/proc/${child.pid}/stat`, 'utf8').split(') ')[1].split(' ');
      return [Number(fields[11]), Number(fields[12])];
    },
    rssBytes() {
      return Number(readFileSync(`/proc/${child.pid}/statm`, 'utf8').split(' ')[1]) * PAGE;
    },
    async stop() {
      child.kill('SIGKILL');
      await new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.on('exit', r)));
    },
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
    const port = new URL(relay.base).port;
    const client = spawn(loadgen, [port, String(rooms), String(warmup), String(seconds)], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let cpu0;
    let t0;
    let result;
    let pending = '';
    await new Promise((resolve, reject) => {
      client.stdout.on('data', (d) => {
        pending += d;
        let nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
          const line = pending.slice(0, nl);
          pending = pending.slice(nl + 1);
          if (line === 'measuring') {
            cpu0 = relay.cpuTicks();
            t0 = performance.now();
          } else {
            const cpu1 = relay.cpuTicks();
            const elapsed = (performance.now() - t0) / 1000;
            const stats = JSON.parse(line);
            result = {
              perSecond: stats.received / elapsed,
              p50: stats.p50,
              p99: stats.p99,
              max: stats.max,
              cpuPerMessageUs: ((cpu1[0] + cpu1[1] - cpu0[0] - cpu0[1]) * (1e6 / CLK_TCK)) / stats.received,
              userCpuPerMessageUs: ((cpu1[0] - cpu0[0]) * (1e6 / CLK_TCK)) / stats.received,
              rssPerConnectionKiB: relay.rssBytes() / (2 * rooms) / 1024,
              received: stats.received,
              skipped: stats.skipped,
            };
          }
        }
      });
      client.on('exit', (code) =>
        code === 0 && result ? resolve() : reject(new Error(`relay-loadgen exited with ${code}`)),
      );
    });
    return result;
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

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (v, digits = 2) => (v >= 100 ? v.toFixed(0) : v.toFixed(digits));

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
  '| relay | rooms | messages/s | p50 ms | p99 ms | max ms | CPU µs/message | of which user µs | RSS/connection KiB |',
);
console.log('|---|---|---|---|---|---|---|---|---|');
for (const rooms of roomCounts) {
  for (const name of names) {
    const runs = results[`${name}|${rooms}`];
    const m = (key) => median(runs.map((x) => x[key]));
    console.log(
      `| ${name} | ${rooms} | ${fmt(m('perSecond'), 0)} | ${fmt(m('p50'))} | ${fmt(m('p99'))} | ${fmt(m('max'))} | ${fmt(m('cpuPerMessageUs'))} | ${fmt(m('userCpuPerMessageUs'))} | ${fmt(m('rssPerConnectionKiB'), 1)} |`,
    );
  }
  const ratio = (key) => {
    const [cpp, node] = names.map((name) => median(results[`${name}|${rooms}`].map((x) => x[key])));
    return (cpp / node).toFixed(2);
  };
  console.log(
    `| ratio C++/Node | ${rooms} | | | | | ${ratio('cpuPerMessageUs')} | ${ratio('userCpuPerMessageUs')} | ${ratio('rssPerConnectionKiB')} |`,
  );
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
