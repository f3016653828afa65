// A private D-Bus session bus, and stand-ins on it for the desktop portal
// (tools/fake_portal.py) and GNOME Shell with Vantelo's extension
// (tools/fake_gnome_shell.py), for tests of what the program asks the desktop.
// The bus activates nothing: only the services a test starts are on it.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { stopChild, waitFor } from './app.js';

const here = dirname(fileURLToPath(import.meta.url));

// Lines of `stream` as they come, for waiting on.
function lineReader(stream) {
  const reader = { lines: [], partial: '' };
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    const parts = (reader.partial + chunk).split('\n');
    reader.partial = parts.pop();
    reader.lines.push(...parts);
  });
  return reader;
}

export async function startSessionBus() {
  const dir = mkdtempSync(join(tmpdir(), 'vantelo-bus-'));
  const config = join(dir, 'bus.conf');
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const child = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const out = lineReader(child.stdout);
  const address = await waitFor(
    () => out.lines[0] || (child.exitCode !== null ? Promise.reject(new Error('dbus-daemon exited')) : null),
    {
      what: 'the bus address',
    },
  );
  return {
    address,
    async stop() {
      await stopChild(child);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A stand-in tool on the bus at `address`, once it says it is ready.
// `calls()` lists what it was asked, as parsed JSON lines; `send(line)`
// drives it (see the tool), and `sent(line)` waits until it has acted on it.
async function startFakeService(tool, address, args = []) {
  const child = spawn('/usr/bin/python3', [join(here, '..', 'tools', tool), ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const out = lineReader(child.stdout);
  const reports = () => out.lines.map((line) => JSON.parse(line));
  await waitFor(
    () => {
      if (child.exitCode !== null) throw new Error(`${tool} exited`);
      return reports().some((r) => r.ready);
    },
    { what: tool },
  );
  const send = (line) => child.stdin.write(`${line}\n`);
  return {
    calls: () => reports().filter((r) => r.call),
    reports,
    send,
    async sent(line) {
      const seen = reports().filter((r) => r.done).length;
      send(line);
      await waitFor(() => reports().filter((r) => r.done).length > seen, { what: `${tool} to take "${line}"` });
    },
    stop: () => stopChild(child),
  };
}

export const startFakePortal = (address) => startFakeService('fake_portal.py', address);

// GNOME Shell whose Vantelo extension is `state`: missing, disabled, error or active.
export const startFakeGnomeShell = (address, state) => startFakeService('fake_gnome_shell.py', address, [state]);
