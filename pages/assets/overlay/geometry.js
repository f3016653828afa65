// Not part of the app's bundle: the app's overlay window draws natively. The
// overlay's model stays here as plain modules, tested under Node, for another
// JavaScript renderer of the same picture.
//
// Sizes, places and alphas of everything the overlay draws, as plain numbers,
// so the picture can be checked without a canvas.
import {
  CARET_PERIOD,
  NOTE_BAR_ROOM,
  NOTE_FADE,
  NOTE_INSET,
  NOTE_LIFE,
  NOTE_LINE_HEIGHT,
  PULSE_LIFE,
  TRAIL_LIFE,
  WISP_SCALE,
} from './constants.js';

// A canvas colour: `rgb` as "r, g, b" text, the alpha clamped to 0..1 and
// written with three decimals.
export function rgba(rgb, alpha) {
  return `rgba(${rgb}, ${Math.min(1, Math.max(0, alpha)).toFixed(3)})`;
}

// Rings of one pulse at time T, accent rings first and the white ring last;
// empty once the pulse has run its course.
export function pulseRings(pulse, T) {
  const q = Math.max(0, (T - pulse.time) / PULSE_LIFE);
  if (q >= 1) return [];
  const growth = 1 - (1 - q) ** 3;
  const fade = (1 - q) ** 2;
  const factors = pulse.b === 2 ? [1, 0.58] : [1];
  const rings = factors.map((c) => ({
    white: false,
    radius: 6 + growth * 46 * c,
    lineWidth: 3 * (1 - 0.55 * q),
    alpha: 0.85 * fade,
  }));
  rings.push({ white: true, radius: 6 + growth * 46 + 2.5, lineWidth: 1.5, alpha: 0.5 * fade });
  return rings;
}

// Opacity of a note at time T, or null when it is not drawn. Only finished
// notes that are not kept fade, over the last part of their life.
export function noteAlpha(note, T) {
  if (!note.end || note.keep) return 1;
  const age = T - note.time;
  if (age > NOTE_LIFE) return null;
  if (age > NOTE_LIFE - NOTE_FADE) return (NOTE_LIFE - age) / NOTE_FADE;
  return 1;
}

// The box hangs below and right of its anchor and is pushed back inside the
// viewport; when it cannot fit, the left and top edges win.
export function noteBox(lineWidths, x, y, viewWidth, viewHeight) {
  const padX = NOTE_INSET + NOTE_BAR_ROOM + NOTE_INSET; // 18 left of the text, 12 right of it
  const w = Math.min(Math.max(0, ...lineWidths) + padX, viewWidth - 2 * NOTE_INSET);
  const h = lineWidths.length * NOTE_LINE_HEIGHT + 2 * NOTE_INSET;
  const offset = NOTE_INSET + NOTE_BAR_ROOM;
  return {
    x: Math.max(NOTE_INSET, Math.min(x + offset, viewWidth - w - NOTE_INSET)),
    y: Math.max(NOTE_INSET, Math.min(y + offset, viewHeight - h - NOTE_INSET)),
    w,
    h,
  };
}

// Where line k of a note's text starts, and how wide it may be before it is squeezed.
export function noteLineOrigin(box, k) {
  const left = NOTE_INSET + NOTE_BAR_ROOM;
  return { x: box.x + left, y: box.y + NOTE_INSET + NOTE_LINE_HEIGHT * k, maxWidth: box.w - left - NOTE_INSET };
}

// Every note blinks in step: on for one period, off for the next.
export function caretVisible(T) {
  return Math.trunc(T / CARET_PERIOD) % 2 === 0;
}

export function caretRect(box, lastLineWidth, lineCount) {
  const left = NOTE_INSET + NOTE_BAR_ROOM;
  return {
    x: box.x + left + Math.min(lastLineWidth, box.w - left - NOTE_INSET - 2) + 1,
    y: box.y + NOTE_INSET + NOTE_LINE_HEIGHT * (lineCount - 1),
    w: 2,
    h: 16,
  };
}

// Segments between consecutive trail points, fading with the age of the later point.
export function trailSegments(trail, T, visibility) {
  const segments = [];
  for (let i = 1; i < trail.length; i += 1) {
    const from = trail[i - 1];
    const to = trail[i];
    const f = 1 - (T - to.time) / TRAIL_LIFE;
    segments.push({ from, to, alpha: f * f * 0.5 * visibility, lineWidth: (1.5 + 6 * f) * WISP_SCALE });
  }
  return segments;
}

// The wisp's parts, already scaled.
export const WISP = Object.freeze({
  glowRadius: 30 * WISP_SCALE,
  ringRadius: 10 * WISP_SCALE,
  whiteRingWidth: 3.5 * WISP_SCALE,
  accentRingWidth: 2 * WISP_SCALE,
  dotRadius: 3.6 * WISP_SCALE,
});
