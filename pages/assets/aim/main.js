import { invoke, listen } from '../shared/bridge.js';

listen('aim-params', () => {});
window.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') invoke('cancel_aim').catch(() => {});
});
