// The overlay's marks drawn with Cairo, one mark at a time, each relative to
// an origin (ox, oy) so that a mark can be painted into a small canvas of its
// own. Shapes, colours, alphas and order follow the shared overlay model.
import Cairo from 'cairo';
import Pango from 'gi://Pango';
import PangoCairo from 'gi://PangoCairo';
import { VISIBILITY_FLOOR } from '../overlay/constants.js';
import { WISP, caretRect, caretVisible, noteAlpha, noteBox, noteLineOrigin, pulseRings } from '../overlay/geometry.js';
import { ACCENT, rasteriseQuad, trailQuads } from './trail-quads.js';

const WHITE = [1, 1, 1];
const NOTE_FILL = [19 / 255, 19 / 255, 19 / 255];
// The note font: a medium-weight monospace at 15 px.
const NOTE_FONT = 'Monospace Medium 15px';

// Alphas as a canvas colour carries them: clamped, three decimals.
const alphaOf = (a) => Number(Math.min(1, Math.max(0, a)).toFixed(3));

function setColor(cr, rgb, alpha) {
  cr.setSourceRGBA(rgb[0], rgb[1], rgb[2], alphaOf(alpha));
}

function circle(cr, x, y, radius) {
  cr.newSubPath();
  cr.arc(x, y, radius, 0, 2 * Math.PI);
}

export function clear(cr) {
  cr.save();
  cr.setOperator(Cairo.Operator.CLEAR);
  cr.paint();
  cr.restore();
}

// How far a pulse's drawing reaches from its point.
export const PULSE_REACH = 6 + 46 + 2.5 + 1.5;

export function drawPulse(cr, pulse, T, ox = 0, oy = 0) {
  const x = pulse.x - ox;
  const y = pulse.y - oy;
  for (const ring of pulseRings(pulse, T)) {
    cr.newPath();
    circle(cr, x, y, ring.radius);
    cr.setLineWidth(ring.lineWidth);
    setColor(cr, ring.white ? WHITE : ACCENT, ring.alpha);
    cr.stroke();
  }
}

// How far the wisp's drawing reaches from its centre.
export const WISP_REACH = WISP.glowRadius + 1;

export function drawWisp(cr, position, visibility, ox = 0, oy = 0) {
  const x = position.x - ox;
  const y = position.y - oy;
  const glow = new Cairo.RadialGradient(x, y, 0, x, y, WISP.glowRadius);
  glow.addColorStopRGBA(0, ...ACCENT, alphaOf(0.42 * visibility));
  glow.addColorStopRGBA(1, ...ACCENT, 0);
  cr.newPath();
  circle(cr, x, y, WISP.glowRadius);
  cr.setSource(glow);
  cr.fill();
  cr.newPath();
  circle(cr, x, y, WISP.ringRadius);
  cr.setLineWidth(WISP.whiteRingWidth);
  setColor(cr, WHITE, 0.85 * visibility);
  cr.stroke();
  circle(cr, x, y, WISP.ringRadius);
  cr.setLineWidth(WISP.accentRingWidth);
  setColor(cr, ACCENT, 0.95 * visibility);
  cr.stroke();
  circle(cr, x, y, WISP.dotRadius);
  setColor(cr, ACCENT, visibility);
  cr.fill();
}

// The trail as the shell's shader draws it (trail-quads.js), pixel by
// pixel, for pictures made off screen: `density` device pixels a point, as
// the context is scaled.
export function drawTrail(cr, trail, T, visibility, density = 1) {
  const { quads } = trailQuads(trail, T, visibility, density);
  for (const quad of quads) {
    rasteriseQuad(quad, density, (x, y, alpha) => {
      cr.rectangle(x / density, y / density, 1 / density, 1 / density);
      cr.setSourceRGBA(ACCENT[0], ACCENT[1], ACCENT[2], alpha);
      cr.fill();
    });
  }
}

// Text measuring and laying out share one font description.
let measuring = null;
function fontDescription() {
  return Pango.FontDescription.from_string(NOTE_FONT);
}

// The baseline's depth below the top of the em box: the font's ascent in
// the share of the font size that ascent takes of ascent plus descent.
let ascent = null;
function emAscent() {
  if (ascent === null) {
    const description = fontDescription();
    const metrics = PangoCairo.FontMap.get_default().create_context().get_metrics(description, null);
    const a = metrics.get_ascent();
    const d = metrics.get_descent();
    ascent = (description.get_size() / Pango.SCALE) * (a / (a + d));
  }
  return ascent;
}

