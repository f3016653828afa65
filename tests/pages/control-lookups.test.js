// Pure pieces of the control page: display lookups, the peer log and hint,
// and the build label.
import { describe, expect, test } from 'vitest';
import { buildLabel } from '../../pages/assets/control/build-label.js';
import { chosenDisplay, displayAt, primaryDisplay } from '../../pages/assets/control/displays.js';
import { guestSide, peerChanges, peerHintText, peerLabel } from '../../pages/assets/control/peers.js';

// A primary display with one to its left (negative x) and one above it.
const LEFT = { id: '7', label: 'LEFT', x: -1280, y: 100, w: 1280, h: 800, is_primary: false };
const MAIN = { id: '1', label: 'MAIN', x: 0, y: 0, w: 1440, h: 900, is_primary: true };
const TOP = { id: '12', label: 'TOP', x: 0, y: -1080, w: 1920, h: 1080, is_primary: false };
const DISPLAYS = [LEFT, MAIN, TOP];

describe('display lookups', () => {
  test.each([
    [0, 0, MAIN],
    [1439, 899, MAIN],
    [1440, 0, null], // right edge belongs to no display
    [-1, 100, LEFT],
    [-1280, 899, LEFT],
    [-1, 99, null], // above LEFT, left of TOP
    [100, -1, TOP],
    [1919, -1080, TOP],
  ])('displayAt(%d, %d)', (x, y, expected) => {
    expect(displayAt(DISPLAYS, x, y)).toBe(expected);
  });

  test('primary: the flagged one, else the first, else none', () => {
    expect(primaryDisplay(DISPLAYS)).toBe(MAIN);
    expect(primaryDisplay([LEFT, { ...TOP, is_primary: 'true' }])).toBe(LEFT);
    expect(primaryDisplay([])).toBeNull();
  });

  test('chosen: ids compare as text; an unknown or empty choice falls back to the primary', () => {
    expect(chosenDisplay(DISPLAYS, '12')).toBe(TOP);
    expect(chosenDisplay(DISPLAYS, '1')).toBe(MAIN);
    expect(chosenDisplay(DISPLAYS, '99')).toBe(MAIN);
    expect(chosenDisplay(DISPLAYS, '')).toBe(MAIN);
    expect(chosenDisplay([], '1')).toBeNull();
  });
});

describe('peers', () => {
  test.each([
    [{ role: 'view', name: 'guest' }, 'view "guest"'],
    [{ role: 'point', name: '' }, 'point'],
    [{ role: 'point' }, 'point'],
    [{ role: 'view', name: 42 }, 'view'],
  ])('label of %j', (peer, label) => {
    expect(peerLabel(peer)).toBe(label);
  });

  test('joins in the new order, then leaves in the old order, each with the count after the change', () => {
    const before = new Map([
      ['a', 'view "guest"'],
      ['b', 'point "host"'],
      ['c', 'view "other"'],
    ]);
    const { lines, labels } = peerChanges(before, [
      { id: 'e', role: 'view', name: 'late' },
      { id: 'b', role: 'point', name: 'host' },
      { id: 'd', role: 'point' },
    ]);
    expect(lines).toEqual([
      'peer joined: view "late" — 3 other(s) in room',
      'peer joined: point — 3 other(s) in room',
      'peer left: view "guest" — 3 other(s) in room',
      'peer left: view "other" — 3 other(s) in room',
    ]);
    expect([...labels.keys()]).toEqual(['e', 'b', 'd']);
    expect(
      peerChanges(
        labels,
        [...labels.keys()].map((id) => ({ id, role: 'x' })),
      ).lines,
    ).toEqual([]);
  });

  test.each([
    ['nobody', [], 'Waiting for the other side to join…'],
    ['only a second host', [{ id: 1, role: 'point' }], 'Waiting for the other side to join…'],
    ['a guest without a screen', [{ id: 1, role: 'view' }], "They're here, but haven't picked a screen yet."],
    [
      'the first guest with a screen',
      [
        { id: 1, role: 'view' },
        { id: 2, role: 'view', geo: { w: 1511.6, h: 982.4, label: 'Built-in' } },
        { id: 3, role: 'view', geo: { w: 800, h: 600, label: 'Other' } },
      ],
      'Their screen: 1512 × 982 — Built-in',
    ],
    ['a screen without a label', [{ id: 1, role: 'view', geo: { w: 800, h: 600 } }], 'Their screen: 800 × 600 — '],
    [
      'a screen that is not one',
      [{ id: 1, role: 'view', geo: { w: '800', h: 600, label: 'X' } }],
      "They're here, but haven't picked a screen yet.",
    ],
  ])('host hint with %s', (_name, peers, hint) => {
    expect(peerHintText(guestSide(peers, 'point'))).toBe(hint);
  });
});

describe('build label', () => {
  // The label is in the user's time zone; these cases pin one.
  process.env.TZ = 'UTC';

  test('version, commit and the build time without year or seconds', () => {
    expect(buildLabel({ version: '0.8.0', commit: 'abc1234', built: '1765814400' }, 'en-GB')).toBe(
      'v0.8.0 · abc1234 · 15 Dec, 16:00',
    );
  });

  test('a build time that is not a number leaves the date out', () => {
    expect(buildLabel({ version: '0.8.0', commit: 'abc1234', built: 'soon' }, 'en-GB')).toBe('v0.8.0 · abc1234');
  });
});
