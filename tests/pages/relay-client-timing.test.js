// The relay client's clockwork: reconnect schedule, stability reset, pings,
// the silent drop, and how many times the page hears about each loss.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RelayClient } from '../../pages/assets/control/relay/relay-client.js';
import { FakeSocket, recordingHandlers } from './relay-fake-socket.js';

const START = Date.UTC(2026, 0, 1);
const SILENT = 'dropped (silent — no pong in 10s)';
const NO_HELLO = 'dropped (no answer — no hello in 10s)';
const WELCOMED = ['onOpen', 'me', []];

let rec;
let client;

function makeClient() {
  rec = recordingHandlers();
  client = new RelayClient(rec.handlers, { WebSocket: FakeSocket, baseUrl: 'ws://relay.test' });
  return client;
}

function elapsed() {
  return Date.now() - START;
}

beforeEach(() => {
  vi.useFakeTimers({ now: START });
  FakeSocket.reset();
  makeClient();
});

afterEach(() => {
  client.close();
  vi.useRealTimers();
});

describe('reconnect schedule', () => {
  it('backs off 400, 1000, 2000, 4000, 8000 ms and then repeats 8000 against a relay that refuses', () => {
    client.connect('ABCDEF', 'point', 'host');
    const expected = [
      [1, 400],
      [2, 1000],
      [3, 2000],
      [4, 4000],
      [5, 8000],
      [6, 8000],
      [7, 8000],
    ];
    for (const [attempt, delay] of expected) {
      const socket = FakeSocket.latest();
      const before = rec.calls.length;
      socket.refuse();
      // each retry is announced right after the loss it answers
      expect(rec.calls.slice(before)).toEqual([
        ['onClose', 'dropped (1006)'],
        ['onRetrying', attempt, delay],
      ]);
      const sockets = FakeSocket.instances.length;
      vi.advanceTimersByTime(delay - 1);
      expect(FakeSocket.instances.length).toBe(sockets);
      vi.advanceTimersByTime(1);
      expect(FakeSocket.instances.length).toBe(sockets + 1);
    }
  });

  it.each([
    ['stayed open 5000 ms: the count starts over', 5000, [1, 400]],
    ['dropped at 4999 ms: the count goes on', 4999, [4, 4000]],
  ])('a connection that %s', (_label, openFor, nextRetry) => {
    client.connect('ABCDEF', 'point', 'host');
    // three refusals first, so that attempt stands at 3
    for (const delay of [400, 1000, 2000]) {
      FakeSocket.latest().refuse();
      vi.advanceTimersByTime(delay);
    }
    const socket = FakeSocket.latest();
    socket.open();
    vi.advanceTimersByTime(openFor);
    socket.drop(1011);
    expect(rec.named('onRetrying').at(-1)).toEqual(nextRetry);
  });

  it('reports a close with 1000 as "disconnected" and still reconnects', () => {
    client.connect('ABCDEF', 'view', 'guest');
    FakeSocket.latest().open();
    FakeSocket.latest().drop(1000);
    expect(rec.calls).toEqual([
      ['onClose', 'disconnected'],
      ['onRetrying', 1, 400],
    ]);
    vi.advanceTimersByTime(400);
    expect(FakeSocket.instances).toHaveLength(2);
  });

  it('names any other close code in the reason', () => {
    client.connect('ABCDEF', 'view', 'guest');
    FakeSocket.latest().open();
    FakeSocket.latest().drop(1001);
    expect(rec.named('onClose')).toEqual([['dropped (1001)']]);
  });
});

