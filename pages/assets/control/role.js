// The role choice and what it shows, and when Connect may be pressed.
import { byId, markPressed, setShown } from './dom.js';
import { forgetUnseenNotes } from './inbox-alert.js';
import { state } from './page-state.js';
import { isValidRoomCode, normaliseRoomCode } from './relay/room-code.js';
import { settings } from './settings.js';
import { currentFace } from './status.js';

const WINDOWS_POINT_TOOLTIP = 'Pointing from Windows is not built yet — this build can receive only.';

export function chooseRole(role) {
  state.role = role;
  settings.set('role', role);
  markPressed(byId('role'), 'data-role', role);
  setShown('room-step', true);
  setShown('connect-step', true);
  setShown('display-step', role === 'view');
  for (const id of ['name-row', 'aim-step', 'arm-step', 'text-step']) setShown(id, role === 'point');
  if (role !== 'view') {
    setShown('inbox-step', false);
    forgetUnseenNotes();
  }
  updateConnectEnabled();
}

// A build that can only receive offers only the guest's side.
export function pointingAllowed() {
  return state.buildOs !== 'windows';
}

export function applyOsRestriction() {
  if (pointingAllowed()) return;
  const button = byId('role').querySelector('button[data-role="point"]');
  button.disabled = true;
  button.title = WINDOWS_POINT_TOOLTIP;
  button.querySelector('.s').textContent = 'Not on Windows yet';
  if (state.role === 'point') chooseRole('view');
}

export function codeInField() {
  return normaliseRoomCode(byId('code').value);
}

// While a connection is wanted the button is the way out of it, so it stays
// usable whatever the code field holds.
export function updateConnectEnabled() {
  const canConnect = state.role !== null && isValidRoomCode(codeInField());
  byId('connect').disabled = !(canConnect || currentFace() !== 'idle');
}

// From the Connect click until a stop the role belongs to the connection: the
// relay was told it, and every welcome starts that role's work.
function roleLocked() {
  return state.joined || currentFace() !== 'idle';
}

// Run at every change of the Connect button's face.
export function updateRoleLock() {
  const locked = roleLocked();
  const control = byId('role');
  control.setAttribute('aria-disabled', String(locked));
  for (const button of control.querySelectorAll('button[data-role]')) {
    button.disabled = locked || (button.dataset.role === 'point' && !pointingAllowed());
  }
  byId('host-name').disabled = locked; // the relay was told the name at the Connect click
}

export function wireRoleChoice() {
  byId('role').addEventListener('click', (event) => {
    const button = event.target.closest('button[data-role]');
    if (!button || button.disabled || roleLocked()) return;
    chooseRole(button.dataset.role);
  });
}
