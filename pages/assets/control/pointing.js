// The host's pointing: the aim area, arming, the cursor path, pulses and the
// keys that drive them. Every position sent is a pair of fractions of the aim
// area; the guest draws at the same fractions of the display it shares.
import { invoke, listen } from '../shared/bridge.js';
import { COMMANDS, EVENTS } from '../shared/host-names.js';
import { fire } from './fire.js';
import { byId, markPressed, onSegment, setShown } from './dom.js';
import { displayAt, primaryDisplay } from './displays.js';
import { aimFractions, echoFractions, parseAimRect } from './aim-mapping.js';
import { aimHint, aimRecord, isCurrentReport, parseStoredWindow } from './aim-follow.js';
import { keyWords } from './key-words.js';
import { sessionGuard, state } from './page-state.js';
import { codeInField } from './role.js';
import { settings } from './settings.js';
import { setStatus } from './status.js';

export const DEFAULT_ARM_KEY = 'Alt+Shift+A';
export const DEFAULT_PULSE_KEY = 'Alt+Shift+B';
// The guest's escape key; never offered as the host's arm key.
const GUEST_ESCAPE_KEY = 'Control+Alt+Shift+G';

const host = {
  aimRect: null,
  aimDisplay: null,
  // The window the aim area follows: the host's latest word on it, the number
  // of the follow_aim call it belongs to, and whether pointing is held
  // because that window is hidden or gone.
  follow: null,
  followSerial: 0,
  followAsks: 0, // follow_aim calls awaiting their answer
  held: false,
  armMode: 'tap',
  armed: false,
  wasArmed: false,
  pulseMode: 'key',
  lastPosition: { x: 0.5, y: 0.5 },
  // The latest cursor sample of this connection, to place a still pointer
  // again when the area moves under it.
  lastSample: null,
  sideLatch: { b4: false, b5: false },
};

let relay = null; // the page's relay client, handed over by wirePointing

export function isArmed() {
  return host.armed;
}

export function lastPosition() {
  return { ...host.lastPosition };
}

// Keys ----------------------------------------------------------------------

function armKeyInField() {
  return byId('hotkey').value.trim() || DEFAULT_ARM_KEY;
}

function pulseKeyInField() {
  return byId('pulse-key').value.trim() || DEFAULT_PULSE_KEY;
}

// `pulse` null is the guest's call (its escape key only, nothing stored);
// left out or empty, it is the pulse key field's. `current` says whether the
// work that asked is still wanted once the answer is in; a failure that comes
// back after the connection ended is not shown over the stop's status.
export async function applyHotkeys(arm, pulse, current = () => true) {
  const pulseKey = pulse === null ? null : pulse || pulseKeyInField();
  try {
    await invoke(COMMANDS.setHotkeys, { arm, pulse: pulseKey });
  } catch (err) {
    if (current()) setStatus('bad', String(err));
    return;
  }
  if (pulseKey !== null) {
    settings.set('hotkey', arm);
    settings.set('pulseKey', pulseKey);
  }
}

function updateKeysSummary() {
  const pulse = host.pulseMode === 'mouse' ? keyWords(state.buildOs).mousePulse : pulseKeyInField();
  byId('keys-summary').textContent = `Arm ${armKeyInField()} · pulse ${pulse}`;
}

function applyPulseMode() {
  markPressed(byId('pulse-mode'), 'data-pulse', host.pulseMode);
  setShown('pulse-key-row', host.pulseMode === 'key');
  updateKeysSummary();
  byId('pulse-hint').textContent =
    host.pulseMode === 'mouse' ? keyWords(state.buildOs).mousePulseHint : keyWords(state.buildOs).keyPulseHint;
}

// Texts that name a modifier name the key this build listens to; run once the
// build's system is known.
export function showKeyNames() {
  const words = keyWords(state.buildOs);
  const hold = byId('mode').querySelector('[data-mode="hold"]');
  hold.querySelector('.t').textContent = words.holdTitle;
  hold.querySelector('.s').textContent = words.holdHint;
  byId('pulse-mode').querySelector('[data-pulse="mouse"] .t').textContent = words.mousePulse;
}

