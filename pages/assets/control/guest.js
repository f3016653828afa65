// The guest's side of a room visit: the escape key, the screen it shares and
// the overlay over it.
import { invoke } from '../shared/bridge.js';
import { COMMANDS } from '../shared/host-names.js';
import { byId, setShown } from './dom.js';
import { chosenDisplay } from './displays.js';
import { sessionGuard, state } from './page-state.js';
import { setStatus } from './status.js';

export const GUEST_ESCAPE_KEY = 'Control+Alt+Shift+G';

export function guestDisplay() {
  return chosenDisplay(state.displays, byId('display').value);
}

// Run from the welcome and from a change of display while joined, without
// being awaited; it stops quietly when the connection ends while it waits, so
// no overlay is left up after a stop.
export async function startViewing(sendGeo) {
  const display = guestDisplay();
  if (!display) return;
  const stillJoined = sessionGuard();

  try {
    await invoke(COMMANDS.setHotkeys, { arm: GUEST_ESCAPE_KEY, pulse: null });
  } catch (err) {
    if (stillJoined()) setStatus('bad', String(err));
  }
  if (!stillJoined()) return;
  byId('guest-escape').textContent = GUEST_ESCAPE_KEY;
  sendGeo({ w: display.w, h: display.h, label: display.label });

  try {
    await invoke(COMMANDS.openOverlay, { x: display.x, y: display.y, w: display.w, h: display.h });
  } catch (err) {
    if (stillJoined()) setStatus('bad', `Overlay failed to arm: ${err}`);
    return;
  }
  if (stillJoined()) setShown('guest-live', true);
}
