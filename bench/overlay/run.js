// What the overlay costs while it draws: the native renderer against a bare
// web view showing the web overlay the app had before (bench/overlay/web, a
// full-window canvas redrawn every frame), under the same scripted marks, in
// the same run.
//
// Each program opens its window over the whole of a private Xvfb screen
// (1440 x 900) and runs one load from scenario.cpp on a 60 Hz tick of the
// monotonic clock: idle (nothing drawn), a moving wisp with its trail, 40
// pulses alive, 8 notes being typed. After a warm-up, the CPU of the
// program's process tree (utime + stime from /proc) and, beside it, the X
// server's are read over one window. Rounds alternate which program goes
// first; figures are medians over the rounds and ratios of those medians.
//
//   cmake --build build --target native-overlay-bench webview-overlay-bench
//   node bench/overlay/run.js [--seconds 10] [--rounds 3] [--warmup 3]
//                             [--loads idle,wisp,pulses,notes] [--json]
//                             [--baseline DIR]
//
// --baseline DIR also runs DIR/native-overlay-bench (a build of the native
// window from before a change, e.g. build-before/bench/overlay) in the same
// rounds, so that a change is measured against what it replaces under the
// same load.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { freePort, sleep, startXvfb, stopChild, webEngineEnv } from '../../tests/e2e/support/app.js';
import { servePages } from '../../tests/browser/support/pages.js';
import { percentOfCore, processTree, ticksBetween } from '../support/process-tree.js';

const options = { seconds: 10, rounds: 3, warmup: 3, loads: 'idle,wisp,pulses,notes', json: false, baseline: '' };
for (let i = 2; i < process.argv.length; i++) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options)) throw new Error(`unknown option ${process.argv[i]}`);
  if (typeof options[name] === 'boolean') options[name] = true;
  else options[name] = typeof options[name] === 'number' ? Number(process.argv[++i]) : process.argv[++i];
}
const loads = options.loads.split(',');

const build = process.env.VANTELO_BUILD_DIR || resolve('build');
const binaries = {
  native: join(build, 'bench', 'overlay', 'native-overlay-bench'),
  webview: join(build, 'bench', 'overlay', 'webview-overlay-bench'),
};
if (options.baseline) binaries.baseline = join(resolve(options.baseline), 'native-overlay-bench');
const programs = Object.keys(binaries);
for (const binary of Object.values(binaries)) {
  if (!existsSync(binary))
    throw new Error(`${binary} not found: cmake --build build --target native-overlay-bench webview-overlay-bench`);
}
// The web page's modules import the overlay's model from pages/ as they are,
// unbundled: the checkout is served as it stands.
const checkout = resolve(dirname(new URL(import.meta.url).pathname), '..', '..');