// Arming --------------------------------------------------------------------

// Where the host's pointer is read from while armed. On a Wayland desktop the
// host reads it from a surface of its own over the aim area, shown only then.
function tellPointerArea() {
  fire(COMMANDS.setPointerArea, { area: host.armed ? host.aimRect : null });
}

export function setArmed(on) {
  if (host.armed === on) return;
  host.armed = on;
  // Disarmed by a key, the mode or an escape while the pointer rests, no
  // sample may follow to tell the guest: its wisp would stay lit.
  if (!on) sendLastWithWispOff();
  tellPointerArea();
  byId('armed').classList.toggle('on', on);
  byId('armed-text').textContent = on ? 'Pointing — they can see the wisp' : 'Not pointing';
}

// Pointing reaches the guest only while armed and not held.
function pointingLive() {
  return host.armed && !host.held;
}

// The guest's wisp and the echo at the last position sent, with the wisp
// off, so that both fade; only while a wisp is lit.
function sendLastWithWispOff() {
  if (!host.wasArmed || !relay || state.role !== 'point' || !state.joined) return false;
  const { x, y } = host.lastPosition;
  relay.sendPointer(x, y, false);
  const echo = toEchoFractions(x, y);
  if (echo) fire(COMMANDS.draw, { payload: { x: echo.x, y: echo.y, a: 0 } });
  return true;
}

// A held host sends the guest one last sample with the wisp off, as disarming
// does, so that its wisp fades while the call window is away.
function setHeld(on) {
  if (host.held === on) return;
  host.held = on;
  if (on && sendLastWithWispOff()) host.wasArmed = false;
}

// The end of every connection.
export function disarm() {
  setArmed(false);
  host.wasArmed = false;
  host.lastSample = null;
}

// A `hotkey` event while the role is "point": the arm key flips in tap mode.
export function onPointingHotkey() {
  if (host.armMode === 'tap') setArmed(!host.armed);
}

// The aim area ----------------------------------------------------------------

function aimKey() {
  return `aim.${codeInField()}`;
}

function updateAimHint() {
  const rect = host.aimRect;
  const under = rect && displayAt(state.displays, rect.x + rect.w / 2, rect.y + rect.h / 2);
  byId('aim-hint').textContent = aimHint(rect, host.follow, under?.label);
  byId('aim').textContent = rect ? 'Redraw the aim area' : 'Set the aim area';
}

// Asks the host to follow the window under the aim area (the stored one when
// it still exists); without an area it stops following.
async function followAimArea(window) {
  host.follow = null;
  setHeld(false);
  const area = host.aimRect;
  let answer;
  host.followAsks++;
  try {
    answer = await invoke(COMMANDS.followAim, { area, window });
  } catch {
    return;
  } finally {
    host.followAsks--;
  }
  if (host.aimRect !== area || !answer) return; // a newer area asked since
  if (!isCurrentReport(host.followSerial, answer)) return;
  host.followSerial = answer.serial;
  // A report that overtook the answer already said more.
  if (!host.follow) host.follow = answer;
  if (answer.window) settings.set(aimKey(), aimRecord(area, answer.window));
  updateAimHint();
}

// A window being dragged moves the area many times a second; the settings
// file takes the latest place at most a few times a second.
const STORE_FOLLOWED_MS = 300;
let pendingStore = null; // { key, text, timer }
function storeFollowedArea(key, text) {
  if (pendingStore) {
    Object.assign(pendingStore, { key, text });
    return;
  }
  const timer = setTimeout(() => {
    settings.set(pendingStore.key, pendingStore.text);
    pendingStore = null;
  }, STORE_FOLLOWED_MS);
  pendingStore = { key, text, timer };
}

// A new area replaces whatever a report left to store; before another code's
// area is read, the place waiting is stored under its own code at once.
function endFollowedStore({ store }) {
  if (!pendingStore) return;
  clearTimeout(pendingStore.timer);
  if (store) settings.set(pendingStore.key, pendingStore.text);
  pendingStore = null;
}

