// The footer's "Copy diagnostics": the app's report on the clipboard, for a
// support request.
import { invoke } from '../shared/bridge.js';
import { COMMANDS } from '../shared/host-names.js';
import { byId, copyText, flashLabel } from './dom.js';

const FEEDBACK_MS = 2000;

async function copyDiagnostics() {
  const button = byId('diag');
  let label = 'Copied';
  try {
    await copyText(String(await invoke(COMMANDS.diagnostics)));
  } catch {
    label = "Couldn't copy — try again";
  }
  flashLabel(button, label, FEEDBACK_MS, 'Copy diagnostics');
}

export function wireDiagnosticsButton() {
  byId('diag').addEventListener('click', copyDiagnostics);
}
