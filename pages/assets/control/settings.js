// The control page's settings cache, shared by its modules.
import { invoke } from '../shared/bridge.js';
import { logLine } from './page-log.js';
import { createSettingsCache } from './settings-cache.js';

function oldStorage() {
  try {
    return window.localStorage;
  } catch {
    return null; // storage the page may not open has nothing to migrate
  }
}

export const settings = createSettingsCache({ invoke, logLine, storage: oldStorage() });
