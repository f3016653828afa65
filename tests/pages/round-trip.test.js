// The round trip shown from a pong: the time since the echoed ping time, or
// nothing when that time cannot have been a ping of this link.
import { expect, test } from 'vitest';
import { CLOCK_SKEW_MS, roundTripMs } from '../../pages/assets/control/round-trip.js';
import { DEAD_AFTER_MS } from '../../pages/assets/control/relay/relay-timing.js';

test.each([
  ['a usual reading', 42.4, 42],
  ['no time at all', 0, 0],
  ['the longest a live link can wait', DEAD_AFTER_MS, DEAD_AFTER_MS],
  ['a clock nudged back within the skew', -CLOCK_SKEW_MS, 0],
  ['a clock set back further', -CLOCK_SKEW_MS - 1, null],
  ['a time far in the future', -1e308, null],
  ['a time older than any live link', DEAD_AFTER_MS + 1, null],
  ['a time from 1970', Date.now(), null],
  ['not a number', Number.NaN, null],
  ['infinity', Number.POSITIVE_INFINITY, null],
])('%s: %s ms elapsed shows %s', (_name, elapsed, shown) => {
  expect(roundTripMs(elapsed)).toBe(shown);
});
