// More hosts in the road bench's room: bare relay clients that point as a
// host does at 60 Hz, each on a circle of its own, and stamp each "p" on the
// wall clock as it goes out, so that the guest page's stamps give each host's
// way through the relay.
import WebSocket from 'ws';

const now = () => performance.timeOrigin + performance.now();
// Position and time: never the same twice from one host.
const messageKey = (m) => `${m.x},${m.y},${m.t}`;

export async function startBareHosts(count, relayPort, code) {
  const hosts = [];
  for (let i = 0; i < count; i++) {
    const ws = new WebSocket(`ws://127.0.0.1:${relayPort}/r/${code}?role=point&name=bench-${i + 2}&hint=oc`);
    const hello = await new Promise((ok, fail) => {
      ws.once('error', fail);
      ws.on('message', (data) => {
        const message = JSON.parse(String(data));
        if (message.k === 'hello') ok(message);
      });
    });
    hosts.push({ ws, id: hello.you, sent: new Map() }); // messageKey -> send stamp
  }
  let pointing = true;
  let tick = 0;
  const t0 = performance.now();
  const loop = (async () => {
    while (pointing) {
      for (const [i, host] of hosts.entries()) {
        const angle = (tick / 60) * Math.PI + (2 * Math.PI * (i + 1)) / (count + 1);
        const message = { k: 'p', x: 0.5 + 0.3 * Math.cos(angle), y: 0.5 + 0.3 * Math.sin(angle), a: 1, t: Date.now() };
        host.ws.send(JSON.stringify(message));
        host.sent.set(messageKey(message), now());
      }
      tick++;
      await new Promise((ok) => setTimeout(ok, Math.max(0, t0 + (tick * 1000) / 60 - performance.now())));
    }
  })();
  return {
    hosts,
    ticksPerSecond: () => (tick * 1000) / (performance.now() - t0),
    forget: () => hosts.forEach((h) => h.sent.clear()),
    async stop() {
      pointing = false;
      await loop;
      for (const host of hosts) host.ws.close();
    },
  };
}

// Send -> guest page gets "p", in ms, per bare host id, from the guest
// page's recorded arrivals ([stamp, frame text], stamps already on the wall
// clock). Arrivals of other senders are left out.
export function bareHostDelays(hosts, received) {
  const byId = new Map(hosts.map((h) => [h.id, []]));
  for (const [at, data] of received) {
    const message = JSON.parse(data);
    const host = hosts.find((h) => h.id === message.id);
    const sentAt = host?.sent.get(messageKey(message));
    if (sentAt !== undefined) byId.get(host.id).push(at - sentAt);
  }
  return byId;
}
