// The room code field: normalised as it is typed, generated, shown or hidden,
// and copied.
import { byId, copyText, flashLabel } from './dom.js';
import { reloadAimRect } from './pointing.js';
import { generateRoomCode, normaliseRoomCode } from './relay/room-code.js';
import { codeInField, updateConnectEnabled } from './role.js';

const COPIED_MS = 1500;

// Runs after every change of the field's content. An edit while joined
// changes nothing about the connection.
function onCodeEdited() {
  const field = byId('code');
  const normalised = normaliseRoomCode(field.value);
  if (field.value !== normalised) field.value = normalised;
  updateConnectEnabled();
  reloadAimRect();
}

function toggleReveal() {
  const field = byId('code');
  const reveal = field.type === 'password';
  field.type = reveal ? 'text' : 'password';
  byId('reveal').textContent = reveal ? 'Hide' : 'Show';
}

async function copyCode() {
  const code = codeInField();
  if (code === '') return;
  try {
    await copyText(code);
  } catch {
    return; // the clipboard said no: the button stays "Copy"
  }
  flashLabel(byId('copy-code'), 'Copied', COPIED_MS, 'Copy');
}

export function wireCodeField() {
  byId('code').addEventListener('input', onCodeEdited);
  byId('gen').addEventListener('click', () => {
    byId('code').value = generateRoomCode();
    onCodeEdited();
  });
  byId('reveal').addEventListener('click', toggleReveal);
  byId('copy-code').addEventListener('click', copyCode);
}
