// The app's line protocol, as plain functions: a line in, a command out; a
// report in, a line out. No shell in here, so it runs under any JavaScript.

export const MAX_LINE = 1024 * 1024;
export const EVENT_NAMES = ['wisp', 'pulse', 'text', 'clear-marks'];
export const KEY_ACTIONS = ['arm', 'pulse', 'escape'];
// A pointer rectangle's sides, in logical points.
export const MIN_SIDE = 1;
export const MAX_SIDE = 65535;

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// {op, ...} for a line that parsed, {error} for one that did not; unknown
// ops come back as they are, for the caller to ignore.
export function parseCommand(line) {
  if (line.length > MAX_LINE) return { error: `line too long: ${line.length} bytes, at most ${MAX_LINE}` };
  let value;
  try {
    value = JSON.parse(line);
  } catch (err) {
    return { error: `malformed line: ${err.message}` };
  }
  if (!isRecord(value) || typeof value.op !== 'string') return { error: 'malformed line: not an object with an op' };
  switch (value.op) {
    case 'overlay':
      return {
        op: 'overlay',
        show: value.show === true,
        output: typeof value.output === 'string' ? value.output : null,
      };
    case 'event':
      if (!EVENT_NAMES.includes(value.name)) return { error: `event: unknown name ${JSON.stringify(value.name)}` };
      return { op: 'event', name: value.name, payload: value.payload };
    case 'pointer':
      return parsePointer(value);
    case 'keys':
      return { op: 'keys', bind: isRecord(value.bind) ? value.bind : {} };
    default:
      return { op: value.op };
  }
}

function parsePointer(value) {
  if (value.rect === null || value.rect === undefined) return { op: 'pointer', rect: null };
  const rect = value.rect;
  if (!isRecord(rect)) return { error: 'pointer: rect is not an object' };
  for (const key of ['x', 'y', 'w', 'h']) {
    if (!Number.isFinite(rect[key]) || Math.abs(rect[key]) > MAX_SIDE * 16)
      return { error: `pointer: rect.${key} is not a usable number` };
  }
  if (rect.w < MIN_SIDE || rect.h < MIN_SIDE || rect.w > MAX_SIDE || rect.h > MAX_SIDE)
    return { error: `pointer: sides must be ${MIN_SIDE} to ${MAX_SIDE} points` };
  return { op: 'pointer', rect: { x: rect.x, y: rect.y, w: rect.w, h: rect.h } };
}

export const encode = (report) => JSON.stringify(report);
export const readyReport = () => ({ ev: 'ready', layer_shell: true });
export const errorReport = (message) => ({ ev: 'error', message });
export const pointerGone = () => ({ ev: 'pointer', x: null, y: null });

// The monitor under the rectangle's centre (else the first), and the
// rectangle cut to it; null when nothing of it is left.
export function placePointerRect(rect, monitors) {
  if (monitors.length === 0) return null;
  const cx = rect.x + rect.w / 2;
  const cy = rect.y + rect.h / 2;
  const monitor = monitors.find((m) => cx >= m.x && cx < m.x + m.w && cy >= m.y && cy < m.y + m.h) ?? monitors[0];
  const left = Math.max(rect.x, monitor.x);
  const top = Math.max(rect.y, monitor.y);
  const right = Math.min(rect.x + rect.w, monitor.x + monitor.w);
  const bottom = Math.min(rect.y + rect.h, monitor.y + monitor.h);
  if (right - left < MIN_SIDE || bottom - top < MIN_SIDE) return null;
  return { x: left, y: top, w: right - left, h: bottom - top };
}

// The output a show names, else the first.
export function pickMonitor(monitors, name) {
  return monitors.find((m) => m.name === name) ?? monitors[0] ?? null;
}

// The real scale: the mode's width over the logical width, to the nearest
// 120th, the unit of fractional scales.
export function realScale(modeWidth, logicalWidth) {
  if (!(logicalWidth > 0) || !(modeWidth > 0)) return 1;
  return Math.round((modeWidth / logicalWidth) * 120) / 120;
}

const MODIFIERS = new Set([
  'control',
  'ctrl',
  'ctl',
  'primary',
  'alt',
  'shift',
  'shft',
  'super',
  'meta',
  'hyper',
  'mod1',
  'mod2',
  'mod3',
  'mod4',
  'mod5',
]);

// Whether `accelerator` is in GTK's syntax ("<Control><Alt>a"): known
// modifiers, then one key that `isKeyName` knows.
export function acceleratorValid(accelerator, isKeyName) {
  if (typeof accelerator !== 'string') return false;
  const match = /^((?:<[A-Za-z0-9]+>)*)([^<>\s]+)$/.exec(accelerator.trim());
  if (!match) return false;
  const modifiers = match[1].match(/<([A-Za-z0-9]+)>/g) ?? [];
  if (!modifiers.every((m) => MODIFIERS.has(m.slice(1, -1).toLowerCase()))) return false;
  return isKeyName(match[2]);
}

// Splits a `keys` command into what to grab and what is invalid; a null or
// missing action is simply unbound.
export function planKeys(bind, isKeyName) {
  const grab = [];
  const invalid = [];
  for (const action of KEY_ACTIONS) {
    const accelerator = bind[action];
    if (accelerator === null || accelerator === undefined) continue;
    if (acceleratorValid(accelerator, isKeyName)) grab.push({ action, accelerator: accelerator.trim() });
    else invalid.push(action);
  }
  return { grab, invalid };
}

// A token as the app writes it: 32 random bytes as 64 hex digits.
export function tokenValid(token) {
  return typeof token === 'string' && /^[0-9a-f]{64}$/i.test(token);
}

// Compares in time that does not depend on where the first difference is.
export function tokensEqual(a, b) {
  if (!tokenValid(a) || !tokenValid(b) || a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i += 1) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}
