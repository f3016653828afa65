// The aim area that follows the call window, as the page keeps it: what is
// stored beside the area, which reports of the host still count, and the hint.

const isFiniteNumber = (value) => typeof value === 'number' && Number.isFinite(value);

// The window an aim area followed, as stored with it, or null.
export function parseStoredWindow(text) {
  if (typeof text !== 'string' || text === '') return null;
  let value;
  try {
    value = JSON.parse(text)?.window;
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object') return null;
  const { id, title, fx, fy, fw, fh } = value;
  if (!Number.isSafeInteger(id) || id < 0 || ![fx, fy, fw, fh].every(isFiniteNumber) || fw <= 0 || fh <= 0) return null;
  return { id, title: typeof title === 'string' ? title : '', fx, fy, fw, fh };
}

// The stored text of an area and the window it follows (none: the area alone).
export function aimRecord(rect, window) {
  const { x, y, w, h } = rect;
  return JSON.stringify(window ? { x, y, w, h, window } : { x, y, w, h });
}

// Each follow_aim call numbers itself; a report of an earlier call is about a
// window no longer followed. A report may come before its call's answer; while
// a call is awaited (`asking`), only a newer call's reports count.
export function isCurrentReport(serial, report, asking = false) {
  if (report === null || typeof report !== 'object' || !isFiniteNumber(report.serial)) return false;
  return asking ? report.serial > serial : report.serial >= serial;
}

const FOLLOW_STATES = new Set(['followed', 'hidden', 'gone']);

// `follow` is the latest answer or report of the host; `label` names the
// display under the area's centre, if any.
export function aimHint(rect, follow, label) {
  if (!rect) return 'Not set yet. Drag a box around the window showing their screen.';
  if (follow && FOLLOW_STATES.has(follow.state) && typeof follow.hint === 'string') return follow.hint;
  const on = label ? ` on ${label}` : '';
  const size = `Set — ${Math.round(rect.w)} × ${Math.round(rect.h)}${on}.`;
  if (follow?.state === 'unsupported')
    return `${size} This desktop does not say where its windows are, so the box stays where you drew it: drag again any time that window moves.`;
  return `${size} Drag again any time that window moves.`;
}