const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// One program under one load: started, warmed up, measured, ended.
async function measure(program, load, display, server, xPid) {
  const home = mkdtempSync(join(tmpdir(), 'vantelo-overlay-bench-'));
  const args = program === 'webview' ? [`${server.url}/bench/overlay/web/overlay.html`, load] : [load];
  const child = spawn(binaries[program], args, {
    env: webEngineEnv({ display, home, port: await freePort() }),
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  // Qt WebEngine's start-up chatter stays out of the report; the tail is kept
  // for an error.
  let errors = '';
  child.stderr.on('data', (chunk) => (errors = (errors + chunk).slice(-2000)));
  const lines = [];
  let wake = null;
  createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    wake?.();
  });
  const nextLine = async (what) => {
    const deadline = Date.now() + 120_000;
    while (lines.length === 0) {
      if (child.exitCode !== null)
        throw new Error(`${program} ${load} ended (${child.exitCode}) before ${what}:\n${errors}`);
      if (Date.now() > deadline) throw new Error(`${program} ${load}: no ${what} within 120 s:\n${errors}`);
      await Promise.race([new Promise((ok) => (wake = ok)), sleep(500)]);
    }
    return lines.shift();
  };
  const count = async () => {
    child.stdin.write('count\n');
    const [, frames, pixels] = (await nextLine('count')).split(' ').map(Number);
    return { frames, pixels };
  };
  try {
    if ((await nextLine('ready')) !== 'ready') throw new Error(`${program} ${load}: no ready line`);
    await sleep(options.warmup * 1000);
    const c0 = await count();
    const tree0 = processTree(child.pid);
    const x0 = processTree(xPid);
    const t0 = performance.now();
    await sleep(options.seconds * 1000);
    const tree1 = processTree(child.pid);
    const x1 = processTree(xPid);
    const elapsed = performance.now() - t0;
    const c1 = await count();
    return {
      program,
      load,
      cpu: percentOfCore(ticksBetween(tree0, tree1).total, elapsed),
      x: percentOfCore(ticksBetween(x0, x1).total, elapsed),
      framesPerSecond: ((c1.frames - c0.frames) * 1000) / elapsed,
      pixelsPerFrame: c1.frames > c0.frames ? (c1.pixels - c0.pixels) / (c1.frames - c0.frames) : 0,
    };
  } finally {
    child.stdin.end();
    await stopChild(child);
    rmSync(home, { recursive: true, force: true });
  }
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

const result = { options, loadAverage: { start: loadAverage() }, runs: [] };
const x = await startXvfb({ width: 1440, height: 900 });
const server = await servePages(checkout);
try {
  for (let round = 0; round < options.rounds; round++) {
    for (const load of loads) {
      // Each program takes each place in the order in turn.
      const order = programs.map((_, i) => programs[(i + round) % programs.length]);
      for (const program of order) {
        const run = await measure(program, load, x.display, server, x.process.pid);
        console.error(
          `round ${round + 1} ${load} ${program}: ${run.cpu.toFixed(2)} % (+ X ${run.x.toFixed(2)} %), ` +
            `${run.framesPerSecond.toFixed(1)} frames/s`,
        );
        result.runs.push({ round, ...run });
      }
    }
  }
  result.loadAverage.end = loadAverage();
} finally {
  await server.close();
  await x.stop();
}

// Report -------------------------------------------------------------------------
const of = (program, load, key) =>
  result.runs.filter((r) => r.program === program && r.load === load).map((r) => r[key]);
const cell = (values) =>
  `${median(values).toFixed(2)} (${Math.min(...values).toFixed(2)}–${Math.max(...values).toFixed(2)})`;
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(3) : '—');
const lines = [
  `| ${options.rounds} rounds of ${options.seconds} s, % of one core, median (range) | native | web view | ratio | ` +
    `X server beside native | beside web view | ratio, program + X |  native frames/s | web view frames/s |`,
  '|---|---|---|---|---|---|---|---|---|',
];
for (const load of loads) {
  const n = median(of('native', load, 'cpu'));
  const w = median(of('webview', load, 'cpu'));
  const nx = median(of('native', load, 'x'));
  const wx = median(of('webview', load, 'x'));
  lines.push(
    `| ${load} | ${cell(of('native', load, 'cpu'))} | ${cell(of('webview', load, 'cpu'))} | ${ratio(n, w)} | ` +
      `${cell(of('native', load, 'x'))} | ${cell(of('webview', load, 'x'))} | ${ratio(n + nx, w + wx)} | ` +
      `${median(of('native', load, 'framesPerSecond')).toFixed(1)} | ${median(of('webview', load, 'framesPerSecond')).toFixed(1)} |`,
  );
}
lines.push('');
// A starved program draws fewer frames and so spends less a second: the cost
// of one frame, CPU time over frames shown, tells the two apart.
lines.push('| CPU ms per frame drawn, median of the rounds | native | web view | ratio |');
lines.push('|---|---|---|---|');
const perFrame = (program, load) =>
  median(
    result.runs
      .filter((r) => r.program === program && r.load === load && r.framesPerSecond > 0)
      .map((r) => (r.cpu * 10) / r.framesPerSecond),
  );
for (const load of loads.filter((l) => l !== 'idle')) {
  const n = perFrame('native', load);
  const w = perFrame('webview', load);
  lines.push(`| ${load} | ${n.toFixed(2)} | ${w.toFixed(2)} | ${ratio(n, w)} |`);
}
if (options.baseline) {
  lines.push('');
  lines.push(
    '| the native window before (--baseline) and now, median (range) | % of one core before | now | ratio | ' +
      'frames/s before | now | CPU ms a frame before | now | ratio |',
  );
  lines.push('|---|---|---|---|---|---|---|---|---|');
  for (const load of loads.filter((l) => l !== 'idle')) {
    const b = median(of('baseline', load, 'cpu'));
    const n = median(of('native', load, 'cpu'));
    const fb = perFrame('baseline', load);
    const fn = perFrame('native', load);
    lines.push(
      `| ${load} | ${cell(of('baseline', load, 'cpu'))} | ${cell(of('native', load, 'cpu'))} | ${ratio(n, b)} | ` +
        `${median(of('baseline', load, 'framesPerSecond')).toFixed(1)} | ` +
        `${median(of('native', load, 'framesPerSecond')).toFixed(1)} | ${fb.toFixed(2)} | ${fn.toFixed(2)} | ${ratio(fn, fb)} |`,
    );
  }
}
lines.push('');
lines.push(
  'native pixels repainted per frame, median: ' +
    loads.map((load) => `${load} ${median(of('native', load, 'pixelsPerFrame')).toFixed(0)}`).join(', ') +
    ` (the screen is ${1440 * 900})`,
);
lines.push('goal: native at most 0.15 of the web view while drawing; idle about 0');
lines.push(`load average (1, 5, 15 min): start ${result.loadAverage.start}; end ${result.loadAverage.end}`);
console.log(lines.join('\n'));
if (options.json) console.log(JSON.stringify(result));
