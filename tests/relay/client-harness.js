// Runs the page's RelayClient against a real vantelo-relay on loopback: starts
// and signals relay processes, and records what each client hears, with times.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import WebSocket from 'ws';
import { RelayClient } from '../../pages/assets/control/relay/relay-client.js';
import { sanitizerReport } from './support/relay.js';

const root = resolve(import.meta.dirname, '../..');

export function relayBinary() {
  if (process.env.VANTELO_RELAY_BIN) return process.env.VANTELO_RELAY_BIN;
  const buildDir = process.env.VANTELO_BUILD_DIR || resolve(root, 'build');
  return resolve(buildDir, 'relay/vantelo-relay');
}

// These tests reconnect a handful of clients in bursts from one address; the
// relay's per-address limit on new connections is raised so it stays out of the way.
const TEST_FLAGS = ['--ip-rate', '1000', '--ip-burst', '1000', '--threads', '2'];

// Starts a relay on 127.0.0.1:port (0 picks a free one) and resolves once it
// listens; `extra` are more options. Its log stays in memory for failure messages.
export function startRelay(port = 0, extra = []) {
  const binary = relayBinary();
  if (!existsSync(binary)) {
    throw new Error(`vantelo-relay not found at ${binary}: build it or set VANTELO_RELAY_BIN`);
  }
  const child = spawn(binary, ['--listen', `127.0.0.1:${port}`, ...TEST_FLAGS, ...extra], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const relay = {
    child,
    log: '',
    port: 0,
    url: '',
    exited: new Promise((done) => child.once('exit', (code, signal) => done({ code, signal }))),
    closed: new Promise((done) => child.once('close', done)), // its output read to the end
    signal(name) {
      child.kill(name);
    },
    // Ends the relay whatever state it is in (a stopped process ignores SIGTERM
    // until continued), and fails on a sanitizer report in its output.
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGCONT');
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 2000);
        await relay.exited;
        clearTimeout(timer);
      }
      await relay.closed;
      const report = sanitizerReport(relay.log);
      if (report) throw new Error(`the relay reported:\n${report}`);
    },
  };
  const collect = (chunk) => {
    relay.log += chunk;
  };
  child.stdout.setEncoding('utf8').on('data', collect);
  child.stderr.setEncoding('utf8').on('data', collect);

  return new Promise((ready, fail) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      fail(new Error(`relay did not report listening within 5 s; log:\n${relay.log}`));
    }, 5000);
    const watch = () => {
      const match = /listening on 127\.0\.0\.1:(\d+)/.exec(relay.log);
      if (!match) return;
      clearTimeout(timer);
      child.stderr.off('data', watch);
      child.stdout.off('data', watch);
      relay.port = Number(match[1]);
      relay.url = `ws://127.0.0.1:${relay.port}`;
      ready(relay);
    };
    child.stderr.on('data', watch);
    child.stdout.on('data', watch);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      fail(new Error(`relay exited (${code ?? signal}) before listening; log:\n${relay.log}`));
    });
  });
}

// The `ws` socket, recording what the client asks of it, and when its TCP
// connection is made (`connected`), which may be long before the relay reads
// the upgrade request: a stopped relay's kernel still completes handshakes.
function recordingSocketClass(record) {
  return class RecordingSocket extends WebSocket {
    constructor(url) {
      const entry = { url, at: Date.now(), connected: false };
      const createConnection = (options) =>
        net.connect(options).once('connect', () => {
          entry.connected = true;
          notify();
        });
      super(url, { createConnection });
      record.sockets.push(entry);
    }

    send(text) {
      record.sent.push(JSON.parse(text));
      super.send(text);
    }

    close(code, reason) {
      record.closes.push({ code, at: Date.now() });
      super.close(code, reason);
    }
  };
}

// Conditions may span several clients, so every client's events recheck them all.
const waiters = new Set();
function notify() {
  for (const waiter of [...waiters]) waiter();
}

// A RelayClient whose every callback is logged as { name, args, at }; `until`
// waits for a condition on that log. `options` go to the client as they are.
export function recordedClient(baseUrl, options = {}) {
  const record = { events: [], sockets: [], sent: [], closes: [] };
  const names = ['onOpen', 'onPeers', 'onPointer', 'onClick', 'onText', 'onClear', 'onRtt', 'onClose', 'onRetrying'];
  const handlers = Object.fromEntries(
    names.map((name) => [
      name,
      (...args) => {
        record.events.push({ name, args, at: Date.now() });
        notify();
      },
    ]),
  );
  const client = new RelayClient(handlers, { ...options, WebSocket: recordingSocketClass(record), baseUrl });

  return {
    client,
    record,
    named(name) {
      return record.events.filter((e) => e.name === name);
    },
    // Resolves with the condition's first truthy value; rejects with the event
    // log after `ms`, so a failure shows what the client did hear.
    until(condition, ms = 5000, what = 'condition') {
      return new Promise((done, fail) => {
        const check = () => {
          const value = condition();
          if (!value) return;
          waiters.delete(check);
          clearTimeout(timer);
          done(value);
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          const heard = record.events.map((e) => `${e.name} ${JSON.stringify(e.args)}`).join('\n');
          fail(new Error(`timed out after ${ms} ms waiting for ${what}; heard:\n${heard}`));
        }, ms);
        waiters.add(check);
        check();
      });
    },
  };
}

// The relay id of the live connection of `party`, from its last welcome.
export function ownId(party) {
  return party.named('onOpen').at(-1)?.args[0];
}

// True when each party's peer list holds exactly the other parties' current ids.
export function roomFormed(parties) {
  const ids = parties.map(ownId);
  if (ids.some((id) => id === undefined)) return false;
  return parties.every((party, i) => {
    if (!party.client.connected) return false;
    const seen = [...party.client.peers.keys()].sort();
    const expected = ids.filter((_, j) => j !== i).sort();
    return JSON.stringify(seen) === JSON.stringify(expected);
  });
}

export function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}
