// What the relay client sends and how it reads what comes back: the room URL,
// pointer quantising and deduplication, the other message kinds, the peer list,
// and frames from a relay that misbehaves.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RelayClient } from '../../pages/assets/control/relay/relay-client.js';
import { RELAY_BASE_URL } from '../../pages/assets/control/relay/relay-url.js';
import { quantise, roomUrl } from '../../pages/assets/control/relay/relay-wire.js';
import { FakeSocket, recordingHandlers } from './relay-fake-socket.js';

const NOW = Date.UTC(2026, 0, 1, 9, 30);
const Q = 1 / 4096;

let rec;
let client;

function connectedClient(role = 'point', name = 'host') {
  rec = recordingHandlers();
  client = new RelayClient(rec.handlers, { WebSocket: FakeSocket, baseUrl: 'wss://relay.example' });
  client.connect('ABCDEF', role, name);
  const socket = FakeSocket.latest();
  socket.open();
  socket.sent.length = 0; // the opening ping
  return socket;
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  FakeSocket.reset();
});

afterEach(() => {
  client?.close();
  vi.useRealTimers();
});

describe('connection URL', () => {
  it.each([
    [
      'wss://relay.example',
      'QWE567RSTU',
      'point',
      'host',
      'wss://relay.example/r/QWE567RSTU?role=point&name=host&hint=oc',
    ],
    ['ws://127.0.0.1:8787', 'ABCDEF', 'view', 'guest', 'ws://127.0.0.1:8787/r/ABCDEF?role=view&name=guest&hint=oc'],
    ['wss://relay.example/', 'ABCDEF', 'view', 'guest', 'wss://relay.example/r/ABCDEF?role=view&name=guest&hint=oc'],
    [
      'wss://relay.example/base',
      'ABCDEF',
      'point',
      'Zoë & co/?#=',
      'wss://relay.example/base/r/ABCDEF?role=point&name=Zo%C3%AB%20%26%20co%2F%3F%23%3D&hint=oc',
    ],
  ])('%s + %s as %s named %j', (base, code, role, name, url) => {
    expect(roomUrl(base, { code, role, name })).toBe(url);
  });

  it('is what the client opens, against the base URL built into the pages by default', () => {
    rec = recordingHandlers();
    client = new RelayClient(rec.handlers, { WebSocket: FakeSocket });
    client.connect('QWE567RSTU', 'view', 'guest');
    expect(RELAY_BASE_URL).toBe('ws://127.0.0.1:8787');
    expect(FakeSocket.latest().url).toBe('ws://127.0.0.1:8787/r/QWE567RSTU?role=view&name=guest&hint=oc');
  });
});

describe('pointer', () => {
  it.each([
    [0, 0],
    [1, 1],
    [0.5, 0.5],
    [0.5 * Q, Q], // a half goes up
    [1.5 * Q, 2 * Q],
    [0.49 * Q, 0],
    [0.51 * Q, Q],
    [0.123456, 506 * Q],
    [1 - 0.5 * Q, 1],
  ])('quantises %d to %d', (value, expected) => {
    expect(quantise(value)).toBe(expected);
  });

  // Each row: [x, y, armed, returns, what went out or null]
  it.each([
    [
      'sub-step jitter is dropped',
      [
        [0.5, 0.5, true, true, { x: 0.5, y: 0.5, a: 1 }],
        [0.50001, 0.5, true, false, null],
      ],
    ],
    [
      'disarming where the pointer stands still sends one a=0',
      [
        [0.25, 0.75, true, true, { x: 0.25, y: 0.75, a: 1 }],
        [0.25, 0.75, false, true, { x: 0.25, y: 0.75, a: 0 }],
        [0.25, 0.75, false, false, null],
      ],
    ],
    [
      'a move in y alone is sent',
      [
        [0.1, 0.1, true, true, { x: 410 * Q, y: 410 * Q, a: 1 }],
        [0.1, 0.1 + Q, true, true, { x: 410 * Q, y: 411 * Q, a: 1 }],
      ],
    ],
    [
      'returning to an earlier position is sent',
      [
        [0.2, 0.2, true, true, { x: 819 * Q, y: 819 * Q, a: 1 }],
        [0.3, 0.2, true, true, { x: 1229 * Q, y: 819 * Q, a: 1 }],
        [0.2, 0.2, true, true, { x: 819 * Q, y: 819 * Q, a: 1 }],
      ],
    ],
  ])('%s', (_label, steps) => {
    const socket = connectedClient();
    for (const [x, y, armed, returns, sent] of steps) {
      const before = socket.sent.length;
      expect(client.sendPointer(x, y, armed)).toBe(returns);
      if (sent) {
        expect(socket.sent.slice(before)).toEqual([{ k: 'p', ...sent, t: NOW }]);
      } else {
        expect(socket.sent).toHaveLength(before);
      }
    }
  });

  it('sends the first pointer on a new connection even if it equals the last one before the drop', () => {
    const first = connectedClient();
    expect(client.sendPointer(0.5, 0.5, true)).toBe(true);
    first.drop(1006);
    vi.advanceTimersByTime(400);
    const second = FakeSocket.latest();
    second.open();
    expect(client.sendPointer(0.5, 0.5, true)).toBe(true);
    expect(second.sent.filter((m) => m.k === 'p')).toEqual([{ k: 'p', x: 0.5, y: 0.5, a: 1, t: NOW + 400 }]);
  });

  it('is dropped and reports false while not connected', () => {
    rec = recordingHandlers();
    client = new RelayClient(rec.handlers, { WebSocket: FakeSocket });
    expect(client.sendPointer(0.5, 0.5, true)).toBe(false); // idle
    client.connect('ABCDEF', 'point', 'host');
    expect(client.sendPointer(0.5, 0.5, true)).toBe(false); // still connecting
    FakeSocket.latest().open();
    expect(client.sendPointer(0.5, 0.5, true)).toBe(true);
    client.close();
    expect(client.sendPointer(0.6, 0.5, true)).toBe(false);
    expect(FakeSocket.latest().sent.filter((m) => m.k === 'p')).toHaveLength(1);
  });
});

