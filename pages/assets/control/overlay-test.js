// The guest's click-through test: the overlay goes up on the chosen display for
// a while so the guest can click the desktop through it, and the page watches
// whether the system cursor stays visible meanwhile. An overlay can let clicks
// through and still hide the cursor, and only a hidden reading shows that.
import { invoke } from '../shared/bridge.js';
import { COMMANDS } from '../shared/host-names.js';
import { byId } from './dom.js';
import { guestDisplay } from './guest.js';
import { state } from './page-state.js';

const OPEN_LIMIT_MS = 5000;
const TICK_MS = 1000;
const TEST_MS = 10_000;
const IDLE_LABEL = 'Test click-through';
const STAYED_VISIBLE =
  "Closed automatically. Cursor stayed visible. If your desktop took the click, it's fully click-through.";
const WENT_HIDDEN = 'Closed automatically. The cursor went invisible during the test — see Copy diagnostics.';

let closeTimer = null;
let ticker = null;
let countdown = 10;
let wentHidden = false;
// Bumped at every start and end, so a tick that waited across an end writes nothing.
let run = 0;

// Settles as `pending` does if it settles within `ms`; otherwise fails at the limit.
export function withTimeout(pending, ms, name) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${name} did not respond within ${ms}ms`)), ms);
    Promise.resolve(pending).then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (err) => {
        clearTimeout(timer);
        reject(err);
      },
    );
  });
}

function setIdle() {
  const button = byId('test-overlay');
  button.disabled = false;
  button.textContent = IDLE_LABEL;
}

function hint(text) {
  byId('test-overlay-hint').textContent = text;
}

async function tick() {
  const mine = run;
  const n = countdown;
  // The close timer is due at the same moment as an eleventh tick; that tick has nothing to show.
  if (n < 1) return;
  countdown -= 1;
  let visible = null;
  try {
    visible = await invoke(COMMANDS.cursorVisible);
  } catch {
    visible = null; // a failed reading counts as no reading
  }
  if (mine !== run) return;
  if (visible === false) wentHidden = true;
  const cursor = visible === true ? ' Cursor: visible.' : visible === false ? ' Cursor: HIDDEN.' : '';
  hint(`Try clicking your desktop now.${cursor} Closes in ${n}s.`);
}

export function endOverlayTest(text) {
  clearTimeout(closeTimer);
  clearInterval(ticker);
  closeTimer = null;
  ticker = null;
  run += 1;
  setIdle();
  hint(text);
  invoke(COMMANDS.closeOverlay).catch(() => {});
}

async function startTest() {
  // While joined the overlay belongs to the connection; the test would close it.
  if (state.joined) {
    hint('Disconnect first — the overlay is already in use.');
    return;
  }
  const display = guestDisplay();
  if (!display) return;
  const button = byId('test-overlay');
  button.disabled = true;
  button.textContent = 'Testing…';
  hint('Arming…');
  try {
    const pending = invoke(COMMANDS.openOverlay, { x: display.x, y: display.y, w: display.w, h: display.h });
    await withTimeout(pending, OPEN_LIMIT_MS, COMMANDS.openOverlay);
  } catch (err) {
    setIdle();
    hint(`Overlay failed to arm: ${err}`);
    return;
  }
  countdown = 10;
  wentHidden = false;
  run += 1;
  // Set before the ticker so that, due together at the end, the close comes first.
  closeTimer = setTimeout(() => endOverlayTest(wentHidden ? WENT_HIDDEN : STAYED_VISIBLE), TEST_MS);
  tick();
  ticker = setInterval(tick, TICK_MS);
}

export function wireOverlayTest() {
  byId('test-overlay').addEventListener('click', startTest);
}
