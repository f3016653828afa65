// Scaled desktops. X reports displays and the pointer in X pixels, and so does
// every command and event between the pages and the native side, while Qt
// places windows in its own units. With Qt at a device pixel ratio of 2 —
// picked from Xft.dpi 192 as a desktop session sets it, or forced with
// QT_SCALE_FACTOR=2 — or of 1.5 from Xft.dpi 144, the overlay must still cover
// the display, an aim drag must give the box the pointer drew, and the wisp
// must land at the fractions it was sent, all measured in X pixels on the X
// server itself; on one display and on two side by side.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { App, waitFor } from './support/app.js';
import { useApp } from './support/use-app.js';
import { accentCentre, grab } from './support/screen.js';
import { startTwoMonitorXorg } from './support/xorg.js';
import { COMMANDS, EVENTS } from '../../pages/assets/shared/host-names.js';

// Within `slack` X pixels on every side.
function near(rect, want, slack) {
  return ['x', 'y', 'w', 'h'].every((k) => Math.abs(rect[k] - want[k]) <= slack);
}

// Qt places windows on whole units of `ratio` X pixels: a rectangle off that
// grid can only be hit to within a pixel.
const slackFor = (rect, ratio) => (Object.values(rect).every((v) => Number.isInteger(v / ratio)) ? 0 : 1);

// `rect` in global screen points (what commands take) as X root coordinates.
const onRoot = (rect, primary) => ({ ...rect, x: rect.x + primary.x, y: rect.y + primary.y });

const invoke = (env, name, args) => env.app.pages.main.invoke(name, args);

const shown = (env, title) => async () =>
  (await env.app.xdotool('search', '--onlyvisible', '--name', `^${title}$`).catch(() => '')).trim() !== '';

// A page's viewport, measured in X pixels.
const viewportIs = (env, page, { w, h }, slack) =>
  waitFor(
    () =>
      env.app.pages[page].evaluate(
        `Math.abs(innerWidth * devicePixelRatio - ${w}) <= ${slack} && Math.abs(innerHeight * devicePixelRatio - ${h}) <= ${slack}`,
      ),
    { what: `the ${page} page at ${w}x${h} X pixels` },
  );

async function listenForAim(env) {
  await env.app.pages.main.evaluate(`
    window.__aim = [];
    window.__VANTELO__.listen('${EVENTS.aimSet}', (p) => window.__aim.push(p));
    true`);
}

// The pointer moved to `root` (X root coordinates) reads `want` in global screen points.
async function expectPointerAt(env, root, want) {
  await env.app.xdotool('mousemove', ...root.map(String));
  let seen;
  await waitFor(
    async () => JSON.stringify((seen = await invoke(env, COMMANDS.cursorPosition))) === JSON.stringify({ ok: want }),
    {
      what: `the pointer at ${JSON.stringify(want)}`,
      timeout: 5000,
    },
  ).catch((err) => {
    throw new Error(`${err.message}; last seen ${JSON.stringify(seen)}`);
  });
}

async function expectScaledPages(env, ratio) {
  // Without the scale in effect the rest would prove nothing.
  for (const page of Object.values(env.app.pages)) expect(await page.evaluate('devicePixelRatio')).toBe(ratio);
}

// open_overlay on `rect` (global screen points) puts the overlay on `root`
// (X root coordinates) on a desktop scaled by `ratio`.
async function expectOverlayOn(env, ratio, rect, root) {
  expect(await invoke(env, COMMANDS.openOverlay, rect)).toEqual({ ok: null });
  await waitFor(shown(env, 'Vantelo overlay'), { what: 'the overlay shown' });
  const slack = slackFor(rect, ratio);
  let seen;
  await waitFor(async () => near((seen = await env.app.windowGeometry('Vantelo overlay')), root, slack), {
    what: `the overlay at ${JSON.stringify(root)}`,
  }).catch((err) => {
    throw new Error(`${err.message}; last seen ${JSON.stringify(seen)}`);
  });
}

// The wisp's accent ring reaches 7.7 points from its centre.
const WISP_REACH = 7.7;