describe('pings and the silent drop', () => {
  function pingTimes(socket) {
    return socket.sent.filter((m) => m.k === 'ping').map((m) => m.t - START);
  }

  it('pings at 0, 3, 6 and 9 s and gives up at 12 s when no pong ever comes', () => {
    client.connect('ABCDEF', 'point', 'host');
    const socket = FakeSocket.latest();
    socket.welcome();
    vi.advanceTimersByTime(11_999);
    expect(pingTimes(socket)).toEqual([0, 3000, 6000, 9000]);
    expect(socket.closedWith).toEqual([]);
    expect(rec.calls).toEqual([WELCOMED]);

    vi.advanceTimersByTime(1);
    expect(socket.closedWith).toEqual([4000]);
    expect(rec.calls).toEqual([WELCOMED, ['onClose', SILENT], ['onRetrying', 1, 400]]);
    expect(client.ws).toBe(null);
    expect(client.connected).toBe(false);

    // the abandoned socket finishing its close, or a late frame, is not heard
    socket.receive({ k: 'hello', you: 'x', peers: [] });
    socket.drop(4000);
    vi.advanceTimersByTime(400);
    expect(rec.calls).toHaveLength(3);
    expect(FakeSocket.instances).toHaveLength(2);
    expect(pingTimes(socket)).toEqual([0, 3000, 6000, 9000]);
  });

  // Gives up at the first ping step more than 10 s after the last pong.
  it.each([
    ['no pong', 12_000, []],
    ['a pong at 1 s', 12_000, [1000]],
    ['a pong exactly 10 s before the 12 s step', 15_000, [2000]],
    ['a pong at 2.5 s', 15_000, [2500]],
    [
      'pongs to every ping until 30 s',
      42_000,
      [0, 3000, 6000, 9000, 12_000, 15_000, 18_000, 21_000, 24_000, 27_000, 30_000],
    ],
  ])('with %s the connection is given up at %i ms', (_label, givesUpAt, pongsAt) => {
    client.connect('ABCDEF', 'point', 'host');
    const socket = FakeSocket.latest();
    socket.welcome();
    for (const at of pongsAt) {
      vi.advanceTimersByTime(at - elapsed());
      socket.receive({ k: 'pong', t: Date.now() });
    }
    vi.advanceTimersByTime(givesUpAt - 1 - elapsed());
    expect(socket.closedWith).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(socket.closedWith).toEqual([4000]);
    expect(rec.named('onClose')).toEqual([[SILENT]]);
  });

  it('keeps a connection whose pongs keep coming, and reports each round trip', () => {
    client.connect('ABCDEF', 'point', 'host');
    const socket = FakeSocket.latest();
    socket.welcome();
    for (let i = 0; i < 20; i += 1) {
      const ping = socket.sent.at(-1);
      vi.advanceTimersByTime(37);
      socket.receive({ k: 'pong', t: ping.t });
      vi.advanceTimersByTime(3000 - 37);
    }
    expect(socket.closedWith).toEqual([]);
    expect(rec.named('onClose')).toEqual([]);
    expect(rec.named('onRtt')).toHaveLength(20);
    expect(new Set(rec.named('onRtt').map(([ms]) => ms))).toEqual(new Set([37]));
  });

  // The system clock set while connected: the silence limit runs on the
  // monotonic clock, the times on the wire stay wall-clock.
  describe('a wall clock that is set while connected', () => {
    const HOUR = 3_600_000;

    it('set back an hour still drops a silent link 10 s after its last pong', () => {
      client.connect('ABCDEF', 'point', 'host');
      const socket = FakeSocket.latest();
      socket.welcome();
      vi.advanceTimersByTime(1000);
      socket.receive({ k: 'pong', t: Date.now() });
      vi.advanceTimersByTime(1000);
      vi.setSystemTime(Date.now() - HOUR);

      vi.advanceTimersByTime(9999); // 11 999 ms since the open
      expect(socket.closedWith).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(socket.closedWith).toEqual([4000]);
      expect(rec.named('onClose')).toEqual([[SILENT]]);
      // Pings kept carrying the wall clock, set back or not.
      expect(pingTimes(socket)).toEqual([0, 3000 - HOUR, 6000 - HOUR, 9000 - HOUR]);
    });

    it('set forward 10 s at a time keeps a link that answers every ping', () => {
      client.connect('ABCDEF', 'point', 'host');
      const socket = FakeSocket.latest();
      socket.welcome();
      for (let i = 0; i < 6; i += 1) {
        const ping = socket.sent.at(-1);
        vi.advanceTimersByTime(20);
        socket.receive({ k: 'pong', t: ping.t });
        vi.setSystemTime(Date.now() + 10_000);
        vi.advanceTimersByTime(3000 - 20);
      }
      expect(socket.closedWith).toEqual([]);
      expect(rec.named('onClose')).toEqual([]);
      expect(socket.sentKinds()).toEqual(Array(7).fill('ping'));
    });
  });

  it.each([
    ['without a time', { k: 'pong' }],
    ['with a time that is not a number', { k: 'pong', t: '12:00' }],
    ['with a time that is not finite', { k: 'pong', t: null }],
  ])('counts a pong %s as a sign of life, with no round trip to report', (_label, pong) => {
    client.connect('ABCDEF', 'point', 'host');
    const socket = FakeSocket.latest();
    socket.welcome();
    for (let at = 2000; at <= 30_000; at += 2000) {
      vi.advanceTimersByTime(at - elapsed());
      socket.receive(pong);
    }
    vi.advanceTimersByTime(1000); // 31 s: long past the limit without those pongs
    expect(socket.closedWith).toEqual([]);
    expect(rec.calls).toEqual([WELCOMED]);
  });

  it('does not ping before the socket opens, and stops pinging once it is lost', () => {
    client.connect('ABCDEF', 'point', 'host');
    const first = FakeSocket.latest();
    vi.advanceTimersByTime(9999); // still connecting: no pings, no silent drop
    expect(first.sent).toEqual([]);
    expect(rec.calls).toEqual([]);

    first.welcome();
    vi.advanceTimersByTime(3000);
    first.drop(1006);
    const sentBefore = first.sent.length;
    vi.advanceTimersByTime(400);
    const second = FakeSocket.latest();
    vi.advanceTimersByTime(9999); // the new socket does not open
    expect(first.sent).toHaveLength(sentBefore);
    expect(second.sent).toEqual([]);
    expect(rec.named('onClose')).toEqual([['dropped (1006)']]);
  });
});

