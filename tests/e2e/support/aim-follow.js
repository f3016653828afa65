// What the aim-follow tests share: the hints the host is shown, and waiting
// for the aim area the control page stored.
import { expect } from 'vitest';
import { waitFor } from './app.js';
import { storedAim, waitForControlText } from './room.js';
import { COMMANDS } from '../../../pages/assets/shared/host-names.js';

export const HIDDEN = 'The call window is hidden — pointing paused';
export const GONE = 'The call window is gone — set the aim area again';
export const following = (title) => `Following ${title}`;
export const near = (a, b) => Math.abs(a - b) <= 1;

// Waits until the aim area stored for `code` passes `test`.
export const storedAimWhere = (app, code, test, what) =>
  waitFor(
    () => {
      const aim = storedAim(app, code);
      return aim && test(aim) ? aim : null;
    },
    { what },
  ).catch((err) => {
    throw new Error(`${err.message}; stored ${JSON.stringify(storedAim(app, code))}`);
  });

// On a compositor whose window `place(x, y, w, h)` puts the call window
// titled `title` at (100, 100), 640 x 400, to begin with: a box committed
// over it follows it as it moves and resizes. `beforeMoving` runs once the
// window is followed.
export async function followsAsItMovesAndResizes(app, { code, title, place, beforeMoving = async () => {} }) {
  // What the aim window sends when the host drags a box inside the call window.
  await app.pages.main.invoke(COMMANDS.commitAim, { x: 260, y: 200, w: 320, h: 200 });
  await waitForControlText(app, 'aim-hint', following(title));
  const stored = await storedAimWhere(app, code, (a) => a.window, 'the followed window stored');
  expect(stored.window.fx).toBeCloseTo(0.25, 2);
  await beforeMoving();

  await place(300, 250, 640, 400);
  await storedAimWhere(app, code, (a) => near(a.x, 460) && near(a.y, 350) && near(a.w, 320), 'the area moved along');
  await place(300, 250, 960, 600);
  await storedAimWhere(
    app,
    code,
    (a) => near(a.x, 540) && near(a.y, 400) && near(a.w, 480) && near(a.h, 300),
    'the area resized',
  );
}