// A wisp sent at (fx, fy) over the display `display` (global screen points)
// centres at those fractions of `root`, the display on the X screen, and is
// drawn at the display's ratio: its accent ring reaches `ratio` times as far
// in X pixels as in points.
async function expectWispAt(env, ratio, display, root, fx, fy) {
  await expectOverlayOn(env, ratio, display, root);
  await invoke(env, COMMANDS.draw, { payload: { x: fx, y: fy, a: 1 } });
  const want = { x: fx * root.w, y: fy * root.h };
  const reach = WISP_REACH * ratio;
  let seen;
  // The wisp eases from where it was; once it rests, only it is accent.
  await waitFor(
    async () => {
      seen = accentCentre(await grab(env.x.display, root), 1);
      return (
        seen.n >= 5 &&
        Math.abs(seen.x - want.x) <= 3 &&
        Math.abs(seen.y - want.y) <= 3 &&
        Math.abs(seen.reach - reach) <= 1.5
      );
    },
    { what: `the wisp at (${want.x}, ${want.y}) of the display`, interval: 500 },
  ).catch((err) => {
    throw new Error(`${err.message}; last seen ${JSON.stringify(seen)}`);
  });
}

// Opens the aim window over `rect` (global screen points, at `root` on the X
// screen), drags along `path` (X root coordinates) and expects aim-set to
// give that box in global screen points.
async function expectAimDrag(env, ratio, rect, root, path) {
  await invoke(env, COMMANDS.closeOverlay);
  const opened = await env.app.aimOpenings();
  expect(await invoke(env, COMMANDS.openAim, { ...rect, ratio: 0 })).toEqual({ ok: null });
  await waitFor(shown(env, 'Set the aim area'), { what: 'the aim window shown' });
  await waitFor(async () => (await env.app.aimOpenings()) > opened, {
    what: 'aim-params on the aim page',
  });
  const slack = slackFor(rect, ratio);
  const placed = await env.app.windowGeometry('Set the aim area');
  expect(near(placed, root, slack), `aim window at ${JSON.stringify(placed)}`).toBe(true);
  await viewportIs(env, 'aim', rect, slack);

  await env.app.drag(path);
  const [from, to] = [path[0], path.at(-1)];
  const want = {
    x: Math.min(from[0], to[0]) - root.x + rect.x,
    y: Math.min(from[1], to[1]) - root.y + rect.y,
    w: Math.abs(to[0] - from[0]),
    h: Math.abs(to[1] - from[1]),
  };
  const [box] = await waitFor(
    async () => {
      const sent = await env.app.pages.main.evaluate('window.__aim.splice(0)');
      return sent.length ? sent : null;
    },
    { what: 'aim-set' },
  );
  expect(near(box, want, 2), `aim-set ${JSON.stringify(box)} for a drag over ${JSON.stringify(want)}`).toBe(true);
  await waitFor(async () => !(await shown(env, 'Set the aim area')()), { what: 'the aim window hidden' });
}

const DISPLAY = { x: 0, y: 0, w: 1440, h: 900 };
const ORIGIN = { x: 0, y: 0 };

describe.each([
  ['Xft.dpi 192', 2, { resources: 'Xft.dpi: 192' }, {}],
  ['QT_SCALE_FACTOR=2', 2, {}, { env: { QT_SCALE_FACTOR: '2' } }],
  ['Xft.dpi 144', 1.5, { resources: 'Xft.dpi: 144' }, {}],
])('one display with %s', (_, ratio, screen, launch) => {
  const env = useApp({ width: DISPLAY.w, height: DISPLAY.h, ...screen }, launch);
  beforeAll(() => listenForAim(env));

  test(`Qt draws every page at ${ratio} X pixels a pixel while the display list and the pointer stay in X pixels`, async () => {
    await expectScaledPages(env, ratio);
    expect(await invoke(env, COMMANDS.displays)).toEqual({
      ok: [expect.objectContaining({ ...DISPLAY, is_primary: true })],
    });
    await expectPointerAt(env, [1001, 851], { x: 1001, y: 851 });
  });

  test.each([
    ['the whole display', DISPLAY],
    ['a rectangle inside it', { x: 101, y: 50, w: 640, h: 481 }],
  ])('open_overlay covers %s, in X pixels', (__, rect) => expectOverlayOn(env, ratio, rect, rect));

  test.each([
    [0.25, 0.5],
    [0.8, 0.3],
    [0.05, 0.95],
  ])('a wisp sent at (%s, %s) centres at those fractions of the display on the X screen, at its ratio', (fx, fy) =>
    expectWispAt(env, ratio, DISPLAY, DISPLAY, fx, fy),
  );

  test.each([
    [
      'over the whole display',
      DISPLAY,
      [
        [300, 200],
        [420, 260],
        [600, 380],
        [780, 500],
      ],
    ],
    [
      'at an offset',
      { x: 100, y: 50, w: 1200, h: 800 },
      [
        [901, 651],
        [700, 500],
        [401, 301],
      ],
    ],
  ])('an aim window %s gives back the box the pointer dragged, in X pixels', (__, rect, path) =>
    expectAimDrag(env, ratio, rect, onRoot(rect, ORIGIN), path),
  );
});

