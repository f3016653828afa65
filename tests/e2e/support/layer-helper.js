// vantelo-layer run by a test as vantelo runs it: commands written to its
// stdin, its reports read from stdout one JSON object a line.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { stopChild, waitFor } from './app.js';

export const layerHelperBinary = () => process.env.VANTELO_LAYER_HELPER;

// Why the helper cannot run here, or null.
export function layerHelperMissing() {
  const binary = layerHelperBinary();
  if (!binary) return 'vantelo-layer is not built (Qt 5 or layer-shell-qt missing at configure time)';
  return existsSync(binary) ? null : `${binary} does not exist`;
}

// The helper logs each paint of its overlay, so that `paints()` counts them.
export async function startLayerHelper(session) {
  const child = spawn(layerHelperBinary(), [], {
    env: {
      ...session.env,
      // What an X11 parent would hand down; the helper must pick Wayland anyway.
      QT_QPA_PLATFORM: 'xcb',
      VANTELO_LAYER_LOG_PAINTS: '1',
    },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const reports = [];
  let partial = '';
  let log = '';
  child.stdout.on('data', (chunk) => {
    const parts = (partial + chunk).split('\n');
    partial = parts.pop();
    for (const line of parts) reports.push(JSON.parse(line));
  });
  let paints = 0;
  let restAfter = null;
  let partialLog = '';
  child.stderr.on('data', (chunk) => {
    log = (log + chunk).slice(-8000);
    const lines = (partialLog + chunk).split('\n');
    partialLog = lines.pop();
    for (const line of lines) {
      const paint = /^info overlay: paint (\d+) /.exec(line);
      if (paint) paints = Number(paint[1]);
      const rest = /^info overlay: at rest after paint (\d+)$/.exec(line);
      if (rest) restAfter = Number(rest[1]);
    }
  });
  const exited = new Promise((ok) => child.once('exit', (code, signal) => ok({ code, signal })));
  return {
    child,
    reports,
    log: () => log,
    // How many times the overlay has been painted so far.
    paints: () => paints,
    // Whether the overlay's frames have stopped since its last paint.
    atRest: () => restAfter === paints,
    exited,
    mark: () => reports.length,
    send(command) {
      child.stdin.write(`${JSON.stringify(command)}\n`);
    },
    sendRaw(text) {
      child.stdin.write(text);
    },
    // The first report from `from` on with every field of `fields`.
    async waitReport(fields, { from = 0, timeout = 60_000, what } = {}) {
      const matches = (report) => Object.entries(fields).every(([key, value]) => report[key] === value);
      return waitFor(
        () => {
          const found = reports.slice(from).find(matches);
          if (found) return found;
          if (child.exitCode !== null) throw new Error(`vantelo-layer exited (${child.exitCode}): ${log}`);
          return null;
        },
        { timeout, interval: 50, what: what ?? JSON.stringify(fields) },
      );
    },
    closeInput: () => child.stdin.end(),
    stop: () => stopChild(child),
  };
}
