// Keeps a full-window canvas's backing store at the screen's density so lines
// and text stay sharp, while the page draws in CSS pixels.

// Past 2 a full-display backing store costs memory and fill time and shows nothing more.
export const DENSITY_CAP = 2;

// A ratio the browser cannot vouch for (missing, zero, negative, not finite)
// is taken as 1 rather than trusted.
export function canvasDensity(devicePixelRatio) {
  const reported = Number.isFinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return Math.min(reported, DENSITY_CAP);
}

export function backingSize(width, height, density) {
  return { width: Math.round(width * density), height: Math.round(height * density) };
}

// Sizes the backing store for a viewport in CSS pixels and returns the density used.
export function fitCanvas(canvas, ctx, viewport, devicePixelRatio) {
  const density = canvasDensity(devicePixelRatio);
  const backing = backingSize(viewport.width, viewport.height, density);
  canvas.width = backing.width;
  canvas.height = backing.height;
  // Resizing the backing store resets the context, transform included.
  ctx.setTransform(density, 0, 0, density, 0, 0);
  return density;
}
