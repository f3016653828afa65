// Page lines go to the app's one log with the "ui: " prefix added natively.
import { invoke } from '../shared/bridge.js';
import { COMMANDS } from '../shared/host-names.js';

export function logLine(message, level = 'info') {
  invoke(COMMANDS.logLine, { level, msg: message }).catch(() => {});
}
