// The aim area follows the call window under a real EWMH window manager
// (openbox) on the host's X server: moved and resized, the window takes the
// area along and the guest's wisp stays at the same place of the shared
// screen; minimised it holds pointing; closed it asks for a new area.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { waitFor } from './support/app.js';
import { GONE, HIDDEN, near, storedAimWhere as storedAimWhereIn } from './support/aim-follow.js';
import { openTestWindow, startOpenbox } from './support/openbox.js';
import {
  controlText,
  dragAimArea,
  endVisit,
  startVisit,
  enterRoom,
  pointAndSee as pointAndSeeOnGuest,
  waitForControlText,
} from './support/room.js';
import { accentCentre, grab } from './support/screen.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const SCREEN = { w: 1440, h: 900 };
const CODE = 'FWT234ABCD';
const TITLE = 'Call window';
const env = { relay: null, hostX: null, guestX: null, host: null, guest: null, wm: null, window: null };

beforeAll(async () => {
  await startVisit(env, SCREEN);
  env.wm = await startOpenbox(env.host);
  // Right of the control window (480 wide at the left edge), whose buttons it must not cover.
  env.window = await openTestWindow(env.host, TITLE, { x: 520, y: 150, w: 700, h: 450 });
  await env.host.recordCommands([COMMANDS.draw]);
}, 120_000);

afterAll(async () => {
  env.window?.process.kill();
  await env.wm?.stop();
  await endVisit(env);
});

const pointAndSee = (aim, fx, fy) =>
  pointAndSeeOnGuest(
    { host: env.host, guest: env.guest, guestDisplay: env.guestX.display, screen: SCREEN },
    aim,
    fx,
    fy,
  );
const accentOnGuest = async () => accentCentre(await grab(env.guestX.display, { x: 0, y: 0, ...SCREEN }));
const windowGeometry = () => env.host.windowGeometry(TITLE);

// Waits until the stored aim area passes `test`.
const storedAimWhere = (test, what) => storedAimWhereIn(env.host, CODE, test, what);

// Moves the pointer to (x, y) and resolves once the control page has handled
// that cursor sample (its own listener runs before this one).
async function pointerHandledAt(x, y) {
  const seen = env.host.pages.main.evaluate(`new Promise((done) => {
    const stop = window.__VANTELO__.listen(${JSON.stringify(EVENTS.cursor)}, (sample) => {
      if (sample.x === ${x} && sample.y === ${y}) { stop(); done(true); }
    });
  })`);
  await env.host.xdotool('mousemove', String(x), String(y));
  return seen;
}

describe('the aim area follows the call window', () => {
  let window; // the call window's client area when the aim area was drawn
  let aim;

  test('a box drawn inside the window follows it', async () => {
    await enterRoom(env.guest, 'view', CODE);
    await waitForControlText(env.guest, 'status-text', 'Connected');
    await enterRoom(env.host, 'point', CODE);
    await waitForControlText(env.host, 'status-text', 'Connected — room is now full');
    window = await windowGeometry();
    aim = await dragAimArea(env.host, CODE, SCREEN, [
      [window.x + 100, window.y + 80],
      [window.x + 200, window.y + 150],
      [window.x + 420, window.y + 280],
    ]);
    await waitForControlText(env.host, 'aim-hint', `Following ${TITLE}`);
    const stored = await storedAimWhere((a) => a.window, 'the followed window stored with the area');
    expect(stored.window.id).toBe(Number(env.window.id));
    expect(stored.window.title).toBe(TITLE);
    // Within a pixel: xdotool and the tracker may round the client's corner apart.
    expect(Math.abs(stored.window.fx * window.w - (aim.x - window.x))).toBeLessThanOrEqual(1);
  });

  test('armed, the host points and the guest sees the wisp', async () => {
    await env.host.xdotool('key', 'alt+shift+a');
    await waitForControlText(env.host, 'armed-text', 'Pointing — they can see the wisp');
    await pointAndSee(aim, 0.25, 0.75);
  });

  test('moved, the window takes the area along: the same fractions land at the same place on the guest', async () => {
    await env.host.xdotool('windowmove', env.window.id, '560', '280');
    const moved = await waitFor(
      async () => {
        const now = await windowGeometry();
        return now.x !== window.x || now.y !== window.y ? now : null;
      },
      { what: 'the window moved' },
    );
    const want = { x: aim.x + moved.x - window.x, y: aim.y + moved.y - window.y };
    aim = await storedAimWhere((a) => near(a.x, want.x) && near(a.y, want.y), 'the stored area moved along');
    await pointAndSee(aim, 0.25, 0.75);
    await pointAndSee(aim, 0.8, 0.3);
    window = moved;
  });

  test('resized, the area keeps its share of the window', async () => {
    await env.host.xdotool('windowsize', env.window.id, '840', '540');
    const resized = await waitFor(
      async () => {
        const now = await windowGeometry();
        return now.w === 840 && now.h === 540 ? now : null;
      },
      { what: 'the window resized' },
    );
    const before = aim;
    const wantW = (before.w * resized.w) / window.w;
    aim = await storedAimWhere((a) => near(a.w, wantW), 'the stored area resized along');
    expect(Math.abs(aim.h - (before.h * resized.h) / window.h)).toBeLessThanOrEqual(1);
    await pointAndSee(aim, 0.8, 0.3);
    window = resized;
  });

  test('minimised, pointing is held: the wisp fades and nothing is sent until the window is back', async () => {
    await env.host.xdotool('windowminimize', env.window.id);
    await waitForControlText(env.host, 'aim-hint', HIDDEN);
    await waitFor(async () => (await accentOnGuest()).n === 0, { what: 'the wisp to fade', interval: 500 });
    const before = (await env.host.commandsCalled()).length;
    await pointerHandledAt(Math.round(aim.x + aim.w / 2), Math.round(aim.y + aim.h / 2));
    const drawn = (await env.host.commandsCalled()).slice(before);
    expect(drawn.filter(([, args]) => args.payload.a === 1)).toEqual([]);
    expect(await controlText(env.host, 'armed-text')).toBe('Pointing — they can see the wisp');

    await env.host.xdotool('windowactivate', env.window.id);
    await waitForControlText(env.host, 'aim-hint', `Following ${TITLE}`);
    await pointAndSee(aim, 0.25, 0.75);
  });

  test('closed, the hint asks for a new area and pointing stays held', async () => {
    env.window.process.kill();
    await waitForControlText(env.host, 'aim-hint', GONE);
    await waitFor(async () => (await accentOnGuest()).n === 0, { what: 'the wisp to fade', interval: 500 });
  });
});
