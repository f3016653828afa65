// The control page's one connection to the relay.
//
// It keeps a WebSocket to the room the user asked for, pings it, gives up on a
// connection that has gone silent or never got as far as "hello", reconnects
// with a growing delay for as long as the user wants the connection, tracks the
// other peers in the room and hands every received message to the page through
// handler callbacks.
//
// Each lost connection is reported by exactly one onClose; close() reports
// nothing. Handlers the page did not supply are simply not called.
import { RELAY_BASE_URL } from './relay-url.js';
import { HANDSHAKE_TIMEOUT_MS, PING_INTERVAL_MS, STABLE_AFTER_MS, isSilent, reconnectDelay } from './relay-timing.js';
import {
  CLOSE_NORMAL,
  CLOSE_SILENT,
  HANDSHAKE_REASON,
  SILENT_REASON,
  closeReason,
  parseFrame,
  quantise,
  roomUrl,
} from './relay-wire.js';

const OPEN = 1; // WebSocket.OPEN, also for implementations without the constant
const ABNORMAL_CLOSURE = 1006; // what a browser reports for a socket that never got anywhere

// Resolved at call time so that fake timers installed after import still apply.
// `now` is the wall clock, for the times on the wire; `monotonic` never jumps
// when the system clock is set, so silence is measured on it.
const globalTimers = {
  now: () => Date.now(),
  monotonic: () => globalThis.performance.now(),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (id) => globalThis.clearInterval(id),
};

const noop = () => {};

export class RelayClient {
  // options.WebSocket: the socket constructor (default: the page's WebSocket).
  // options.timers: { now, monotonic, setTimeout, clearTimeout, setInterval, clearInterval }.
  // options.baseUrl: the relay's base URL (default: the one built into the pages).
  // options.handshakeTimeoutMs: how long a new socket may take to bring "hello".
  constructor(handlers = {}, options = {}) {
    this.handlers = handlers ?? {};
    this.socketClass = options.WebSocket ?? null;
    this.timers = { ...globalTimers, ...options.timers };
    this.baseUrl = options.baseUrl ?? RELAY_BASE_URL;
    this.handshakeTimeoutMs = options.handshakeTimeoutMs ?? HANDSHAKE_TIMEOUT_MS;

    this.ws = null;
    this.want = null;
    this.attempt = 0;
    this.retryTimer = null;
    this.stableTimer = null;
    this.pingTimer = null;
    this.handshakeTimer = null;
    this.lastPongAt = 0;
    this.peers = new Map();
    this.lastSent = { x: -1, y: -1, a: -1 };
  }

  get connected() {
    return this.ws !== null && this.ws.readyState === OPEN;
  }

  // The page passes a normalised, valid code, its role and "host" or "guest".
  connect(code, role, name) {
    this.close();
    this.want = { code, role, name };
    this.attempt = 0;
    this.open();
  }

  close() {
    this.want = null;
    this.cancelRetry();
    this.clearStable();
    this.clearHandshake();
    this.attempt = 0;
    this.stopPinging();
    this.peers.clear();
    this.resetLastSent();
    if (this.ws) {
      const socket = this.ws;
      this.ws = null;
      silence(socket);
      try {
        socket.close(CLOSE_NORMAL);
      } catch {
        // already gone; nothing more to end
      }
    }
  }

  sendPointer(x, y, armed) {
    if (!this.connected) return false;
    const a = armed ? 1 : 0;
    const qx = quantise(x);
    const qy = quantise(y);
    const last = this.lastSent;
    if (qx === last.x && qy === last.y && a === last.a) return false;
    this.lastSent = { x: qx, y: qy, a };
    this.send({ k: 'p', x: qx, y: qy, a, t: this.timers.now() });
    return true;
  }

  sendClick(x, y, b) {
    this.send({ k: 'c', x, y, b, t: this.timers.now() });
  }

  sendText(m, x, y, s, end, keep) {
    this.send({
      k: 'txt',
      m,
      x,
      y,
      s,
      end: end ? 1 : 0,
      keep: keep ? 1 : 0,
      t: this.timers.now(),
    });
  }

  sendClear() {
    this.send({ k: 'clr' });
  }

  sendGeo(g) {
    this.send({ k: 'geo', g });
  }

  // Outgoing messages only go out on an open socket; otherwise they are dropped.
  send(message) {
    if (!this.connected) return;
    try {
      this.ws.send(JSON.stringify(message));
    } catch {
      // The socket is closing under us; its close event reports the loss.
    }
  }

  open() {
    if (!this.want) return;
    const url = roomUrl(this.baseUrl, this.want);
    let socket;
    try {
      const SocketClass = this.socketClass ?? globalThis.WebSocket;
      socket = new SocketClass(url);
    } catch {
      // A URL the socket refuses outright fails like a connection that never
      // got anywhere, so the user sees it and the usual retries apply.
      this.lost(closeReason(ABNORMAL_CLOSURE));
      return;
    }
    this.ws = socket;
    this.clearHandshake();
    this.handshakeTimer = this.timers.setTimeout(() => {
      this.handshakeTimer = null;
      this.abandon(HANDSHAKE_REASON);
    }, this.handshakeTimeoutMs);
    socket.onmessage = (event) => {
      const message = parseFrame(event?.data);
      if (message) this.handle(message);
    };
    socket.onerror = noop; // the close event that follows does the work
    socket.onclose = (event) => {
      if (this.ws !== socket) return;
      this.ws = null;
      silence(socket);
      this.lost(closeReason(event?.code));
    };
    socket.onopen = () => {
      if (this.ws !== socket) return;
      this.clearStable();
      this.stableTimer = this.timers.setTimeout(() => {
        this.stableTimer = null;
        this.attempt = 0;
      }, STABLE_AFTER_MS);
      this.startPinging();
    };
  }

