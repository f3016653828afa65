// The session activity on the real program: its log lines, and the control
// page's timers while its window is minimised by a window manager (twm).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { App, measuredStretch, startXvfb, waitFor } from './support/app.js';
import { controlWindowId, startTwm, untilWindowState } from './support/twm.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

let x;
let wm;
let app;
let main;

const HELD = 'session activity assertion held (App Nap disabled)';
const RELEASED = 'session activity assertion released';
const count = (text) =>
  app
    .log()
    .split('\n')
    .filter((line) => line.endsWith(`[vantelo_lib::platform::linux][INFO] ${text}`)).length;

// Minimises the control window for `ms` and reports how the page's timers
// fared meanwhile: the gaps of a 3000 ms interval, the lateness of 3000 ms
// one-shot timers started at different moments, and how often a 100 ms timer
// chain ran in the last 5 s (50 at full rate; a throttled page manages 5).
async function minimisedFor(ms) {
  await main.evaluate(`window.__ticks = []; clearInterval(window.__interval);
    window.__interval = setInterval(() => window.__ticks.push(performance.now()), 3000);
    window.__chain = 0; clearTimeout(window.__chainTimer);
    (function step() { window.__chain++; window.__chainTimer = setTimeout(step, 100); })(); true`);
  const id = await controlWindowId(app);
  await app.xdotool('windowminimize', id);
  await untilWindowState(app, id, 'Iconic, IsUnMapped');
  await measuredStretch(Math.max(0, ms - 8000));
  const oneShots = [];
  for (let i = 0; i < 3; i++) {
    // Started at different moments, so that one of them is not in step with
    // whatever beat a throttled page's timers are held to.
    await measuredStretch(170 + 230 * i);
    oneShots.push(
      main.evaluate(`new Promise((done) => {
      const start = performance.now();
      setTimeout(() => done(performance.now() - start - 3000), 3000);
    })`),
    );
  }
  const chainBefore = await main.evaluate('window.__chain');
  await measuredStretch(5000);
  const chain = (await main.evaluate('window.__chain')) - chainBefore;
  const lateness = await Promise.all(oneShots);
  const ticks = await main.evaluate('window.__ticks');
  const visibility = await main.evaluate('document.visibilityState');
  await app.xdotool('windowmap', id);
  await main.evaluate('clearInterval(window.__interval); clearTimeout(window.__chainTimer); true');
  await untilWindowState(app, id, 'Normal, IsViewable');
  return { gaps: ticks.slice(1).map((t, i) => t - ticks[i]), lateness, chain, visibility };
}

beforeAll(async () => {
  x = await startXvfb();
  wm = startTwm(x.display);
  app = await App.launch({ display: x.display });
  main = app.pages.main;
  // Only a managed window can be minimised.
  await untilWindowState(app, await controlWindowId(app), 'Normal, IsViewable');
});

afterAll(async () => {
  await app?.stop();
  app?.cleanup();
  wm?.stop();
  await x?.stop();
});

describe('set_session_active', () => {
  test('true, true, false take one token and release it once; false with none held does nothing', async () => {
    const held = count(HELD),
      released = count(RELEASED);
    for (const active of [false, true, true, false, false]) {
      expect(await main.invoke(COMMANDS.setSessionActive, { active })).toEqual({ ok: null });
    }
    await waitFor(() => count(RELEASED) === released + 1, { what: 'the released line' });
    expect(count(HELD)).toBe(held + 1);
    expect(app.log()).not.toMatch(/opt-out refused/);
    expect((await main.invoke(COMMANDS.setSessionActive, {})).error).toMatch(/`active`/);
  });

  test('with the token held, a 3000 ms timer keeps time through 60 s minimised', { timeout: 120_000 }, async () => {
    expect(await main.invoke(COMMANDS.setSessionActive, { active: true })).toEqual({ ok: null });
    try {
      const { gaps, lateness, chain, visibility } = await minimisedFor(64_000);
      expect(visibility).toBe('visible');
      expect(gaps.length).toBeGreaterThanOrEqual(19);
      for (const gap of gaps) expect(Math.abs(gap - 3000)).toBeLessThan(250);
      for (const late of lateness) expect(late).toBeLessThan(250);
      expect(chain).toBeGreaterThan(35);
    } finally {
      await main.invoke(COMMANDS.setSessionActive, { active: false });
    }
  });

  // The same minimising without the token: the webview believes the page
  // hidden and lets its timers wake only once a second.
  test('without the token, the minimised page is throttled', { timeout: 60_000 }, async () => {
    const { lateness, chain, visibility } = await minimisedFor(12_000);
    expect(visibility).toBe('hidden');
    expect(chain).toBeLessThan(15);
    expect(Math.max(...lateness)).toBeGreaterThan(250);
  });
});
