// The aim area follows a native call window on sway, through sway's IPC: the
// real app on XWayland, a native test window made floating and moved,
// resized, sent to the scratchpad and closed with swaymsg.
import { execFile } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { waitFor } from './support/app.js';
import { storedAim, waitForControlText } from './support/room.js';
import { startTestWindow } from './support/wayland-clients.js';
import { compositorMissing, useWaylandDesktop } from './support/use-wayland.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const TITLE = 'Call window';
const CODE = ''; // the aim area of an empty code field
const HIDDEN = 'The call window is hidden — pointing paused';
const GONE = 'The call window is gone — set the aim area again';
const near = (a, b) => Math.abs(a - b) <= 1;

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
  const storedWhere = (test, what) =>
    waitFor(
      () => {
        const aim = storedAim(env.app, CODE);
        return aim && test(aim) ? aim : null;
      },
      { what },
    ).catch((err) => {
      throw new Error(`${err.message}; stored ${JSON.stringify(storedAim(env.app, CODE))}`);
    });

  beforeAll(async () => {
    call = await startTestWindow(env.session, { title: TITLE, color: '2060c0' });
    await place(100, 100, 640, 400);
  }, 60_000);

  afterAll(async () => {
    await call?.stop();
  });

  test('a box committed over the window follows it as it moves and resizes', async () => {
    // What the aim window sends when the host drags a box inside the call window.
    await env.app.pages.main.invoke(COMMANDS.commitAim, { x: 260, y: 200, w: 320, h: 200 });
    await waitForControlText(env.app, 'aim-hint', `Following ${TITLE}`);
    expect((await storedWhere((a) => a.window, 'the followed window stored')).window.fx).toBeCloseTo(0.25, 2);

    await place(300, 250, 640, 400);
    await storedWhere((a) => near(a.x, 460) && near(a.y, 350) && near(a.w, 320), 'the area moved along');
    await place(300, 250, 960, 600);
    await storedWhere((a) => near(a.x, 540) && near(a.y, 400) && near(a.w, 480) && near(a.h, 300), 'the area resized');
  });

  test('in the scratchpad the window is hidden; shown again it is followed; closed it is gone', async () => {
    await swaymsg(`[title="^${TITLE}$"] move scratchpad`);
    await waitForControlText(env.app, 'aim-hint', HIDDEN);
    await swaymsg(`[title="^${TITLE}$"] scratchpad show`);
    await waitForControlText(env.app, 'aim-hint', `Following ${TITLE}`);
    await call.stop();
    call = null;
    await waitForControlText(env.app, 'aim-hint', GONE);
  });
});
