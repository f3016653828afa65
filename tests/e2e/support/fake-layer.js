// The stand-in layer helper (fake-layer-helper.js) as a test drives it: the
// environment that makes vantelo start it, what it received, and the fifo
// through which the test makes it speak or misbehave.
import { execFileSync } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, openSync, readFileSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './app.js';

const FAKE = fileURLToPath(new URL('./fake-layer-helper.js', import.meta.url));

// One fake helper's world: where it logs what it receives, and the fifo the
// test speaks through it with. `outputs`: the outputs it reports.
export function fakeHelper(outputs) {
  const dir = mkdtempSync(join(tmpdir(), 'vantelo-fake-layer-'));
  const script = join(dir, 'script');
  execFileSync('mkfifo', [script]);
  const log = join(dir, 'received');
  let fd = null;
  return {
    env: {
      VANTELO_LAYER_HELPER: FAKE,
      VANTELO_LAYER_FAKE_LOG: log,
      VANTELO_LAYER_FAKE_SCRIPT: script,
      VANTELO_LAYER_FAKE_OUTPUTS: JSON.stringify(outputs),
    },
    // Every line the helpers received, parsed, and what they noted
    // themselves: `started` (with the pid) at each start, `flooded`.
    received: () =>
      existsSync(log)
        ? readFileSync(log, 'utf8')
            .split('\n')
            .filter(Boolean)
            .map((line) => JSON.parse(line))
        : [],
    // Makes the helper write `message` (an object) to vantelo, or gives it an
    // order (a string: "exit N", "stall", "flood N K"; see fake-layer-helper.js).
    tell(message) {
      // Read and write, so that opening never waits for the helper.
      fd ??= openSync(script, 'r+');
      writeSync(fd, `${typeof message === 'string' ? message : JSON.stringify(message)}\n`);
    },
    cleanup() {
      if (fd !== null) closeSync(fd);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Waits for a received line matching `fields` at or after index `from`;
// resolves with its index.
export async function waitReceived(helper, fields, from = 0) {
  // Key order is the helper's business, not the test's.
  const canonical = (value) =>
    value && typeof value === 'object'
      ? Object.fromEntries(
          Object.keys(value)
            .sort()
            .map((key) => [key, canonical(value[key])]),
        )
      : value;
  const matches = (line) =>
    Object.entries(fields).every(
      ([key, value]) => JSON.stringify(canonical(line[key])) === JSON.stringify(canonical(value)),
    );
  return waitFor(
    () => {
      const index = helper.received().findIndex((line, i) => i >= from && matches(line));
      return index >= 0 ? index + 1 : null;
    },
    {
      what: `the helper to receive ${JSON.stringify(fields)}; it got ${JSON.stringify(helper.received().slice(from))}`,
    },
  ).then((n) => n - 1);
}
