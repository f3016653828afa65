// Lookups on the display list as the native side gives it: rectangles in
// global screen points, origin at the top-left of the primary display.

export function displayAt(displays, x, y) {
  return displays.find((d) => x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h) ?? null;
}

export function primaryDisplay(displays) {
  return displays.find((d) => d.is_primary === true) ?? displays[0] ?? null;
}

// `chosenId` is the display list's value; ids are text and compared as text.
export function chosenDisplay(displays, chosenId) {
  return displays.find((d) => String(d.id) === chosenId) ?? primaryDisplay(displays);
}

export function displayOptionText(display) {
  return `${display.label} — ${Math.round(display.w)} × ${Math.round(display.h)}`;
}
