// Relay nodes sharing rooms through a real redis-server, all on loopback and
// started by the tests.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startRelay, waitFor } from './relay.js';

export async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// A redis-server without persistence in a temporary folder. `restart`
// starts a fresh one (empty, as after a crash) on the same port.
export async function startRedis() {
  const dir = mkdtempSync(path.join(tmpdir(), 'vantelo-redis-'));
  const port = await freePort();
  let child;
  const redis = {
    port,
    address: `127.0.0.1:${port}`,
    async start() {
      child = spawn(
        'redis-server',
        ['--port', String(port), '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no', '--dir', dir],
        { stdio: ['ignore', 'pipe', 'pipe'] },
      );
      let log = '';
      redis.exited = new Promise((resolve) => child.on('exit', resolve));
      await new Promise((resolve, reject) => {
        child.stdout.on('data', (d) => {
          log += d;
          if (log.includes('Ready to accept connections')) resolve();
        });
        redis.exited.then(() => reject(new Error(`redis-server exited:\n${log}`)));
      });
    },
    signal: (name) => child.kill(name),
    async kill() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGCONT');
        child.kill('SIGKILL');
      }
      await redis.exited;
    },
    async stop() {
      await redis.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
  await redis.start();
  return redis;
}

// The key the nodes share for hiding room codes.
export function sharedKeyFile() {
  const dir = mkdtempSync(path.join(tmpdir(), 'vantelo-key-'));
  const file = path.join(dir, 'hash-key');
  writeFileSync(file, 'a key shared by every node of the test\n', { mode: 0o600 });
  return { file, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// A relay node of the cluster, once it has reached Redis.
export async function startNode(redis, keyFile, name, args = []) {
  const node = await startRelay(['--redis', redis.address, '--node', name, '--hash-key-file', keyFile, ...args]);
  await waitFor(() => /redis \S+: connected as node/.test(node.log()), { what: `${name} to reach Redis` });
  return node;
}

// Counts lines of a node's log matching `pattern`.
export const logCount = (node, pattern) => (node.log().match(new RegExp(pattern, 'g')) || []).length;
