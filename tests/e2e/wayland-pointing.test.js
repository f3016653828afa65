// A host pointing at a native Wayland call window, end to end: headless sway
// and KWin, a full-screen native window as the call, the real app (on
// XWayland, with the real layer helper) joined as the host on the real relay,
// and a raw guest on the relay that records what reaches it. The virtual
// pointer moves over the call window as the host's hand would. While armed,
// the pointer is read from the helper's surface over the aim area: the guest
// gets the fractions of the aim area the pointer is at, and nothing once the
// pointer leaves the area or the host disarms. Clicks there while armed are
// the host's, and the call window keeps the keyboard through them. Disarmed,
// the desktop is the user's: a click inside the aim area reaches the call
// window.
import { execFile } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startRelay } from '../relay/client-harness.js';
import { vanteloBinary, waitFor } from './support/app.js';
import { controlText, enterRoom, storedAim, waitForControlText } from './support/room.js';
import { startTestWindow } from './support/wayland-clients.js';
import { rawGuest } from './support/raw-guest.js';
import { compositorMissing, useWaylandDesktop } from './support/use-wayland.js';
import { sessionEnv } from './support/wayland.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const SCREEN = { width: 1280, height: 800 };
// Over the middle of the call window, in the desktop's logical points.
const AIM = { x: 200, y: 100, w: 640, h: 400 };
const ARMED = 'Pointing — they can see the wisp';
const DISARMED = 'Not pointing';
// Outside the aim area, still over the call window.
const OUTSIDE = [1000, 700];

// The desktop point at fractions (fx, fy) of the aim area.
const inAim = (fx, fy) => [AIM.x + fx * AIM.w, AIM.y + fy * AIM.h];

// A `p` message at the fractions of `point`, to a pixel of the aim area.
const atPoint = (message, [x, y]) =>
  Math.abs(message.x - (x - AIM.x) / AIM.w) <= 1 / AIM.w && Math.abs(message.y - (y - AIM.y) / AIM.h) <= 1 / AIM.h;

// `vantelo --arm`, as the desktop's shortcut settings run it.
function toggleArm(session, app) {
  const env = { ...process.env, ...sessionEnv(session), HOME: app.home, XDG_CONFIG_HOME: `${app.home}/.config` };
  return new Promise((done, fail) => {
    execFile(vanteloBinary(), ['--arm'], { env, timeout: 30_000 }, (err, stdout, stderr) =>
      err ? fail(new Error(`vantelo --arm: ${err.message} ${stderr}`)) : done(),
    );
  });
}

