// The round trip shown next to the status: the relay echoes the wall-clock
// time a ping was sent, and the page subtracts it from the time now. A clock
// stepped between the two, or an echo that was never a time of ours, gives a
// figure that is no round trip at all, and shows nothing.
import { DEAD_AFTER_MS } from './relay/relay-timing.js';

// How far the echoed time may lie ahead of now (a clock nudged back by a
// time sync) and still count, as 0 ms.
export const CLOCK_SKEW_MS = 1000;

// Whole milliseconds, or null for no reading. A link silent for longer than
// DEAD_AFTER_MS is given up, so no real pong is older than that.
export function roundTripMs(elapsed) {
  if (!Number.isFinite(elapsed) || elapsed < -CLOCK_SKEW_MS || elapsed > DEAD_AFTER_MS) return null;
  return Math.max(0, Math.round(elapsed));
}
