// Page lines go to the app's one log with the "ui: " prefix added natively.
import { invoke } from '../shared/bridge.js';

export function logLine(message, level = 'info') {
  invoke('log_line', { level, msg: message }).catch(() => {});
}
