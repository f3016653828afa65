// The whole road between two real Vantelo instances, each on its own X display
// with its own home, through the real relay: the host aims, arms and points
// with the real pointer and keys, and the guest's screen shows the wisp where
// the host points. Both sides are driven as people would: the control pages
// over the DevTools protocol, pointer and keys with xdotool.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startRelay } from '../relay/client-harness.js';
import { waitFor } from './support/app.js';
import {
  controlText,
  controlValue,
  dragAimArea,
  endVisit,
  startVisit,
  enterRoom as enterRoomAs,
  pointAndSee as pointAndSeeOnGuest,
  waitForControlText,
} from './support/room.js';
import { accentCentre, count, grab } from './support/screen.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const SCREEN = { w: 1440, h: 900 };
const CODE = 'QWE567RSTU';
const env = { relay: null, hostX: null, guestX: null, host: null, guest: null };

beforeAll(async () => {
  await startVisit(env, SCREEN);
  // What each control page hands its overlay: the guest's, and the host's own echo.
  for (const app of [env.host, env.guest])
    await app.recordCommands([COMMANDS.pulse, COMMANDS.text, COMMANDS.clearMarks]);
}, 120_000);

afterAll(() => endVisit(env));

const value = controlValue;
const text = controlText;
const waitForText = waitForControlText;
const enterRoom = (app, role) => enterRoomAs(app, role, CODE);

// Where the guest's screen shows the accent red: the centre of those pixels
// and how many there are.
async function accentOnGuest() {
  return accentCentre(await grab(env.guestX.display, { x: 0, y: 0, ...SCREEN }));
}

async function keepGuestScreenshot(name) {
  const dir = join(process.env.VANTELO_BUILD_DIR || resolve('build'), 'test-artifacts');
  mkdirSync(dir, { recursive: true });
  await env.guest.x11('import', '-silent', '-window', 'root', join(dir, `room-visit-${name}.png`));
}

// The accent at any strength over the guest's black desktop: a ring fades as
// it grows.
const isReddish = ([r, g, b]) => r > 40 && r > 2.5 * g && r > 2.5 * b;

// Accent pixels between `inner` and `outer` px from (cx, cy) on the guest's
// screen. A pulse ring has grown past the wisp's glow (21 px) from about
// 150 ms after the pulse until it ends at 620 ms.
async function accentRingAround({ x: cx, y: cy }, inner = 26, outer = 60) {
  const box = { x: Math.round(cx) - outer, y: Math.round(cy) - outer, w: 2 * outer, h: 2 * outer };
  const shot = await grab(env.guestX.display, box);
  let n = 0;
  for (let y = 0; y < box.h; y++) {
    for (let x = 0; x < box.w; x++) {
      const d = Math.hypot(x - outer, y - outer);
      if (d >= inner && d <= outer && isReddish(shot.at(x, y))) n++;
    }
  }
  return n;
}

// A note's dark box over the guest's black desktop: rgb 19 at 0.93 over 0.
const isNoteOnBlack = ([r, g, b]) => [r, g, b].every((v) => v >= 12 && v <= 24) && Math.abs(r - g) <= 2;

// Pixels of a note's box on the guest's screen just right of and below the
// anchor (a note's box starts 18 px right and below it).
async function noteBoxAt({ x, y }) {
  const shot = await grab(env.guestX.display, { x: Math.round(x) + 24, y: Math.round(y) + 24, w: 60, h: 30 });
  return count(shot, isNoteOnBlack);
}

const pointAndSee = (aim, fx, fy) =>
  pointAndSeeOnGuest(
    { host: env.host, guest: env.guest, guestDisplay: env.guestX.display, screen: SCREEN },
    aim,
    fx,
    fy,
  );

