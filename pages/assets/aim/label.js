// The size label drawn beside the box.
export const LABEL_HEIGHT = 22;
export const LABEL_PADDING = 9; // each side of the text
const ABOVE_GAP = 30; // label top to box top when above
const BELOW_GAP = 8; // box bottom to label top when below
const ABOVE_MIN_Y = 34; // a box higher than this has no room above it

export function sizeLabelText(box) {
  return `${Math.round(box.w)} \u00d7 ${Math.round(box.h)}`;
}

// Above the box, unless the box is so close to the top edge that the label
// would be cut off; then below it.
export function sizeLabelTop(box) {
  return box.y > ABOVE_MIN_Y ? box.y - ABOVE_GAP : box.y + box.h + BELOW_GAP;
}
