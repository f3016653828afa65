// Start-up time (process start to the control page's load event) and the PSS
// of the whole process tree with the three pages loaded, for vantelo and for a
// bare Qt WebEngine program with three empty views, alternating runs in one
// session. Prints medians and the ratios vantelo / bare.
//
//   node bench/startup/run.js [runs=7]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { freePort, sleep, startXvfb, waitFor } from '../../tests/e2e/support/app.js';
import { listPages, PageSession } from '../../tests/e2e/support/devtools.js';

const build = process.env.VANTELO_BUILD_DIR || resolve('build');
const programs = {
  vantelo: join(build, 'src', 'vantelo'),
  bare: join(build, 'bench', 'startup', 'bare-webengine'),
};
const runs = Number(process.argv[2] || 7);

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) || []));
  return all;
}

function treePssKiB(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
    } catch {}
  }
  return total;
}

async function measure(name, display) {
  const port = await freePort();
  const home = mkdtempSync(join(tmpdir(), 'vantelo-bench-'));
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_STATE_HOME: join(home, 'state'),
    XDG_RUNTIME_DIR: home,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: String(port),
  };
  const started = Date.now();
  const child = spawn(programs[name], [], { env, stdio: 'ignore' });
  try {
    const pages = await waitFor(async () => {
      const list = await listPages(port);
      return list.length >= 3 ? list : null;
    }, { timeout: 60_000, interval: 20, what: `${name} pages` });
    const control = pages.find((p) => /index\.html$|control/.test(p.url + p.title)) || pages[0];
    const session = await PageSession.open(control);
    const loadEnd = await waitFor(
      () => session.evaluate('performance.timing.loadEventEnd || 0'),
      { timeout: 30_000, interval: 20, what: 'load event' },
    );
    session.close();
    await sleep(3000); // let the hidden pages and the GPU thread settle
    return { startupMs: loadEnd - started, pssMiB: treePssKiB(child.pid) / 1024 };
  } finally {
    child.kill('SIGTERM');
    await new Promise((ok) => child.once('exit', ok));
    rmSync(home, { recursive: true, force: true });
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const x = await startXvfb();
const results = { vantelo: [], bare: [] };
try {
  // Alternate so that machine noise falls on both sides alike; one warm-up each.
  for (let i = 0; i <= runs; i++) {
    for (const name of i % 2 ? ['vantelo', 'bare'] : ['bare', 'vantelo']) {
      const sample = await measure(name, x.display);
      if (i > 0) results[name].push(sample);
    }
  }
} finally {
  await x.stop();
}

const summary = {};
for (const [name, samples] of Object.entries(results)) {
  summary[name] = {
    startupMs: median(samples.map((s) => s.startupMs)),
    pssMiB: median(samples.map((s) => s.pssMiB)),
  };
}
console.log(`runs: ${runs} each (after one warm-up), medians`);
console.log(`program   start-up ms   PSS MiB`);
for (const [name, s] of Object.entries(summary)) {
  console.log(`${name.padEnd(9)} ${s.startupMs.toFixed(0).padStart(11)}   ${s.pssMiB.toFixed(1).padStart(7)}`);
}
console.log(`ratio start-up vantelo/bare: ${(summary.vantelo.startupMs / summary.bare.startupMs).toFixed(2)} (goal <= 1.3)`);
console.log(`ratio PSS      vantelo/bare: ${(summary.vantelo.pssMiB / summary.bare.pssMiB).toFixed(2)} (goal <= 1.2)`);
