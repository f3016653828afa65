// CPU cost of vantelo-layer's overlay, and of the compositor showing it, on
// headless sway and KWin: one armed wisp at rest, and a wisp moving at 60 Hz.
// Each phase is measured for both helpers given, in the same run, one after
// the other on the same compositor; the figures are medians over the runs.
//
//   node bench/layer/run.js [--baseline PATH] [--runs 3] [--seconds 5] [--json]
//
// The helper measured is the build's (build/layer/vantelo-layer, or
// VANTELO_LAYER_HELPER); --baseline names another build of it to compare
// with, such as one built from an older commit. CPU is user + system time of
// the helper and every process it started, and of the compositor's own
// process (not its XWayland), as a percentage of one core.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir } from '../../tests/support/build.js';
import { stopChild, waitFor } from '../../tests/e2e/support/app.js';
import { startCompositors } from '../../tests/e2e/support/wayland.js';
import { processTree } from '../support/process-tree.js';

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const RUNS = Number(option('--runs', 3));
const SECONDS = Number(option('--seconds', 5));
const JSON_OUT = args.includes('--json');
const SIZE = { width: 1280, height: 800, scale: 2 };
const TICK = 100; // clock ticks a second (getconf CLK_TCK on Linux)

const helpers = { after: process.env.VANTELO_LAYER_HELPER || join(buildDir(), 'layer', 'vantelo-layer') };
if (option('--baseline')) helpers.before = option('--baseline');
for (const [name, path] of Object.entries(helpers)) {
  if (!existsSync(path)) throw new Error(`${name}: ${path} does not exist`);
}

const ticksOf = (pid, tree) =>
  tree ? [...processTree(pid).values()].reduce((sum, p) => sum + p.ticks, 0) : (processTree(pid).get(pid)?.ticks ?? 0);

async function startHelper(session, binary) {
  const child = spawn(binary, [], {
    env: {
      ...session.env,
      // For a baseline that still runs a web engine: as its tests ran it.
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
    },
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  const reports = [];
  let partial = '';
  child.stdout.on('data', (chunk) => {
    const parts = (partial + chunk).split('\n');
    partial = parts.pop();
    for (const line of parts) reports.push(JSON.parse(line));
  });
  const send = (command) => child.stdin.write(`${JSON.stringify(command)}\n`);
  send({ op: 'overlay', show: true });
  await waitFor(() => reports.some((r) => r.ev === 'overlay' && r.shown), { timeout: 60_000, what: 'the overlay' });
  return { child, send };
}

// CPU of the helper and the compositor over `seconds`, while `during` runs.
async function measure(helper, session, seconds, during = () => {}) {
  const start = [ticksOf(helper.child.pid, true), ticksOf(session.pid, false)];
  const began = process.hrtime.bigint();
  const stop = during();
  await new Promise((ok) => setTimeout(ok, seconds * 1000));
  stop?.();
  const wall = Number(process.hrtime.bigint() - began) / 1e9;
  const end = [ticksOf(helper.child.pid, true), ticksOf(session.pid, false)];
  return { helper: (100 * (end[0] - start[0])) / TICK / wall, compositor: (100 * (end[1] - start[1])) / TICK / wall };
}

// A wisp going round the output's centre, one event every 1/60 s.
function moving(helper) {
  let step = 0;
  const timer = setInterval(() => {
    step += 1;
    const angle = step / 30;
    helper.send({
      op: 'event',
      name: 'wisp',
      payload: { x: 0.5 + 0.3 * Math.cos(angle), y: 0.5 + 0.3 * Math.sin(angle), a: 1 },
    });
  }, 1000 / 60);
  return () => clearInterval(timer);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const results = {};
for (const compositor of ['sway', 'kwin']) {
  for (let run = 0; run < RUNS; run++) {
    for (const [name, binary] of Object.entries(helpers)) {
      const session = await startCompositors[compositor](SIZE);
      const helper = await startHelper(session, binary);
      try {
        helper.send({ op: 'event', name: 'wisp', payload: { x: 0.5, y: 0.5, a: 1 } });
        // Past the fade-in and the trail's life.
        await new Promise((ok) => setTimeout(ok, 2000));
        const rest = await measure(helper, session, SECONDS);
        const move = await measure(helper, session, SECONDS, () => moving(helper));
        for (const [phase, figures] of Object.entries({ rest, move })) {
          const key = `${compositor} ${phase} ${name}`;
          (results[key] ??= []).push(figures);
        }
      } finally {
        await stopChild(helper.child);
        await session.stop();
      }
    }
  }
}

const table = Object.entries(results).map(([key, runs]) => {
  const [compositor, phase, helper] = key.split(' ');
  return {
    compositor,
    phase,
    helper,
    helperCpu: median(runs.map((r) => r.helper)),
    compositorCpu: median(runs.map((r) => r.compositor)),
    runs: runs.length,
  };
});
if (JSON_OUT) {
  console.log(JSON.stringify(table, null, 2));
} else {
  console.log('| compositor | wisp | helper | helper CPU % | compositor CPU % |');
  console.log('|---|---|---|---|---|');
  for (const row of table)
    console.log(
      `| ${row.compositor} | ${row.phase === 'rest' ? 'armed, at rest' : 'moving at 60 Hz'} | ${row.helper} | ${row.helperCpu.toFixed(1)} | ${row.compositorCpu.toFixed(1)} |`,
    );
}
