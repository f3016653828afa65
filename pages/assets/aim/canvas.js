// Keeps the canvas's backing store at the screen's density so lines and text
// stay sharp; the drawing itself works in CSS pixels.
import { MAX_DENSITY } from './look.js';

// Beyond 2 the extra pixels cost memory on a full-display canvas and show nothing.
export function canvasDensity(devicePixelRatio) {
  const dpr = typeof devicePixelRatio === 'number' && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return Math.min(dpr, MAX_DENSITY);
}

export function fitCanvas(canvas, ctx, viewport, devicePixelRatio) {
  const density = canvasDensity(devicePixelRatio);
  canvas.width = Math.round(viewport.width * density);
  canvas.height = Math.round(viewport.height * density);
  ctx.setTransform(density, 0, 0, density, 0, 0);
  return density;
}
