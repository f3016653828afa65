// What the aim page knows: where its window sits, the shape to snap to, how
// many screen points one of its pixels covers, and the drag in progress. The
// page's picture and the committed rectangle are derived from this alone; no
// canvas or event object reaches it.
import { readAimParams } from './params.js';
import { snapBox } from './snap.js';
import { isCommittable } from './thresholds.js';

export class AimSession {
  constructor() {
    this.origin = { x: 0, y: 0 };
    this.ratio = 0;
    this.scale = 1;
    this.anchor = null;
    this.box = null;
  }

  // Every opening starts clean, also one that arrives in the middle of a drag.
  reset(payload) {
    const { origin, ratio, scale } = readAimParams(payload);
    this.origin = origin;
    this.ratio = ratio;
    this.scale = scale;
    this.anchor = null;
    this.box = null;
  }

  get dragging() {
    return this.anchor !== null;
  }

  press(point) {
    this.anchor = { x: point.x, y: point.y };
    this.box = null;
  }

  // Returns whether the box changed.
  drag(point, viewport) {
    if (!this.anchor) return false;
    this.box = snapBox(this.anchor, point, this.ratio, viewport);
    return true;
  }

  // Escape gives the aim up: the release that follows must not commit what
  // was being dragged. The picture stays as it is until the window hides.
  abandon() {
    this.anchor = null;
  }

  // Ends the drag. Returns the box in global screen points to commit, or null
  // when it is too small to keep (then it is dropped). A committed box stays
  // shown until the window is hidden. The box, its snapping and the size
  // thresholds are in page pixels, as the person sees them.
  release() {
    if (!this.anchor) return null; // no drag to end: nothing was pressed here
    this.anchor = null;
    if (!isCommittable(this.box)) {
      this.box = null;
      return null;
    }
    const { x, y, w, h } = this.box;
    const k = this.scale;
    return { x: this.origin.x + x * k, y: this.origin.y + y * k, w: w * k, h: h * k };
  }
}
