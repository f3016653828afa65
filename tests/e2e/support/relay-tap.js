// A pass-through in front of the real relay that notes how each client
// ended its connection: the close code the relay would see. Loopback only.
import WebSocket, { WebSocketServer } from 'ws';

export async function startRelayTap(relay) {
  const closes = [];
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((ok) => server.once('listening', ok));
  server.on('connection', (client, request) => {
    const upstream = new WebSocket(`${relay.url}${request.url}`, { origin: request.headers.origin });
    const early = [];
    upstream.on('open', () => early.splice(0).forEach((data) => upstream.send(data, { binary: false })));
    upstream.on('message', (data, binary) => client.send(data, { binary }));
    upstream.on('close', () => client.close());
    upstream.on('error', () => client.terminate());
    client.on('message', (data) => {
      if (upstream.readyState === WebSocket.OPEN) upstream.send(data, { binary: false });
      else early.push(data);
    });
    // A code the protocol lets no one send (1005: none given, 1006: no
    // close frame at all) is noted but not passed on.
    client.on('close', (code) => {
      closes.push(code);
      if (code === 1005 || code === 1006) upstream.terminate();
      else upstream.close(code);
    });
  });
  return {
    port: server.address().port,
    closes,
    stop: () => new Promise((ok) => server.close(ok)),
  };
}