// The followed window moved, was resized, hidden or closed.
async function onAimFollow(report) {
  if (!isCurrentReport(host.followSerial, report, host.followAsks > 0) || !host.aimRect) return;
  host.followSerial = report.serial;
  host.follow = report;
  const wasHeld = host.held;
  setHeld(report.held === true);
  const area = report.area && parseAimRect(JSON.stringify(report.area));
  if (area) {
    host.aimRect = area;
    storeFollowedArea(aimKey(), aimRecord(area, report.window));
    if (host.armed) tellPointerArea();
  }
  updateAimHint();
  // A still pointer sends no samples, yet the window moved under it (a
  // window manager animates a restored window into place) or came back: its
  // place in the area is offered again, or the guest would keep the wisp
  // where the pointer was over the window's old place.
  if ((area || (wasHeld && !host.held)) && host.lastSample) onCursor(host.lastSample);
  // The echo overlay covers the display under the area: it moves along when
  // the window crosses to another display.
  if (area && host.aimDisplay) {
    const now = displayAt(state.displays, area.x + area.w / 2, area.y + area.h / 2) ?? primaryDisplay(state.displays);
    if (now && now.id !== host.aimDisplay.id) await openEchoOverlay();
  }
}

// Every edit of the room code and the Connect click: the aim area follows the code.
export function reloadAimRect() {
  endFollowedStore({ store: true });
  const stored = settings.get(aimKey());
  host.aimRect = parseAimRect(stored);
  host.follow = null;
  updateAimHint();
  // Without an area and with nothing followed there is nothing to ask.
  if (host.aimRect || host.followSerial > 0) followAimArea(host.aimRect ? parseStoredWindow(stored) : null);
}

async function openEchoOverlay(current = () => true) {
  const rect = host.aimRect;
  if (!rect) return;
  host.aimDisplay =
    displayAt(state.displays, rect.x + rect.w / 2, rect.y + rect.h / 2) ?? primaryDisplay(state.displays);
  const display = host.aimDisplay;
  if (!display) return;
  try {
    await invoke(COMMANDS.openOverlay, { x: display.x, y: display.y, w: display.w, h: display.h });
  } catch (err) {
    if (current()) setStatus('bad', `Overlay failed to arm: ${err}`);
  }
}

async function onAimButton() {
  const cursor = await invoke(COMMANDS.cursorPosition).catch(() => undefined);
  if (cursor === undefined) return;
  const display = (cursor && displayAt(state.displays, cursor.x, cursor.y)) ?? primaryDisplay(state.displays);
  if (!display) return;
  const geo = state.peerGeo;
  const ratio = geo ? geo.w / geo.h : 0;
  await invoke(COMMANDS.openAim, { x: display.x, y: display.y, w: display.w, h: display.h, ratio }).catch(() => {});
}

async function onAimSet(rect) {
  const parsed = parseAimRect(JSON.stringify(rect));
  if (!parsed) return; // only the aim window sends this; anything else is not an area
  endFollowedStore({ store: false });
  host.aimRect = parsed;
  host.follow = null;
  settings.set(aimKey(), aimRecord(parsed, null));
  updateAimHint();
  if (host.armed) tellPointerArea();
  await Promise.all([followAimArea(null), openEchoOverlay()]);
}

// Where a point of the aim area lies on the echo overlay, or null.
export function toEchoFractions(fx, fy) {
  return echoFractions(host.aimRect, host.aimDisplay, fx, fy);
}

// Pulses and the cursor path ----------------------------------------------

function sendPulse(fx, fy, b) {
  relay.sendClick(fx, fy, b);
  const echo = toEchoFractions(fx, fy);
  if (echo) fire(COMMANDS.pulse, { payload: { x: echo.x, y: echo.y, b } });
}

