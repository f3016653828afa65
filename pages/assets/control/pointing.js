// The host's pointing: aim area, arming, the cursor path, pulses and keys.
// The room flow calls into it at fixed points; until pointing is built these
// calls hold the host's state and do nothing else.

let armed = false;
let wasArmed = false;

export function isArmed() {
  return armed;
}

// Start-up: the key fields, the pulse and arm modes, and the aim area.
export function restorePointing() {}

// Every edit of the room code and the Connect click: the aim area follows the code.
export function reloadAimRect() {}

// The welcome in role "point": cursor stream, keys and the echo overlay.
export async function startPointing() {}

// A `hotkey` event while the role is "point".
export function onPointingHotkey() {}

export function setArmed(on) {
  armed = on;
}

// The end of every connection.
export function disarm() {
  setArmed(false);
  wasArmed = false;
}