describe.each(['sway', 'kwin'])('a host on %s pointing at a native call window', (name) => {
  const missing =
    compositorMissing(name) ?? (process.env.VANTELO_LAYER_HELPER ? null : 'this build has no layer helper');
  if (missing) {
    test.skip(`${name}: ${missing}`, () => {});
    return;
  }
  const env = useWaylandDesktop(name, { screen: SCREEN });
  const code = name === 'sway' ? 'SWY234PNTG' : 'KWN234PNTG';
  let relay;
  let guest;
  let call;

  const app = () => env.app;
  const pointerMoves = (from) => guest.sent('p', from);

  // The `p` messages since `from`, once there is one.
  const movesSince = (from, what) => waitFor(() => (pointerMoves(from).length ? pointerMoves(from) : null), { what });

  // Moves the pointer to `point` and waits for the guest to hear of it. What
  // the guest heard before is all in by then: every message takes the same
  // road, in order.
  async function reach(point) {
    const from = guest.mark();
    await env.input.move(...point);
    await waitFor(() => pointerMoves(from).some((m) => atPoint(m, point)), { what: `the guest to hear of ${point}` });
  }

  // Arms with the pointer off the aim area, moves it in, back and forth
  // until the guest hears of it (the helper's surface shows a moment after
  // arming, and a surface that appears gets no pointer events until the
  // pointer moves), then to `point`. Resolves with the guest's mark from
  // before arming.
  async function armAndReach(point) {
    await env.input.move(...OUTSIDE);
    const from = guest.mark();
    await toggleArm(env.session, app());
    await waitForControlText(app(), 'armed-text', ARMED);
    const near = [
      [point[0] + 8, point[1] + 8],
      [point[0] + 16, point[1] + 16],
    ];
    let turn = 0;
    await waitFor(
      async () => {
        await env.input.move(...near[turn++ % 2]);
        return pointerMoves(from).some((m) => m.a === 1);
      },
      { what: 'the first position at the guest' },
    );
    await reach(point);
    return from;
  }

  async function disarm() {
    await toggleArm(env.session, app());
    await waitForControlText(app(), 'armed-text', DISARMED);
  }

  beforeAll(async () => {
    await waitFor(() => app().log().includes('layer: ready with a layer shell'), { what: 'the layer helper' });
    relay = await startRelay();
    await app().redirectRelay(relay.port);
    guest = await rawGuest(relay, code);
    await enterRoom(app(), 'point', code);
    await waitForControlText(app(), 'status-text', 'Connected — room is now full');
    // What the aim window sends when the host drags a box over the call.
    await app().pages.main.invoke(COMMANDS.commitAim, AIM);
    await waitFor(
      () => {
        const stored = storedAim(app(), code);
        return stored && Object.keys(AIM).every((key) => stored[key] === AIM[key]);
      },
      { what: 'the stored aim' },
    );
    call = await startTestWindow(env.session, { fullscreen: true, color: '2060c0' });
    await waitFor(() => call.events.some((e) => e.ev === 'shown' && e.fullscreen), { what: 'a full-screen call' });
  }, 180_000);

  afterAll(async () => {
    guest?.close();
    await call?.stop();
    await relay?.stop();
  });

  test('armed, the guest gets the fractions of the aim area the pointer is at', { timeout: 120_000 }, async () => {
    const from = await armAndReach(inAim(0.5, 0.5));
    try {
      const points = [
        [AIM.x + 1, AIM.y + 1],
        inAim(0.1, 0.9),
        inAim(0.25, 0.75),
        inAim(0.9, 0.2),
        [AIM.x + AIM.w - 1, AIM.y + AIM.h - 1],
      ];
      for (const point of points) {
        const mark = guest.mark();
        await env.input.move(...point);
        const [message] = await movesSince(mark, `the guest to hear of ${point}`);
        expect({ point, a: message.a, there: atPoint(message, point) }).toEqual({ point, a: 1, there: true });
        // Nothing but the point the pointer is at.
        expect(pointerMoves(mark).filter((m) => !atPoint(m, point))).toEqual([]);
      }
      expect(pointerMoves(from).every((m) => m.a === 1)).toBe(true);
    } finally {
      await disarm();
    }
  });

  test('armed, a pointer that leaves the aim area sends nothing until it is back', { timeout: 120_000 }, async () => {
    const inside = inAim(0.3, 0.6);
    await armAndReach(inside);
    try {
      const left = guest.mark();
      const onCall = call.mark();
      await env.input.move(...OUTSIDE);
      // The desktop outside the aim area stays the user's while armed.
      await call.waitEvent({ ev: 'pointer-enter' }, { from: onCall });
      await waitFor(async () => (await app().pages.main.invoke(COMMANDS.cursorPosition)).ok === null, {
        what: 'cursor_position null off the aim area',
      });
      const back = inAim(0.7, 0.4);
      await env.input.move(...back);
      await movesSince(left, 'the pointer back in the aim area');
      // The first word after leaving is the point it came back at: nothing
      // was said while it was away, neither the last place nor an edge.
      expect(pointerMoves(left).map((m) => [m.a, atPoint(m, back)])).toEqual([[1, true]]);
      expect(await app().pages.main.invoke(COMMANDS.cursorPosition)).toEqual({ ok: { x: back[0], y: back[1] } });
    } finally {
      await disarm();
    }
  });

  test('armed, clicks in the aim area leave the call window the keyboard', { timeout: 120_000 }, async () => {
    await waitFor(() => call.hasKeyboard(), { what: 'the call window to hold the keyboard' });
    await armAndReach(inAim(0.5, 0.5));
    try {
      const onCall = call.mark();
      const main = app().pages.main;
      const { ok: before } = await main.invoke(COMMANDS.clicks);
      const counted = (left, right) =>
        waitFor(
          async () => {
            const { ok } = await main.invoke(COMMANDS.clicks);
            return ok.left === before.left + left && ok.right === before.right + right;
          },
          { what: `${left} left and ${right} right clicks counted` },
        );
      // On KWin the helper makes its surface anew after a click (see below),
      // which reads the pointer again once it moves, as a hand moves it.
      const readAgain = async () => {
        if (name !== 'kwin') return;
        let turn = 0;
        await waitFor(
          async () => {
            await env.input.move(...inAim(0.5 + (turn++ % 2) / AIM.w, 0.5));
            return (await main.invoke(COMMANDS.cursorPosition)).ok !== null;
          },
          { what: 'the pointer read again' },
        );
      };
      // Counted by the app: the presses went to the helper's surface.
      await env.input.click('left');
      await counted(1, 0);
      await readAgain();
      await env.input.click('right');
      await counted(1, 1);
      await readAgain();
      await env.input.key('a');
      await call.waitEvent({ ev: 'key', key: 30, pressed: true }, { from: onCall });
      expect(call.hasKeyboard()).toBe(true);
      const seen = call.since(onCall);
      expect(seen.filter((e) => e.ev === 'button')).toEqual([]);
      // KWin 5.27 activates a clicked layer surface and so takes the
      // keyboard at each press; the helper hands it back. sway never takes it.
      if (name === 'sway') expect(seen.filter((e) => e.ev.startsWith('keyboard-'))).toEqual([]);
    } finally {
      await disarm();
    }
  });

  test(
    'disarming says so once; disarmed, a click in the aim area reaches the call window',
    {
      timeout: 120_000,
    },
    async () => {
      const last = inAim(0.6, 0.3);
      await armAndReach(last);
      const disarming = guest.mark();
      await disarm();
      // The end of pointing: the last place, marked as no longer armed.
      const [end] = await movesSince(disarming, 'the end of pointing at the guest');
      expect([end.a, atPoint(end, last)]).toEqual([0, true]);
      expect(await app().pages.main.invoke(COMMANDS.cursorPosition)).toEqual({ ok: null });

      // The page reads "Not pointing" at once; the helper's surface goes a
      // moment later. Until it has, the pointer inside the aim area is
      // ours, so the call window seeing it there is the sign that it is gone.
      const click = inAim(0.4, 0.5);
      const near = [
        [click[0] + 4, click[1] + 4],
        [click[0] + 8, click[1] + 8],
      ];
      const waiting = call.mark();
      let turn = 0;
      await waitFor(
        async () => {
          await env.input.move(...near[turn++ % 2]);
          return call.since(waiting).some((e) => e.ev === 'pointer-motion' || e.ev === 'pointer-enter');
        },
        { what: 'the call window to see the pointer in the aim area' },
      );
      const onCall = call.mark();
      await env.input.move(...click);
      await call.waitEvent({ ev: 'pointer-motion', x: click[0], y: click[1] }, { from: onCall });
      await env.input.click('left');
      await call.waitEvent({ ev: 'button', pressed: false }, { from: onCall });
      const seen = call.since(onCall);
      expect(seen.filter((e) => e.ev === 'pointer-motion' || e.ev === 'pointer-enter').at(-1)).toMatchObject({
        x: click[0],
        y: click[1],
      });
      expect(seen.filter((e) => e.ev === 'button')).toEqual([
        { ev: 'button', button: 0x110, pressed: true },
        { ev: 'button', button: 0x110, pressed: false },
      ]);

      // Armed again somewhere else: whatever reached the guest since the end
      // of pointing is from that arming, none of it from the disarmed click.
      const again = inAim(0.8, 0.8);
      await armAndReach(again);
      try {
        const since = pointerMoves(disarming).slice(1);
        expect(since.filter((m) => m.a !== 1 || atPoint(m, click))).toEqual([]);
        expect(await controlText(app(), 'status-text')).toBe('Connected — room is now full');
      } finally {
        await disarm();
      }
    },
  );
});