function onCursor(sample) {
  if (state.role !== 'point' || !state.joined || sample === null || typeof sample !== 'object') return;
  host.lastSample = sample;
  if (host.armMode === 'hold') setArmed(sample.alt === true);
  if (!host.aimRect) return;
  const { x: fx, y: fy } = aimFractions(host.aimRect, sample.x, sample.y);
  const live = pointingLive();
  if (live || host.wasArmed) {
    relay.sendPointer(fx, fy, live);
    host.lastPosition = { x: fx, y: fy };
    const echo = toEchoFractions(fx, fy);
    if (echo) fire(COMMANDS.draw, { payload: { x: echo.x, y: echo.y, a: live ? 1 : 0 } });
  }
  host.wasArmed = live;

  const side = sample.side ?? {};
  const meta = sample.meta === true;
  if (host.pulseMode === 'mouse' && live) {
    const pressedNow = meta && (side.b4 === true || side.b5 === true);
    const pressedBefore = host.sideLatch.b4 || host.sideLatch.b5;
    if (pressedNow && !pressedBefore) sendPulse(fx, fy, side.b5 === true ? 2 : 0);
  }
  host.sideLatch = meta ? { b4: side.b4 === true, b5: side.b5 === true } : { b4: false, b5: false };
}

function onPulseKey() {
  if (state.role !== 'point' || !state.joined || !pointingLive() || host.pulseMode !== 'key') return;
  sendPulse(host.lastPosition.x, host.lastPosition.y, 0);
}

// Start-up and the host start ---------------------------------------------------

// Start-up: the key fields, the pulse and arm modes, and the aim area.
export function restorePointing() {
  const storedArm = settings.get('hotkey', DEFAULT_ARM_KEY);
  byId('hotkey').value = storedArm === GUEST_ESCAPE_KEY ? DEFAULT_ARM_KEY : storedArm;
  byId('pulse-key').value = settings.get('pulseKey', DEFAULT_PULSE_KEY);
  host.pulseMode = settings.get('pulseMode') === 'mouse' ? 'mouse' : 'key';
  applyPulseMode();
  host.armMode = settings.get('mode') === 'hold' ? 'hold' : 'tap';
  markPressed(byId('mode'), 'data-mode', host.armMode);
}

// The welcome in role "point": cursor stream, keys and the echo overlay. Not
// awaited by the welcome, so it stops where it is when that connection ends
// while it waits: a stop's teardown has already closed the overlay.
export async function startPointing() {
  const stillJoined = sessionGuard();
  try {
    await invoke(COMMANDS.startCursorStream);
  } catch {
    return;
  }
  if (!stillJoined()) return;
  await applyHotkeys(armKeyInField(), undefined, stillJoined);
  if (!stillJoined()) return;
  await openEchoOverlay(stillJoined);
}

export function wirePointing(relayClient) {
  relay = relayClient;
  listen(EVENTS.cursor, onCursor);
  listen(EVENTS.pulseKey, onPulseKey);
  // Where the desktop binds the keys after set_hotkeys has answered, its
  // refusal comes later, and is shown as set_hotkeys' own would be.
  listen(EVENTS.hotkeysRefused, (refused) => {
    if (typeof refused?.message === 'string') setStatus('bad', refused.message);
  });
  listen(EVENTS.aimSet, onAimSet);
  listen(EVENTS.aimFollow, onAimFollow);
  byId('aim').addEventListener('click', onAimButton);

  onSegment(byId('mode'), 'data-mode', (mode) => {
    host.armMode = mode === 'hold' ? 'hold' : 'tap';
    settings.set('mode', host.armMode);
    markPressed(byId('mode'), 'data-mode', host.armMode);
    setArmed(false);
  });
  onSegment(byId('pulse-mode'), 'data-pulse', (mode) => {
    host.pulseMode = mode === 'mouse' ? 'mouse' : 'key';
    settings.set('pulseMode', host.pulseMode);
    applyPulseMode();
  });
  // "change" fires when the user leaves the field or presses Enter after an edit.
  byId('hotkey').addEventListener('change', () => {
    updateKeysSummary();
    applyHotkeys(armKeyInField());
  });
  byId('pulse-key').addEventListener('change', () => {
    updateKeysSummary();
    applyHotkeys(armKeyInField(), pulseKeyInField());
  });
}
