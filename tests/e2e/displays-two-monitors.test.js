// Two monitors on a real X server (Xorg with the dummy driver; Xvfb offers
// only one): the display list, and the pointer on the monitor left of the
// primary reading negative x.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App, waitFor } from './support/app.js';
import { startTwoMonitorXorg } from './support/xorg.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

let folder;
let xorg;
let app;
let main;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), 'vantelo-xorg-'));
  xorg = await startTwoMonitorXorg(folder);
  app = await App.launch({ display: xorg.display });
  main = app.pages.main;
});

afterAll(async () => {
  await app?.stop();
  app?.cleanup();
  await xorg?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

describe('two monitors', () => {
  test('displays lists both in the server order, with bounds relative to the primary', async () => {
    const { stdout } = await xorg.xrandr('--listmonitors');
    const serverOrder = [...stdout.matchAll(/^\s*\d+: [+*]*(\w+)/gm)].map((m) => m[1]);
    expect(serverOrder.sort()).toEqual(['LEFT', 'RIGHT']);
    const { ok } = await main.invoke(COMMANDS.displays);
    expect(ok.map((d) => d.label)).toEqual([...stdout.matchAll(/^\s*\d+: [+*]*(\w+)/gm)].map((m) => m[1]));
    const byLabel = Object.fromEntries(ok.map((d) => [d.label, d]));
    expect(byLabel.RIGHT).toMatchObject({ x: 0, y: 0, w: 1280, h: 800, scale: 1, is_primary: true });
    expect(byLabel.LEFT).toMatchObject({ x: -1440, y: 0, w: 1440, h: 900, scale: 1, is_primary: false });
    expect(new Set(ok.map((d) => d.id)).size).toBe(2);
    for (const d of ok) expect(d.id).toMatch(/^[1-9]\d*$/);
  });

  test('the pointer on the monitor left of the primary reads a negative x', async () => {
    await main.evaluate(
      `window.__samples = []; window.__VANTELO__.listen('${EVENTS.cursor}', (s) => window.__samples.push(s)); true`,
    );
    await app.xdotool('mousemove', '100', '300');
    expect(await main.invoke(COMMANDS.cursorPosition)).toEqual({ ok: { x: -1340, y: 300 } });
    expect(await main.invoke(COMMANDS.startCursorStream)).toEqual({ ok: null });
    try {
      const sample = await waitFor(() => main.evaluate('window.__samples.at(-1)'), { what: 'a cursor sample' });
      expect([sample.x, sample.y]).toEqual([-1340, 300]);
      await app.xdotool('mousemove', '2000', '10');
      await waitFor(
        async () => {
          const last = await main.evaluate('window.__samples.at(-1)');
          return last.x === 560 && last.y === 10;
        },
        { what: 'a sample on the primary' },
      );
    } finally {
      await main.invoke(COMMANDS.stopCursorStream);
    }
  });
});
