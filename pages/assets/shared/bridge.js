// The one way pages talk to the native host.
//
// invoke(name, args) -> Promise that resolves with the command's JSON answer
// or rejects with its error string. post(name, args) runs a command whose
// answer nobody waits for. listen(name, handler) -> a function that stops
// listening. All three are also exposed as window.__VANTELO__ so that tests
// can drive any page over the DevTools protocol.
//
// The host object has the same shape everywhere:
//   host.invoke(name, argsJson, callback(answerJson))   answer: {"ok": value} | {"error": text}
//   host.post = `${name}\n${argsJson}`   the same call, one way: no answer comes back
//   host.emitted.connect((name, payloadJson) => ...)
//   host.hear(name)   from then on the host sends this page only the events it named
// In the app it is the object "host" published on Qt's web channel; browser
// tests put a fake one at window.__vanteloTestHost before the page loads.

const handlers = new Map();

function connectHost() {
  if (window.__vanteloTestHost) return Promise.resolve(window.__vanteloTestHost);
  // The host starts the handshake as the document is created (see bundle_page.cpp).
  if (window.__vanteloHostReady) return window.__vanteloHostReady;
  return new Promise((resolvePromise, reject) => {
    const transport = window.qt && window.qt.webChannelTransport;
    if (!transport || typeof window.QWebChannel !== 'function') {
      reject(new Error('native bridge unavailable'));
      return;
    }
    new window.QWebChannel(transport, (channel) => resolvePromise(channel.objects.host));
  });
}

function deliver(name, payloadJson) {
  const set = handlers.get(name);
  if (!set || set.size === 0) return;
  let payload;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    return; // the host only sends JSON; anything else is not ours
  }
  for (const handler of [...set]) {
    try {
      handler(payload);
    } catch (err) {
      console.error(`listener for ${name} failed`, err);
    }
  }
}

const hostReady = connectHost().then((host) => {
  host.emitted.connect(deliver);
  return host;
});
hostReady.catch(() => {}); // surfaced through invoke(); avoid an unhandled rejection

export function invoke(name, args = {}) {
  return hostReady.then(
    (host) =>
      new Promise((resolvePromise, reject) => {
        host.invoke(String(name), JSON.stringify(args ?? {}), (answerJson) => {
          let answer;
          try {
            answer = JSON.parse(answerJson);
          } catch {
            reject('malformed answer from the host');
            return;
          }
          if (answer && Object.prototype.hasOwnProperty.call(answer, 'error')) reject(answer.error);
          else resolvePromise(answer ? answer.ok : null);
        });
      }),
    (err) => Promise.reject(String(err && err.message ? err.message : err)),
  );
}

// Every answer is a message from the host to the page; the marks on the
// pointer's road go 60 a second and their answer says nothing (they never
// fail), so they go one way. Calls keep their order with invoke's: both wait
// on the same promise.
export function post(name, args = {}) {
  hostReady.then(
    (host) => {
      host.post = `${name}\n${JSON.stringify(args ?? {})}`;
    },
    () => {},
  );
}

// Told once per name, after the connection to `emitted`, so no event of a
// name the page already listened to falls between the two.
function tellHostWeHear(name) {
  hostReady.then(
    (host) => host.hear(String(name)),
    () => {},
  );
}

export function listen(name, handler) {
  let set = handlers.get(name);
  if (!set) {
    handlers.set(name, (set = new Set()));
    tellHostWeHear(name);
  }
  set.add(handler);
  return () => set.delete(handler);
}

window.__VANTELO__ = Object.freeze({ invoke, post, listen });