// A relay that takes the TCP connection but never answers the upgrade, or
// answers it and never says "hello": the attempt fails after 10 s like any
// other, instead of showing "Connecting…" for good.
describe('the wait for hello', () => {
  // A socket that was open for 5 s counts as stable whether or not it was
  // greeted, so its next retry starts the schedule over.
  it.each([
    ['the upgrade is never answered', () => {}, [2, 1000]],
    ['the socket opens but no hello comes', (socket) => socket.open(), [1, 400]],
  ])('%s: closed with 4000 at 10 s, then the usual retries', (_label, reach, secondRetry) => {
    client.connect('ABCDEF', 'point', 'host');
    const socket = FakeSocket.latest();
    reach(socket);
    vi.advanceTimersByTime(9999);
    expect(socket.closedWith).toEqual([]);
    expect(rec.calls).toEqual([]);

    vi.advanceTimersByTime(1);
    expect(socket.closedWith).toEqual([4000]);
    expect(rec.calls).toEqual([
      ['onClose', NO_HELLO],
      ['onRetrying', 1, 400],
    ]);
    expect(client.ws).toBe(null);

    // the abandoned socket's late events reach nobody
    socket.open();
    socket.receive({ k: 'hello', you: 'late', peers: [] });
    socket.drop(1006);
    expect(rec.calls).toHaveLength(2);
    const pings = socket.sent.length;

    vi.advanceTimersByTime(400);
    const retry = FakeSocket.latest();
    expect(retry).not.toBe(socket);
    reach(retry);
    vi.advanceTimersByTime(10_000);
    expect(retry.closedWith).toEqual([4000]);
    expect(rec.named('onRetrying')).toEqual([[1, 400], secondRetry]);
    expect(socket.sent).toHaveLength(pings);
  });

  it('a hello just in time keeps the connection, and each attempt gets its own 10 s', () => {
    client.connect('ABCDEF', 'point', 'host');
    const socket = FakeSocket.latest();
    vi.advanceTimersByTime(9999);
    socket.welcome();
    for (let i = 0; i < 5; i += 1) {
      vi.advanceTimersByTime(3000);
      socket.receive({ k: 'pong', t: Date.now() });
    }
    expect(socket.closedWith).toEqual([]);
    expect(rec.named('onClose')).toEqual([]);

    socket.drop(1011);
    vi.advanceTimersByTime(400);
    const retry = FakeSocket.latest();
    vi.advanceTimersByTime(9999);
    expect(retry.closedWith).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(retry.closedWith).toEqual([4000]);
    expect(rec.named('onClose')).toEqual([['dropped (1011)'], [NO_HELLO]]);
  });

  it('close while waiting for hello cancels the wait and reports nothing', () => {
    client.connect('ABCDEF', 'point', 'host');
    const socket = FakeSocket.latest();
    socket.open();
    client.close();
    vi.advanceTimersByTime(20_000);
    expect(socket.closedWith).toEqual([1000]);
    expect(rec.calls).toEqual([]);
    expect(FakeSocket.instances).toHaveLength(1);
  });
});

