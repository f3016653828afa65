// The trail as the shell's GPU draws it: every segment a stroke with round
// caps, covered by one quad, whose pixels work out their own cover from
// their distance to the segment. No canvas and no texture: the segments'
// alphas and widths change every frame, and uploading them as pictures cost
// far more than the strokes themselves.
//
// Pure numbers, so that the same quads can be rasterised off screen with
// `trailCover` (the shader's formula) and compared with the page's pictures.
import { trailSegments } from '../overlay/geometry.js';

export const ACCENT = [226 / 255, 52 / 255, 43 / 255];

// A pixel's cover by a stroke half `half` wide whose centre line passes
// `distance` from the pixel's centre: exact where the edge is straight, as
// a canvas antialiases it. Device pixels.
export function trailCover(half, distance) {
  return Math.min(1, Math.max(0, half - distance + 0.5));
}

// The fragment shader's side of it. Per quad, in device pixels: layer 0's
// coordinates are the pixel's place relative to the segment's start, layer
// 1's the segment's end relative to its start, layer 2's (half width, alpha).
export const TRAIL_FRAGMENT = `
vec2 p = cogl_tex_coord0_in.xy;
vec2 d = cogl_tex_coord1_in.xy;
float along = clamp(dot(p, d) / dot(d, d), 0.0, 1.0);
float cover = clamp(cogl_tex_coord2_in.x - length(p - d * along) + 0.5, 0.0, 1.0);
cogl_color_out = vec4(${ACCENT.map((c) => c.toFixed(6)).join(', ')}, 1.0) * (cogl_tex_coord2_in.y * cover);
`;

// The quads of the trail at time T, in logical points (x1, y1, x2, y2) with
// the shader's coordinates for `scale` device pixels a point (`coords`, 4
// per layer), and the box that holds them all (null when there are none).
export function trailQuads(trail, T, visibility, scale) {
  const quads = [];
  let bounds = null;
  for (const { from, to, alpha, lineWidth } of trailSegments(trail, T, visibility)) {
    // A canvas strokes nothing for a segment of no length (a wisp at rest).
    if ((from.x === to.x && from.y === to.y) || alpha <= 0) continue;
    // One device pixel beyond the stroke holds its antialiased edge.
    const reach = lineWidth / 2 + 1 / scale;
    const x1 = Math.min(from.x, to.x) - reach;
    const y1 = Math.min(from.y, to.y) - reach;
    const x2 = Math.max(from.x, to.x) + reach;
    const y2 = Math.max(from.y, to.y) + reach;
    const dx = (to.x - from.x) * scale;
    const dy = (to.y - from.y) * scale;
    const half = (lineWidth / 2) * scale;
    const coords = [
      (x1 - from.x) * scale,
      (y1 - from.y) * scale,
      (x2 - from.x) * scale,
      (y2 - from.y) * scale,
      dx,
      dy,
      dx,
      dy,
      half,
      alpha,
      half,
      alpha,
    ];
    quads.push({ x1, y1, x2, y2, coords });
    if (!bounds) bounds = { x1, y1, x2, y2 };
    else {
      bounds.x1 = Math.min(bounds.x1, x1);
      bounds.y1 = Math.min(bounds.y1, y1);
      bounds.x2 = Math.max(bounds.x2, x2);
      bounds.y2 = Math.max(bounds.y2, y2);
    }
  }
  return { quads, bounds };
}

// What the shader draws for one quad, pixel by pixel: calls
// `pixel(x, y, alpha)` for every device pixel the quad covers at all, with
// the accent's alpha there (to be laid over what is below).
export function rasteriseQuad({ x1, y1, x2, y2, coords }, scale, pixel) {
  const [s1, t1, s2, t2, dx, dy, , , half, alpha] = coords;
  const left = Math.round(x1 * scale);
  const top = Math.round(y1 * scale);
  const right = Math.round(x2 * scale);
  const bottom = Math.round(y2 * scale);
  const length2 = dx * dx + dy * dy;
  for (let y = top; y < bottom; y += 1) {
    for (let x = left; x < right; x += 1) {
      // The pixel's centre, in the quad's coordinates as the GPU interpolates them.
      const px = s1 + ((x + 0.5 - x1 * scale) / ((x2 - x1) * scale)) * (s2 - s1);
      const py = t1 + ((y + 0.5 - y1 * scale) / ((y2 - y1) * scale)) * (t2 - t1);
      const along = Math.min(1, Math.max(0, (px * dx + py * dy) / length2));
      const cover = trailCover(half, Math.hypot(px - dx * along, py - dy * along));
      if (cover > 0) pixel(x, y, alpha * cover);
    }
  }
}
