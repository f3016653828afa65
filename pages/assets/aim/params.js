// Reads an `aim-params` payload: where the window's corner is in global screen
// points, the shape to snap to, and how many of those points each page pixel
// covers (2 on a desktop Qt scales by 2). The shape comes from the control page
// as it was given, so anything that is not usable falls back to the neutral
// value: an origin of 0, no ratio (any shape may be dragged), a scale of 1.

function finiteOr(value, fallback) {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

// -> { origin: {x, y}, ratio, scale }, ratio 0 meaning "shape not known".
export function readAimParams(payload) {
  const p = payload && typeof payload === 'object' ? payload : {};
  const ratio = finiteOr(p.ar, 0);
  const scale = finiteOr(p.px, 1);
  return {
    origin: { x: finiteOr(p.ox, 0), y: finiteOr(p.oy, 0) },
    ratio: ratio > 0 ? ratio : 0,
    scale: scale > 0 ? scale : 1,
  };
}
