// Three hosts and one guest through the real relay: the guest's screen shows
// three wisps in three colours, each with its host's name beside it, and a
// host that leaves takes its wisp along.
//
// The first host is a real vantelo on its own X display that aims and points
// with the real pointer, as in room-visit.test.js. The other two are bare
// relay clients sending today's pointer messages: what the guest draws
// depends only on what reaches it through the relay, and two more programs
// with their web engines and X servers would add minutes on a two-core
// machine without testing anything more of the guest.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import WebSocket from 'ws';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { waitFor } from './support/app.js';
import { controlValue, dragAimArea, endVisit, startVisit, enterRoom, waitForControlText } from './support/room.js';
import { accentCentre, count, grab, isWhiteish } from './support/screen.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const SCREEN = { w: 1440, h: 900 };
const CODE = 'HSTS3RM7PQ';
// The overlay's colours for the first three hosts (overlay/constants.h).
const SLOT_COLOURS = [
  [226, 52, 43],
  [37, 99, 235],
  [22, 143, 62],
];
const env = { relay: null, hostX: null, guestX: null, host: null, guest: null, bare: [] };

beforeAll(async () => {
  await startVisit(env, SCREEN);
  await env.guest.recordCommands([COMMANDS.draw, COMMANDS.forgetSender]);
}, 120_000);

afterAll(async () => {
  for (const client of env.bare) client.close();
  await endVisit(env);
});

// A host of today's protocol on the relay, named `name`.
async function bareHost(name) {
  const socket = new WebSocket(`${env.relay.url}/r/${CODE}?role=point&name=${encodeURIComponent(name)}&hint=oc`);
  const hello = new Promise((ok) =>
    socket.on('message', (data) => {
      const message = JSON.parse(String(data));
      if (message.k === 'hello') ok(message);
    }),
  );
  const client = {
    id: (await hello).you,
    point: (x, y) => socket.send(JSON.stringify({ k: 'p', x, y, a: 1, t: Date.now() })),
    close: () => socket.close(),
  };
  env.bare.push(client);
  return client;
}

const near =
  ([r, g, b]) =>
  ([pr, pg, pb]) =>
    Math.abs(pr - r) <= 40 && Math.abs(pg - g) <= 40 && Math.abs(pb - b) <= 40;

// What the guest's screen shows of the host in `slot` whose wisp should be at
// (x, y): pixels of its colour within 12 px of there (the wisp's core), and
// in the strip right of the wisp's glow where its name label sits, pixels of
// its colour (the label's fill) and white ones (the name's letters).
async function hostOnGuest(slot, { x, y }) {
  const colour = near(SLOT_COLOURS[slot]);
  const core = await grab(env.guestX.display, { x: Math.round(x) - 12, y: Math.round(y) - 12, w: 24, h: 24 });
  let wisp = 0;
  for (let py = 0; py < core.h; py++) {
    for (let px = 0; px < core.w; px++) if (Math.hypot(px - 12, py - 12) <= 12 && colour(core.at(px, py))) wisp++;
  }
  const strip = await grab(env.guestX.display, { x: Math.round(x) + 22, y: Math.round(y) + 12, w: 60, h: 20 });
  return { wisp, label: count(strip, colour), letters: count(strip, isWhiteish) };
}

async function keepGuestScreenshot(name) {
  const dir = join(process.env.VANTELO_BUILD_DIR || resolve('build'), 'test-artifacts');
  mkdirSync(dir, { recursive: true });
  await env.guest.x11('import', '-silent', '-window', 'root', join(dir, `room-hosts-${name}.png`));
}