  handle(message) {
    switch (message.k) {
      case 'hello': {
        this.clearHandshake();
        this.peers.clear();
        const peers = Array.isArray(message.peers) ? message.peers : [];
        for (const peer of peers) {
          if (isPeerRecord(peer)) this.peers.set(peer.id, peer);
        }
        this.emit('onOpen', message.you, this.peerList());
        break;
      }
      case 'join':
        if (!hasId(message)) return;
        this.peers.set(message.id, { id: message.id, role: message.role, name: message.name });
        this.emit('onPeers', this.peerList());
        break;
      case 'leave':
        this.peers.delete(message.id);
        this.emit('onPeers', this.peerList());
        break;
      case 'geo': {
        const peer = this.peers.get(message.id);
        if (peer) this.peers.set(message.id, { ...peer, geo: message.g });
        this.emit('onPeers', this.peerList());
        break;
      }
      case 'p':
        this.emit('onPointer', message);
        break;
      case 'c':
        this.emit('onClick', message);
        break;
      case 'txt':
        this.emit('onText', message);
        break;
      case 'clr':
        this.emit('onClear', message);
        break;
      case 'pong': {
        // Any pong is a sign of life; one that echoes a ping's wall-clock
        // time also gives the round trip.
        this.lastPongAt = this.timers.monotonic();
        if (Number.isFinite(message.t)) this.emit('onRtt', this.timers.now() - message.t);
        break;
      }
      default:
        break; // kinds this client does not know are none of its business
    }
  }

  // The end of a connection that the user did not ask for: report it once and
  // try again while the connection is still wanted.
  lost(reason) {
    this.clearStable();
    this.clearHandshake();
    this.stopPinging();
    this.peers.clear();
    this.resetLastSent();
    this.emit('onClose', reason);
    if (this.want) this.scheduleRetry();
  }

  scheduleRetry() {
    if (this.retryTimer !== null) return;
    const delay = reconnectDelay(this.attempt);
    this.attempt += 1;
    this.emit('onRetrying', this.attempt, delay);
    this.retryTimer = this.timers.setTimeout(() => {
      this.retryTimer = null;
      this.open();
    }, delay);
  }

  startPinging() {
    this.stopPinging();
    this.lastPongAt = this.timers.monotonic();
    this.pingTimer = this.timers.setInterval(() => this.pingStep(), PING_INTERVAL_MS);
    this.pingStep();
  }

  // A clock set back an hour must not hide a dead link for that hour, nor one
  // set forward drop a healthy link: silence is timed on the monotonic clock,
  // and only the ping's echoed time is wall-clock.
  pingStep() {
    if (isSilent(this.timers.monotonic(), this.lastPongAt)) {
      this.abandon(SILENT_REASON);
      return;
    }
    this.send({ k: 'ping', t: this.timers.now() });
  }

  stopPinging() {
    if (this.pingTimer !== null) {
      this.timers.clearInterval(this.pingTimer);
      this.pingTimer = null;
    }
  }

  // Gives up on a socket that still looks open (or still connecting) but has
  // stopped answering, or never started.
  abandon(reason) {
    if (this.ws) {
      const socket = this.ws;
      this.ws = null;
      silence(socket);
      try {
        socket.close(CLOSE_SILENT);
      } catch {
        // a socket in a bad state may refuse to close; it is dropped either way
      }
    }
    this.lost(reason);
  }

  clearStable() {
    if (this.stableTimer !== null) {
      this.timers.clearTimeout(this.stableTimer);
      this.stableTimer = null;
    }
  }

  clearHandshake() {
    if (this.handshakeTimer !== null) {
      this.timers.clearTimeout(this.handshakeTimer);
      this.handshakeTimer = null;
    }
  }

  cancelRetry() {
    if (this.retryTimer !== null) {
      this.timers.clearTimeout(this.retryTimer);
      this.retryTimer = null;
    }
  }

  resetLastSent() {
    this.lastSent = { x: -1, y: -1, a: -1 };
  }

  peerList() {
    return [...this.peers.values()];
  }

  // A page handler that throws must not stop the client halfway, say between
  // reporting a loss and scheduling the reconnect.
  emit(name, ...args) {
    const handler = this.handlers[name];
    if (typeof handler !== 'function') return;
    try {
      handler(...args);
    } catch (err) {
      console.error(`relay client: ${name} handler failed:`, err);
    }
  }
}

// After close() or a silent drop the old socket must not call back into the
// client; it keeps a no-op error handler because some implementations treat an
// unheard error as fatal.
function silence(socket) {
  socket.onopen = null;
  socket.onmessage = null;
  socket.onclose = null;
  socket.onerror = noop;
}

function hasId(message) {
  return message.id !== undefined && message.id !== null;
}

function isPeerRecord(peer) {
  return peer !== null && typeof peer === 'object' && hasId(peer);
}
