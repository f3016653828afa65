// Reads an `aim-params` payload. The native side forwards whatever the control
// page gave it, so anything that is not usable falls back to the neutral value:
// an origin of 0, and no ratio (any shape may be dragged).

function finiteOr(value, fallback) {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

// -> { origin: {x, y}, ratio }, ratio 0 meaning "shape not known".
export function readAimParams(payload) {
  const p = payload && typeof payload === 'object' ? payload : {};
  const ratio = finiteOr(p.ar, 0);
  return {
    origin: { x: finiteOr(p.ox, 0), y: finiteOr(p.oy, 0) },
    ratio: ratio > 0 ? ratio : 0,
  };
}
