// The control page: role, room code, connection, and the footer. Start-up
// restores the user's choices in a fixed order, each step awaited.
import { invoke, listen } from '../shared/bridge.js';
import { COMMANDS, EVENTS } from '../shared/host-names.js';
import { byId } from './dom.js';
import { buildLabel } from './build-label.js';
import { restoreKeep, updateComposer, wireComposer } from './composer.js';
import { wireCodeField } from './code-field.js';
import { stop, relay, wireConnectButton, wireHostName } from './connection.js';
import { showDesktop } from './desktop.js';
import { wireDiagnosticsButton } from './diagnostics-button.js';
import { wireInboxAlert } from './inbox-alert.js';
import { displayOptionText } from './displays.js';
import { startViewing } from './guest.js';
import { logLine } from './page-log.js';
import { wireOverlayTest } from './overlay-test.js';
import { state } from './page-state.js';
import { onPointingHotkey, reloadAimRect, restorePointing, setArmed, showKeyNames, wirePointing } from './pointing.js';
import { applyOsRestriction, chooseRole, pointingAllowed, updateConnectEnabled, wireRoleChoice } from './role.js';
import { settings } from './settings.js';

async function showBuildInfo(asked) {
  try {
    const info = await asked;
    state.buildOs = typeof info?.os === 'string' ? info.os : '';
    byId('build').textContent = buildLabel(info);
  } catch {
    byId('build').textContent = '';
  }
}

function fillDisplayList(displays) {
  const list = byId('display');
  list.replaceChildren(
    ...displays.map((display) => {
      const option = document.createElement('option');
      option.value = String(display.id);
      option.textContent = displayOptionText(display);
      return option;
    }),
  );
  const stored = settings.get('display');
  if (displays.some((display) => String(display.id) === stored)) list.value = stored;
}

function onDisplayChosen() {
  settings.set('display', byId('display').value);
  if (state.joined && state.role === 'view') startViewing((geo) => relay.sendGeo(geo));
}

// A bare `hotkey` is whichever key is registered: the arm key for the host,
// the escape key for the guest. One that says it is the arm (from
// `vantelo --arm` or the desktop's shortcut) never ends a guest's visit.
function onHotkey(payload) {
  if (state.role === 'point') {
    onPointingHotkey();
  } else if (state.role === 'view' && state.joined && payload?.action !== 'arm') {
    logLine('guest pressed the escape hotkey — closing the overlay and disconnecting', 'warn');
    stop('Overlay closed with the hotkey');
  }
}

// `vantelo --escape` or the desktop's escape shortcut: the guest leaves, as
// with its escape key; the host stops pointing.
function onEscapeKey() {
  if (state.role === 'point') {
    setArmed(false);
  } else if (state.role === 'view' && state.joined) {
    logLine('guest asked to escape from outside the app — closing the overlay and disconnecting', 'warn');
    stop('Overlay closed with the hotkey');
  }
}

function showSettingsPath() {
  byId('settings-path').textContent = settings.path || 'a config file';
}

async function startUp() {
  // Every read is asked for at once, since each answer is a round trip
  // through the host; the answers are still applied in the order below.
  const loading = settings.load();
  const buildInfo = invoke(COMMANDS.buildInfo);
  const displayList = invoke(COMMANDS.displays);
  const desktop = showDesktop();
  buildInfo.catch(() => {});
  displayList.catch(() => {});
  await loading;
  await showBuildInfo(buildInfo);
  applyOsRestriction();
  showKeyNames();
  await desktop;

  let displays;
  try {
    displays = await displayList;
  } catch {
    return; // nothing stored can be restored without the display list
  }
  state.displays = Array.isArray(displays) ? displays : [];
  fillDisplayList(state.displays);
  byId('display').addEventListener('change', onDisplayChosen);

  byId('code').value = settings.get('code');
  byId('host-name').value = settings.get('name');
  restorePointing();
  showSettingsPath();
  restoreKeep();

  const storedRole = settings.get('role');
  if (storedRole === 'view' || storedRole === 'point') {
    chooseRole(storedRole === 'point' && !pointingAllowed() ? 'view' : storedRole);
  }
  reloadAimRect();
  updateConnectEnabled();
  updateComposer();
}

// The controls are wired at once but take input only once start-up is over
// (the main area is inert until then): a choice made before the stored ones
// are restored would be overwritten by them, or written over them.
wireRoleChoice();
wireCodeField();
wireConnectButton();
wireHostName();
// The app is ending (its window closed, or a request to end from outside): the
// host closes the page first, and the room is left with a normal close, as
// Stop leaves it, not with the browser's "going away" as the page is torn down.
window.addEventListener('pagehide', () => relay.close());
wireDiagnosticsButton();
wirePointing(relay);
wireComposer(relay);
wireInboxAlert();
wireOverlayTest();
listen(EVENTS.hotkey, onHotkey);
listen(EVENTS.escapeKey, onEscapeKey);

startUp().finally(() => {
  document.querySelector('main').inert = false;
  document.documentElement.dataset.ready = 'true';
});
