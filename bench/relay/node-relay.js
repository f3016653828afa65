// The same relay protocol written the ordinary Node.js way on `ws`: the
// baseline the C++ relay is measured against. Not for production use.
//
//   node bench/relay/node-relay.js [--listen 127.0.0.1:PORT]
import http from 'node:http';
import { randomBytes } from 'node:crypto';
import { WebSocketServer } from 'ws';

const listenArg = process.argv[process.argv.indexOf('--listen') + 1];
const [host, port] = process.argv.includes('--listen') ? listenArg.split(/:(?=\d+$)/) : ['127.0.0.1', '8787'];

const ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const isValidRoomCode = (code) => code.length >= 6 && code.length <= 12 && [...code].every((c) => ALPHABET.includes(c));
const RELAYED = new Set(['p', 'c', 'txt', 'clr']);
const MAX_MEMBERS = 16;

const rooms = new Map(); // code -> Map(id -> member)

const server = http.createServer((req, res) => {
  if (req.url === '/healthz') return res.end('ok\n');
  res.writeHead(404).end('not found\n');
});
const wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024, perMessageDeflate: false });

function refuse(socket, status, reason) {
  socket.end(
    `HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\nContent-Length: ${reason.length + 1}\r\nConnection: close\r\n\r\n${reason}\n`,
  );
}

server.on('upgrade', (req, socket, head) => {
  const url = new URL(req.url, 'http://relay');
  const match = /^\/r\/([^/]*)$/.exec(url.pathname);
  if (!match) return refuse(socket, 404, 'not found');
  const code = match[1];
  const role = url.searchParams.get('role');
  if (!isValidRoomCode(code)) return refuse(socket, 400, 'bad room code');
  if (role !== 'point' && role !== 'view') return refuse(socket, 400, 'bad role');
  if ((rooms.get(code)?.size ?? 0) >= MAX_MEMBERS) return refuse(socket, 503, 'room full');
  wss.handleUpgrade(req, socket, head, (ws) => joinRoom(ws, code, role, url.searchParams.get('name') ?? ''));
});

function others(room, id, text) {
  for (const [otherId, member] of room) if (otherId !== id) member.ws.send(text);
}

function joinRoom(ws, code, role, name) {
  let room = rooms.get(code);
  if (!room) rooms.set(code, (room = new Map()));
  const id = randomBytes(8).toString('hex');
  const peers = [...room.values()].map(({ id: peerId, role: r, name: n, geo }) =>
    geo === undefined ? { id: peerId, role: r, name: n } : { id: peerId, role: r, name: n, geo },
  );
  ws.send(JSON.stringify({ k: 'hello', you: id, peers }));
  others(room, id, JSON.stringify({ k: 'join', id, role, name }));
  const me = { id, role, name, ws, geo: undefined };
  room.set(id, me);

  ws.on('message', (data, isBinary) => {
    if (isBinary) return;
    const text = data.toString();
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (message === null || typeof message !== 'object' || Array.isArray(message)) return;
    if (RELAYED.has(message.k)) {
      const end = text.lastIndexOf('}');
      others(room, id, `${text.slice(0, end)},"id":${JSON.stringify(id)}${text.slice(end)}`);
    } else if (message.k === 'geo' && message.g && typeof message.g === 'object') {
      me.geo = message.g;
      others(room, id, JSON.stringify({ k: 'geo', id, g: message.g }));
    } else if (message.k === 'ping') ws.send(JSON.stringify({ k: 'pong', t: message.t }));
  });
  ws.on('close', () => {
    room.delete(id);
    if (room.size === 0) rooms.delete(code);
    else others(room, id, JSON.stringify({ k: 'leave', id }));
  });
  ws.on('error', () => {});
}

server.listen(Number(port), host, () => {
  const address = server.address();
  process.stderr.write(`listening on ${address.address}:${address.port} (ws)\n`);
});
const stop = () => {
  for (const client of wss.clients) client.close(1001, 'server shutting down');
  server.close(() => process.exit(0));
  setTimeout(() => process.exit(0), 800).unref();
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