describe('close and connect', () => {
  it('close while a reconnect is pending cancels it and calls nothing', () => {
    client.connect('ABCDEF', 'point', 'host');
    FakeSocket.latest().refuse();
    const callsBefore = rec.calls.length;
    client.close();
    vi.advanceTimersByTime(60_000);
    expect(rec.calls).toHaveLength(callsBefore);
    expect(FakeSocket.instances).toHaveLength(1);
    expect(client.want).toBe(null);
    expect(client.attempt).toBe(0);
  });

  it('close on an open connection closes with 1000, stops pinging and reports nothing, even when the socket later closes', () => {
    client.connect('ABCDEF', 'point', 'host');
    const socket = FakeSocket.latest();
    socket.open();
    socket.receive({ k: 'hello', you: 'me', peers: [{ id: 'g', role: 'view', name: 'guest' }] });
    rec.calls.length = 0;

    client.close();
    socket.drop(1000);
    vi.advanceTimersByTime(60_000);
    expect(socket.closedWith).toEqual([1000]);
    expect(socket.sentKinds()).toEqual(['ping']);
    expect(rec.calls).toEqual([]);
    expect(client.peers.size).toBe(0);
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it('close while the socket is still connecting: a late open and hello reach nobody', () => {
    client.connect('ABCDEF', 'point', 'host');
    const socket = FakeSocket.latest();
    client.close();
    expect(socket.closedWith).toEqual([1000]);

    socket.open();
    socket.receive({ k: 'hello', you: 'me', peers: [{ id: 'g', role: 'view', name: 'guest' }] });
    socket.receive({ k: 'p', x: 0.5, y: 0.5, a: 1, t: 1 });
    vi.advanceTimersByTime(60_000);
    socket.drop(1006);
    vi.advanceTimersByTime(60_000);
    expect(rec.calls).toEqual([]);
    expect(socket.sent).toEqual([]); // not even a ping on the late open
    expect(client.connected).toBe(false);
    expect(client.peers.size).toBe(0);
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it('connect while connected closes the old socket with 1000, reports nothing and starts again at attempt 0', () => {
    client.connect('ABCDEF', 'point', 'host');
    // run the count up first
    for (const delay of [400, 1000]) {
      FakeSocket.latest().refuse();
      vi.advanceTimersByTime(delay);
    }
    const old = FakeSocket.latest();
    old.open();
    rec.calls.length = 0;

    client.connect('GHJKLM', 'point', 'host');
    old.drop(1000);
    expect(old.closedWith).toEqual([1000]);
    expect(rec.calls).toEqual([]);
    expect(FakeSocket.latest().url).toContain('/r/GHJKLM?');
    FakeSocket.latest().refuse();
    expect(rec.named('onRetrying')).toEqual([[1, 400]]);
  });

  it('gives exactly one onClose per lost connection over a run of mixed losses', () => {
    client.connect('ABCDEF', 'view', 'guest');
    const losses = [
      (s) => s.refuse(),
      (s) => {
        s.open();
        s.drop(1011);
      },
      (s) => {
        s.welcome();
        vi.advanceTimersByTime(12_000);
        s.drop(1006);
      }, // silent, then the late close event
      (s) => {
        s.open();
        s.drop(1000);
      },
      (s) => {
        vi.advanceTimersToNextTimer(); // the only timer left: the wait for hello
        s.open();
        s.drop(1006);
      }, // no answer to the upgrade, then a late open and close
    ];
    for (const lose of losses) {
      lose(FakeSocket.latest());
      vi.advanceTimersByTime(8000);
    }
    expect(rec.named('onClose')).toEqual([
      ['dropped (1006)'],
      ['dropped (1011)'],
      [SILENT],
      ['disconnected'],
      [NO_HELLO],
    ]);
    expect(rec.named('onRetrying')).toHaveLength(5);
    expect(FakeSocket.instances).toHaveLength(6);
  });

  it('a socket the platform refuses to create counts as a failed connection and is retried', () => {
    let calls = 0;
    class Exploding extends FakeSocket {
      constructor(url) {
        calls += 1;
        if (calls === 1) throw new SyntaxError('bad url');
        super(url);
      }
    }
    rec = recordingHandlers();
    client = new RelayClient(rec.handlers, { WebSocket: Exploding, baseUrl: 'ws://relay.test' });
    client.connect('ABCDEF', 'point', 'host');
    expect(rec.calls).toEqual([
      ['onClose', 'dropped (1006)'],
      ['onRetrying', 1, 400],
    ]);
    vi.advanceTimersByTime(400);
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it('keeps its schedule when a page handler throws', () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const retries = [];
    client = new RelayClient(
      {
        onClose: () => {
          throw new Error('page bug');
        },
        onRetrying: (attempt, delay) => retries.push([attempt, delay]),
      },
      { WebSocket: FakeSocket, baseUrl: 'ws://relay.test' },
    );
    client.connect('ABCDEF', 'point', 'host');
    FakeSocket.latest().refuse();
    expect(retries).toEqual([[1, 400]]);
    expect(errors).toHaveBeenCalled();
    errors.mockRestore();
  });

  it('uses injected timers and clocks when given', () => {
    const pending = [];
    let now = 5000;
    let monotonic = 0;
    const timers = {
      now: () => now,
      monotonic: () => monotonic,
      setTimeout: (fn, ms) => pending.push({ fn, ms }) - 1,
      clearTimeout: () => {},
      setInterval: (fn, ms) => pending.push({ fn, ms, repeat: true }) - 1,
      clearInterval: () => {},
    };
    rec = recordingHandlers();
    client = new RelayClient(rec.handlers, { WebSocket: FakeSocket, baseUrl: 'ws://relay.test', timers });
    client.connect('ABCDEF', 'point', 'host');
    FakeSocket.latest().open();
    expect(FakeSocket.latest().sent).toEqual([{ k: 'ping', t: 5000 }]);
    expect(pending.map(({ ms, repeat }) => [ms, !!repeat])).toEqual([
      [10_000, false],
      [5000, false],
      [3000, true],
    ]);
    now = 5123;
    FakeSocket.latest().receive({ k: 'pong', t: 5000 });
    expect(rec.named('onRtt')).toEqual([[123]]);

    // Silence is measured on the injected monotonic clock alone.
    const pingStep = pending.find((p) => p.repeat).fn;
    now = 999_999_999;
    pingStep();
    expect(FakeSocket.latest().closedWith).toEqual([]);
    monotonic = 10_001;
    pingStep();
    expect(FakeSocket.latest().closedWith).toEqual([4000]);
  });
});
