// What each overlay event does to the state, and what a bad payload must not do.
import { describe, expect, test } from 'vitest';
import {
  applyClearMarks,
  applyPulse,
  applyText,
  applyWisp,
  createOverlayState,
  startLoop,
} from '../../pages/assets/overlay/model.js';

const W = 800;
const H = 600;

function overlayWithMarks() {
  const state = createOverlayState(W, H);
  applyWisp(state, { x: 0.5, y: 0.5, a: 1 });
  applyPulse(state, { x: 0.1, y: 0.1, b: 0 }, 10);
  applyText(state, { m: 'n1', x: 0.2, y: 0.2, s: 'keep me', end: 1, keep: 1 }, 20);
  state.trail.push({ x: 400, y: 300, time: 30 });
  return state;
}

function snapshot(state) {
  return structuredClone({ ...state, notes: [...state.notes] });
}

describe('wisp', () => {
  test.each([
    [
      { x: 0.5, y: 0.5 },
      { x: 400, y: 300 },
    ],
    [
      { x: -0.2, y: 0.5 },
      { x: 0, y: 300 },
    ],
    [
      { x: 1.7, y: 0.5 },
      { x: 800, y: 300 },
    ],
    [
      { x: 5, y: -3 },
      { x: 800, y: 0 },
    ],
    [
      { x: 0.25, y: 1 },
      { x: 200, y: 600 },
    ],
  ])('%o lands at %o pixels, clamped to the viewport', (at, pixels) => {
    const state = createOverlayState(W, H);
    expect(applyWisp(state, { ...at, a: 1 })).toBe(true);
    expect(state.target).toEqual(pixels);
  });

  test('the first wisp jumps to its target; later armed ones only move the target', () => {
    const state = createOverlayState(W, H);
    applyWisp(state, { x: 0.5, y: 0.5, a: 1 });
    expect(state.position).toEqual({ x: 400, y: 300 });
    expect(state.armed).toBe(true);
    state.visibility = 0.8;
    applyWisp(state, { x: 1, y: 1, a: 1 });
    expect(state.target).toEqual({ x: 800, y: 600 });
    expect(state.position).toEqual({ x: 400, y: 300 });
  });

  test('a wisp that is not armed jumps only when fully faded out', () => {
    const state = createOverlayState(W, H);
    applyWisp(state, { x: 0, y: 0, a: 1 });
    state.visibility = 0.3;
    applyWisp(state, { x: 1, y: 0, a: 0 });
    expect(state.position).toEqual({ x: 0, y: 0 });
    expect(state.armed).toBe(false);
    state.visibility = 0;
    applyWisp(state, { x: 1, y: 1, a: 0 });
    expect(state.position).toEqual({ x: 800, y: 600 });
  });

  test.each([
    [1, true],
    [0, false],
    [true, false],
    ['1', false],
    [undefined, false],
  ])('a = %o arms: %s', (a, armed) => {
    const state = createOverlayState(W, H);
    applyWisp(state, { x: 0.5, y: 0.5, a });
    expect(state.armed).toBe(armed);
  });
});

describe('pulse', () => {
  test('keeps its ring kind and time; the 41st pulse pushes out the oldest', () => {
    const state = createOverlayState(W, H);
    for (let i = 0; i < 41; i += 1) applyPulse(state, { x: i / 100, y: 0.5, b: i === 40 ? 2 : 0 }, i);
    expect(state.pulses).toHaveLength(40);
    expect(state.pulses[0]).toEqual({ x: 8, y: 300, b: 0, time: 1 });
    expect(state.pulses[39]).toEqual({ x: 320, y: 300, b: 2, time: 40 });
  });
});

