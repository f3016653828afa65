// The extension's side of the line protocol, as plain functions.
import { describe, expect, test } from 'vitest';
import {
  MAX_LINE,
  parseCommand,
  placePointerRect,
  planKeys,
  realScale,
  tokensEqual,
} from '../../gnome/extension/src/protocol.js';

describe('commands', () => {
  test.each([
    ['{"op":"overlay","show":true,"output":"DP-1"}', { op: 'overlay', show: true, output: 'DP-1' }],
    ['{"op":"overlay","show":false}', { op: 'overlay', show: false, output: null }],
    ['{"op":"event","name":"wisp","payload":{"x":0.5}}', { op: 'event', name: 'wisp', payload: { x: 0.5 } }],
    ['{"op":"pointer","rect":null}', { op: 'pointer', rect: null }],
    ['{"op":"pointer","rect":{"x":1.5,"y":2,"w":3,"h":4}}', { op: 'pointer', rect: { x: 1.5, y: 2, w: 3, h: 4 } }],
    ['{"op":"keys","bind":{"arm":"<Control>a"}}', { op: 'keys', bind: { arm: '<Control>a' } }],
    ['{"op":"keys"}', { op: 'keys', bind: {} }],
    ['{"op":"where","from":"host-2"}', { op: 'where' }],
    ['{"op":"later-op"}', { op: 'later-op' }],
  ])('%s', (line, command) => {
    expect(parseCommand(line)).toEqual(command);
  });

  test.each([
    ['not json', /malformed/],
    ['[1,2]', /not an object/],
    ['{"name":"wisp"}', /not an object with an op/],
    ['{"op":"event","name":"confetti"}', /unknown name/],
    ['{"op":"pointer","rect":{"x":0,"y":0,"w":0,"h":4}}', /sides/],
    ['{"op":"pointer","rect":{"x":0,"y":0,"w":65536,"h":4}}', /sides/],
    ['{"op":"pointer","rect":{"x":"0","y":0,"w":5,"h":4}}', /rect.x/],
    ['{"op":"pointer","rect":[0,0,5,4]}', /not an object/],
  ])('%s is an error', (line, message) => {
    expect(parseCommand(line).error).toMatch(message);
  });

  test('a line over 1 MiB is refused before it is parsed', () => {
    expect(parseCommand(`{"op":"where","pad":"${'x'.repeat(MAX_LINE)}"}`).error).toMatch(/too long/);
  });
});

describe('the pointer area', () => {
  const monitors = [
    { x: 0, y: 0, w: 1440, h: 900 },
    { x: 1440, y: 0, w: 1280, h: 1024 },
  ];
  test.each([
    ['inside one monitor', { x: 10, y: 20, w: 30, h: 40 }, { x: 10, y: 20, w: 30, h: 40 }],
    [
      'across two: cut to the one under its centre',
      { x: 1400, y: 0, w: 200, h: 100 },
      { x: 1440, y: 0, w: 160, h: 100 },
    ],
    ['hanging off the left edge', { x: -50, y: 10, w: 200, h: 100 }, { x: 0, y: 10, w: 150, h: 100 }],
    ['centre on no monitor: the first', { x: 5000, y: 5000, w: 10, h: 10 }, null],
    ['below the second monitor only in part', { x: 1500, y: 950, w: 100, h: 100 }, { x: 1500, y: 950, w: 100, h: 74 }],
  ])('%s', (_what, rect, placed) => {
    expect(placePointerRect(rect, monitors)).toEqual(placed);
  });
});

test.each([
  [2880, 1440, 2],
  [2160, 1440, 1.5],
  [2560, 1707, Math.round((2560 / 1707) * 120) / 120],
  [1440, 0, 1],
])('real scale of %i over %i', (mode, logical, scale) => {
  expect(realScale(mode, logical)).toBe(scale);
});

describe('keys', () => {
  const isKeyName = (name) => ['a', 'p', 'F9', 'Escape'].includes(name);
  test('valid accelerators are grabbed, the rest named; null and missing are unbound', () => {
    expect(
      planKeys({ arm: '<Control><Alt>a', pulse: '<Primary>nope', escape: null, extra: '<Control>p' }, isKeyName),
    ).toEqual({ grab: [{ action: 'arm', accelerator: '<Control><Alt>a' }], invalid: ['pulse'] });
  });
  test.each(['<Control>', '<Bogus>a', 'a b', '<Control>a<Alt>', 42, ''])('%j is invalid', (accelerator) => {
    expect(planKeys({ arm: accelerator }, isKeyName).invalid).toEqual(['arm']);
  });
  test.each(['Escape', '<Super>F9', '<ctrl><SHIFT>a'])('%j is valid', (accelerator) => {
    expect(planKeys({ escape: accelerator }, isKeyName).grab).toHaveLength(1);
  });
});

test.each([
  ['ab'.repeat(32), 'ab'.repeat(32), true],
  ['ab'.repeat(32), 'AB'.repeat(32), false],
  ['ab'.repeat(32), 'ab'.repeat(31) + 'ac', false],
  ['', '', false],
  ['ab', 'ab', false],
  [undefined, 'ab'.repeat(32), false],
])('token %j against %j', (a, b, equal) => {
  expect(tokensEqual(a, b)).toBe(equal);
});
