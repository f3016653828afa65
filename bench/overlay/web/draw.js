// The web overlay as the app drew it before its overlay window painted
// natively, kept as the baseline of the overlay bench: paints the state onto
// the canvas every frame, pulses, notes, trail, then the wisp on top. The
// context's transform already maps CSS pixels to the backing store.
import {
  ACCENT_RGB,
  NOTE_FILL_RGB,
  NOTE_FONT,
  NOTE_RADIUS,
  VISIBILITY_FLOOR,
  WHITE_RGB,
} from '../../../pages/assets/overlay/constants.js';
import {
  caretRect,
  caretVisible,
  noteAlpha,
  noteBox,
  noteLineOrigin,
  pulseRings,
  trailSegments,
  WISP,
} from '../../../pages/assets/overlay/geometry.js';

export function rgba(rgb, alpha) {
  return `rgba(${rgb}, ${Math.min(1, Math.max(0, alpha)).toFixed(3)})`;
}

function circle(ctx, x, y, radius) {
  ctx.beginPath();
  ctx.arc(x, y, Math.max(0, radius), 0, Math.PI * 2);
}

function roundedRect(ctx, x, y, w, h, r) {
  const radius = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + radius, y);
  ctx.arcTo(x + w, y, x + w, y + h, radius);
  ctx.arcTo(x + w, y + h, x, y + h, radius);
  ctx.arcTo(x, y + h, x, y, radius);
  ctx.arcTo(x, y, x + w, y, radius);
  ctx.closePath();
}

function drawPulse(ctx, pulse, T) {
  for (const ring of pulseRings(pulse, T)) {
    circle(ctx, pulse.x, pulse.y, ring.radius);
    ctx.lineWidth = ring.lineWidth;
    ctx.strokeStyle = rgba(ring.white ? WHITE_RGB : ACCENT_RGB, ring.alpha);
    ctx.stroke();
  }
}

// A note's lines only change with a new note object, so their widths are
// measured once per update instead of once per frame.
const lineWidthCache = new WeakMap();

function lineWidths(ctx, note) {
  let widths = lineWidthCache.get(note);
  if (!widths) {
    widths = note.lines.map((line) => ctx.measureText(line).width);
    lineWidthCache.set(note, widths);
  }
  return widths;
}

function drawNote(ctx, note, state, T) {
  const e = noteAlpha(note, T);
  if (e === null) return;
  ctx.font = NOTE_FONT;
  ctx.textBaseline = 'top';
  const widths = lineWidths(ctx, note);
  const box = noteBox(widths, note.x, note.y, state.width, state.height);

  roundedRect(ctx, box.x, box.y, box.w, box.h, NOTE_RADIUS);
  ctx.fillStyle = rgba(NOTE_FILL_RGB, 0.93 * e);
  ctx.fill();

  ctx.beginPath();
  ctx.moveTo(box.x + 1, box.y + 8);
  ctx.lineTo(box.x + 1, box.y + box.h - 8);
  ctx.lineWidth = 2;
  ctx.lineCap = 'butt';
  ctx.strokeStyle = rgba(ACCENT_RGB, 0.9 * e);
  ctx.stroke();

  // fillText paints the characters as they are; nothing in a note is markup.
  ctx.fillStyle = rgba(WHITE_RGB, 0.96 * e);
  note.lines.forEach((line, k) => {
    const at = noteLineOrigin(box, k);
    ctx.fillText(line, at.x, at.y, at.maxWidth);
  });

  if (!note.end && caretVisible(T)) {
    const caret = caretRect(box, widths[widths.length - 1], widths.length);
    ctx.fillStyle = rgba(ACCENT_RGB, e);
    ctx.fillRect(caret.x, caret.y, caret.w, caret.h);
  }
}

function drawTrail(ctx, state, T) {
  ctx.save();
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  for (const segment of trailSegments(state.trail, T, state.visibility)) {
    ctx.beginPath();
    ctx.moveTo(segment.from.x, segment.from.y);
    ctx.lineTo(segment.to.x, segment.to.y);
    ctx.lineWidth = segment.lineWidth;
    ctx.strokeStyle = rgba(ACCENT_RGB, segment.alpha);
    ctx.stroke();
  }
  ctx.restore();
}

function drawWisp(ctx, state) {
  const { x, y } = state.position;
  const v = state.visibility;

  const glow = ctx.createRadialGradient(x, y, 0, x, y, WISP.glowRadius);
  glow.addColorStop(0, rgba(ACCENT_RGB, 0.42 * v));
  glow.addColorStop(1, rgba(ACCENT_RGB, 0));
  circle(ctx, x, y, WISP.glowRadius);
  ctx.fillStyle = glow;
  ctx.fill();

  circle(ctx, x, y, WISP.ringRadius);
  ctx.lineWidth = WISP.whiteRingWidth;
  ctx.strokeStyle = rgba(WHITE_RGB, 0.85 * v);
  ctx.stroke();
  ctx.lineWidth = WISP.accentRingWidth;
  ctx.strokeStyle = rgba(ACCENT_RGB, 0.95 * v);
  ctx.stroke();

  circle(ctx, x, y, WISP.dotRadius);
  ctx.fillStyle = rgba(ACCENT_RGB, v);
  ctx.fill();
}

export function drawFrame(ctx, state, T) {
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.restore();

  for (const pulse of state.pulses) drawPulse(ctx, pulse, T);
  for (const note of state.notes.values()) drawNote(ctx, note, state, T);
  if (state.visibility > VISIBILITY_FLOOR && state.position) {
    drawTrail(ctx, state, T);
    drawWisp(ctx, state);
  }
}
