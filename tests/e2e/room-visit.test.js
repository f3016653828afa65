// The whole road between two real Vantelo instances, each on its own X display
// with its own home, through the real relay: the host aims, arms and points
// with the real pointer and keys, and the guest's screen shows the wisp where
// the host points. Both sides are driven as people would: the control pages
// over the DevTools protocol, pointer and keys with xdotool.
import { mkdirSync, readFileSync, existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startRelay } from '../relay/client-harness.js';
import { App, startXvfb, waitFor } from './support/app.js';
import { accentCentre, grab } from './support/screen.js';

const SCREEN = { w: 1440, h: 900 };
const CODE = 'QWE567RSTU';
const env = { relay: null, hostX: null, guestX: null, host: null, guest: null };

beforeAll(async () => {
  env.relay = await startRelay();
  env.hostX = await startXvfb(SCREEN);
  env.guestX = await startXvfb(SCREEN);
  env.host = await App.launch({ display: env.hostX.display });
  env.guest = await App.launch({ display: env.guestX.display });
  for (const app of [env.host, env.guest]) await app.redirectRelay(env.relay.port);
  await env.guest.pages.overlay.evaluate(`
    window.__seen = [];
    for (const name of ['pulse', 'text', 'clear-marks']) window.__VANTELO__.listen(name, (p) => window.__seen.push([name, p]));
    true`);
}, 120_000);

afterAll(async () => {
  for (const app of [env.host, env.guest]) {
    await app?.stop();
    app?.cleanup();
  }
  await env.relay?.stop();
  for (const x of [env.hostX, env.guestX]) await x?.stop();
});

const value = (app, expression) => app.pages.main.evaluate(expression);
const text = (app, id) => value(app, `document.getElementById(${JSON.stringify(id)}).textContent`);
const waitForText = (app, id, wanted) =>
  waitFor(async () => (await text(app, id)) === wanted, { what: `${id} to read "${wanted}"`, timeout: 30_000 });

async function enterRoom(app, role) {
  await value(
    app,
    `(() => {
      document.querySelector('[data-role="${role}"]').click();
      const code = document.getElementById('code');
      code.value = '${CODE}';
      code.dispatchEvent(new Event('input'));
      document.getElementById('connect').click();
      return true;
    })()`,
  );
}

// Where the guest's screen shows the accent red: the centre of those pixels
// and how many there are.
async function accentOnGuest() {
  return accentCentre(await grab(env.guestX.display, { x: 0, y: 0, ...SCREEN }));
}

function storedAim(app) {
  const path = join(app.home, '.config', 'com.quorbel.vantelo', 'settings.json');
  if (!existsSync(path)) return null;
  const stored = JSON.parse(readFileSync(path, 'utf8'))[`aim.${CODE}`];
  return stored ? JSON.parse(stored) : null;
}

async function keepGuestScreenshot(name) {
  const dir = join(process.env.VANTELO_BUILD_DIR || resolve('build'), 'test-artifacts');
  mkdirSync(dir, { recursive: true });
  await env.guest.x11('import', '-silent', '-window', 'root', join(dir, `room-visit-${name}.png`));
}

// Moves the host's pointer to the fractions (fx, fy) of the aim area and waits
// until the guest's screen shows the wisp at the same fractions of its display,
// within 1 % of the display.
async function pointAndSee(aim, fx, fy) {
  await env.host.xdotool('mousemove', String(Math.round(aim.x + fx * aim.w)), String(Math.round(aim.y + fy * aim.h)));
  // A second small move: the wisp eases towards the last position it was sent.
  await env.host.xdotool('mousemove_relative', '--', '1', '0');
  const want = { x: fx * SCREEN.w, y: fy * SCREEN.h };
  let seen;
  return waitFor(
    async () => {
      seen = await accentOnGuest();
      return seen.n >= 5 && Math.abs(seen.x - want.x) <= SCREEN.w / 100 && Math.abs(seen.y - want.y) <= SCREEN.h / 100
        ? seen
        : null;
    },
    { what: `the wisp at (${want.x}, ${want.y}) on the guest's screen`, interval: 500, timeout: 30_000 },
  ).catch((err) => {
    throw new Error(`${err.message}; last seen ${JSON.stringify(seen)}`);
  });
}

