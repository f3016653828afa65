// From the host's screen to fractions of the aim area, and from there to the
// host's own echo overlay. All rectangles are in global screen points.

function clamp01(value) {
  return value < 0 ? 0 : value > 1 ? 1 : value;
}

const isFiniteNumber = (value) => typeof value === 'number' && Number.isFinite(value);

// The stored aim area, or null for anything that is not one (absent, empty,
// not JSON, or not a rectangle with a size).
export function parseAimRect(text) {
  if (typeof text !== 'string' || text === '') return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object') return null;
  const { x, y, w, h } = value;
  if (![x, y, w, h].every(isFiniteNumber) || w <= 0 || h <= 0) return null;
  return { x, y, w, h };
}

// A cursor outside the area is pinned to its nearest edge.
export function aimFractions(rect, x, y) {
  return { x: clamp01((x - rect.x) / rect.w), y: clamp01((y - rect.y) / rect.h) };
}

// The fractions of the echo display at which a point of the aim area lies; not
// clamped, the overlay does that.
export function echoFractions(rect, display, fx, fy) {
  if (!rect || !display) return null;
  return {
    x: (rect.x + fx * rect.w - display.x) / display.w,
    y: (rect.y + fy * rect.h - display.y) / display.h,
  };
}
