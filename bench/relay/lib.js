// What the relay benchmarks share: starting a server and learning its port,
// a process's CPU and run-queue time, running the load generator, medians.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

// [command, argv] run on the given CPUs only (`cpus`, a taskset list such
// as "0" or "0,1") and with real-time priority (`rt`: SCHED_FIFO 10, so that
// other work on a shared machine waits for it and not the other way round;
// it needs root). chrt and taskset exec the command: the process id stays
// the command's own.
export function placed({ cpus = '', rt = false }, command, argv) {
  let out = [command, argv];
  if (cpus) out = ['taskset', ['-c', cpus, out[0], ...out[1]]];
  if (rt) out = ['chrt', ['-f', '10', out[0], ...out[1]]];
  return out;
}

// Starts `command` and resolves once its standard error says where it
// listens ("listening on 127.0.0.1:PORT").
export async function startListening(command, argv, name = command) {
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
  return { child, port, log: () => log, stop: () => stopChild(child) };
}

export async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.on('exit', r));
  child.kill('SIGKILL');
  await gone;
}

// Nanoseconds a process's threads together have run and have waited,
// runnable, for a CPU; and how many times they were put on one. From
// /proc/PID/task/*/schedstat: exact, where /proc/PID/stat counts 10 ms ticks.
export function schedstat(pid) {
  const total = [0, 0, 0];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      const fields = readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ').map(Number);
      for (let i = 0; i < 3; i++) total[i] += fields[i];
    } catch {
      // the thread ended between the listing and the read
    }
  }
  return { runNs: total[0], waitNs: total[1], slices: total[2] };
}

export const CLK_TCK = 100; // USER_HZ on Linux

// [user, system] clock ticks, all threads.
export function cpuTicks(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return [Number(fields[11]), Number(fields[12])];
}

// Runs relay-loadgen with `args`; calls `sample()` when its measured window
// opens and again when it closes, and resolves with the loadgen's figures,
// the window's length in seconds and the two samples.
export function runLoadgen(loadgen, args, sample, placement = {}) {
  const client = spawn(...placed(placement, loadgen, args), { stdio: ['ignore', 'pipe', 'inherit'] });
  let before;
  let t0;
  let result;
  let pending = '';
  return new Promise((resolve, reject) => {
    client.stdout.on('data', (d) => {
      pending += d;
      let nl;
      while ((nl = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, nl);
        pending = pending.slice(nl + 1);
        if (line === 'measuring') {
          before = sample(client.pid);
          t0 = performance.now();
        } else {
          const after = sample(client.pid);
          result = { stats: JSON.parse(line), elapsed: (performance.now() - t0) / 1000, before, after };
        }
      }
    });
    client.on('exit', (code) =>
      code === 0 && result ? resolve(result) : reject(new Error(`relay-loadgen exited with ${code}`)),
    );
  });
}

export const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

export const fmt = (v, digits = 2) => (v >= 100 ? v.toFixed(0) : v.toFixed(digits));

// "--key value" pairs from the command line.
export function parseArgs(argv) {
  return Object.fromEntries(
    argv.map((a, i, all) => (a.startsWith('--') ? [a.slice(2), all[i + 1]] : null)).filter(Boolean),
  );
}
