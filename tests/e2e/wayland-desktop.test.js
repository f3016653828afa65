// The app on Wayland desktops, as a user there meets it: headless sway and
// KWin with XWayland, a native Wayland window and the app's own X windows as
// the user's apps, pointer and keys driven through the compositor's virtual
// input. Each row of TODAY says, per compositor, whether that behaviour
// already holds; a row marked false runs as an expected failure, so that the
// file stays green and shows what is still missing, and turns red as soon as
// the behaviour starts to hold, to be marked true. VANTELO_MEASURE_ALL_ROWS=1
// runs every row as a plain test, to re-measure the table.
import { beforeAll, describe, expect, test } from 'vitest';
import { waitFor } from './support/app.js';
import { count, isAccent } from './support/screen.js';
import { startTestWindow } from './support/wayland-clients.js';
import { canGrab, grabWayland } from './support/wayland-screen.js';
import { compositorMissing, useWaylandDesktop } from './support/use-wayland.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

const WIDTH = 1280;
const HEIGHT = 800;
// How long an input event may take from the virtual device to a client of
// the same compositor. It arrives in milliseconds; the margin is for a busy
// machine, and it is what a row that fails today spends waiting.
const DELIVERY = 10_000;

// A row starts a window, waits for the overlay to show in screenshots and
// may wait out an input that never comes: on a busy machine with a software
// renderer that can take longer than the default minute.
const ROW_TIMEOUT = 150_000;

// The build's layer helper (vantelo-layer), which the app starts in a Wayland
// session; without it the app keeps its X11 overlay.
const HELPER = Boolean(process.env.VANTELO_LAYER_HELPER);

// Whether each behaviour holds today, per compositor; null where this rig
// cannot tell. On mutter it cannot see the screen (mutter shows it to GNOME
// Shell only), so it cannot know when the overlay is up before it clicks or
// types; and it can move mutter's pointer only relatively, which lands off
// target now and then once the app runs, for reasons not found.
const TODAY = {
  'overlay drawn above a native full-screen window': { sway: true, kwin: true, mutter: null },
  'click through the overlay to a native window': { sway: HELPER, kwin: HELPER, mutter: null },
  'keyboard focus kept by a native window while the overlay opens': { sway: HELPER, kwin: true, mutter: null },
  'cursor_position over a native window: current or null, never stale': { sway: true, kwin: true, mutter: null },
  // The app's own X key grab; a key bound in the desktop's settings to
  // `vantelo --arm` does fire there (wayland-actions.test.js).
  'a registered shortcut fires while a native window has focus': { sway: false, kwin: false, mutter: false },
};

// The app's verdict on the layer helper: ready with a layer shell, without
// one, or not to be had. Until then open_overlay may take either road.
const LAYER_VERDICT =
  /layer: (ready with a layer shell|this compositor offers no layer shell|.*the overlay stays an X window)/;

// The control window as mapped: KWin's XWayland also holds an unmapped
// window of the same name, the group leader, which xdotool may list first.
async function controlWindow(app) {
  const id = (await app.xdotool('search', '--onlyvisible', '--name', '^Vantelo$')).trim().split('\n')[0];
  const out = await app.xdotool('getwindowgeometry', '--shell', id);
  const values = Object.fromEntries(
    out
      .trim()
      .split('\n')
      .map((line) => line.split('=')),
  );
  return { x: +values.X, y: +values.Y, w: +values.WIDTH, h: +values.HEIGHT };
}

// The overlay is judged by what the compositor shows, never by the X
// windows behind it, so that the rows hold for whichever surface draws it.
async function openOverlay(app) {
  expect(await app.pages.main.invoke(COMMANDS.openOverlay, { x: 0, y: 0, w: WIDTH, h: HEIGHT })).toEqual({ ok: null });
}

const wispBox = (x, y) => ({ x: Math.round(x * WIDTH) - 30, y: Math.round(y * HEIGHT) - 30, w: 60, h: 60 });
let lastWisp = null;

// Draws the wisp at (x, y) (fractions of the output) and waits until the
// compositor shows it: then the overlay is on screen, above whatever is there.
// The draw is sent again on each look: one sent before the overlay page knew
// its size would have landed elsewhere.
async function wispOnScreen(env, x, y) {
  const around = wispBox(x, y);
  await waitFor(
    async () => {
      await env.app.pages.main.invoke(COMMANDS.draw, { payload: { x, y, a: 1 } });
      return count(await grabWayland(env.session, around), isAccent) > 20;
    },
    { what: `the wisp on screen at (${around.x + 30}, ${around.y + 30})`, interval: 300 },
  );
  lastWisp = around;
}

// Closes the overlay and waits until the last wisp is off the screen.
async function closeOverlay(env) {
  expect(await env.app.pages.main.invoke(COMMANDS.closeOverlay)).toEqual({ ok: null });
  if (!lastWisp) return;
  const around = lastWisp;
  lastWisp = null;
  await waitFor(async () => count(await grabWayland(env.session, around), isAccent) === 0, {
    what: 'the overlay gone from the screen',
    interval: 300,
  });
}

// A fresh native full-screen window for each row, so that no row depends on
// where an earlier one left focus and stacking: a window mapping takes both.
async function nativeWindow(env) {
  const native = await startTestWindow(env.session, { fullscreen: true, color: '2060c0' });
  try {
    await native.waitEvent({ ev: 'shown', w: WIDTH, h: HEIGHT, fullscreen: true });
    await waitFor(() => native.hasKeyboard(), { what: 'keyboard focus at the native window' });
  } catch (err) {
    await native.stop();
    throw err;
  }
  return native;
}

