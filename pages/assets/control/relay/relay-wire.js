// What goes over the wire to the relay: the room URL, pointer quantising, the
// reasons shown for a lost connection, and reading frames that may be junk.
import { DEAD_AFTER_MS, HANDSHAKE_TIMEOUT_MS } from './relay-timing.js';

export const POINTER_STEPS = 4096;

export const CLOSE_NORMAL = 1000;
export const CLOSE_SILENT = 4000;

// Nearest multiple of 1/4096, halves going up. Fractions of the aim area only
// need this much precision, and it lets jitter below one step be dropped.
export function quantise(fraction) {
  return Math.floor(fraction * POINTER_STEPS + 0.5) / POINTER_STEPS;
}

// Code and role are from fixed alphabets and go in as they are; the name is
// free text and is escaped.
export function roomUrl(baseUrl, { code, role, name }) {
  const base = String(baseUrl).replace(/\/+$/, '');
  return `${base}/r/${code}?role=${role}&name=${encodeURIComponent(name)}&hint=oc`;
}

export function closeReason(code) {
  return code === CLOSE_NORMAL ? 'disconnected' : `dropped (${code})`;
}

export const SILENT_REASON = `dropped (silent — no pong in ${Math.round(DEAD_AFTER_MS / 1000)}s)`;

export const HANDSHAKE_REASON = `dropped (no answer — no hello in ${Math.round(HANDSHAKE_TIMEOUT_MS / 1000)}s)`;

// A relay frame is one JSON object with a string `k`. Anything else (binary
// data, broken JSON, arrays, objects without a kind) yields null and is ignored.
export function parseFrame(data) {
  if (typeof data !== 'string') return null;
  let message;
  try {
    message = JSON.parse(data);
  } catch {
    return null;
  }
  if (message === null || typeof message !== 'object' || Array.isArray(message)) return null;
  return typeof message.k === 'string' ? message : null;
}