describe('text', () => {
  test('a note holds its lines, flags and time; an update keeps its place in the order', () => {
    const state = createOverlayState(W, H);
    applyText(state, { m: 'a', x: 0.1, y: 0.1, s: 'one\ntwo', end: 0, keep: 1 }, 5);
    applyText(state, { m: 'b', x: 0.2, y: 0.2, s: 'b', end: 1, keep: 0 }, 6);
    applyText(state, { m: 'a', x: 0.5, y: 1, s: 'one\ntwo\n', end: 1, keep: 1 }, 7);
    expect([...state.notes.keys()]).toEqual(['a', 'b']);
    expect(state.notes.get('a')).toEqual({ x: 400, y: 600, lines: ['one', 'two', ''], keep: true, end: true, time: 7 });
    expect(state.notes.get('b')).toMatchObject({ keep: false, end: true, time: 6 });
  });

  test('markup in a note is kept as plain characters', () => {
    const state = createOverlayState(W, H);
    const s = '<img src=x onerror=alert(1)>&amp;';
    applyText(state, { m: 'x', x: 0, y: 0, s, end: 0, keep: 0 }, 0);
    expect(state.notes.get('x').lines).toEqual([s]);
  });

  test('a finished empty note removes that id, kept or not, without needing a position', () => {
    const state = overlayWithMarks();
    expect(applyText(state, { m: 'n1', s: '', end: 1, keep: 0 }, 50)).toBe(false);
    expect(state.notes.size).toBe(0);
    expect(applyText(state, { m: 'missing', x: 0, y: 0, s: '', end: 1, keep: 1 }, 60)).toBe(false);
  });

  test('an empty note still being typed is a note with one empty line', () => {
    const state = createOverlayState(W, H);
    expect(applyText(state, { m: 'e', x: 0, y: 0, s: '', end: 0, keep: 0 }, 0)).toBe(true);
    expect(state.notes.get('e').lines).toEqual(['']);
  });

  test('a 41st id removes the note whose id came first, even one updated recently', () => {
    const state = createOverlayState(W, H);
    for (let i = 0; i < 40; i += 1) applyText(state, { m: `n${i}`, x: 0, y: 0, s: 'x', end: 0, keep: 0 }, i);
    applyText(state, { m: 'n0', x: 0, y: 0, s: 'fresh', end: 0, keep: 0 }, 100);
    applyText(state, { m: 'n40', x: 0, y: 0, s: 'new', end: 0, keep: 0 }, 101);
    expect(state.notes.size).toBe(40);
    expect(state.notes.has('n0')).toBe(false);
    expect([...state.notes.keys()][0]).toBe('n1');
  });
});

test('clear-marks removes the notes and nothing else', () => {
  const state = overlayWithMarks();
  const before = snapshot(state);
  expect(applyClearMarks(state, null)).toBe(true);
  expect(state.notes.size).toBe(0);
  expect(snapshot(state)).toEqual({ ...before, notes: [] });
});

describe('bad payloads are ignored and leave what is drawn alone', () => {
  const bad = [
    null,
    5,
    'x',
    true,
    [],
    [0.5, 0.5],
    {},
    { x: 0.5 },
    { x: NaN, y: 0.5 },
    { x: 0.5, y: Infinity },
    { x: '0.5', y: 0.5 },
    { x: null, y: 0 },
  ];
  test.each(bad)('%o', (payload) => {
    const state = overlayWithMarks();
    const before = snapshot(state);
    const asText =
      payload && typeof payload === 'object' && !Array.isArray(payload)
        ? { m: 'n2', s: 'hi', end: 0, keep: 0, ...payload }
        : payload;
    expect(applyWisp(state, payload && typeof payload === 'object' ? { a: 1, ...payload } : payload)).toBe(false);
    expect(applyPulse(state, payload, 99)).toBe(false);
    expect(applyText(state, asText, 99)).toBe(false);
    expect(snapshot(state)).toEqual(before);
  });

  test.each([
    { m: 5, x: 0, y: 0, s: 'id is not text', end: 0, keep: 0 },
    { m: 'n1', x: 0, y: 0, s: 42, end: 0, keep: 0 },
    { m: 'n1', x: 0, y: 0, s: null, end: 1, keep: 0 },
  ])('text %o', (payload) => {
    const state = overlayWithMarks();
    const before = snapshot(state);
    expect(applyText(state, payload, 99)).toBe(false);
    expect(snapshot(state)).toEqual(before);
  });
});

test('starting the loop asks for a frame only when it is not already running', () => {
  const state = createOverlayState(W, H);
  expect(startLoop(state, 123)).toBe(true);
  expect(state.lastFrame).toBe(123);
  expect(startLoop(state, 456)).toBe(false);
  expect(state.lastFrame).toBe(123);
});
