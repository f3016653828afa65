// A stand-in for the page's WebSocket that the test drives by hand: open it,
// feed it frames, drop it with a close code. Events go through whatever
// handlers the client has attached at that moment, as a browser's would, so a
// client that forgets to detach an old socket hears from it again.
export class FakeSocket {
  static instances = [];

  static reset() {
    FakeSocket.instances = [];
  }

  static latest() {
    return FakeSocket.instances[FakeSocket.instances.length - 1];
  }

  constructor(url) {
    this.url = url;
    this.readyState = 0;
    this.sent = [];
    this.closedWith = [];
    this.onopen = null;
    this.onmessage = null;
    this.onclose = null;
    this.onerror = null;
    FakeSocket.instances.push(this);
  }

  send(text) {
    if (this.readyState !== 1) throw new Error('send on a socket that is not open');
    this.sent.push(JSON.parse(text));
  }

  // Asked by the client. Closing completes later in a browser; the client must
  // not care, so the close event is simply whatever the test fires next.
  close(code) {
    this.closedWith.push(code);
    this.readyState = 2;
  }

  // --- driven by the test, as the network would ---

  open() {
    this.readyState = 1;
    this.onopen?.({ type: 'open' });
  }

  // Opens and greets at once, as the relay does: "hello" with no peers.
  welcome(you = 'me') {
    this.open();
    this.receive({ k: 'hello', you, peers: [] });
  }

  receive(frame) {
    const data = typeof frame === 'string' || frame instanceof ArrayBuffer ? frame : JSON.stringify(frame);
    this.onmessage?.({ type: 'message', data });
  }

  drop(code = 1006) {
    this.readyState = 3;
    this.onclose?.({ type: 'close', code });
  }

  // A refused connection: an error event, then the close event.
  refuse() {
    this.readyState = 3;
    this.onerror?.({ type: 'error' });
    this.onclose?.({ type: 'close', code: 1006 });
  }

  sentKinds() {
    return this.sent.map((m) => m.k);
  }
}

// A handler set that records every call in order, as [name, ...args].
export function recordingHandlers() {
  const calls = [];
  const names = ['onOpen', 'onPeers', 'onPointer', 'onClick', 'onText', 'onClear', 'onRtt', 'onClose', 'onRetrying'];
  const handlers = Object.fromEntries(names.map((name) => [name, (...args) => calls.push([name, ...args])]));
  return { handlers, calls, named: (name) => calls.filter((c) => c[0] === name).map((c) => c.slice(1)) };
}
