// The aim area follows a native call window on sway, through sway's IPC: the
// real app on XWayland, a native test window made floating and moved,
// resized, sent to the scratchpad and closed with swaymsg.
import { execFile } from 'node:child_process';
import { afterAll, beforeAll, describe, test } from 'vitest';
import { GONE, HIDDEN, following, followsAsItMovesAndResizes } from './support/aim-follow.js';
import { waitForControlText } from './support/room.js';
import { startTestWindow } from './support/wayland-clients.js';
import { compositorMissing, useWaylandDesktop } from './support/use-wayland.js';

const TITLE = 'Call window';
const CODE = ''; // the aim area of an empty code field

describe('on sway the aim area follows the call window', () => {
  const missing = compositorMissing('sway');
  if (missing) {
    test.skip(`sway: ${missing}`, () => {});
    return;
  }
  const env = useWaylandDesktop('sway', { screen: { width: 1280, height: 800 } });
  let call;

  const swaymsg = (command) =>
    new Promise((done, fail) => {
      execFile('swaymsg', [command], { env: env.session.env, timeout: 10_000 }, (err, stdout) =>
        err ? fail(new Error(`swaymsg ${command}: ${err.message} ${stdout}`)) : done(stdout),
      );
    });
  // Puts the call window floating at (x, y), w by h.
  const place = (x, y, w, h) =>
    swaymsg(`[title="^${TITLE}$"] floating enable, resize set ${w} ${h}, move position ${x} ${y}`);
  beforeAll(async () => {
    call = await startTestWindow(env.session, { title: TITLE, color: '2060c0' });
    await place(100, 100, 640, 400);
  }, 60_000);

  afterAll(async () => {
    await call?.stop();
  });

  test('a box committed over the window follows it as it moves and resizes', () =>
    followsAsItMovesAndResizes(env.app, { code: CODE, title: TITLE, place }));

  test('in the scratchpad the window is hidden; shown again it is followed; closed it is gone', async () => {
    await swaymsg(`[title="^${TITLE}$"] move scratchpad`);
    await waitForControlText(env.app, 'aim-hint', HIDDEN);
    await swaymsg(`[title="^${TITLE}$"] scratchpad show`);
    await waitForControlText(env.app, 'aim-hint', following(TITLE));
    await call.stop();
    call = null;
    await waitForControlText(env.app, 'aim-hint', GONE);
  });
});