const ROWS = {
  async 'overlay drawn above a native full-screen window'(env) {
    await openOverlay(env.app);
    try {
      await wispOnScreen(env, 0.25, 0.5);
    } finally {
      await closeOverlay(env);
    }
  },

  async 'click through the overlay to a native window'(env, native) {
    await openOverlay(env.app);
    try {
      await wispOnScreen(env, 0.75, 0.25);
      const mark = native.mark();
      await env.input.move(640, 400);
      await env.input.click('left');
      await native.waitEvent({ ev: 'button', button: 0x110, pressed: true }, { from: mark, timeout: DELIVERY });
    } finally {
      await closeOverlay(env);
    }
  },

  async 'keyboard focus kept by a native window while the overlay opens'(env, native) {
    const mark = native.mark();
    await openOverlay(env.app);
    try {
      // Once the wisp shows, the compositor has mapped the overlay and made
      // its focus decision; a key typed after that goes where focus is now.
      await wispOnScreen(env, 0.5, 0.5);
      await env.input.key('x');
      const seen = await waitFor(
        () => native.since(mark).find((e) => (e.ev === 'key' && e.key === 45) || e.ev === 'keyboard-leave'),
        { what: 'the key x or a focus loss at the native window', timeout: DELIVERY },
      );
      expect(seen.ev).toBe('key');
    } finally {
      await closeOverlay(env);
    }
  },

  async 'cursor_position over a native window: current or null, never stale'(env, native) {
    await env.input.move(200, 150);
    const mark = native.mark();
    await env.input.move(420, 330);
    // Where the pointer is now, as the window under it was told: the window
    // fills the output from (0, 0), so its coordinates are global ones.
    const here = await native.waitEvent({ ev: 'pointer-motion', x: 420, y: 330 }, { from: mark }).catch((err) => {
      throw new Error(`${err.message}; the compositor told the window ${JSON.stringify(native.since(mark))}`);
    });
    const { ok } = await env.app.pages.main.invoke(COMMANDS.cursorPosition);
    expect(ok === null || (ok.x === here.x && ok.y === here.y), `cursor_position said ${JSON.stringify(ok)}`).toBe(
      true,
    );
  },

  async 'a registered shortcut fires while a native window has focus'(env, native) {
    const main = env.app.pages.main;
    await main.evaluate(
      `window.__hotkeys = 0; window.__VANTELO__.listen('${EVENTS.hotkey}', () => window.__hotkeys++); true`,
    );
    expect(await main.invoke(COMMANDS.setHotkeys, { arm: 'Alt+Shift+A', pulse: 'Alt+Shift+B' })).toEqual({ ok: null });
    expect(native.hasKeyboard()).toBe(true);
    await env.input.key('alt+shift+a');
    await waitFor(() => main.evaluate('window.__hotkeys === 1'), { what: 'the hotkey event', timeout: DELIVERY });
  },
};

describe.each(['sway', 'kwin', 'mutter'])('%s', (name) => {
  const missing = compositorMissing(name);
  if (missing) {
    test.skip(`${name}: ${missing}`, () => {});
    return;
  }
  const env = useWaylandDesktop(name, { screen: { width: WIDTH, height: HEIGHT } });
  beforeAll(() => waitFor(() => LAYER_VERDICT.test(env.app.log()), { what: 'the layer helper verdict' }));

  // Like the rows, it needs to see the overlay on screen before it clicks.
  test.skipIf(!canGrab({ name }))(
    'click through the overlay to an X window',
    async () => {
      const main = env.app.pages.main;
      await main.evaluate('window.__clicks = 0; document.addEventListener("mousedown", () => window.__clicks++); true');
      const control = await controlWindow(env.app);
      await openOverlay(env.app);
      try {
        await wispOnScreen(env, 0.1, 0.1);
        await env.input.move(control.x + Math.min(200, control.w / 2), control.y + Math.min(300, control.h / 2));
        await env.input.click('left');
        await waitFor(() => main.evaluate('window.__clicks === 1'), { what: 'a click on the control page' });
      } finally {
        await closeOverlay(env);
      }
    },
    ROW_TIMEOUT,
  );

  describe('over a native full-screen window', () => {
    // The rows that fail today pass when input never arrives at all; this
    // shows the rig's own input does arrive, where the test sends it.
    test('the rig: pointer, button and key reach the native window', async () => {
      const native = await nativeWindow(env);
      try {
        const mark = native.mark();
        await env.input.move(300.5, 200);
        await env.input.move(900, 600);
        await env.input.click('right');
        await env.input.key('ctrl+q');
        // mutter's pointer moves only relatively and lands off target now
        // and then (see TODAY); there the test holds it to buttons and keys.
        if (name !== 'mutter') await native.waitEvent({ ev: 'pointer-motion', x: 900, y: 600 }, { from: mark });
        await native.waitEvent({ ev: 'key', key: 16, pressed: false }, { from: mark });
        const seen = native.since(mark);
        expect(seen.filter((e) => e.ev === 'button' || e.ev === 'key')).toEqual([
          { ev: 'button', button: 0x111, pressed: true },
          { ev: 'button', button: 0x111, pressed: false },
          { ev: 'key', key: 29, pressed: true },
          { ev: 'key', key: 16, pressed: true },
          { ev: 'key', key: 16, pressed: false },
          { ev: 'key', key: 29, pressed: false },
        ]);
      } finally {
        await native.stop();
      }
    });

    for (const [row, holds] of Object.entries(TODAY)) {
      const kind =
        holds[name] === null ? test.skip : holds[name] || process.env.VANTELO_MEASURE_ALL_ROWS ? test : test.fails;
      kind(
        row,
        async () => {
          const native = await nativeWindow(env);
          try {
            await ROWS[row](env, native);
          } finally {
            await native.stop();
          }
        },
        ROW_TIMEOUT,
      );
    }
  });
});
