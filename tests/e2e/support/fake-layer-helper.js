#!/usr/bin/env node
// A stand-in for vantelo-layer that speaks its line protocol, for tests that
// need the main process's side without a real layer shell. It announces
// itself ready with the outputs in FAKE_LAYER_OUTPUTS (JSON, a default single
// output otherwise), appends every line it receives to FAKE_LAYER_LOG, answers
// overlay requests, and passes on to vantelo whatever the test writes into
// the fifo FAKE_LAYER_SCRIPT (pointer events, outputs); a script line
// "exit N" ends it with status N, as a crash would.
import { appendFileSync, openSync } from 'node:fs';
import { Socket } from 'node:net';
import { createInterface } from 'node:readline';

const logPath = process.env.FAKE_LAYER_LOG;
const outputs = process.env.FAKE_LAYER_OUTPUTS
  ? JSON.parse(process.env.FAKE_LAYER_OUTPUTS)
  : [{ name: 'FAKE-1', x: 0, y: 0, w: 1280, h: 800, scale: 1 }];
const layerShell = process.env.FAKE_LAYER_SHELL !== 'false';

const say = (message) => process.stdout.write(`${JSON.stringify(message)}\n`);
const record = (line) => logPath && appendFileSync(logPath, `${line}\n`);

record(`# started ${process.pid}`);
say({ ev: 'ready', layer_shell: layerShell });
say({ ev: 'outputs', list: outputs });
process.stderr.write('fake helper up\n');

createInterface({ input: process.stdin }).on('line', (line) => {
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

if (process.env.FAKE_LAYER_SCRIPT) {
  // Read and write, so that the fifo never reports an end while the test
  // has it closed between writes. Read through the event loop (a socket on
  // the fifo), not a file stream: a file read blocks a worker thread that
  // process.exit then waits for, and the helper would outlive its app.
  const fd = openSync(process.env.FAKE_LAYER_SCRIPT, 'r+');
  createInterface({ input: new Socket({ fd, readable: true, writable: false }) }).on('line', (line) => {
    const exit = /^exit (\d+)$/.exec(line);
    if (exit) process.exit(Number(exit[1]));
    process.stdout.write(`${line}\n`);
  });
}
