// The page's relay client when the real relay fails under it: killed and
// started again, or frozen with SIGSTOP so that sockets stay open but silent.
import net from 'node:net';
import { afterEach, describe, expect, it } from 'vitest';
import { generateRoomCode } from '../../pages/assets/control/relay/room-code.js';
import { ownId, recordedClient, roomFormed, startRelay } from './client-harness.js';

const SILENT = 'dropped (silent — no pong in 10s)';
const NO_HELLO = 'dropped (no answer — no hello in 10s)';

let relays = [];
let parties = [];

async function relayOn(port = 0) {
  const relay = await startRelay(port);
  relays.push(relay);
  return relay;
}

async function meet(relay) {
  const code = generateRoomCode();
  const host = recordedClient(relay.url);
  const guest = recordedClient(relay.url);
  parties.push(host, guest);
  host.client.connect(code, 'point', 'host');
  guest.client.connect(code, 'view', 'guest');
  await host.until(() => roomFormed([host, guest]), 5000, 'the room to form');
  return [host, guest];
}

afterEach(async () => {
  for (const p of parties) p.client.close();
  parties = [];
  await Promise.all(relays.map((r) => r.stop()));
  relays = [];
});

describe('relay faults', () => {
  it('relay killed and restarted: clients retry on the schedule and the room forms again', async () => {
    const first = await relayOn();
    const [host, guest] = await meet(first);
    expect(host.client.sendPointer(0.5, 0.5, true)).toBe(true);
    await guest.until(() => guest.named('onPointer').length === 1);

    first.signal('SIGKILL');
    await first.exited;
    // The 400 and 1000 ms retries find nothing listening; the relay comes back
    // once the 2000 ms one is scheduled, which then finds it.
    await host.until(
      () => host.named('onRetrying').length === 3 && guest.named('onRetrying').length === 3,
      5000,
      'two refused retries',
    );
    await relayOn(first.port);
    await host.until(
      () => host.named('onOpen').length === 2 && guest.named('onOpen').length === 2,
      8000,
      'both welcomes',
    );
    await host.until(() => roomFormed([host, guest]), 5000, 'the room to form again');

    for (const p of [host, guest]) {
      expect(p.named('onClose').map((e) => e.args[0])).toEqual(['dropped (1006)', 'dropped (1006)', 'dropped (1006)']);
      expect(p.named('onRetrying').map((e) => e.args)).toEqual([
        [1, 400],
        [2, 1000],
        [3, 2000],
      ]);
      // every new socket came no sooner than the delay announced for it
      const retries = p.named('onRetrying');
      const sockets = p.record.sockets.slice(1);
      expect(sockets).toHaveLength(retries.length);
      retries.forEach((retry, i) => {
        expect(sockets[i].at - retry.at).toBeGreaterThanOrEqual(retry.args[1] - 5);
      });
      // each close came before the retry it caused
      const order = p.record.events.filter((e) => e.name === 'onClose' || e.name === 'onRetrying').map((e) => e.name);
      expect(order).toEqual(['onClose', 'onRetrying', 'onClose', 'onRetrying', 'onClose', 'onRetrying']);
    }

    // the new connection starts afresh: the same pointer goes out again
    expect(host.client.sendPointer(0.5, 0.5, true)).toBe(true);
    await guest.until(() => guest.named('onPointer').length === 2, 5000, 'the pointer after the restart');
    expect(guest.client.peerList()).toEqual([{ id: ownId(host), role: 'point', name: 'host' }]);
  });

  it('relay frozen: the client gives up 10 to 13 s after the last pong with 4000, and reconnects once it runs again', async () => {
    const relay = await relayOn();
    const [host, guest] = await meet(relay);
    await host.until(() => host.named('onRtt').length > 0 && guest.named('onRtt').length > 0, 5000, 'first pongs');

    relay.signal('SIGSTOP');
    const stoppedAt = Date.now();
    await host.until(
      () => host.named('onClose').length > 0 && guest.named('onClose').length > 0,
      16_000,
      'the silent drop',
    );

    for (const p of [host, guest]) {
      const lastPong = p.named('onRtt').at(-1).at;
      expect(lastPong).toBeLessThanOrEqual(stoppedAt + 50);
      const [close] = p.named('onClose');
      expect(close.args).toEqual([SILENT]);
      expect(close.at - lastPong).toBeGreaterThan(10_000);
      expect(close.at - lastPong).toBeLessThanOrEqual(13_000 + 500);
      expect(p.record.closes.map((c) => c.code)).toEqual([4000]);
      expect(p.named('onRetrying')[0].args).toEqual([1, 400]);
      expect(p.client.peers.size).toBe(0);
    }

    // The retry reaches the frozen relay's listen queue and waits there.
    await host.until(
      () => [host, guest].every((p) => p.record.sockets.length === 2 && p.record.sockets[1].connected),
      5000,
      'both retries to be connected to the frozen relay',
    );
    expect(host.named('onOpen')).toHaveLength(1);
    relay.signal('SIGCONT');

    await host.until(
      () => host.named('onOpen').length === 2 && guest.named('onOpen').length === 2,
      8000,
      'both welcomes',
    );
    await host.until(() => roomFormed([host, guest]), 8000, 'the room to form again');
    for (const p of [host, guest]) {
      expect(p.named('onClose')).toHaveLength(1);
    }
    expect(host.client.sendPointer(0.5, 0.5, true)).toBe(true);
    await guest.until(() => guest.named('onPointer').length === 1, 5000, 'a pointer after the thaw');
  });

  // The client's own 10 s wait is shortened here; tests/pages checks that it
  // is 10 s by default.
  it('a listener that takes the connection and never answers the upgrade: the client gives up and retries on its schedule', async () => {
    const accepted = [];
    const mute = net.createServer((socket) => {
      accepted.push(socket);
      socket.resume(); // reads the upgrade request and never answers
    });
    await new Promise((done) => mute.listen(0, '127.0.0.1', done));
    try {
      const party = recordedClient(`ws://127.0.0.1:${mute.address().port}`, { handshakeTimeoutMs: 300 });
      parties.push(party);
      party.client.connect(generateRoomCode(), 'point', 'host');
      await party.until(() => party.named('onRetrying').length >= 2, 5000, 'two retries');

      const [firstClose, secondClose] = party.named('onClose');
      expect([firstClose.args, secondClose.args]).toEqual([[NO_HELLO], [NO_HELLO]]);
      expect(party.named('onRetrying').map((e) => e.args)).toEqual([
        [1, 400],
        [2, 1000],
      ]);
      expect(party.record.closes.slice(0, 2).map((c) => c.code)).toEqual([4000, 4000]);
      const [first, second] = party.record.sockets;
      expect(first.connected && second.connected).toBe(true);
      // (a little slack: Node's timers run on a loop clock cached to the ms)
      expect(firstClose.at - first.at).toBeGreaterThanOrEqual(290);
      expect(second.at - firstClose.at).toBeGreaterThanOrEqual(390);
      expect(party.named('onOpen')).toEqual([]);
      party.client.close();
    } finally {
      for (const socket of accepted) socket.destroy();
      await new Promise((done) => mute.close(done));
    }
  });
});
