// Runs the real HAProxy with the shipped relay/deploy/haproxy.cfg in front of
// relays on loopback. The file is used as shipped except where a test has to
// differ: its addresses and ports, the certificate, the log (to HAProxy's
// standard error, where the test reads it), the admin socket's path, no
// chroot, user switch or daemon, a maxconn that fits this machine's
// descriptor limit, and where a test asks for them, a per-server maxconn
// scaled down to its relays' and health checks sent to other ports.
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from './cluster.js';
import { get, waitFor } from './relay.js';

const shipped = fileURLToPath(new URL('../../../relay/deploy/haproxy.cfg', import.meta.url));

// The shipped configuration with the test's substitutions; throws when one
// of them no longer finds its line, so that a change to the shipped file
// cannot leave a test running something else.
export function testConfig({ port, servers, cert, socket, serverMaxconn, checkPorts = [] }) {
  let text = readFileSync(shipped, 'utf8');
  const substitute = (pattern, replacement) => {
    if (!pattern.test(text)) throw new Error(`haproxy.cfg: nothing matches ${pattern}`);
    text = text.replace(pattern, replacement);
  };
  substitute(/^(\s+bind) :443 ssl crt \S+/m, `$1 127.0.0.1:${port} ssl crt ${cert}`);
  substitute(/^(\s+log) \/dev\/log /m, '$1 stderr format raw ');
  substitute(/^(\s+stats socket) \S+/m, `$1 ${socket}`);
  substitute(/^\s+(chroot|user|group|daemon)\b.*\n/gm, '');
  substitute(/^(\s+maxconn) 40000$/gm, '$1 1000');
  if (serverMaxconn) substitute(/^(\s+default-server .* maxconn) 19000\b/m, `$1 ${serverMaxconn}`);
  const lines = [...text.matchAll(/^(\s+server (\S+)) \S+/gm)];
  if (lines.length !== servers.length)
    throw new Error(`haproxy.cfg names ${lines.length} servers, the test has ${servers.length}`);
  let i = 0;
  text = text.replace(/^(\s+server \S+) \S+(.*)$/gm, (_, head, rest) => {
    const check = checkPorts[i] ? ` port ${checkPorts[i]}` : '';
    return `${head} 127.0.0.1:${servers[i++]}${rest}${check}`;
  });
  return { text, names: lines.map((m) => m[2]) };
}

// Starts HAProxy in the foreground on a free port in front of the relays on
// `servers` (ports, in the shipped file's order). `dir` holds its files.
// `serverMaxconn` and `checkPorts` as for testConfig.
export async function startHaproxy({ servers, cert, dir, serverMaxconn, checkPorts }) {
  for (let attempt = 0; ; attempt++) {
    const port = await freePort();
    const socket = path.join(dir, 'admin.sock');
    const { text, names } = testConfig({ port, servers, cert, socket, serverMaxconn, checkPorts });
    const file = path.join(dir, 'haproxy.cfg');
    writeFileSync(file, text);
    const child = spawn('haproxy', ['-db', '-f', file], { stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    child.stderr.on('data', (d) => {
      log += d;
    });
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    const closed = new Promise((resolve) => child.on('close', resolve));
    let gone = false;
    exited.then(() => {
      gone = true;
    });
    const proxy = {
      child,
      port,
      names,
      base: `wss://127.0.0.1:${port}`,
      log: () => log,
      // One command on the admin socket; its answer.
      command: (line) =>
        new Promise((resolve, reject) => {
          let answer = '';
          const conn = net.createConnection(socket, () => conn.end(`${line}\n`));
          conn.on('data', (d) => {
            answer += d;
          });
          conn.on('end', () => resolve(answer));
          conn.on('error', reject);
        }),
      // The operational state of each server by name: 2 is up, 0 down.
      async serverStates() {
        const answer = await proxy.command('show servers state relays');
        const rows = answer.split('\n').filter((row) => /^\d+ relays /.test(row));
        return Object.fromEntries(rows.map((row) => row.split(' ')).map((f) => [f[3], Number(f[5])]));
      },
      // How many requests wait in each server's queue, by name.
      async queued() {
        const [header, ...rows] = (await proxy.command('show stat')).split('\n');
        const fields = header.replace(/^# /, '').split(',');
        const at = (name) => fields.indexOf(name);
        const servers = rows.map((row) => row.split(',')).filter((f) => f[0] === 'relays' && names.includes(f[1]));
        return Object.fromEntries(servers.map((f) => [f[at('svname')], Number(f[at('qcur')])]));
      },
      async stop() {
        if (!gone) child.kill('SIGKILL');
        await closed;
      },
    };
    // Ready once it answers on its port (anything but a room is a 404) and
    // on its admin socket.
    const ready = await waitFor(
      async () => {
        if (gone) return 'gone';
        try {
          const { status } = await get(`https://127.0.0.1:${port}/`, { rejectUnauthorized: false });
          await proxy.command('show info');
          return status === 404 ? 'ready' : null;
        } catch {
          return null;
        }
      },
      { timeout: 10000, what: 'HAProxy to answer' },
    );
    if (ready === 'ready') return proxy;
    await closed;
    // Another process took the port between our probe and HAProxy's bind.
    if (attempt < 3 && /cannot bind|Address already in use/.test(log)) continue;
    throw new Error(`haproxy exited before it answered:\n${log}`);
  }
}
