// The box between a drag's anchor and the pointer, in page pixels.
//
// Whatever the direction of the drag, the result has a positive width and
// height and its top-left corner where it belongs; the anchor stays the fixed
// corner. With a ratio the box takes exactly that shape: the smallest such box
// covering the drag, shrunk (keeping the shape) where it would leave the
// viewport on the side being dragged to.
export function snapBox(anchor, pointer, ratio, viewport) {
  const left = pointer.x < anchor.x;
  const up = pointer.y < anchor.y;
  let w = Math.abs(pointer.x - anchor.x);
  let h = Math.abs(pointer.y - anchor.y);
  if (ratio > 0) {
    const roomAcross = left ? anchor.x : viewport.width - anchor.x;
    const roomDown = up ? anchor.y : viewport.height - anchor.y;
    w = Math.min(Math.max(w, h * ratio), roomAcross, roomDown * ratio);
    h = w / ratio;
  }
  return {
    x: left ? anchor.x - w : anchor.x,
    y: up ? anchor.y - h : anchor.y,
    w,
    h,
  };
}
