// Starts the real vantelo-relay on a free loopback port and talks to it the
// way the control page does.
import { spawn } from 'node:child_process';
import http from 'node:http';
import https from 'node:https';
import WebSocket from 'ws';

const binary = process.env.VANTELO_RELAY_BIN;

// The first sanitizer report in a relay's output and what follows it, or null.
// In the sanitized builds of scripts/test, AddressSanitizer and
// ThreadSanitizer also write their reports to files that fail the stage, but
// UndefinedBehaviorSanitizer writes only here, where no one else looks.
export function sanitizerReport(output) {
  const at = output.search(/runtime error:|ERROR: \w+Sanitizer|WARNING: ThreadSanitizer/);
  return at < 0 ? null : output.slice(output.lastIndexOf('\n', at) + 1);
}

// Limits high enough that a test only meets the one it is about.
const roomyDefaults = [
  ...['--ip-rate', '100000', '--ip-burst', '100000', '--ip-connections', '100000'],
  ...['--log-level', 'info'],
];

export async function startRelay(args = [], { listen = '127.0.0.1:0', tls = false } = {}) {
  if (!binary) throw new Error('VANTELO_RELAY_BIN is not set');
  const child = spawn(binary, ['--listen', listen, ...roomyDefaults, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  let stdout = '';
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const closed = new Promise((resolve) => child.on('close', resolve)); // its output read to the end
  child.stdout.on('data', (d) => {
    stdout += d;
  });
  const port = await new Promise((resolve, reject) => {
    child.stderr.on('data', (d) => {
      log += d;
      const m = /listening on (?:\[[^\]]+\]|[\d.]+):(\d+)/.exec(log);
      if (m) resolve(Number(m[1]));
    });
    exited.then(({ code }) => reject(new Error(`relay exited with ${code} before listening:\n${log}`)));
  });
  const host = listen.startsWith('[') ? listen.slice(0, listen.indexOf(']') + 1) : listen.split(':')[0];
  const scheme = tls ? 'wss' : 'ws';
  return {
    child,
    port,
    exited,
    base: `${scheme}://${host}:${port}`,
    httpBase: `${tls ? 'https' : 'http'}://${host}:${port}`,
    log: () => log,
    stdout: () => stdout,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      await closed;
      const report = sanitizerReport(log + stdout);
      if (report) throw new Error(`the relay reported:\n${report}`);
    },
  };
}

// A WebSocket client with an inbox: `next()` waits for the next message.
export function connect(base, code, role, name, options = {}) {
  const ws = new WebSocket(`${base}/r/${code}?role=${role}&name=${encodeURIComponent(name)}&hint=oc`, options);
  const inbox = [];
  const waiters = [];
  ws.on('message', (data, isBinary) => {
    const message = isBinary ? { binary: data } : JSON.parse(data.toString());
    const waiter = waiters.shift();
    if (waiter) waiter(message);
    else inbox.push(message);
  });
  const closed = new Promise((resolve) =>
    ws.on('close', (code, reason) => resolve({ code, reason: reason.toString() })),
  );
  const opened = new Promise((resolve, reject) => {
    ws.on('open', resolve);
    ws.on('unexpected-response', (req, res) => {
      let body = '';
      res.on('data', (d) => {
        body += d;
      });
      res.on('end', () => reject(Object.assign(new Error(`HTTP ${res.statusCode}`), { status: res.statusCode, body })));
    });
    ws.on('error', reject);
  });
  ws.on('error', () => {});
  return {
    ws,
    opened,
    closed,
    send: (message) => ws.send(typeof message === 'string' ? message : JSON.stringify(message)),
    next: (ms = 5000) =>
      inbox.length
        ? Promise.resolve(inbox.shift())
        : new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`no message within ${ms} ms`)), ms);
            waiters.push((m) => {
              clearTimeout(timer);
              resolve(m);
            });
          }),
    pending: () => inbox.slice(),
  };
}

// Connects and waits for "hello".
export async function join(base, code, role, name, options) {
  const client = connect(base, code, role, name, options);
  await client.opened;
  client.hello = await client.next();
  return client;
}

// Sends a ping and waits for its pong, skipping anything else: proves the
// connection and the relay still work.
export async function roundTrip(client, t = Date.now()) {
  client.send({ k: 'ping', t });
  for (;;) {
    const m = await client.next();
    if (m.k === 'pong' && m.t === t) return m;
  }
}

export function get(url, options = {}) {
  const lib = url.startsWith('https') ? https : http;
  return new Promise((resolve, reject) => {
    lib
      .get(url, options, (res) => {
        let body = '';
        res.on('data', (d) => {
          body += d;
        });
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
      })
      .on('error', reject);
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Resolves with `probe`'s first truthy answer, asking again every 20 ms;
// rejects after `timeout` ms naming `what`.
export async function waitFor(probe, { timeout = 5000, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await sleep(20);
  }
}

// The value of the un-labelled figure `name` in the relay's /metrics now.
export async function metric(relay, name) {
  const { body } = await get(`${relay.httpBase}/metrics`);
  const match = new RegExp(`^${name} (\\d+)$`, 'm').exec(body);
  if (!match) throw new Error(`no ${name} in /metrics:\n${body}`);
  return Number(match[1]);
}