// LEFT (1440x900) at the root's corner and RIGHT (1280x800, primary) beside
// it: global screen points count from RIGHT's corner, and Qt gives each screen
// a corner of its own, and with QT_SCREEN_SCALE_FACTORS a ratio of its own.
describe.each([
  ['Xft.dpi 192', { resources: 'Xft.dpi: 192' }, {}, { LEFT: 2, RIGHT: 2 }],
  [
    'a ratio of 1 on LEFT and 2 on RIGHT',
    {},
    { env: { QT_SCREEN_SCALE_FACTORS: 'LEFT=1;RIGHT=2' } },
    { LEFT: 1, RIGHT: 2 },
  ],
])('two displays with %s', (_, screen, launch, ratio) => {
  const LEFT = { x: -1440, y: 0, w: 1440, h: 900 };
  const RIGHT = { x: 0, y: 0, w: 1280, h: 800 };
  const PRIMARY = { x: 1440, y: 0 };
  const env = { x: null, app: null };
  let folder;

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), 'vantelo-xorg-'));
    env.x = await startTwoMonitorXorg(folder, screen);
    env.app = await App.launch({ ...launch, display: env.x.display });
    await listenForAim(env);
  });
  afterAll(async () => {
    await env.app?.stop();
    env.app?.cleanup();
    await env.x?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('the display list and the pointer stay in X pixels', async () => {
    const { ok } = await invoke(env, COMMANDS.displays);
    expect(ok).toEqual(
      expect.arrayContaining([
        expect.objectContaining({ ...LEFT, label: 'LEFT' }),
        expect.objectContaining({ ...RIGHT, label: 'RIGHT' }),
      ]),
    );
    for (const [x, y] of [
      [101, 301],
      [2001, 11],
    ])
      await expectPointerAt(env, [x, y], { x: x - PRIMARY.x, y: y - PRIMARY.y });
  });

  test.each([
    ['LEFT', 'LEFT', LEFT],
    ['RIGHT', 'RIGHT', RIGHT],
    ['a rectangle inside RIGHT', 'RIGHT', { x: 100, y: 50, w: 400, h: 300 }],
    ['a rectangle inside LEFT', 'LEFT', { x: -1340, y: 10, w: 400, h: 300 }],
  ])('open_overlay covers %s, in X pixels', (__, on, rect) =>
    expectOverlayOn(env, ratio[on], rect, onRoot(rect, PRIMARY)),
  );

  test.each([
    ['LEFT', 0.25, 0.5, LEFT],
    ['RIGHT', 0.75, 0.2, RIGHT],
  ])(
    "a wisp on %s sent at (%s, %s) centres at those fractions of it, drawn at that display's ratio",
    (on, fx, fy, display) => expectWispAt(env, ratio[on], display, onRoot(display, PRIMARY), fx, fy),
  );

  test.each([
    [
      'LEFT',
      LEFT,
      [
        [200, 150],
        [400, 300],
        [600, 450],
      ],
    ],
    [
      'RIGHT',
      RIGHT,
      [
        [2500, 700],
        [2000, 400],
        [1700, 101],
      ],
    ],
  ])('an aim window over %s gives back the box the pointer dragged', (on, rect, path) =>
    expectAimDrag(env, ratio[on], rect, onRoot(rect, PRIMARY), path),
  );
});