export function lineWidth(text) {
  if (!measuring) {
    measuring = Pango.Layout.new(PangoCairo.FontMap.get_default().create_context());
    measuring.set_font_description(fontDescription());
  }
  measuring.set_text(text, -1);
  return measuring.get_pixel_extents()[1].width;
}

const measured = new WeakMap(); // note -> widths of its lines

// Where a note goes and what it shows at time T, or null when it is not
// drawn; `key` changes exactly when the picture of the note does.
export function notePlan(note, T, viewWidth, viewHeight) {
  const alpha = noteAlpha(note, T);
  if (alpha === null) return null;
  // A note's text changes only with an update, which makes a new note.
  let widths = measured.get(note);
  if (!widths) {
    widths = note.lines.map(lineWidth);
    measured.set(note, widths);
  }
  const box = noteBox(widths, note.x, note.y, viewWidth, viewHeight);
  const caret = !note.end && caretVisible(T);
  return {
    note,
    alpha,
    widths,
    box,
    caret,
    key: `${box.x},${box.y},${box.w},${box.h},${alphaOf(alpha)},${caret},${note.lines.join('\n')}`,
  };
}

function roundedRect(cr, x, y, w, h, r) {
  const radius = Math.max(0, Math.min(r, w / 2, h / 2));
  cr.newPath();
  cr.arc(x + w - radius, y + radius, radius, -Math.PI / 2, 0);
  cr.arc(x + w - radius, y + h - radius, radius, 0, Math.PI / 2);
  cr.arc(x + radius, y + h - radius, radius, Math.PI / 2, Math.PI);
  cr.arc(x + radius, y + radius, radius, Math.PI, (3 * Math.PI) / 2);
  cr.closePath();
}

export function drawNote(cr, plan, ox = 0, oy = 0) {
  const { box, alpha, widths, note } = plan;
  const x = box.x - ox;
  const y = box.y - oy;
  roundedRect(cr, x, y, box.w, box.h, 10);
  setColor(cr, NOTE_FILL, 0.93 * alpha);
  cr.fill();
  cr.newPath();
  cr.moveTo(x + 1, y + 8);
  cr.lineTo(x + 1, y + box.h - 8);
  cr.setLineWidth(2);
  setColor(cr, ACCENT, 0.9 * alpha);
  cr.stroke();
  const layout = PangoCairo.create_layout(cr);
  layout.set_font_description(fontDescription());
  setColor(cr, WHITE, 0.96 * alpha);
  note.lines.forEach((text, k) => {
    const origin = noteLineOrigin({ ...box, x, y }, k);
    layout.set_text(text, -1);
    cr.save();
    // The line's top is the top of its em box, as a canvas's "top" baseline puts it.
    cr.translate(origin.x, origin.y + emAscent() - layout.get_baseline() / Pango.SCALE);
    // Wider text is squeezed to fit, as a canvas's maxWidth does.
    if (widths[k] > origin.maxWidth && widths[k] > 0) cr.scale(origin.maxWidth / widths[k], 1);
    cr.moveTo(0, 0);
    PangoCairo.show_layout(cr, layout);
    cr.restore();
  });
  if (plan.caret) {
    const caret = caretRect({ ...box, x, y }, widths[widths.length - 1], note.lines.length);
    cr.rectangle(caret.x, caret.y, caret.w, caret.h);
    setColor(cr, ACCENT, alpha);
    cr.fill();
  }
}

// The whole overlay at time T, in the order the shell's actors stack:
// pulses, notes, trail, wisp (the wisp always on top). For pictures made
// off screen at `density` device pixels a point; the shell paints each mark
// into its own canvas instead, and the trail with its shader.
export function drawScene(cr, state, T, density = 1) {
  clear(cr);
  for (const pulse of state.pulses) drawPulse(cr, pulse, T);
  for (const note of state.notes.values()) {
    const plan = notePlan(note, T, state.width, state.height);
    if (plan) drawNote(cr, plan);
  }
  if (state.visibility > VISIBILITY_FLOOR && state.position) {
    drawTrail(cr, state.trail, T, state.visibility, density);
    drawWisp(cr, state.position, state.visibility);
  }
}
