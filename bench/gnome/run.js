// CPU of GNOME Shell drawing the guest's overlay through the extension, in a
// headless shell (the e2e tests' rig) over a full-screen native window:
// the overlay shown with nothing moving (the baseline), a wisp circling at
// 60 events a second with its trail, and 8 notes being typed (one character
// into one of them at every 1/60 s tick, in turn). Every phase in the same
// shell, one after the other, in each run; medians over the runs.
//
//   node bench/gnome/run.js [--runs 3] [--seconds 5] [--json]
//
// CPU is user + system time of the gnome-shell process, in per cent of one
// core; the commands reach it over the session bus as the app's would.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ShellClient, gnomeShellMissing, leaveOverview, startGnomeShell } from '../../tests/e2e/support/gnome-shell.js';
import { startTestWindow } from '../../tests/e2e/support/wayland-clients.js';
import { processTree } from '../support/process-tree.js';

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const RUNS = Number(option('--runs', 3));
const SECONDS = Number(option('--seconds', 5));
const JSON_OUT = args.includes('--json');
const TICK = 100; // clock ticks a second (getconf CLK_TCK on Linux)
const TOKEN = '7a'.repeat(32);

const missing = gnomeShellMissing();
if (missing) {
  console.error(`bench/gnome: ${missing}`);
  process.exit(1);
}

const ticksOf = (pid) => processTree(pid).get(pid)?.ticks ?? 0;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The loads, each a function of the tick number giving the lines to send.
const LOADS = {
  idle: () => [],
  wisp: (step) => {
    const angle = step / 30;
    return [
      { op: 'event', name: 'wisp', payload: { x: 0.5 + 0.3 * Math.cos(angle), y: 0.5 + 0.3 * Math.sin(angle), a: 1 } },
    ];
  },
  notes: (step) => {
    const id = step % 8;
    const typed = Math.floor(step / 8) % 60;
    const text = 'the quick brown fox jumps over the lazy dog; '.repeat(2).slice(0, typed);
    return [
      {
        op: 'event',
        name: 'text',
        payload: { m: `n${id}`, x: 0.05 + 0.11 * id, y: 0.1 + 0.1 * id, s: text, end: 0, keep: 0 },
      },
    ];
  },
};

// CPU of the shell over `seconds` while `load` runs at 60 ticks a second.
async function measure(shell, app, load, seconds) {
  let step = 0;
  let sending = Promise.resolve();
  const timer = setInterval(() => {
    step += 1;
    for (const line of LOADS[load](step)) sending = sending.then(() => app.send(line));
  }, 1000 / 60);
  const start = ticksOf(shell.pid);
  const began = process.hrtime.bigint();
  await new Promise((ok) => setTimeout(ok, seconds * 1000));
  const end = ticksOf(shell.pid);
  const wall = Number(process.hrtime.bigint() - began) / 1e9;
  clearInterval(timer);
  await sending;
  return (100 * (end - start)) / TICK / wall;
}

const results = { idle: [], wisp: [], notes: [] };
for (let run = 0; run < RUNS; run += 1) {
  const shell = await startGnomeShell();
  try {
    writeFileSync(join(shell.runtimeDir, 'shell-token'), TOKEN, { mode: 0o600 });
    const input = await new ShellClient(shell.env, { screenshots: true }).ready();
    await input.must({ do: 'input' });
    const window = await startTestWindow(shell, { fullscreen: true, color: '2050c0', timeout: 60_000 });
    await leaveOverview(input, window);
    // The pointer out of the way, as a guest's would be.
    await input.must({ do: 'move', x: 5, y: 5 });
    const app = await new ShellClient(shell.env).ready();
    await app.must({ do: 'open', token: TOKEN });
    await app.send({ op: 'overlay', show: true });
    // Let the start-up settle before the baseline.
    await new Promise((ok) => setTimeout(ok, 2000));
    for (const load of ['idle', 'wisp']) results[load].push(await measure(shell, app, load, SECONDS));
    // The wisp fades out before the notes, so that they are measured alone.
    await app.send({ op: 'event', name: 'wisp', payload: { x: 0.5, y: 0.5, a: 0 } });
    await new Promise((ok) => setTimeout(ok, 2000));
    results.notes.push(await measure(shell, app, 'notes', SECONDS));
    await app.stop();
    await input.stop();
    await window.stop();
  } finally {
    await shell.stop();
  }
}

const figures = Object.fromEntries(Object.entries(results).map(([load, values]) => [load, median(values)]));
if (JSON_OUT) {
  console.log(JSON.stringify({ runs: RUNS, seconds: SECONDS, results, medians: figures }));
} else {
  console.log(`gnome-shell CPU, % of one core, medians of ${RUNS} runs of ${SECONDS} s`);
  for (const [load, value] of Object.entries(figures)) {
    const above = load === 'idle' ? '' : ` (${(value - figures.idle).toFixed(1)} above idle)`;
    console.log(`${load.padEnd(6)} ${value.toFixed(1)}${above}`);
  }
}
