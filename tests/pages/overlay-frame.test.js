// The frame step run at chosen times: easing, fading, expiry and when the loop stops.
import { describe, expect, test } from 'vitest';
import { advanceFrame } from '../../pages/assets/overlay/frame.js';
import { applyPulse, applyText, applyWisp, createOverlayState, startLoop } from '../../pages/assets/overlay/model.js';

function overlay() {
  const state = createOverlayState(800, 600);
  startLoop(state, 0);
  return state;
}

// Runs frames every `every` ms from the last frame up to and including `until`.
function runUntil(state, until, every = 16) {
  let alive = true;
  for (let T = state.lastFrame + every; T <= until; T += every) alive = advanceFrame(state, T);
  return alive;
}

describe('visibility', () => {
  test('rises with a 90 ms time constant while armed, one step capped at 100 ms', () => {
    const state = overlay();
    applyWisp(state, { x: 0.5, y: 0.5, a: 1 });
    advanceFrame(state, 16);
    expect(state.visibility).toBeCloseTo(1 - Math.exp(-16 / 90), 12);
    const before = state.visibility;
    advanceFrame(state, 5016); // a long stall counts as 100 ms
    expect(state.visibility).toBeCloseTo(before + (1 - before) * (1 - Math.exp(-100 / 90)), 12);
  });

  test('falls with a 320 ms time constant when disarmed and snaps to exactly 0 below 0.004', () => {
    const state = overlay();
    state.visibility = 1;
    applyWisp(state, { x: 0.5, y: 0.5, a: 0 });
    advanceFrame(state, 10);
    expect(state.visibility).toBeCloseTo(Math.exp(-10 / 320), 12);
    // 320 ms × ln(1 / 0.004) ≈ 1767 ms until the floor.
    runUntil(state, 1750, 10);
    expect(state.visibility).toBeGreaterThan(0.004);
    runUntil(state, 1790, 10);
    expect(state.visibility).toBe(0);
  });

  // Animation frames are stamped with the frame's start, which can precede the
  // event that woke the loop.
  test.each([90, 100])('a frame stamped at %o, not after the wake-up at 100, moves nothing and keeps the loop', (T) => {
    const state = createOverlayState(800, 600);
    startLoop(state, 100);
    applyWisp(state, { x: 0, y: 0, a: 1 });
    applyWisp(state, { x: 1, y: 1, a: 1 });
    expect(advanceFrame(state, T)).toBe(true);
    expect(state.visibility).toBe(0);
    expect(state.position).toEqual({ x: 0, y: 0 });
    advanceFrame(state, T + 16);
    expect(state.visibility).toBeCloseTo(1 - Math.exp(-16 / 90), 12);
  });
});

describe('wisp and trail', () => {
  test('the wisp eases toward its target with a 45 ms time constant', () => {
    const state = overlay();
    applyWisp(state, { x: 0, y: 0, a: 1 });
    applyWisp(state, { x: 1, y: 0.5, a: 1 });
    advanceFrame(state, 45);
    const k = 1 - Math.exp(-1);
    expect(state.position.x).toBeCloseTo(800 * k, 9);
    expect(state.position.y).toBeCloseTo(300 * k, 9);
  });

  test('trail points are recorded only above visibility 0.01 and dropped after 600 ms', () => {
    const state = overlay();
    applyWisp(state, { x: 0.5, y: 0.5, a: 1 });
    advanceFrame(state, 0.1); // visibility ≈ 0.0011: too faint for a trail
    expect(state.trail).toEqual([]);
    advanceFrame(state, 16);
    expect(state.trail).toEqual([{ x: 400, y: 300, time: 16 }]);
    runUntil(state, 600);
    expect(state.trail[0].time).toBe(16);
    advanceFrame(state, 616.5);
    expect(state.trail[0].time).toBe(32);
  });
});

describe('expiry and the loop', () => {
  test('a pulse lives 620 ms', () => {
    const state = overlay();
    applyPulse(state, { x: 0.5, y: 0.5, b: 2 }, 0);
    expect(advanceFrame(state, 620)).toBe(true);
    expect(state.pulses).toHaveLength(1);
    expect(advanceFrame(state, 620.5)).toBe(false);
    expect(state.pulses).toEqual([]);
    expect(state.running).toBe(false);
  });

  test.each([
    ['finished, fading', { end: 1, keep: 0 }, false],
    ['finished, kept', { end: 1, keep: 1 }, true],
    ['still typed', { end: 0, keep: 0 }, true],
  ])('a %s note after 6000 ms is kept: %s', (_, flags, kept) => {
    const state = overlay();
    applyText(state, { m: 'n', x: 0.5, y: 0.5, s: 'hi', ...flags }, 0);
    advanceFrame(state, 6000);
    expect(state.notes.has('n')).toBe(true);
    expect(advanceFrame(state, 6000.5)).toBe(kept);
    expect(state.notes.has('n')).toBe(kept);
  });

  test("every update restarts a note's clock", () => {
    const state = overlay();
    applyText(state, { m: 'n', x: 0, y: 0, s: 'typing', end: 0, keep: 0 }, 0);
    applyText(state, { m: 'n', x: 0, y: 0, s: 'sent', end: 1, keep: 0 }, 4000);
    advanceFrame(state, 9999);
    expect(state.notes.has('n')).toBe(true);
    advanceFrame(state, 10001);
    expect(state.notes.has('n')).toBe(false);
  });

  test('the loop stops once the wisp has faded and the trail has run out, not before', () => {
    const state = overlay();
    applyWisp(state, { x: 0.5, y: 0.5, a: 1 });
    expect(runUntil(state, 400)).toBe(true);
    applyWisp(state, { x: 0.5, y: 0.5, a: 0 });
    let stoppedAt = null;
    for (let T = 416; T < 4000 && stoppedAt === null; T += 16) if (!advanceFrame(state, T)) stoppedAt = T;
    // Visibility reaches 0 about 1767 ms after disarming, but the trail outlives
    // it: its last point is recorded when visibility falls to 0.01 (≈ 1474 ms
    // after disarming) and runs out 600 ms later.
    expect(stoppedAt).toBeGreaterThan(400 + 1767);
    expect(stoppedAt).toBeGreaterThanOrEqual(400 + 1474 + 600 - 32);
    expect(stoppedAt).toBeLessThanOrEqual(400 + 1474 + 600 + 16);
    expect(state).toMatchObject({ visibility: 0, trail: [], running: false });
  });
});