describe('other outgoing messages', () => {
  it('sends pulses, notes, clears and screen geometry as given, without quantising or dedup', () => {
    const socket = connectedClient();
    client.sendClick(0.123456, 0.654321, 2);
    client.sendClick(0.123456, 0.654321, 2);
    client.sendText('n1', 0.1, 0.2, 'hello', false, true);
    client.sendText('n1', 0.1, 0.2, 'hello', true, false);
    client.sendText('n1', 0.1, 0.2, 'hello', true, false);
    client.sendClear();
    client.sendGeo({ w: 2560, h: 1440, label: 'DELL U2719D' });
    expect(socket.sent).toEqual([
      { k: 'c', x: 0.123456, y: 0.654321, b: 2, t: NOW },
      { k: 'c', x: 0.123456, y: 0.654321, b: 2, t: NOW },
      { k: 'txt', m: 'n1', x: 0.1, y: 0.2, s: 'hello', end: 0, keep: 1, t: NOW },
      { k: 'txt', m: 'n1', x: 0.1, y: 0.2, s: 'hello', end: 1, keep: 0, t: NOW },
      { k: 'txt', m: 'n1', x: 0.1, y: 0.2, s: 'hello', end: 1, keep: 0, t: NOW },
      { k: 'clr' },
      { k: 'geo', g: { w: 2560, h: 1440, label: 'DELL U2719D' } },
    ]);
  });

  it('sends a 2000-character note whole', () => {
    const socket = connectedClient();
    const text = 'é'.repeat(1000) + '😀'.repeat(500); // 2000 UTF-16 units
    client.sendText('n2', 0, 0, text, true, true);
    expect(socket.sent[0].s).toBe(text);
  });

  it('drops everything while not connected', () => {
    rec = recordingHandlers();
    client = new RelayClient(rec.handlers, { WebSocket: FakeSocket });
    client.connect('ABCDEF', 'view', 'guest');
    const socket = FakeSocket.latest();
    client.sendGeo({ w: 1, h: 1, label: 'x' });
    client.sendClick(0, 0, 0);
    client.sendText('m', 0, 0, 's', true, true);
    client.sendClear();
    expect(socket.sent).toEqual([]);
  });
});

