// What sharing rooms through Redis costs a room whose members all sit on one
// node: the same load (relay-loadgen: R rooms, a 60 Hz pointer each) against
// one vantelo-relay alone and one started with --redis, alternately, with
// Redis's own count of the scripts the node ran in the measured window (one
// lease renewal per room and second, whatever the message rate) and the
// node's count of messages it published (none).
//
//   node bench/relay/local-rooms.js --relay PATH --loadgen PATH [--rooms 50] [--seconds 8] [--repeat 5]
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

const args = Object.fromEntries(
  process.argv
    .slice(2)
    .map((a, i, all) => (a.startsWith('--') ? [a.slice(2), all[i + 1]] : null))
    .filter(Boolean),
);
const rooms = Number(args.rooms ?? 50);
const seconds = Number(args.seconds ?? 8);
const repeat = Number(args.repeat ?? 5);
const CLK_TCK = 100;

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function started(child, pattern) {
  let log = '';
  return new Promise((resolve, reject) => {
    const take = (d) => {
      log += d;
      const m = pattern.exec(log);
      if (m) resolve(m);
    };
    child.stdout?.on('data', take);
    child.stderr?.on('data', take);
    child.on('exit', (code) => reject(new Error(`${child.spawnargs[0]} exited with ${code}:\n${log}`)));
  });
}

const dir = mkdtempSync(path.join(tmpdir(), 'vantelo-bench-'));
const keyFile = path.join(dir, 'key');
writeFileSync(keyFile, 'a benchmark key of enough bytes\n', { mode: 0o600 });
const redisPort = await freePort();
const redis = spawn('redis-server', ['--port', String(redisPort), '--bind', '127.0.0.1', '--save', '', '--dir', dir], {
  stdio: ['ignore', 'pipe', 'pipe'],
});
await started(redis, /Ready to accept connections/);
// Calls of EVAL (the nodes' membership scripts) so far.
function redisCalls() {
  const stats = execFileSync('redis-cli', ['-p', String(redisPort), 'info', 'commandstats']).toString();
  return { eval: Number(/cmdstat_eval:calls=(\d+)/.exec(stats)?.[1] ?? 0) };
}

async function run(withRedis) {
  const extra = withRedis ? ['--redis', `127.0.0.1:${redisPort}`, '--node', 'bench', '--hash-key-file', keyFile] : [];
  const relay = spawn(args.relay, ['--listen', '127.0.0.1:0', '--ip-rate', '1e9', '--ip-burst', '1e9', ...extra], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  // A node logs that it reached Redis after it logged its port.
  const ready = withRedis ? /listening on [\d.]+:(\d+)[\s\S]*redis \S+: connected/ : /listening on [\d.]+:(\d+)/;
  const port = Number((await started(relay, ready))[1]);
  const cpu = () => {
    const f = readFileSync(`/proc/${relay.pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return Number(f[11]) + Number(f[12]);
  };
  const client = spawn(args.loadgen, [String(port), String(rooms), '3', String(seconds)], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let cpu0, calls0, t0, line;
  let pending = '';
  await new Promise((resolve, reject) => {
    client.stdout.on('data', (d) => {
      pending += d;
      let nl;
      while ((nl = pending.indexOf('\n')) >= 0) {
        const text = pending.slice(0, nl);
        pending = pending.slice(nl + 1);
        if (text === 'measuring') {
          cpu0 = cpu();
          calls0 = redisCalls();
          t0 = performance.now();
        } else {
          const calls = redisCalls();
          line = {
            stats: JSON.parse(text),
            cpu: cpu() - cpu0,
            evals: calls.eval - calls0.eval,
          };
          line.elapsed = (performance.now() - t0) / 1000;
        }
      }
    });
    client.on('exit', (code) => (code === 0 && line ? resolve() : reject(new Error(`loadgen exited with ${code}`))));
  });
  // Messages the node published for other nodes over its whole life.
  const metrics = await (await fetch(`http://127.0.0.1:${port}/metrics`)).text();
  const published = Number(/^vantelo_relay_redis_published_total (\d+)$/m.exec(metrics)?.[1] ?? 0);
  // Stopped, not killed: a killed node's members would stay in Redis until
  // their lease ran out, and the next run's renewals would announce them gone.
  relay.kill('SIGTERM');
  await new Promise((r) => relay.on('exit', r));
  return {
    cpuUsPerMessage: (line.cpu * (1e6 / CLK_TCK)) / line.stats.received,
    evalsPerSecond: line.evals / line.elapsed,
    published,
    p50: line.stats.p50,
  };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { alone: [], redis: [] };
try {
  for (let i = 0; i < repeat; i++) {
    for (const withRedis of i % 2 ? [true, false] : [false, true]) {
      const r = await run(withRedis);
      results[withRedis ? 'redis' : 'alone'].push(r);
      console.log(`run ${i + 1}/${repeat} ${withRedis ? '--redis' : 'alone  '}: ${JSON.stringify(r)}`);
    }
  }
} finally {
  redis.kill('SIGKILL');
  rmSync(dir, { recursive: true, force: true });
}
const cpuAlone = median(results.alone.map((r) => r.cpuUsPerMessage));
const cpuRedis = median(results.redis.map((r) => r.cpuUsPerMessage));
console.log(`\n${rooms} rooms local to one node, ${rooms * 60} messages/s, medians of ${repeat}:`);
console.log(
  `CPU µs per message: alone ${cpuAlone.toFixed(2)}, with --redis ${cpuRedis.toFixed(2)}, ratio ${(cpuRedis / cpuAlone).toFixed(2)}`,
);
console.log(
  `Redis with --redis: EVAL ${median(results.redis.map((r) => r.evalsPerSecond)).toFixed(1)}/s (lease renewals), ` +
    `messages published ${Math.max(...results.redis.map((r) => r.published))}`,
);
console.log(
  `p50 ms: alone ${median(results.alone.map((r) => r.p50))}, with --redis ${median(results.redis.map((r) => r.p50))}`,
);
