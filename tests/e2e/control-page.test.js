// The control page on the real program with the real relay: a guest joins a
// room and stops, the choices come back after a restart, and the window's
// look in light and dark. The page keeps its built-in relay address, which
// the test sends to its own relay.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startRelay } from '../relay/client-harness.js';
import { App, startXvfb, waitFor } from './support/app.js';
import { grab } from './support/screen.js';

const env = { x: null, relay: null, app: null, home: null };

async function launch(chromiumFlags = '') {
  const app = await App.launch({
    display: env.x.display,
    home: env.home,
    env: chromiumFlags ? { QTWEBENGINE_CHROMIUM_FLAGS: chromiumFlags } : {},
  });
  await app.redirectRelay(env.relay.port);
  return app;
}

beforeAll(async () => {
  env.x = await startXvfb();
  env.relay = await startRelay();
  env.app = await launch();
  env.home = env.app.home;
});

afterAll(async () => {
  await env.app?.stop();
  env.app?.cleanup();
  await env.relay?.stop();
  await env.x?.stop();
});

const main = () => env.app.pages.main;
const pageValue = (expression) => main().evaluate(expression);
const ready = () => waitFor(() => pageValue('document.documentElement.dataset.ready === "true"'), { what: 'start-up' });

async function overlayVisible() {
  const ids = await env.app.xdotool('search', '--onlyvisible', '--name', '^Vantelo overlay$').catch(() => '');
  return ids.trim() !== '';
}

describe('a guest on the real program', () => {
  test('chooses "Point at me", types a code, connects with the overlay up, and stops', async () => {
    await ready();
    await env.app.clickInMain('[data-role="view"]');
    await waitFor(() => pageValue('!document.getElementById("room-step").hidden'), { what: 'room step' });
    await env.app.clickInMain('#code');
    await env.app.xdotool('type', '--delay', '30', 'qwe-567 rstu');
    await waitFor(() => pageValue('document.getElementById("code").value === "QWE567RSTU"'), { what: 'typed code' });
    await env.app.clickInMain('#connect');

    await waitFor(() => pageValue('document.getElementById("status-text").textContent === "Connected"'), {
      what: 'Connected',
    });
    expect(await pageValue('document.getElementById("dot").className')).toBe('dot on');
    expect(await pageValue('document.getElementById("connect").textContent')).toBe('Disconnect');
    await waitFor(overlayVisible, { what: 'the overlay window' });
    await waitFor(() => pageValue('!document.getElementById("guest-live").hidden'), { what: 'the live note' });
    expect(env.relay.log).toMatch(/join room=\S+ id=\S+ role=view/);

    await env.app.clickInMain('#connect');
    await waitFor(() => pageValue('document.getElementById("status-text").textContent === "Not connected"'), {
      what: 'Not connected',
    });
    expect(await pageValue('document.getElementById("connect").textContent')).toBe('Connect');
    await waitFor(async () => !(await overlayVisible()), { what: 'the overlay to hide' });
    expect(env.app.log()).toMatch(/ui: connected as view, 0 peer\(s\) already in the room/);
  });

  test('the stored role and code come back after a restart', async () => {
    await env.app.stop();
    env.app = await launch();
    await ready();
    expect(await pageValue('document.querySelector("[data-role=view]").getAttribute("aria-pressed")')).toBe('true');
    expect(await pageValue('document.getElementById("code").value')).toBe('QWE567RSTU');
    expect(await pageValue('document.getElementById("connect").disabled')).toBe(false);
  });
});

// Pixels of the real window at the centre of an element (the window sits at
// the screen's origin with no frame under a bare X server).
async function colourAt(selector, dx = 0, dy = 0) {
  const box = await pageValue(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
  })()`);
  const window = await env.app.windowGeometry('Vantelo');
  const image = await grab(env.x.display, { x: window.x + box.x + dx, y: window.y + box.y + dy, w: 1, h: 1 });
  return image.at(0, 0);
}

const hex = ([r, g, b]) => `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;

async function keepScreenshot(name) {
  const dir = join(process.env.VANTELO_BUILD_DIR || resolve('build'), 'test-artifacts');
  mkdirSync(dir, { recursive: true });
  const window = await env.app.windowGeometry('Vantelo');
  await env.app.x11('import', '-silent', '-window', window.id, join(dir, `control-${name}.png`));
}

describe('the control window look', () => {
  test.each([
    { scheme: 'light', flags: '', paper: '#ffffff', sunk: '#f7f5f9', ink: [0x16, 0x15, 0x1a] },
    {
      scheme: 'dark',
      flags: '--blink-settings=preferredColorScheme=0',
      paper: '#131313',
      sunk: '#1b1a1f',
      ink: [0xf4, 0xf2, 0xf6],
    },
  ])(
    '$scheme: palette at known elements, and the three font families loaded',
    async ({ scheme, flags, paper, sunk }) => {
      await env.app.stop();
      env.app = await launch(flags);
      await ready();
      expect(await pageValue('matchMedia("(prefers-color-scheme: dark)").matches')).toBe(scheme === 'dark');
      const size = await env.app.windowGeometry('Vantelo');
      expect([size.w, size.h]).toEqual([480, 800]);
      await pageValue('document.fonts.ready.then(() => true)');
      const families = await pageValue(
        '[...new Set([...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family.replace(/"/g, "")))].sort()',
      );
      expect(families).toEqual(['Fraunces', 'JetBrains Mono', 'Manrope']);

      // Let the page paint what it just laid out before reading pixels.
      await pageValue('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
      await keepScreenshot(scheme);
      expect(hex(await colourAt('.foot', 0, -12))).toBe(paper);
      expect(hex(await colourAt('#connect', -150, 0))).toBe('#c9251d');
      expect(hex(await colourAt('[data-role="point"]', -60, 0))).toBe(sunk);
      // The chosen role's border is the accent red.
      const border = await pageValue(`(() => {
      const r = document.querySelector('[data-role="view"]').getBoundingClientRect();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y) };
    })()`);
      const window = await env.app.windowGeometry('Vantelo');
      const edge = await grab(env.x.display, { x: window.x + border.x, y: window.y + border.y, w: 1, h: 2 });
      expect([hex(edge.at(0, 0)), hex(edge.at(0, 1))]).toContain('#e2342b');
    },
  );
});
