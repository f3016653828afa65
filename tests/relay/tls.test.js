import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { get, join, startRelay } from './support/relay.js';

let dir;
let cert;
let relay;

beforeAll(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'vantelo-relay-tls-'));
  execFileSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'ec',
      '-pkeyopt',
      'ec_paramgen_curve:P-256',
      '-nodes',
      '-days',
      '1',
      '-subj',
      '/CN=localhost',
      '-addext',
      'subjectAltName=IP:127.0.0.1,DNS:localhost',
      '-keyout',
      path.join(dir, 'key.pem'),
      '-out',
      path.join(dir, 'cert.pem'),
    ],
    { stdio: 'ignore' },
  );
  cert = readFileSync(path.join(dir, 'cert.pem'));
  relay = await startRelay(['--tls-cert', path.join(dir, 'cert.pem'), '--tls-key', path.join(dir, 'key.pem')], {
    tls: true,
  });
});
afterAll(async () => {
  await relay?.stop();
  rmSync(dir, { recursive: true, force: true });
});

it('serves wss with its own certificate', async () => {
  expect(relay.log()).toMatch(/listening on 127\.0\.0\.1:\d+ \(wss\)/);
  const host = await join(relay.base, 'TLSRMABC', 'point', 'host', { ca: cert });
  const guest = await join(relay.base, 'TLSRMABC', 'view', 'guest', { ca: cert });
  expect(guest.hello.peers).toEqual([{ id: host.hello.you, role: 'point', name: 'host' }]);
  const p = { k: 'p', x: 0.5, y: 0.25, a: 1, t: 1 };
  await host.next(); // join
  host.send(p);
  expect(await guest.next()).toEqual({ ...p, id: host.hello.you });
  host.ws.close();
  guest.ws.close();
});

it('answers https health checks and refusals over TLS', async () => {
  expect((await get(`${relay.httpBase}/healthz`, { ca: cert })).body).toBe('ok\n');
  const refused = await get(`${relay.httpBase}/r/abc?role=view`, { ca: cert });
  expect(refused).toMatchObject({ status: 400, body: 'bad room code\n' });
});

it('survives a client that speaks plain text to the TLS port', async () => {
  await expect(get(`http://127.0.0.1:${relay.port}/healthz`)).rejects.toThrow();
  expect((await get(`${relay.httpBase}/healthz`, { ca: cert })).status).toBe(200);
});

it('will not start with a key that is missing', async () => {
  const missing = path.join(dir, 'nope.pem');
  await expect(startRelay(['--tls-cert', path.join(dir, 'cert.pem'), '--tls-key', missing])).rejects.toThrow(
    /error cannot load TLS key .*nope\.pem: /,
  );
  writeFileSync(path.join(dir, 'garbage.pem'), 'not a certificate');
  await expect(
    startRelay(['--tls-cert', path.join(dir, 'garbage.pem'), '--tls-key', path.join(dir, 'key.pem')]),
  ).rejects.toThrow(/error cannot load TLS certificate .*garbage\.pem: /);
});
