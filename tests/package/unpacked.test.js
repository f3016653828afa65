// The programs as the packages install them, run from the unpacked files:
// the relay serves a room on loopback, and the app shows its control page
// with the build and source folders out of its sight, as the page bundle is
// inside the executable.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { execFile, spawn } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { App, freePort, startXvfb, webEngineEnv } from '../e2e/support/app.js';
import { join as joinRoom, startRelay } from '../relay/support/relay.js';
import { buildDir, buildVersion } from '../support/build.js';

const run = promisify(execFile);
const VERSION = buildVersion();
const unpacked = join(process.env.VANTELO_PACKAGE_DIR, 'root');

describe('vantelo-relay from its package', () => {
  test('answers --version', async () => {
    const { stdout } = await run(join(unpacked, 'vantelo-relay/usr/bin/vantelo-relay'), ['--version']);
    expect(stdout).toBe(`vantelo-relay ${VERSION}\n`);
  });

  test('serves a room on loopback', async () => {
    // startRelay runs the binary VANTELO_RELAY_BIN names: the unpacked one.
    expect(process.env.VANTELO_RELAY_BIN).toBe(join(unpacked, 'vantelo-relay/usr/bin/vantelo-relay'));
    const relay = await startRelay();
    try {
      const host = await joinRoom(relay.base, 'PKGTSTAB', 'point', 'host');
      const guest = await joinRoom(relay.base, 'PKGTSTAB', 'view', 'guest');
      expect(await host.next()).toMatchObject({ k: 'join', role: 'view' });
      const sent = { k: 'p', x: 0.25, y: 0.5, a: 1, t: 1700000000000 };
      host.send(sent);
      expect(await guest.next()).toMatchObject(sent);
      host.ws.close(1000);
      guest.ws.close(1000);
    } finally {
      await relay.stop();
    }
  });
});

describe('vantelo from its package', () => {
  let x;
  let folder;
  let app;

  beforeAll(async () => {
    x = await startXvfb();
    // A copy outside the build folder, which the program will not see.
    folder = mkdtempSync(join(tmpdir(), 'vantelo-unpacked-'));
    cpSync(join(unpacked, 'vantelo'), folder, { recursive: true });
  });

  afterAll(async () => {
    await app?.stop();
    app?.cleanup();
    await x?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('answers --version without a display', async () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    const { stdout } = await run(join(folder, 'usr/bin/vantelo'), ['--version'], { env });
    expect(stdout).toMatch(new RegExp(`^Vantelo ${VERSION.replaceAll('.', '\\.')} \\([0-9a-f]{7}\\+?\\)\\n$`));
  });

  test('shows its control page with the build and source folders hidden', async () => {
    const home = mkdtempSync(join(tmpdir(), 'vantelo-home-'));
    const port = await freePort();
    const hidden = [resolve(buildDir()), resolve(import.meta.dirname, '../..')];
    // Its own mount namespace, where empty folders cover the build and the
    // source; the tests running beside it still see both.
    const asUser = process.getuid() === 0 ? [] : ['--map-root-user'];
    const script =
      'for d in "$@"; do case $d in --) break;; esac; mount -t tmpfs -o size=64k none "$d"; shift; done; shift; exec "$@"';
    const child = spawn(
      'unshare',
      [...asUser, '--mount', '--', 'sh', '-c', script, 'sh', ...hidden, '--', join(folder, 'usr/bin/vantelo')],
      { env: webEngineEnv({ display: x.display, home, port }), stdio: ['ignore', 'pipe', 'pipe'] },
    );
    app = new App(child, port, home, x.display);
    await app.ready();
    const main = app.pages.main;
    expect(await main.evaluate('document.documentElement.dataset.ready')).toBe('true');
    expect(await main.evaluate('location.href')).toMatch(/^vantelo:\/\/app\/index\.html/);
    // The program really ran with the folders covered.
    const mounts = (await run('cat', [`/proc/${child.pid}/mounts`])).stdout;
    for (const dir of hidden) expect(mounts).toContain(` ${dir} tmpfs `);
  });
});