// The host's own echo overlay shows the wisp under the host's pointer, at
// (px, py) on the host's screen.
async function echoUnderPointer(px, py) {
  const box = { x: Math.round(px) - 40, y: Math.round(py) - 40, w: 80, h: 80 };
  let seen;
  await waitFor(
    async () => {
      seen = accentCentre(await grab(env.hostX.display, box));
      return seen.n >= 5 && Math.abs(seen.x - 40) <= 3 && Math.abs(seen.y - 40) <= 3;
    },
    { what: `the echo wisp at (${px}, ${py}) on the host's screen`, interval: 500 },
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
    aim = await dragAimArea(env.host, CODE, SCREEN, [
      [300, 200],
      [400, 260],
      [600, 380],
      [780, 500],
    ]);
    expect(aim.w).toBeGreaterThan(300);
    expect(await text(env.host, 'aim-hint')).toMatch(
      /^Set — \d+ × \d+ on .+\. Drag again any time that window moves\.$/,
    );
  });

  let wisp; // where the guest's screen last showed the wisp
  test('armed with the arm key, the host points and the guest sees the wisp at the same fractions', async () => {
    await env.host.xdotool('key', 'alt+shift+a');
    await waitForText(env.host, 'armed-text', 'Pointing — they can see the wisp');
    await pointAndSee(aim, 0.25, 0.75);
    wisp = await pointAndSee(aim, 0.8, 0.3);
    await keepGuestScreenshot('wisp');
    await echoUnderPointer(Math.round(aim.x + 0.8 * aim.w) + 1, Math.round(aim.y + 0.3 * aim.h));
  });

  test('the pulse key rings on the guest; disarming lets the wisp fade', async () => {
    // A ring lives 620 ms; a screenshot may miss one, so each miss pulses again.
    let ring = 0;
    for (let pulses = 1; pulses <= 10 && ring < 20; pulses++) {
      await env.host.xdotool('key', 'alt+shift+b');
      ring = await waitFor(
        async () => {
          const n = await accentRingAround(wisp);
          return n >= 20 ? n : null;
        },
        { what: 'a ring', timeout: 1500, interval: 50 },
      ).catch(() => 0);
    }
    expect(ring, 'accent ring pixels around the wisp after up to 10 pulses').toBeGreaterThanOrEqual(20);
    await keepGuestScreenshot('pulse'); // the ring may have ended by now; the count above is the check
    expect((await env.guest.commandsCalled()).some(([name]) => name === COMMANDS.pulse)).toBe(true);
    await env.host.xdotool('key', 'alt+shift+a');
    await waitForText(env.host, 'armed-text', 'Not pointing');
    await waitFor(async () => (await accentOnGuest()).n === 0, { what: 'the wisp to fade', interval: 500 });
  });

  test('a note typed by the host appears live, stays after Send, and reaches the inbox as text; Clear removes marks', async () => {
    await value(
      env.host,
      `(() => { const c = document.getElementById('composer'); c.value = 'ls -la <b>'; c.dispatchEvent(new Event('input')); return true; })()`,
    );
    await waitFor(
      () => value(env.guest, 'document.querySelector("#inbox .note.live pre")?.textContent === "ls -la <b>"'),
      {
        what: 'the live note in the inbox',
      },
    );
    // Drawn where the host last pointed, while it is still being typed.
    await waitFor(async () => (await noteBoxAt(wisp)) > 1000, {
      what: 'the live note on the guest screen',
      interval: 300,
    });
    await value(env.host, `document.getElementById('send-text').click(); true`);
    await waitFor(
      () =>
        value(
          env.guest,
          '!!document.querySelector("#inbox .note:not(.live)") && document.querySelectorAll("#inbox .note").length === 1',
        ),
      { what: 'the finished note' },
    );
    expect(await value(env.guest, 'document.querySelector("#inbox .note pre").textContent')).toBe('ls -la <b>');
    const notes = (await env.guest.commandsCalled())
      .filter(([name]) => name === COMMANDS.text)
      .map(([, { payload }]) => [payload.s, payload.end]);
    expect(notes.at(-1)).toEqual(['ls -la <b>', 1]);
    expect(await noteBoxAt(wisp), 'the note stays on the guest screen after Send').toBeGreaterThan(1000);
    await keepGuestScreenshot('note');

    await value(env.host, `document.getElementById('clear-marks').click(); true`);
    for (const app of [env.host, env.guest]) {
      await waitFor(async () => (await app.commandsCalled()).some(([name]) => name === COMMANDS.clearMarks), {
        what: 'clear on both overlays',
      });
    }
    await waitFor(async () => (await noteBoxAt(wisp)) === 0, {
      what: 'the note gone from the guest screen',
      interval: 300,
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
