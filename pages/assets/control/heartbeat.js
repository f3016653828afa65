// A line in the log every 5 s while joined, so a support log shows whether
// pointer messages were flowing and how the link was doing.
import { logLine } from './page-log.js';
import { state } from './page-state.js';
import { isArmed } from './pointing.js';

export const HEARTBEAT_MS = 5000;

let timer = null;

export function startHeartbeat() {
  stopHeartbeat();
  timer = setInterval(() => {
    logLine(`beat: rx=${state.rxCount} in ~5s, rtt=${state.lastRtt}ms, armed=${isArmed()}, role=${state.role}`);
    state.rxCount = 0;
  }, HEARTBEAT_MS);
}

export function stopHeartbeat() {
  clearInterval(timer);
  timer = null;
}
