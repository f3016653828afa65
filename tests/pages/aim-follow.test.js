// The aim area that follows the call window, as the page keeps it: the stored
// window, stale reports, and the aim hint in each state.
import { describe, expect, test } from 'vitest';
import { aimHint, aimRecord, isCurrentReport, parseStoredWindow } from '../../pages/assets/control/aim-follow.js';
import { parseAimRect } from '../../pages/assets/control/aim-mapping.js';

const RECT = { x: 100.5, y: 200, w: 399.6, h: 300.2 };
const WINDOW = { id: 4194311, title: 'Call', fx: 0.25, fy: 0.1, fw: 0.5, fh: 0.8 };

describe('the stored aim area and its window', () => {
  test('round trip: the area reads as before and the window beside it', () => {
    const text = aimRecord(RECT, WINDOW);
    expect(parseAimRect(text)).toEqual(RECT);
    expect(parseStoredWindow(text)).toEqual(WINDOW);
    expect(parseStoredWindow(aimRecord(RECT, null))).toBeNull();
    // An area stored before windows were followed has none.
    expect(parseStoredWindow(JSON.stringify(RECT))).toBeNull();
  });

  test.each([
    ['not JSON', '{'],
    ['id as text', JSON.stringify({ ...RECT, window: { ...WINDOW, id: '7' } })],
    ['negative id', JSON.stringify({ ...RECT, window: { ...WINDOW, id: -1 } })],
    ['no width', JSON.stringify({ ...RECT, window: { ...WINDOW, fw: 0 } })],
    ['fraction missing', JSON.stringify({ ...RECT, window: { id: 1, fx: 0, fy: 0, fw: 1 } })],
    ['window null', JSON.stringify({ ...RECT, window: null })],
  ])('%s is no stored window', (_, text) => {
    expect(parseStoredWindow(text)).toBeNull();
  });

  test('a title that is not text is kept as empty', () => {
    expect(parseStoredWindow(aimRecord(RECT, { ...WINDOW, title: 5 })).title).toBe('');
  });
});

test('reports of an earlier follow_aim call are stale; one ahead of its answer counts; none of the last call while a new one is asked', () => {
  expect(isCurrentReport(3, { serial: 3 })).toBe(true);
  expect(isCurrentReport(3, { serial: 4 })).toBe(true);
  expect(isCurrentReport(3, { serial: 2 })).toBe(false);
  expect(isCurrentReport(0, null)).toBe(false);
  expect(isCurrentReport(0, { serial: '5' })).toBe(false);
  // While a new call is awaited, the call before it reports no more.
  expect(isCurrentReport(3, { serial: 3 }, true)).toBe(false);
  expect(isCurrentReport(3, { serial: 4 }, true)).toBe(true);
});

describe('the aim hint', () => {
  test.each([
    ['no area', null, null, undefined, 'Not set yet. Drag a box around the window showing their screen.'],
    ['a fixed box', RECT, null, 'DP-1', 'Set — 400 × 300 on DP-1. Drag again any time that window moves.'],
    ['over no window', RECT, { state: 'none' }, undefined, 'Set — 400 × 300. Drag again any time that window moves.'],
    ['followed', RECT, { state: 'followed', hint: 'Following Call' }, 'DP-1', 'Following Call'],
    [
      'hidden',
      RECT,
      { state: 'hidden', hint: 'The call window is hidden — pointing paused' },
      'DP-1',
      'The call window is hidden — pointing paused',
    ],
    [
      'a desktop that does not say',
      RECT,
      { state: 'unsupported' },
      'Main display',
      'Set — 400 × 300 on Main display. This desktop does not say where its windows are, so the box stays where you drew it: drag again any time that window moves.',
    ],
  ])('%s', (_, rect, follow, label, hint) => {
    expect(aimHint(rect, follow, label)).toBe(hint);
  });
});
