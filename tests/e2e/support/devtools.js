// A minimal DevTools protocol client: list the app's pages and evaluate
// expressions in them, as a test would drive a page by hand.
import WebSocket from 'ws';

export async function listPages(port) {
  const response = await fetch(`http://127.0.0.1:${port}/json/list`);
  return (await response.json()).filter((target) => target.type === 'page');
}

export class PageSession {
  static async open(target) {
    const socket = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false });
    await new Promise((ok, fail) => {
      socket.once('open', ok);
      socket.once('error', fail);
    });
    return new PageSession(socket, target);
  }

  constructor(socket, target) {
    this.socket = socket;
    this.target = target;
    this.nextId = 1;
    this.pending = new Map();
    this.watchers = new Set();
    socket.on('message', (data) => {
      const message = JSON.parse(String(data));
      if (message.method) {
        for (const watcher of [...this.watchers]) watcher(message);
        return;
      }
      const waiter = this.pending.get(message.id);
      if (!waiter) return;
      this.pending.delete(message.id);
      if (message.error) waiter.fail(new Error(message.error.message));
      else waiter.ok(message.result);
    });
  }

  send(method, params = {}) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((ok, fail) => this.pending.set(id, { ok, fail }));
  }

  // The params of the first `method` event (its domain enabled) for which
  // `match` holds, from now on: start waiting before the act that causes it.
  nextEvent(method, match = () => true, { timeout = 20_000 } = {}) {
    return new Promise((ok, fail) => {
      const watcher = (message) => {
        if (message.method !== method || !match(message.params)) return;
        this.watchers.delete(watcher);
        clearTimeout(timer);
        ok(message.params);
      };
      const timer = setTimeout(() => {
        this.watchers.delete(watcher);
        fail(new Error(`no ${method} within ${timeout} ms`));
      }, timeout);
      this.watchers.add(watcher);
    });
  }

  // Evaluates `expression` (awaiting a promise) and returns its JSON value;
  // a thrown error or rejected promise rejects with its text.
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (result.exceptionDetails) {
      const details = result.exceptionDetails;
      const text = details.exception?.value ?? details.exception?.description ?? details.text;
      throw new Error(String(text));
    }
    return result.result.value;
  }

  // Calls a native command through the page's bridge. Resolves with
  // {ok: value} or {error: text} so tests can assert on either.
  invoke(name, args = {}) {
    return this.evaluate(
      `window.__VANTELO__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})` +
        `.then((ok) => ({ ok }), (error) => ({ error: String(error) }))`,
    );
  }

  close() {
    this.socket.close();
  }
}
