// A guest that only listens on the relay, as a second app would: it joins the
// room as a viewer with a screen of 1280x800 and keeps what reaches it.
// `sent(kind, from)` lists the messages of that kind since `mark()`.
import WebSocket from 'ws';

export async function rawGuest(relay, code) {
  const ws = new WebSocket(`${relay.url}/r/${code}?role=view&name=guest&hint=oc`);
  const received = [];
  ws.on('message', (data) => received.push(JSON.parse(data.toString())));
  await new Promise((ok) => ws.once('open', ok));
  ws.send(JSON.stringify({ k: 'geo', g: { w: 1280, h: 800, label: 'guest' } }));
  return {
    mark: () => received.length,
    sent: (kind, from = 0) => received.slice(from).filter((m) => m.k === kind),
    close: () => ws.close(),
  };
}
