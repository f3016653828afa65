import { describe, expect, it } from 'vitest';
import { get, join, startRelay } from './support/relay.js';

describe.each(['SIGTERM', 'SIGINT'])('on %s', (signal) => {
  it('closes every member with 1001 and exits 0 promptly', async () => {
    const relay = await startRelay();
    try {
      const clients = [];
      for (const code of ['DRNRMAAA', 'DRNRMBBB']) {
        clients.push(await join(relay.base, code, 'point', 'host'));
        clients.push(await join(relay.base, code, 'view', 'guest'));
      }
      const sent = Date.now();
      relay.child.kill(signal);
      const closes = await Promise.all(clients.map((c) => c.closed));
      for (const close of closes) expect(close).toEqual({ code: 1001, reason: 'server shutting down' });
      const exit = await relay.exited;
      expect(exit).toEqual({ code: 0, signal: null });
      // Within a second by design; the bound here only catches a hang.
      expect(Date.now() - sent).toBeLessThan(5000);
      expect(relay.log()).toMatch(new RegExp(`shutting down on ${signal}\\n.*stopped\\n$`, 's'));
    } finally {
      await relay.stop();
    }
  });
});

it('exits 0 even when a client never answers the close', async () => {
  const relay = await startRelay();
  try {
    const stuck = await join(relay.base, 'STCKRM22', 'point', 'host');
    stuck.ws._socket.pause();
    stuck.ws._socket.removeAllListeners('data');
    relay.child.kill('SIGTERM');
    expect(await relay.exited).toEqual({ code: 0, signal: null });
    stuck.ws.terminate();
  } finally {
    await relay.stop();
  }
});

it('refuses to start on an address in use, with a reason and status 1', async () => {
  const first = await startRelay();
  try {
    await expect(startRelay([], { listen: `127.0.0.1:${first.port}` })).rejects.toThrow(
      new RegExp(
        `exited with 1 before listening:\\n.*error cannot listen on 127\\.0\\.0\\.1:${first.port}: bind: Address already in use`,
      ),
    );
    expect((await get(`${first.httpBase}/healthz`)).status).toBe(200);
  } finally {
    await first.stop();
  }
});
