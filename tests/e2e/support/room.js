// Two people in one room, as the end-to-end tests and the road bench drive
// them: the control page over the DevTools protocol, the aim area with the
// real pointer.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startRelay } from '../../relay/client-harness.js';
import { App, startXvfb, waitFor } from './app.js';
import { accentCentre, grab } from './screen.js';

export const controlValue = (app, expression) => app.pages.main.evaluate(expression);

export const controlText = (app, id) => controlValue(app, `document.getElementById(${JSON.stringify(id)}).textContent`);

export const waitForControlText = (app, id, wanted) =>
  waitFor(async () => (await controlText(app, id)) === wanted, { what: `${id} to read "${wanted}"`, timeout: 30_000 });

// Chooses `role` ("point" or "view"), types `code` and presses Connect.
export async function enterRoom(app, role, code) {
  await controlValue(
    app,
    `(() => {
      document.querySelector('[data-role="${role}"]').click();
      const code = document.getElementById('code');
      code.value = ${JSON.stringify(code)};
      code.dispatchEvent(new Event('input'));
      document.getElementById('connect').click();
      return true;
    })()`,
  );
}

// The aim area the host's control page stored for `code`, or null.
export function storedAim(app, code) {
  const path = join(app.home, '.config', 'com.quorbel.vantelo', 'settings.json');
  if (!existsSync(path)) return null;
  const stored = JSON.parse(readFileSync(path, 'utf8'))[`aim.${code}`];
  return stored ? JSON.parse(stored) : null;
}

// Presses "Set the aim area", drags through `points` on the aim window that
// covers a `screen`-sized display and resolves with the stored area.
export async function dragAimArea(app, code, screen, points) {
  const opened = await app.aimOpenings();
  await app.clickInMain('#aim');
  await waitFor(
    async () =>
      (await app.xdotool('search', '--onlyvisible', '--name', '^Set the aim area$').catch(() => '')).trim() !== '',
    { what: 'the aim window' },
  );
  await waitFor(
    async () =>
      (await app.aimOpenings()) > opened &&
      app.pages.aim.evaluate(`innerWidth === ${screen.w} && innerHeight === ${screen.h}`),
    { what: 'the aim page ready for the drag' },
  );
  await app.drag(points);
  return waitFor(() => storedAim(app, code), { what: 'the stored aim area' });
}

// The lines of `app`'s log about its relay connection and status, for a
// failure to say whether a side lost the room.
function relayLines(app) {
  return app
    .log()
    .split('\n')
    .filter((line) => /socket|reconnect|status|relay|joined|left/i.test(line))
    .slice(-8)
    .join('\n');
}

// Moves the host's pointer to the fractions (fx, fy) of the aim area `aim` and
// waits until the guest's `screen` on `guestDisplay` shows the wisp at the
// same fractions of its display, within 1 % of the display. With `guest`, a
// failure also tells both sides' status lines and their logs about the relay.
export async function pointAndSee({ host, guest, guestDisplay, screen }, aim, fx, fy) {
  await host.xdotool('mousemove', String(Math.round(aim.x + fx * aim.w)), String(Math.round(aim.y + fy * aim.h)));
  // A second small move: the wisp eases towards the last position it was sent.
  await host.xdotool('mousemove_relative', '--', '1', '0');
  const want = { x: fx * screen.w, y: fy * screen.h };
  let seen;
  return waitFor(
    async () => {
      seen = accentCentre(await grab(guestDisplay, { x: 0, y: 0, ...screen }));
      return seen.n >= 5 && Math.abs(seen.x - want.x) <= screen.w / 100 && Math.abs(seen.y - want.y) <= screen.h / 100
        ? seen
        : null;
    },
    { what: `the wisp at (${want.x}, ${want.y}) on the guest's screen`, interval: 500, timeout: 30_000 },
  ).catch(async (err) => {
    let sides = '';
    if (guest) {
      const status = async (app) => controlText(app, 'status-text').catch((e) => `(unread: ${e.message})`);
      sides =
        `\nhost status "${await status(host)}", guest status "${await status(guest)}"` +
        `\nhost log:\n${relayLines(host)}\nguest log:\n${relayLines(guest)}`;
    }
    throw new Error(`${err.message}; last seen ${JSON.stringify(seen)}${sides}`);
  });
}

// Starts a two-desktop visit into `env`: the relay on loopback, an X server
// for each side (`screen` as startXvfb takes it) and an app on each, both
// sent to that relay. What is started is in `env` at once, so that endVisit
// can end it even when a later step fails.
export async function startVisit(env, screen) {
  env.relay = await startRelay();
  env.hostX = await startXvfb(screen);
  env.guestX = await startXvfb(screen);
  env.host = await App.launch({ display: env.hostX.display });
  env.guest = await App.launch({ display: env.guestX.display });
  for (const app of [env.host, env.guest]) await app.redirectRelay(env.relay.port);
}

// Ends a two-desktop visit: both apps with their folders, the relay, then
// the two X servers. Every part may be missing when set-up failed early.
export async function endVisit({ host, guest, relay, hostX, guestX }) {
  for (const app of [host, guest]) {
    await app?.stop();
    app?.cleanup();
  }
  await relay?.stop();
  for (const x of [hostX, guestX]) await x?.stop();
}
