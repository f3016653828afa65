import { listen } from '../shared/bridge.js';

// Placeholder until the renderer lands: remember the last wisp for tests.
listen('wisp', (payload) => {
  window.__lastWisp = payload;
});
