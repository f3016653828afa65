// Page lines go to the app's one log with the "ui: " prefix added natively.
// Nothing waits for a line to be written, so it goes one way.
import { post } from '../shared/bridge.js';
import { COMMANDS } from '../shared/host-names.js';

export function logLine(message, level = 'info') {
  post(COMMANDS.logLine, { level, msg: message });
}