describe('incoming messages', () => {
  const guest = { id: 'g1', role: 'view', name: 'guest', geo: { w: 1920, h: 1080, label: 'Built-in' } };
  const other = { id: 'h2', role: 'point', name: 'host' };

  it('hello replaces the peer list, keeping each entry whole, and calls onOpen', () => {
    const socket = connectedClient();
    socket.receive({ k: 'join', id: 'stale', role: 'view', name: 'guest' });
    socket.receive({ k: 'hello', you: 'me', peers: [guest, other] });
    expect(rec.named('onOpen')).toEqual([['me', [guest, other]]]);
    expect([...client.peers.keys()]).toEqual(['g1', 'h2']);
  });

  it('hello without a peer list means an empty room', () => {
    const socket = connectedClient();
    socket.receive({ k: 'join', id: 'stale', role: 'view', name: 'guest' });
    socket.receive({ k: 'hello', you: 7 });
    expect(rec.named('onOpen')).toEqual([[7, []]]);
  });

  it('join, leave and geo keep the list in first-seen order and report it whole', () => {
    const socket = connectedClient();
    socket.receive({ k: 'hello', you: 'me', peers: [guest] });
    const steps = [
      [{ k: 'join', id: 'h2', role: 'point', name: 'host', extra: 'dropped' }, [guest, other]],
      // a join for a known id replaces its record (losing its geo) but keeps its place
      [{ k: 'join', id: 'g1', role: 'view', name: 'guest' }, [{ id: 'g1', role: 'view', name: 'guest' }, other]],
      [
        { k: 'geo', id: 'g1', g: { w: 800, h: 600, label: 'Side' } },
        [{ id: 'g1', role: 'view', name: 'guest', geo: { w: 800, h: 600, label: 'Side' } }, other],
      ],
      // geo for a stranger changes nothing but is still reported
      [
        { k: 'geo', id: 'nobody', g: { w: 1, h: 1, label: 'x' } },
        [{ id: 'g1', role: 'view', name: 'guest', geo: { w: 800, h: 600, label: 'Side' } }, other],
      ],
      [{ k: 'leave', id: 'g1' }, [other]],
      [{ k: 'leave', id: 'nobody' }, [other]],
    ];
    for (const [message, peers] of steps) {
      socket.receive(message);
      expect(rec.named('onPeers').at(-1)).toEqual([peers]);
    }
    expect(rec.named('onPeers')).toHaveLength(steps.length);
  });

  it.each([
    ['p', 'onPointer', { k: 'p', x: 0.5, y: 0.25, a: 1, t: 5 }],
    ['c', 'onClick', { k: 'c', x: 0.5, y: 0.25, b: 2, t: 5 }],
    ['txt', 'onText', { k: 'txt', m: 'n', x: 0, y: 0, s: 'hi', end: 1, keep: 0, t: 5, extra: [1] }],
    ['clr', 'onClear', { k: 'clr' }],
  ])('"%s" goes to %s as it came', (_kind, handler, message) => {
    const socket = connectedClient('view', 'guest');
    socket.receive(message);
    expect(rec.calls).toEqual([[handler, message]]);
  });

  it('pong records a sign of life on the monotonic clock and reports the round trip', () => {
    const socket = connectedClient();
    const openedAt = performance.now();
    vi.advanceTimersByTime(42);
    socket.receive({ k: 'pong', t: NOW });
    expect(rec.named('onRtt')).toEqual([[42]]);
    expect(client.lastPongAt - openedAt).toBe(42);
  });

  it.each([
    ['text that is not JSON', '{"k":"hello",'],
    ['a JSON array', '[{"k":"hello"}]'],
    ['a JSON number', '42'],
    ['JSON null', 'null'],
    ['a string', '"hello"'],
    ['an object without a kind', '{"you":"me"}'],
    ['a kind that is not text', '{"k":1}'],
    ['an unknown kind', '{"k":"kick","id":"me"}'],
    ['a kind named after an object property', '{"k":"constructor"}'],
    ['binary data', new ArrayBuffer(8)],
    ['join without an id', '{"k":"join","role":"view"}'],
    ['pong without a time', '{"k":"pong"}'],
  ])('ignores %s without throwing and keeps the connection', (_label, frame) => {
    const socket = connectedClient();
    socket.receive({ k: 'hello', you: 'me', peers: [guest] });
    rec.calls.length = 0;
    expect(() => socket.receive(frame)).not.toThrow();
    expect(rec.calls).toEqual([]);
    expect(client.peerList()).toEqual([guest]);
    expect(client.connected).toBe(true);
  });

  it('skips malformed entries in a hello peer list', () => {
    const socket = connectedClient();
    socket.receive({ k: 'hello', you: 'me', peers: [null, 3, 'x', { role: 'view' }, guest] });
    expect(rec.named('onOpen')).toEqual([['me', [guest]]]);
  });

  it('works with no handlers at all', () => {
    client = new RelayClient(undefined, { WebSocket: FakeSocket });
    client.connect('ABCDEF', 'point', 'host');
    const socket = FakeSocket.latest();
    socket.open();
    for (const k of ['hello', 'join', 'leave', 'geo', 'p', 'c', 'txt', 'clr', 'pong']) {
      expect(() => socket.receive({ k, id: 'x', t: NOW })).not.toThrow();
    }
    expect(() => socket.drop(1006)).not.toThrow();
  });
});
