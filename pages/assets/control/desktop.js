// Shows what this desktop allows: the keys fold's advice, the guest's escape
// advice, the overlay's notice and, on GNOME, what to do about the Shell
// extension, from desktop_info at start-up. On Wayland
// the overlay's layer is known only once the layer helper has answered, a
// moment after start: until then the page asks again now and then.
import { invoke } from '../shared/bridge.js';
import { COMMANDS } from '../shared/host-names.js';
import { byId, copyButton } from './dom.js';
import { escapeAdvice, extensionNotice, keysAdvice, overlayNotice } from './desktop-notes.js';

const ASK_AGAIN_MS = 1000;
const ASK_AGAIN_TIMES = 30;

function commandRow({ label, command }) {
  const row = document.createElement('div');
  row.className = 'action-command';
  const name = document.createElement('span');
  name.className = 'lbl';
  name.textContent = label;
  const code = document.createElement('code');
  code.textContent = command;
  row.append(
    name,
    code,
    copyButton(() => command),
  );
  return row;
}

function show(hintId, listId, advice) {
  byId(hintId).textContent = advice.text;
  byId(listId).replaceChildren(...advice.commands.map(commandRow));
}

export async function showDesktop(asksLeft = ASK_AGAIN_TIMES) {
  const info = await invoke(COMMANDS.desktopInfo).catch(() => null);
  const keys = keysAdvice(info);
  byId('keys-fold').dataset.way = keys.way;
  show('desktop-keys-hint', 'desktop-keys-commands', keys);
  show('guest-escape-hint', 'guest-escape-commands', escapeAdvice(info));
  byId('desktop-overlay-note').textContent = overlayNotice(info);
  byId('desktop-extension-note').textContent = extensionNotice(info);
  if (info?.session === 'wayland' && info.layer_shell == null && asksLeft > 0)
    setTimeout(() => showDesktop(asksLeft - 1), ASK_AGAIN_MS);
}
