// Sizes below which a box is not worth showing or keeping. A click without a
// real drag must not replace the aim area with a sliver.
export const DRAW_MIN = 4; // drawn only when both sides exceed this
export const COMMIT_MIN = 20; // committed only when both sides reach this

export function isDrawn(box) {
  return Boolean(box) && box.w > DRAW_MIN && box.h > DRAW_MIN;
}

export function isCommittable(box) {
  return Boolean(box) && box.w >= COMMIT_MIN && box.h >= COMMIT_MIN;
}
