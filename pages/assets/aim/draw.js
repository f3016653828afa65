// The aim page's picture: a dimmed display with the box cut out of the dimming,
// or the instructions while nothing has been dragged yet.
import { BORDER, DIM, HEADLINE, HINT, LABEL, TICK } from './look.js';
import { LABEL_HEIGHT, LABEL_PADDING, sizeLabelText, sizeLabelTop } from './label.js';
import { isDrawn } from './thresholds.js';

// `view` is { box, ratio } as the session holds them; `viewport` in CSS pixels.
export function drawAim(ctx, view, viewport) {
  const { box, ratio } = view;
  ctx.clearRect(0, 0, viewport.width, viewport.height);
  const shown = isDrawn(box);
  dim(ctx, viewport, shown ? box : null);
  if (shown) {
    drawBorder(ctx, box);
    drawTicks(ctx, box);
    drawSizeLabel(ctx, box);
  } else if (!box) {
    drawInstructions(ctx, ratio, viewport);
  }
  // A box too small to draw shows the dimming alone: the texts would flicker
  // on and off at the start of every drag.
}

// One fill clipped to everything outside the box, so the box area is never
// dimmed in the first place and the screen below shows through untouched.
function dim(ctx, viewport, hole) {
  ctx.save();
  if (hole) {
    ctx.beginPath();
    ctx.rect(0, 0, viewport.width, viewport.height);
    ctx.rect(hole.x, hole.y, hole.w, hole.h);
    ctx.clip('evenodd');
  }
  ctx.fillStyle = DIM;
  ctx.fillRect(0, 0, viewport.width, viewport.height);
  ctx.restore();
}

// Inset by half the line width so the whole border lies inside the box.
function drawBorder(ctx, { x, y, w, h }) {
  ctx.strokeStyle = BORDER.color;
  ctx.lineWidth = BORDER.width;
  ctx.strokeRect(x + 1, y + 1, w - 2, h - 2);
}

function drawTicks(ctx, { x, y, w, h }) {
  const len = Math.min(TICK.maxLength, w / 4, h / 4);
  const right = x + w;
  const bottom = y + h;
  ctx.strokeStyle = TICK.color;
  ctx.lineWidth = TICK.width;
  ctx.beginPath();
  // Each corner is an L: along one edge into the corner, then out along the other.
  ctx.moveTo(x + len, y);
  ctx.lineTo(x, y);
  ctx.lineTo(x, y + len);
  ctx.moveTo(right - len, y);
  ctx.lineTo(right, y);
  ctx.lineTo(right, y + len);
  ctx.moveTo(x, bottom - len);
  ctx.lineTo(x, bottom);
  ctx.lineTo(x + len, bottom);
  ctx.moveTo(right - len, bottom);
  ctx.lineTo(right, bottom);
  ctx.lineTo(right, bottom - len);
  ctx.stroke();
}

function drawSizeLabel(ctx, box) {
  const text = sizeLabelText(box);
  const top = sizeLabelTop(box);
  ctx.font = LABEL.font;
  const width = ctx.measureText(text).width + 2 * LABEL_PADDING;
  ctx.fillStyle = LABEL.background;
  ctx.fillRect(box.x, top, width, LABEL_HEIGHT);
  ctx.fillStyle = LABEL.color;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, box.x + LABEL_PADDING, top + 12);
}

function drawInstructions(ctx, ratio, viewport) {
  const cx = viewport.width / 2;
  const cy = viewport.height / 2;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'alphabetic';
  ctx.font = HEADLINE.font;
  ctx.fillStyle = HEADLINE.color;
  ctx.fillText(HEADLINE.text, cx, cy - 8);
  ctx.font = HINT.font;
  ctx.fillStyle = HINT.color;
  ctx.fillText(ratio > 0 ? HINT.withRatio : HINT.withoutRatio, cx, cy + 16);
}