describe('a room visit between two programs', () => {
  let aim;

  test('both join; the host sees the guest screen', async () => {
    await enterRoom(env.guest, 'view');
    await waitForText(env.guest, 'status-text', 'Connected');
    await enterRoom(env.host, 'point');
    await waitForText(env.host, 'status-text', 'Connected — room is now full');
    expect(await text(env.host, 'peer-hint')).toMatch(/^Their screen: 1440 × 900 — /);
  });

  test('the host sets the aim area with the real pointer on its aim window', async () => {
    await env.host.clickInMain('#aim');
    await waitFor(
      async () => (await env.host.xdotool('search', '--onlyvisible', '--name', '^Set the aim area$').catch(() => '')).trim() !== '',
      { what: 'the aim window' },
    );
    await waitFor(() => env.host.pages.aim.evaluate('innerWidth === 1440 && innerHeight === 900'), { what: 'aim page size' });
    await env.host.xdotool('mousemove', '300', '200', 'mousedown', '1');
    for (const [x, y] of [[400, 260], [600, 380], [780, 500]]) await env.host.xdotool('mousemove', String(x), String(y));
    await env.host.xdotool('mouseup', '1');
    aim = await waitFor(() => storedAim(env.host), { what: 'the stored aim area' });
    expect(aim.w).toBeGreaterThan(300);
    expect(await text(env.host, 'aim-hint')).toMatch(/^Set — \d+ × \d+ on .+\. Drag again any time that window moves\.$/);
  });

  test('armed with the arm key, the host points and the guest sees the wisp at the same fractions', async () => {
    await env.host.xdotool('key', 'alt+shift+a');
    await waitForText(env.host, 'armed-text', 'Pointing — they can see the wisp');
    await pointAndSee(aim, 0.25, 0.75);
    await pointAndSee(aim, 0.8, 0.3);
    await keepGuestScreenshot('wisp');
  });

  test('the pulse key rings on the guest; disarming lets the wisp fade', async () => {
    await env.host.xdotool('key', 'alt+shift+b');
    await waitFor(() => env.guest.pages.overlay.evaluate('window.__seen.some(([n]) => n === "pulse")'), {
      what: 'the pulse on the guest overlay',
    });
    await env.host.xdotool('key', 'alt+shift+a');
    await waitForText(env.host, 'armed-text', 'Not pointing');
    await waitFor(async () => (await accentOnGuest()).n === 0, { what: 'the wisp to fade', interval: 500 });
  });

  test('a note typed by the host appears live, stays after Send, and reaches the inbox as text; Clear removes marks', async () => {
    await value(
      env.host,
      `(() => { const c = document.getElementById('composer'); c.value = 'ls -la <b>'; c.dispatchEvent(new Event('input')); return true; })()`,
    );
    await waitFor(() => value(env.guest, 'document.querySelector("#inbox .note.live pre")?.textContent === "ls -la <b>"'), {
      what: 'the live note in the inbox',
    });
    await value(env.host, `document.getElementById('send-text').click(); true`);
    await waitFor(
      () => value(env.guest, '!!document.querySelector("#inbox .note:not(.live)") && document.querySelectorAll("#inbox .note").length === 1'),
      { what: 'the finished note' },
    );
    expect(await value(env.guest, 'document.querySelector("#inbox .note pre").textContent')).toBe('ls -la <b>');
    const notes = await env.guest.pages.overlay.evaluate('window.__seen.filter(([n]) => n === "text").map(([, p]) => [p.s, p.end])');
    expect(notes.at(-1)).toEqual(['ls -la <b>', 1]);
    await keepGuestScreenshot('note');

    await value(env.host, `document.getElementById('clear-marks').click(); true`);
    await waitFor(() => env.guest.pages.overlay.evaluate('window.__seen.some(([n]) => n === "clear-marks")'), {
      what: 'clear on the guest overlay',
    });
  });

  test("the guest's escape key ends its connection", async () => {
    await env.guest.xdotool('key', 'ctrl+alt+shift+g');
    await waitForText(env.guest, 'status-text', 'Overlay closed with the hotkey');
    await waitForText(env.host, 'status-text', 'Connected — waiting for them');
  });

  test('after the relay is killed and restarted both sides come back by themselves and pointing works again', async () => {
    await value(env.guest, `document.getElementById('connect').click(); true`);
    await waitForText(env.host, 'status-text', 'Connected — room is now full');

    env.relay.signal('SIGKILL');
    await env.relay.exited;
    await waitFor(async () => (await text(env.host, 'status-text')).startsWith('Connection dropped — reconnecting'), {
      what: 'the host to notice the drop',
    });
    env.relay = await startRelay(env.relay.port);
    await waitForText(env.guest, 'status-text', 'Connected');
    await waitForText(env.host, 'status-text', 'Connected — room is now full');

    await env.host.xdotool('key', 'alt+shift+a');
    await waitForText(env.host, 'armed-text', 'Pointing — they can see the wisp');
    await pointAndSee(aim, 0.5, 0.5);
  });
});
