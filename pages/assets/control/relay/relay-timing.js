// How the relay client paces itself. The reconnect delays grow so that a relay
// that is down is not hammered by every waiting page at once.

export const RECONNECT_DELAYS_MS = Object.freeze([400, 1000, 2000, 4000, 8000]);
export const STABLE_AFTER_MS = 5000;
export const PING_INTERVAL_MS = 3000;
export const DEAD_AFTER_MS = 10000;
// A relay that takes the TCP connection but never answers the upgrade (or
// never says "hello") would otherwise leave the page at "Connecting…" for
// good, a failure shown as progress; after this long the attempt counts as
// failed and the usual reconnect schedule takes over.
export const HANDSHAKE_TIMEOUT_MS = 10000;

// `attempt` counts reconnects already scheduled since the last stable connection;
// past the end of the list the last delay repeats.
export function reconnectDelay(attempt) {
  const index = Math.min(Math.max(0, attempt), RECONNECT_DELAYS_MS.length - 1);
  return RECONNECT_DELAYS_MS[index];
}

// Only pongs count as signs of life: a relay that accepts frames but never
// answers is as good as gone. Both times come from the same monotonic clock.
export function isSilent(now, lastPongAt) {
  return now - lastPongAt > DEAD_AFTER_MS;
}