describe('three hosts point at one guest', () => {
  let ana; // where the real host's wisp is on the guest's screen
  const far = {};

  test('the real host, named Ana, points alone: one wisp in the first colour and no label', async () => {
    await enterRoom(env.guest, 'view', CODE);
    await waitForControlText(env.guest, 'status-text', 'Connected');
    await controlValue(env.host, `(() => { document.getElementById('host-name').value = 'Ana'; return true; })()`);
    await enterRoom(env.host, 'point', CODE);
    await waitForControlText(env.host, 'status-text', 'Connected — room is now full');
    const aim = await dragAimArea(env.host, CODE, SCREEN, [
      [300, 200],
      [400, 260],
      [600, 380],
      [780, 500],
    ]);
    await env.host.xdotool('key', 'alt+shift+a');
    await waitForControlText(env.host, 'armed-text', 'Pointing — they can see the wisp');
    const want = { x: 0.25 * SCREEN.w, y: 0.3 * SCREEN.h };
    await env.host.xdotool(
      'mousemove',
      String(Math.round(aim.x + 0.25 * aim.w)),
      String(Math.round(aim.y + 0.3 * aim.h)),
    );
    await env.host.xdotool('mousemove_relative', '--', '1', '0');
    let seen;
    ana = await waitFor(
      async () => {
        seen = accentCentre(await grab(env.guestX.display, { x: 0, y: 0, ...SCREEN }));
        return seen.n >= 5 && Math.abs(seen.x - want.x) <= SCREEN.w / 100 && Math.abs(seen.y - want.y) <= SCREEN.h / 100
          ? seen
          : null;
      },
      { what: "Ana's wisp on the guest's screen", interval: 500, timeout: 30_000 },
    ).catch((err) => {
      throw new Error(`${err.message}; last seen ${JSON.stringify(seen)}`);
    });
    const alone = await hostOnGuest(0, ana);
    expect(alone.wisp).toBeGreaterThanOrEqual(20);
    expect(alone.letters, 'no label while one wisp is in view').toBe(0);
  });

  test('two more hosts join: three wisps in three colours, each labelled with its name', async () => {
    const bo = await bareHost('Bo');
    const cy = await bareHost('Cy');
    far.bo = { client: bo, slot: 1, at: { x: 0.7 * SCREEN.w, y: 0.25 * SCREEN.h } };
    far.cy = { client: cy, slot: 2, at: { x: 0.5 * SCREEN.w, y: 0.7 * SCREEN.h } };
    await waitFor(
      async () => (await controlValue(env.guest, 'document.getElementById("guest-live").hidden')) === false,
      { what: 'the guest overlay running' },
    );
    let seen;
    await waitFor(
      async () => {
        // Sent again on every look: each wisp eases towards the last position
        // it was sent. Ana stays still: her name reaches the overlay when the
        // others join.
        for (const { client, at } of Object.values(far)) client.point(at.x / SCREEN.w, at.y / SCREEN.h);
        seen = {
          ana: await hostOnGuest(0, ana),
          bo: await hostOnGuest(1, far.bo.at),
          cy: await hostOnGuest(2, far.cy.at),
        };
        return Object.values(seen).every((h) => h.wisp >= 20 && h.label >= 80 && h.letters >= 5);
      },
      { what: 'three labelled wisps', interval: 500, timeout: 30_000 },
    ).catch((err) => {
      throw new Error(`${err.message}; last seen ${JSON.stringify(seen)}`);
    });
    await keepGuestScreenshot('three');
    // Each wisp in its own colour only: no other host's colour where it is.
    for (const [slot, at] of [
      [0, ana],
      [1, far.bo.at],
      [2, far.cy.at],
    ]) {
      for (const other of [0, 1, 2].filter((s) => s !== slot)) expect((await hostOnGuest(other, at)).wisp).toBe(0);
    }
    const draws = (await env.guest.commandsCalled()).filter(([name]) => name === COMMANDS.draw);
    // Ana never moved after the others came: her label's name came with her wisp drawn again.
    expect(draws.some(([, { payload }]) => payload.from?.slot === 0 && payload.from.name === 'Ana')).toBe(true);
  });

  test("a host that leaves takes its wisp along; the others' stay", async () => {
    far.bo.client.close();
    await waitFor(
      async () =>
        (await env.guest.commandsCalled()).some(
          ([name, args]) => name === COMMANDS.forgetSender && args.payload.id === far.bo.client.id,
        ),
      { what: 'forget_sender for Bo' },
    );
    await waitFor(async () => (await hostOnGuest(1, far.bo.at)).wisp === 0, { what: "Bo's wisp gone", interval: 300 });
    far.cy.client.point(far.cy.at.x / SCREEN.w, far.cy.at.y / SCREEN.h);
    expect((await hostOnGuest(0, ana)).wisp).toBeGreaterThanOrEqual(20);
    expect((await hostOnGuest(2, far.cy.at)).wisp).toBeGreaterThanOrEqual(20);
    await keepGuestScreenshot('two');
  });
});
