#!/usr/bin/env node
// A stand-in for vantelo-layer that speaks its line protocol, for tests that
// need the main process's side without a real layer shell. It announces
// itself ready with the outputs in VANTELO_LAYER_FAKE_OUTPUTS (JSON, a default
// single output otherwise), appends every line it receives to
// VANTELO_LAYER_FAKE_LOG, answers overlay requests, and passes on to vantelo
// whatever the test writes into the fifo VANTELO_LAYER_FAKE_SCRIPT (pointer
// events, outputs). A few script lines are orders instead:
//   exit N       ends it with status N, as a crash would;
//   stall        stops reading its input, as a helper caught in a loop;
//   resume       reads it again;
//   hang         stalls and ignores SIGTERM, as a helper that is truly stuck;
//   flood N K    writes N unreadable lines, every K-th of them (K > 0) a
//                well-formed message, then logs {"flooded": N}.
// Each order taken is logged as {"order": line}.
// Its first log line, {"started": pid, "fds": ..., "env": ...}, holds the
// descriptors it was started with (number -> what each points to) and its
// environment, before it opens anything beyond what Node itself does.
import { appendFileSync, openSync, readdirSync, readlinkSync } from 'node:fs';
import { Socket } from 'node:net';
import { createInterface } from 'node:readline';

function descriptors() {
  const fds = {};
  for (const fd of readdirSync('/proc/self/fd')) {
    try {
      fds[fd] = readlinkSync(`/proc/self/fd/${fd}`);
    } catch {
      // the listing's own descriptor, closed by now
    }
  }
  return fds;
}

const logPath = process.env.VANTELO_LAYER_FAKE_LOG;
const outputs = process.env.VANTELO_LAYER_FAKE_OUTPUTS
  ? JSON.parse(process.env.VANTELO_LAYER_FAKE_OUTPUTS)
  : [{ name: 'FAKE-1', x: 0, y: 0, w: 1280, h: 800, scale: 1 }];
const layerShell = process.env.VANTELO_LAYER_FAKE_SHELL !== 'false';

const say = (message) => process.stdout.write(`${JSON.stringify(message)}\n`);
const record = (line) => logPath && appendFileSync(logPath, `${line}\n`);

record(JSON.stringify({ started: process.pid, fds: descriptors(), env: process.env }));
say({ ev: 'ready', layer_shell: layerShell });
say({ ev: 'outputs', list: outputs });
process.stderr.write('fake helper up\n');

const input = createInterface({ input: process.stdin });
input.on('line', (line) => {
  record(line);
  let message;
  try {
    message = JSON.parse(line);
  } catch {
    say({ ev: 'error', message: 'protocol: not JSON' });
    return;
  }
  if (message.op === 'overlay') say({ ev: 'overlay', shown: message.show === true });
  if (message.op === 'pointer' && message.rect === null) say({ ev: 'pointer', x: null, y: null });
  if (message.op === 'quit') process.exit(0);
});
process.stdin.on('end', () => process.exit(0));

// Writes as fast as the pipe takes it.
async function flood(count, every) {
  for (let i = 1; i <= count; i += 1) {
    const line = every > 0 && i % every === 0 ? '{"ev":"from-the-future"}\n' : `garbage ${i} ${'#'.repeat(80)}\n`;
    if (!process.stdout.write(line)) await new Promise((ok) => process.stdout.once('drain', ok));
  }
  record(JSON.stringify({ flooded: count }));
}

function order(line) {
  const exit = /^exit (\d+)$/.exec(line);
  if (exit) process.exit(Number(exit[1]));
  const flooding = /^flood (\d+) (\d+)$/.exec(line);
  if (flooding) {
    flood(Number(flooding[1]), Number(flooding[2]));
  } else if (line === 'stall' || line === 'hang') {
    input.pause();
    if (line === 'hang') process.on('SIGTERM', () => {});
  } else if (line === 'resume') {
    input.resume();
  } else {
    return false;
  }
  record(JSON.stringify({ order: line }));
  return true;
}

if (process.env.VANTELO_LAYER_FAKE_SCRIPT) {
  // Read and write, so that the fifo never reports an end while the test
  // has it closed between writes. Read through the event loop (a socket on
  // the fifo), not a file stream: a file read blocks a worker thread that
  // process.exit then waits for, and the helper would outlive its app.
  const fd = openSync(process.env.VANTELO_LAYER_FAKE_SCRIPT, 'r+');
  createInterface({ input: new Socket({ fd, readable: true, writable: false }) }).on('line', (line) => {
    if (!order(line)) process.stdout.write(`${line}\n`);
  });
}
